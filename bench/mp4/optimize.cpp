// Optimizing a large MP4 file (movie box first, chunks interleaved) against
// copying it with cp and against ffmpeg's fast-start remux, measured in one
// run on the same file and the same page cache.
//
//   bench_optimize SOURCE.mp4 WORK_DIR [RUNS]
//
// bench/mp4/optimize.sh makes a file of about 2.3 GB and runs this. Every
// output goes to WORK_DIR and is removed after its run; the system's dirty
// pages are synced (untimed) before each measurement, so one tool's
// write-back does not land in another's time. The best of RUNS (default 3)
// counts.
//
// Two comparisons:
// - into a new file: our optimizer with a destination name, cp, ffmpeg;
// - in place: our optimizer replacing the file (temporary file, fsync,
//   rename), against cp to another name, fsync and rename over the file.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "src/engine/file.h"
#include "src/util/exception.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

bool spawnAndWait(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool fsyncPath(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

double timed(const std::function<bool()>& work)
{
    sync();
    Clock::time_point t0 = Clock::now();
    bool ok = work();
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!ok) {
        std::fprintf(stderr, "a measured step failed\n");
        std::exit(1);
    }
    return seconds;
}

bool optimize(const std::string& source, const char* destination)
{
    mp4::impl::MP4File file;
    try {
        file.Optimize(source.c_str(), destination);
    } catch (mp4::impl::Exception* x) {
        std::fprintf(stderr, "optimize failed: %s\n", x->what.c_str());
        delete x;
        return false;
    }
    return true;
}

void warm(const std::string& path)
{
    std::vector<char> buffer(8 << 20);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return;
    while (std::fread(buffer.data(), 1, buffer.size(), f) > 0) {
    }
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SOURCE.mp4 WORK_DIR [RUNS]\n", argv[0]);
        return 2;
    }
    std::string source = argv[1];
    std::string work = argv[2];
    int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    struct stat st;
    if (stat(source.c_str(), &st) != 0) {
        std::perror(source.c_str());
        return 1;
    }
    std::printf("source: %s, %.1f MB\n", source.c_str(), double(st.st_size) / 1e6);

    const std::string ours = work + "/ours.mp4";
    const std::string copied = work + "/cp.mp4";
    const std::string remuxed = work + "/ffmpeg.mp4";
    const std::string inPlace = work + "/in-place.mp4";

    double bestOurs = 1e30, bestCp = 1e30, bestFfmpeg = 1e30, bestInPlace = 1e30, bestCpSync = 1e30;
    // Each in-place measurement starts from a fresh copy, made untimed.
    auto freshCopy = [&] {
        if (!spawnAndWait({"cp", source, inPlace}))
            std::exit(1);
    };
    std::vector<std::function<void()>> steps = {
        [&] {
            bestCp = std::min(bestCp, timed([&] { return spawnAndWait({"cp", source, copied}); }));
            unlink(copied.c_str());
        },
        [&] {
            bestOurs = std::min(bestOurs, timed([&] { return optimize(source, ours.c_str()); }));
            unlink(ours.c_str());
        },
        [&] {
            bestFfmpeg = std::min(bestFfmpeg, timed([&] {
                                      return spawnAndWait({"ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-y",
                                                           "-i", source, "-c", "copy", "-map", "0", "-movflags",
                                                           "+faststart", remuxed});
                                  }));
            unlink(remuxed.c_str());
        },
        // The peer of a safe in-place rewrite: a copy under another name, on
        // storage, renamed over the file it replaces.
        [&] {
            freshCopy();
            bestCpSync = std::min(bestCpSync, timed([&] {
                                      return spawnAndWait({"cp", inPlace, copied}) && fsyncPath(copied) &&
                                             rename(copied.c_str(), inPlace.c_str()) == 0;
                                  }));
            unlink(inPlace.c_str());
        },
        [&] {
            freshCopy();
            bestInPlace = std::min(bestInPlace, timed([&] { return optimize(inPlace, nullptr); }));
            unlink(inPlace.c_str());
        },
    };
    warm(source);
    // The order turns from run to run, so that no tool always follows the
    // same one (write-back of one run's output lands in the next one's time).
    for (int r = 0; r < runs; r++)
        for (size_t i = 0; i < steps.size(); i++)
            steps[(i + size_t(r)) % steps.size()]();

    std::printf("best of %d runs, seconds:\n", runs);
    std::printf("  into a new file:   ours %.3f   cp %.3f   ffmpeg +faststart %.3f\n", bestOurs, bestCp, bestFfmpeg);
    std::printf("  ratios:            ours/cp %.2f   ours/ffmpeg %.2f   (aim: ours/cp <= 1.15)\n",
                bestOurs / bestCp, bestOurs / bestFfmpeg);
    std::printf("  in place:          ours %.3f   cp+fsync+rename %.3f   ratio %.2f\n", bestInPlace, bestCpSync,
                bestInPlace / bestCpSync);
    return 0;
}
