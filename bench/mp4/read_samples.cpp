// Reading every sample of a track in order, for a short and a long track in
// the same run: the cost per sample must not grow with the track's length
// (every per-sample lookup keeps a cursor instead of walking its table from
// the first row). Prints nanoseconds per sample for each file, the same for
// the table lookups alone, and the long/short ratios.
//
//   bench_read_samples SHORT.m4a LONG.m4a [rounds]
//
// bench/mp4/read_samples.sh makes the two files with ffmpeg and runs this.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "src/engine/file.h"
#include "src/engine/track.h"

using namespace mp4::impl;

namespace {

struct Cost {
    uint32_t samples = 0;
    double readNs = 0;    // ReadSample with times, offset and sync flag
    double lookupNs = 0;  // the same lookups without the bytes
};

double nowNs()
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

Cost measure(const char* path, int rounds)
{
    Cost best;
    best.readNs = best.lookupNs = 1e300;
    for (int r = 0; r < rounds; r++) {
        MP4File file;
        file.Read(path);
        MP4Track& track = *file.GetTrackAt(0);
        uint32_t n = track.GetNumberOfSamples();
        // Room for the largest sample of the track (a video frame can be
        // far larger than an audio frame).
        std::vector<uint8_t> buffer(std::max<uint32_t>(track.GetMaxSampleSize(), 1));
        uint64_t sink = 0;

        double t0 = nowNs();
        for (uint32_t id = 1; id <= n; id++) {
            uint8_t* p = buffer.data();
            uint32_t size = uint32_t(buffer.size());
            uint64_t start, duration, offset;
            bool sync;
            track.ReadSample(id, &p, &size, &start, &duration, &offset, &sync);
            sink += start + size;
        }
        double t1 = nowNs();

        MP4File again;
        again.Read(path);
        MP4Track& fresh = *again.GetTrackAt(0);
        double t2 = nowNs();
        for (uint32_t id = 1; id <= n; id++) {
            uint64_t start, duration;
            fresh.GetSampleTimes(id, &start, &duration);
            sink += fresh.GetSampleFileOffset(id) + fresh.GetSampleSize(id) + start +
                    fresh.GetSampleRenderingOffset(id) + fresh.IsSyncSample(id);
        }
        double t3 = nowNs();
        if (sink == 42)
            std::printf(" ");

        best.samples = n;
        best.readNs = std::min(best.readNs, (t1 - t0) / n);
        best.lookupNs = std::min(best.lookupNs, (t3 - t2) / n);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SHORT LONG [rounds]\n", argv[0]);
        return 2;
    }
    int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    try {
        Cost shortTrack = measure(argv[1], rounds);
        Cost longTrack = measure(argv[2], rounds);
        std::printf("%-8s %10s %16s %18s\n", "track", "samples", "read ns/sample", "lookup ns/sample");
        std::printf("%-8s %10u %16.1f %18.1f\n", "short", shortTrack.samples, shortTrack.readNs, shortTrack.lookupNs);
        std::printf("%-8s %10u %16.1f %18.1f\n", "long", longTrack.samples, longTrack.readNs, longTrack.lookupNs);
        std::printf("long/short ratio: read %.2f, lookup %.2f (1.00 = the same cost per sample)\n",
                    longTrack.readNs / shortTrack.readNs, longTrack.lookupNs / shortTrack.lookupNs);
    } catch (Exception* x) {
        std::fprintf(stderr, "%s\n", x->message().c_str());
        delete x;
        return 1;
    }
    return 0;
}
