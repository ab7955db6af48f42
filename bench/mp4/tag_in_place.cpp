// A tag change made in place on a small and on a large file in the same
// run: it must cost what the movie box costs, not what the file costs, so
// the two times stay within a small factor of each other while the files
// differ a hundredfold.
//
//   bench_tag_in_place SMALL.mp4 LARGE.mp4 [ROUNDS] [LONG.mp4]
//
// Each round is what a tag editor does: MP4Modify, fetch the tags, change
// the title, store, MP4Close (which writes the new movie box and syncs it to
// storage). Dirty pages are synced (untimed) before every round. The best
// and the median of ROUNDS (default 5) are printed for each file, with the
// size of the file and of its movie box, and the large/small ratios.
//
// Then 100 successive edits of the large file, one right after the other as
// a queue that retags a library makes them (no sync between), with titles
// alternately longer and shorter: the time per edit (mean, median, worst)
// and how much the file grew over all of them.
//
// With LONG.mp4 (a long movie: large sample tables, so a large movie box)
// the same title change is set against AtomicParsley's on a copy of that
// file, each tool a whole process started the same way (this program runs
// itself with --edit FILE ROUND for its own edit): AtomicParsley as it
// runs (it changes the file in place and never syncs), and AtomicParsley
// followed by one fdatasync of the file, the least that makes a change
// last. AtomicParsley rewrites its copy once first (untimed), which gives
// the copy the padding that lets it change the file in place from then on.
// The medians of ROUNDS are printed with the ratios and both command lines.
//
// bench/mp4/tag_in_place.sh makes a file of about 20 MB, one of about
// 2 GB and a one-hour movie of about 1 GB and runs this. The files are
// changed in place.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mp4/mp4.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Sizes {
    uint64_t file = 0;
    uint64_t moov = 0;
};

// The file's size and the size of its (last) movie box, from the top-level
// box headers.
Sizes Measure(const char* path)
{
    Sizes sizes;
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return sizes;
    std::fseek(f, 0, SEEK_END);
    sizes.file = uint64_t(ftello(f));
    uint64_t at = 0;
    while (at + 8 <= sizes.file) {
        unsigned char header[16];
        fseeko(f, off_t(at), SEEK_SET);
        if (std::fread(header, 1, 8, f) != 8)
            break;
        uint64_t size = (uint64_t(header[0]) << 24) | (uint64_t(header[1]) << 16) | (uint64_t(header[2]) << 8) |
                        header[3];
        if (size == 1) {
            if (std::fread(header + 8, 1, 8, f) != 8)
                break;
            size = 0;
            for (int i = 8; i < 16; i++)
                size = (size << 8) | header[i];
        } else if (size == 0) {
            size = sizes.file - at;
        }
        if (size < 8)
            break;
        if (std::memcmp(header + 4, "moov", 4) == 0)
            sizes.moov = size;
        at += size;
    }
    std::fclose(f);
    return sizes;
}

// One tag change; the time in milliseconds, or a negative value on failure.
double ChangeTitle(const char* path, int round, bool syncFirst = true)
{
    if (syncFirst)
        ::sync();
    auto start = Clock::now();
    MP4FileRef file = MP4Modify(path);
    if (!file)
        return -1;
    const MP4Tags* tags = MP4TagsAlloc();
    bool ok = tags && MP4TagsFetch(tags, file);
    char title[96];
    std::snprintf(title, sizeof(title), "Benchmark round %d%s", round,
                  round % 2 ? ", with a title longer than the one before" : "");
    ok = ok && MP4TagsSetName(tags, title) && MP4TagsStore(tags, file);
    MP4TagsFree(tags);
    ok = MP4Close(file, 0) && ok;
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return ok ? ms : -1;
}

