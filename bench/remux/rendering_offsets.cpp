// Writing the composition offset of every sample of a long video track
// after its samples, as an importer's clean-up does when the offsets are
// known only at the end: the time per sample must stay flat as the track
// grows (a table rewritten or searched from its start per call would make
// it grow with the track).
//
//   bench_rendering_offsets [SAMPLES] [WORK_DIR]
//
// For a quarter, a half and all of SAMPLES (default 200000) samples it
// writes a track of that many one-byte samples into a new file, then times
// MP4SetSampleRenderingOffset on every sample in order, with the offsets of
// B-frames in a pyramid (each sample's offset differs from its
// neighbour's, so every call splits the composition table). It prints the
// time per sample of each size and the ratio of the largest to the
// smallest; near 1 is linear, 4 would be quadratic.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mp4/mp4.h"

namespace {

using Clock = std::chrono::steady_clock;

// Nanoseconds per sample for `count` samples, or a negative value on failure.
double timeOffsets(const std::string& path, uint32_t count)
{
    MP4FileRef file = MP4CreateEx(path.c_str(), 0, 1, 1, "mp42", 0, nullptr, 0);
    if (!file)
        return -1;
    const MP4TrackId track = MP4AddVideoTrack(file, 25000, 1000, 1920, 1080, 0x20);
    const uint8_t byte = 0;
    for (uint32_t i = 0; i < count; ++i)
        MP4WriteSample(file, track, &byte, 1, 1000, 0, i % 24 == 0);
    // Decode order I P B B b ...: offsets of a B-pyramid, in frames.
    static const int pattern[] = {1, 4, 2, 0, 0};
    const auto start = Clock::now();
    bool ok = true;
    for (uint32_t id = 1; id <= count && ok; ++id)
        ok = MP4SetSampleRenderingOffset(file, track, id, uint64_t(pattern[id % 5]) * 1000);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    MP4Close(file, 0);
    std::remove(path.c_str());
    return ok ? seconds * 1e9 / count : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    const uint32_t samples = argc > 1 ? uint32_t(std::strtoul(argv[1], nullptr, 10)) : 200000;
    const std::string work = argc > 2 ? argv[2] : "/tmp";
    const std::string path = work + "/rendering_offsets.mp4";
    double first = 0, last = 0;
    for (uint32_t count : {samples / 4, samples / 2, samples}) {
        const double perSample = timeOffsets(path, count);
        if (perSample < 0) {
            std::fprintf(stderr, "setting the offsets of %u samples failed\n", count);
            return 1;
        }
        std::printf("MP4SetSampleRenderingOffset, %7u samples: %8.1f ns per sample\n", count, perSample);
        if (first == 0)
            first = perSample;
        last = perSample;
    }
    std::printf("per-sample time, %u against %u samples: %.2fx (1 is linear, 4 quadratic)\n", samples, samples / 4,
                last / first);
    return 0;
}
