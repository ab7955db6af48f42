// Opening an MP4 file as a file object (tracks, sizes, durations, edit
// lists, tags), for a short and a two-hour file in the same run, beside
// ffprobe -show_streams on the long one. Opening must cost no more than
// ffprobe does, and its per-sample work (data sizes) must not grow with the
// file: the cost per sample of both files should be about the same.
//
//   bench_open_file SHORT.mp4 LONG.mp4 [rounds]
//
// bench/framework/open_file.sh makes the two files with ffmpeg and runs this.
#include <QUrl>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/KRFile.h"
#include "framework/KRTrack.h"

namespace {

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Cost {
    double ms = 1e300;
    uint64_t samples = 0;
};

Cost openCost(const char* path, int rounds)
{
    Cost best;
    for (int r = 0; r < rounds; r++) {
        const double t0 = nowMs();
        auto file = KRFile::initWithExistingFile(QUrl::fromLocalFile(QString::fromLocal8Bit(path)), nullptr);
        const double t1 = nowMs();
        if (!file) {
            std::fprintf(stderr, "cannot open %s\n", path);
            std::exit(2);
        }
        best.ms = std::min(best.ms, t1 - t0);
        // Samples of the file, counted through the library (outside the timing).
        MP4FileRef handle = MP4Read(path);
        best.samples = 0;
        for (uint32_t i = 0; i < MP4GetNumberOfTracks(handle, nullptr, 0); i++)
            best.samples += MP4GetTrackNumberOfSamples(handle, MP4FindTrackId(handle, uint16_t(i), nullptr, 0));
        MP4Close(handle, 0);
    }
    return best;
}

double ffprobeMs(const char* path, int rounds)
{
    const std::string command = std::string("ffprobe -v error -show_streams '") + path + "' > /dev/null";
    double best = 1e300;
    for (int r = 0; r < rounds; r++) {
        const double t0 = nowMs();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "ffprobe failed on %s\n", path);
            std::exit(2);
        }
        best = std::min(best, nowMs() - t0);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SHORT.mp4 LONG.mp4 [rounds]\n", argv[0]);
        return 2;
    }
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    MP4SetLogVerbosity(MP4_LOG_NONE);
    const Cost shortCost = openCost(argv[1], rounds);
    const Cost longCost = openCost(argv[2], rounds);
    const double probe = ffprobeMs(argv[2], rounds);

    const double shortPerSample = shortCost.ms * 1e6 / double(shortCost.samples);
    const double longPerSample = longCost.ms * 1e6 / double(longCost.samples);
    std::printf("short: %8.2f ms, %8llu samples, %8.1f ns per sample\n", shortCost.ms,
                static_cast<unsigned long long>(shortCost.samples), shortPerSample);
    std::printf("long:  %8.2f ms, %8llu samples, %8.1f ns per sample\n", longCost.ms,
                static_cast<unsigned long long>(longCost.samples), longPerSample);
    std::printf("ffprobe -show_streams on the long file: %.2f ms\n", probe);
    std::printf("per-sample cost long/short: %.2f (linear walks: not above about 1)\n", longPerSample / shortPerSample);
    std::printf("open/ffprobe: %.2f (%s)\n", longCost.ms / probe, longCost.ms <= probe ? "within" : "OVER");
    return longCost.ms <= probe ? 0 : 1;
}