// The title read back after the last round, to show the change took.
std::string ReadTitle(const char* path)
{
    MP4FileRef file = MP4Read(path);
    if (!file)
        return "(unreadable)";
    const MP4Tags* tags = MP4TagsAlloc();
    std::string title = "(none)";
    if (tags && MP4TagsFetch(tags, file) && tags->name)
        title = tags->name;
    MP4TagsFree(tags);
    MP4Close(file, 0);
    return title;
}

struct Result {
    Sizes before, after;
    double best = 0, median = 0, mean = 0, worst = 0;
    std::string title;
};

// ROUNDS tag changes of one file, numbered from FIRST, each after a sync
// unless SYNC is false; false when one fails.
bool Run(const char* path, int rounds, Result& result, int first = 0, bool sync = true)
{
    result.before = Measure(path);
    std::vector<double> times;
    for (int i = 0; i < rounds; i++) {
        double ms = ChangeTitle(path, first + i, sync);
        if (ms < 0) {
            std::fprintf(stderr, "tag change %d failed on %s\n", first + i, path);
            return false;
        }
        times.push_back(ms);
    }
    double total = 0;
    for (double t : times)
        total += t;
    std::sort(times.begin(), times.end());
    result.best = times.front();
    result.median = times[times.size() / 2];
    result.mean = total / rounds;
    result.worst = times.back();
    result.after = Measure(path);
    result.title = ReadTitle(path);
    return true;
}

// ---- Against AtomicParsley ---------------------------------------------------------------

// Runs a command with its output thrown away; whether it exited with 0.
// With `faults`, the minor page faults of the run are added to it: on a
// virtual machine each first touch of a page of memory costs microseconds,
// which for an edit of milliseconds counts.
bool SpawnAndWait(const std::vector<std::string>& argv, long* faults = nullptr)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (faults)
        *faults += usage.ru_minflt;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool DataSync(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    bool ok = ::fdatasync(fd) == 0;
    ::close(fd);
    return ok;
}

double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::string Title(int round)
{
    char title[96];
    std::snprintf(title, sizeof(title), "Benchmark round %d%s", round,
                  round % 2 ? ", with a title longer than the one before" : "");
    return title;
}

std::vector<std::string> PeerCommand(const std::string& path, int round)
{
    return {"AtomicParsley", path, "--title", Title(round), "--overWrite"};
}

std::string Shown(const std::vector<std::string>& argv)
{
    std::string text;
    for (const std::string& a : argv)
        text += (text.empty() ? "" : " ") + (a.find(' ') != std::string::npos ? "\"" + a + "\"" : a);
    return text;
}

