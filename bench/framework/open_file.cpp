// Opening an MP4 file as a file object (tracks, sizes, durations, edit
// lists, tags), for a short and a two-hour file in the same run, beside
// ffprobe -show_streams on the long one. Opening must cost no more than
// ffprobe does, and its per-sample work (data sizes) must not grow with the
// file: the cost per sample of both files should be about the same.
//
//   bench_open_file TINY.mp4 SHORT.mp4 LONG.mp4 [rounds]
//   bench_open_file --open FILE.mp4
//
// The per-sample figures time the open inside this process. The comparison
// with ffprobe is of like with like: a whole process of ours (this program
// with --open, which opens the file as a file object and prints a line per
// track) against a whole ffprobe process, both started the same way, first
// as they are and then net of each one's start-up, taken as its run on
// TINY, a movie of a few frames. All figures are medians of `rounds` runs.
//
// bench/framework/open_file.sh makes the three files with ffmpeg and runs this.
#include <QCoreApplication>
#include <QUrl>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/framework/measure_process.h"
#include "framework/model/KRFile.h"
#include "framework/model/KRTrack.h"

namespace {

using namespace vantrel::bench;

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::shared_ptr<KRFile> openFile(const char* path)
{
    return KRFile::initWithExistingFile(QUrl::fromLocalFile(QString::fromLocal8Bit(path)), nullptr);
}

struct Cost {
    double ms = 0;
    uint64_t samples = 0;
};

Cost openCost(const char* path, int rounds)
{
    std::vector<double> times;
    for (int r = 0; r < rounds; r++) {
        const double t0 = nowMs();
        auto file = openFile(path);
        const double t1 = nowMs();
        if (!file) {
            std::fprintf(stderr, "cannot open %s\n", path);
            std::exit(2);
        }
        times.push_back(t1 - t0);
    }
    Cost cost;
    cost.ms = median(times);
    // Samples of the file, counted through the library (outside the timing).
    MP4FileRef handle = MP4Read(path);
    for (uint32_t i = 0; i < MP4GetNumberOfTracks(handle, nullptr, 0); i++)
        cost.samples += MP4GetTrackNumberOfSamples(handle, MP4FindTrackId(handle, uint16_t(i), nullptr, 0));
    MP4Close(handle, 0);
    return cost;
}

// The median wall time of whole runs of the command.
double processMs(const std::vector<std::string>& command, int rounds)
{
    std::vector<double> times;
    for (int r = 0; r < rounds; r++) {
        const ProcessRun run = runMeasured(command);
        if (run.exitCode != 0) {
            std::fprintf(stderr, "failed (%d): %s\n", run.exitCode, commandLine(command).c_str());
            std::exit(2);
        }
        times.push_back(run.wallMs);
    }
    return median(times);
}

// --open: what a program of ours does to show a file's tracks.
int openAndList(int argc, char** argv, const char* path)
{
    QCoreApplication application(argc, argv);
    MP4SetLogVerbosity(MP4_LOG_NONE);
    auto file = openFile(path);
    if (!file)
        return 2;
    for (const auto& track : file->tracks())
        std::printf("%u %s %s %s %llu ms %llu bytes\n", track->Id(), track->format().toUtf8().constData(),
                    track->name().toUtf8().constData(), track->language().toUtf8().constData(),
                    static_cast<unsigned long long>(track->duration()),
                    static_cast<unsigned long long>(track->dataLength()));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--open") == 0)
        return openAndList(argc, argv, argv[2]);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s TINY.mp4 SHORT.mp4 LONG.mp4 [rounds]\n       %s --open FILE.mp4\n", argv[0],
                     argv[0]);
        return 2;
    }
    const char* tiny = argv[1];
    const char* shortPath = argv[2];
    const char* longPath = argv[3];
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
    MP4SetLogVerbosity(MP4_LOG_NONE);
    const Cost shortCost = openCost(shortPath, rounds);
    const Cost longCost = openCost(longPath, rounds);

    const std::string self = "/proc/self/exe";
    char program[4096] = {};
    const ssize_t length = readlink(self.c_str(), program, sizeof program - 1);
    const std::string ours = length > 0 ? std::string(program, size_t(length)) : std::string(argv[0]);
    auto oursOn = [&](const char* path) { return std::vector<std::string>{ours, "--open", path}; };
    auto ffprobeOn = [](const char* path) {
        return std::vector<std::string>{"ffprobe", "-v", "error", "-show_streams", path};
    };
    const double oursLong = processMs(oursOn(longPath), rounds);
    const double oursTiny = processMs(oursOn(tiny), rounds);
    const double probeLong = processMs(ffprobeOn(longPath), rounds);
    const double probeTiny = processMs(ffprobeOn(tiny), rounds);

    const double shortPerSample = shortCost.ms * 1e6 / double(shortCost.samples);
    const double longPerSample = longCost.ms * 1e6 / double(longCost.samples);
    std::printf("opening inside this process, medians of %d runs:\n", rounds);
    std::printf("short: %8.2f ms, %8llu samples, %8.1f ns per sample\n", shortCost.ms,
                static_cast<unsigned long long>(shortCost.samples), shortPerSample);
    std::printf("long:  %8.2f ms, %8llu samples, %8.1f ns per sample\n", longCost.ms,
                static_cast<unsigned long long>(longCost.samples), longPerSample);
    std::printf("per-sample cost long/short: %.2f (linear walks: not above about 1)\n", longPerSample / shortPerSample);

    std::printf("whole processes, medians of %d runs (load average %s):\n", rounds, [] {
        static char line[64] = "?";
        if (FILE* load = std::fopen("/proc/loadavg", "r")) {
            if (std::fgets(line, sizeof line, load))
                line[std::strcspn(line, " ")] = '\0';
            std::fclose(load);
        }
        return line;
    }());
    std::printf("  ours:    %-60s %8.2f ms, on the tiny file %8.2f ms\n", commandLine(oursOn(longPath)).c_str(),
                oursLong, oursTiny);
    std::printf("  ffprobe: %-60s %8.2f ms, on the tiny file %8.2f ms\n", commandLine(ffprobeOn(longPath)).c_str(),
                probeLong, probeTiny);
    const double whole = oursLong / probeLong;
    std::printf("open/ffprobe, whole process against whole process: %.2f (%s)\n", whole,
                whole <= 1 ? "within" : "OVER");
    const double oursNet = oursLong - oursTiny;
    const double probeNet = probeLong - probeTiny;
    if (probeNet > 0)
        std::printf("open/ffprobe, net of each one's start-up (its run on the tiny file taken off): "
                    "%.2f ms / %.2f ms = %.2f\n",
                    oursNet, probeNet, oursNet / probeNet);
    else
        std::printf("open/ffprobe, net of each one's start-up: ffprobe's long run is no slower than its tiny one "
                    "(%.2f ms / %.2f ms), no ratio\n",
                    oursNet, probeNet);
    return whole <= 1 ? 0 : 1;
}