// Our edit and AtomicParsley's on the long movie, in turns; false when a
// step fails or AtomicParsley is not there.
bool AgainstAtomicParsley(const char* self, const char* longPath, int rounds)
{
    std::string ours = longPath;
    std::string peer = ours + ".atomicparsley.mp4";
    // The peer's own copy, once rewritten by it (the rewrite adds the padding
    // it edits in place from then on).
    if (access(peer.c_str(), F_OK) != 0) {
        std::string fresh = peer + ".tmp.mp4";
        std::remove(fresh.c_str());
        if (!SpawnAndWait({"AtomicParsley", ours, "--title", "First", "-o", fresh}) ||
            std::rename(fresh.c_str(), peer.c_str()) != 0) {
            std::fprintf(stderr, "AtomicParsley could not make its copy of %s\n", longPath);
            return false;
        }
    }
    Sizes oursSize = Measure(ours.c_str()), peerSize = Measure(peer.c_str());

    std::vector<double> peerTimes, peerSyncTimes, ourTimes;
    long peerFaults = 0, ourFaults = 0;
    auto timed = [](const std::function<bool()>& work) {
        ::sync();
        auto start = Clock::now();
        bool ok = work();
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        return ok ? ms : -1.0;
    };
    for (int i = 0; i < rounds; i++) {
        int round = 2000 + 3 * i;
        double a = timed([&] { return SpawnAndWait(PeerCommand(peer, round), &peerFaults); });
        double b = timed([&] { return SpawnAndWait(PeerCommand(peer, round + 1)) && DataSync(peer); });
        double c =
            timed([&] { return SpawnAndWait({self, "--edit", ours, std::to_string(round + 2)}, &ourFaults); });
        if (a < 0 || b < 0 || c < 0) {
            std::fprintf(stderr, "an edit of round %d failed\n", i);
            return false;
        }
        peerTimes.push_back(a);
        peerSyncTimes.push_back(b);
        ourTimes.push_back(c);
    }
    double peerMs = Median(peerTimes), peerSyncMs = Median(peerSyncTimes), ourMs = Median(ourTimes);
    std::printf("\nlong movie: %llu bytes, movie box %llu bytes (AtomicParsley's copy: movie box %llu bytes)\n",
                (unsigned long long)oursSize.file, (unsigned long long)oursSize.moov,
                (unsigned long long)peerSize.moov);
    std::printf("  AtomicParsley:                 %8.2f ms  (%s)\n", peerMs, Shown(PeerCommand(peer, 0)).c_str());
    std::printf("  AtomicParsley + fdatasync:     %8.2f ms  (the same, then fdatasync of the file)\n", peerSyncMs);
    std::printf("  ours (MP4Modify ... MP4Close): %8.2f ms  (%s --edit %s ROUND)\n", ourMs, self, ours.c_str());
    std::printf("  ours/AtomicParsley: %.2f; ours/(AtomicParsley + one sync): %.2f  (medians of %d, whole processes)\n",
                ourMs / peerMs, ourMs / peerSyncMs, rounds);
    std::printf("  minor page faults per edit: ours %ld, AtomicParsley %ld\n", ourFaults / rounds, peerFaults / rounds);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // One edit as a process of its own, as the peer's is measured.
    if (argc == 4 && std::strcmp(argv[1], "--edit") == 0) {
        MP4SetLogVerbosity(MP4_LOG_ERROR);
        return ChangeTitle(argv[2], std::atoi(argv[3]), false) < 0 ? 1 : 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SMALL.mp4 LARGE.mp4 [ROUNDS] [LONG.mp4]\n", argv[0]);
        return 2;
    }
    int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    MP4SetLogVerbosity(MP4_LOG_ERROR);

    Result small, large;
    if (!Run(argv[1], rounds, small) || !Run(argv[2], rounds, large))
        return 1;

    std::printf("%-6s %14s %12s %12s %10s %10s  %s\n", "file", "file bytes", "moov bytes", "growth", "best ms",
                "median ms", "title read back");
    for (auto [label, r] : {std::pair<const char*, const Result&>{"small", small}, {"large", large}}) {
        std::printf("%-6s %14llu %12llu %12lld %10.2f %10.2f  %s\n", label, (unsigned long long)r.after.file,
                    (unsigned long long)r.after.moov, (long long)(r.after.file - r.before.file), r.best, r.median,
                    r.title.c_str());
    }
    std::printf("large/small: file %.1fx, movie box %.1fx, tag change %.2fx (best), %.2fx (median)\n",
                double(large.after.file) / double(small.after.file),
                double(large.after.moov) / double(small.after.moov), large.best / small.best,
                large.median / small.median);

    // A queue's run of edits of one file.
    const int edits = 100;
    Result queue;
    if (!Run(argv[2], edits, queue, 1000, false))
        return 1;
    std::printf("%d successive edits of the large file: %.2f ms per edit (median %.2f, worst %.2f); "
                "growth %lld bytes (%llu -> %llu); title read back: %s\n",
                edits, queue.mean, queue.median, queue.worst, (long long)(queue.after.file - queue.before.file),
                (unsigned long long)queue.before.file, (unsigned long long)queue.after.file, queue.title.c_str());

    if (argc > 4 && !AgainstAtomicParsley(argv[0], argv[4], std::max(rounds, 5)))
        return 1;
    return 0;
}
