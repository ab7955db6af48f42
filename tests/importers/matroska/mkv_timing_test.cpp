// Decode times from presentation times (the video window) and the bitmap
// subtitle timelines, on made-up frame lists: reordered and in-order video,
// a short track, a track whose rate does not divide the unit, a frame that
// could not be read; VobSub gaps and overlaps; PGS display sets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "importers/matroska/MatroskaTiming.h"

namespace {

constexpr uint64_t kMs = 1000000;  // nanoseconds

struct Written {
    uint64_t start;  // the frame's presentation time, nanoseconds
    uint64_t dts;    // units of 10 microseconds, the sum of the durations before
    uint64_t duration;
    int64_t offset;
};

// Runs frames through the window as the demuxer does (one step per frame
// added, then the flush); `unreadable` frames (by start time) are not written.
std::vector<Written> runWindow(const std::vector<uint64_t>& starts, uint64_t frameDuration,
                               const std::vector<uint64_t>& unreadable = {})
{
    MatroskaVideoWindow window;
    std::vector<Written> out;
    uint64_t dts = 0;
    auto take = [&](const MatroskaVideoStep& step) {
        for (uint64_t bad : unreadable)
            if (bad == step.frame.startTime)
                return;
        window.written(step);
        out.push_back({step.frame.startTime, dts, step.duration, step.offset});
        dts += step.duration;
    };
    for (uint64_t start : starts) {
        window.add(MatroskaSample{start, start + frameDuration, 0, 1, 0});
        if (auto step = window.next())
            take(*step);
        EXPECT_FALSE(window.next()) << "one step per frame added";
    }
    window.finish();
    while (auto step = window.next())
        take(*step);
    return out;
}

// Decode order of an x264 stream with B-pyramid (three B-frames, the middle
// one a reference): I0 P4 B2 b1 b3 P8 B6 b5 b7 ...
std::vector<uint64_t> pyramidOrder(int groups, uint64_t frame)
{
    std::vector<uint64_t> starts = {0};
    for (int g = 0; g < groups; ++g) {
        const uint64_t base = uint64_t(4 * g);
        for (uint64_t k : {base + 4, base + 2, base + 1, base + 3})
            starts.push_back(k * frame);
    }
    return starts;
}

TEST(MatroskaVideoWindow, ReorderedFramesKeepTheirPresentationTimes)
{
    const uint64_t frame = 40 * kMs;
    const auto starts = pyramidOrder(30, frame);
    const auto written = runWindow(starts, frame);
    ASSERT_EQ(written.size(), starts.size());
    int64_t minOffset = 0;
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written[i].start, starts[i]) << "decode order kept";
        EXPECT_EQ(written[i].duration, 4000u) << i;
        EXPECT_EQ(int64_t(written[i].dts) + written[i].offset, int64_t(starts[i] / 10000)) << i;
        minOffset = std::min(minOffset, written[i].offset);
    }
    EXPECT_EQ(minOffset, -8000) << "b1 decodes two frames after its time";
}

TEST(MatroskaVideoWindow, FramesInPresentationOrderHaveNoOffsets)
{
    std::vector<uint64_t> starts;
    for (uint64_t k = 0; k < 50; ++k)
        starts.push_back(k * 40 * kMs);
    for (const Written& w : runWindow(starts, 40 * kMs)) {
        EXPECT_EQ(w.offset, 0);
        EXPECT_EQ(w.duration, 4000u);
    }
}

TEST(MatroskaVideoWindow, AShortTrackComesOutWholeAtTheEnd)
{
    MatroskaVideoWindow window;
    const uint64_t starts[] = {0, 80 * kMs, 40 * kMs, 160 * kMs, 120 * kMs};
    for (uint64_t start : starts) {
        window.add(MatroskaSample{start, start + 40 * kMs, start, 1, 0});
        EXPECT_FALSE(window.next());
    }
    window.finish();
    std::vector<uint64_t> order;
    std::vector<uint64_t> durations;
    while (auto step = window.next()) {
        window.written(*step);
        order.push_back(step->frame.startTime);
        durations.push_back(step->duration);
    }
    EXPECT_EQ(order, std::vector<uint64_t>(std::begin(starts), std::end(starts)));
    // The last shown frame (160 ms) lasts to its own end.
    EXPECT_EQ(durations, (std::vector<uint64_t>{4000, 4000, 4000, 4000, 4000}));
    EXPECT_TRUE(window.isEmpty());
}

// 1001/24000 s does not divide 10 microseconds: the sum of the durations
// written stays on the source's clock to the last frame, where rounding
// each duration on its own would lose up to one unit per frame.
TEST(MatroskaVideoWindow, DurationsCarryTheirRemainder)
{
    std::vector<uint64_t> starts;
    const int frames = 20000;
    for (int k = 0; k < frames; ++k)
        starts.push_back(uint64_t(std::llround(k * 1001e9 / 24000)));
    const auto written = runWindow(starts, 41708333);
    ASSERT_EQ(written.size(), size_t(frames));
    for (size_t i = 0; i < written.size(); ++i) {
        ASSERT_EQ(written[i].offset, 0) << i;
        ASSERT_EQ(written[i].dts, starts[i] / 10000) << i;
    }
    const Written& last = written.back();
    EXPECT_EQ(last.dts + last.duration, (starts.back() + 41708333) / 10000);
}

TEST(MatroskaVideoWindow, AFrameNotWrittenLeavesTheClock)
{
    const uint64_t frame = 40 * kMs;
    const auto starts = pyramidOrder(10, frame);
    const auto written = runWindow(starts, frame, {starts[7]});
    ASSERT_EQ(written.size(), starts.size() - 1);
    for (const Written& w : written)
        EXPECT_EQ(int64_t(w.dts) + w.offset, int64_t(w.start / 10000));
}

struct Emitted {
    uint64_t duration;
    uint64_t size;
    bool operator==(const Emitted&) const = default;
};

void PrintTo(const Emitted& e, std::ostream* os)
{
    *os << "{" << e.duration << " ms, " << e.size << " bytes}";
}

KRSampleRef picture(uint64_t size)
{
    KRSampleRef sample = KRSampleBuffer::copyOf(std::vector<uint8_t>(size).data(), size_t(size));
    sample->trackId = 3;
    return sample;
}

struct VobSubCase {
    const char* name;
    std::vector<std::pair<uint64_t, uint64_t>> pictures;  // start, end in nanoseconds
    std::vector<Emitted> expected;                        // gaps are 2 bytes
};

class MatroskaVobSubTimelineTest : public testing::TestWithParam<VobSubCase> {};

TEST_P(MatroskaVobSubTimelineTest, LaysPicturesEndToEnd)
{
    std::vector<Emitted> out;
    uint64_t size = 100;
    MatroskaVobSubTimeline timeline([&](const KRSampleRef& s) {
        EXPECT_EQ(s->trackId, 3u);
        EXPECT_TRUE(s->isSync);
        out.push_back({s->duration, s->size()});
    });
    for (const auto& [start, end] : GetParam().pictures)
        timeline.add(picture(size++), start, end);
    timeline.finish();
    EXPECT_EQ(out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatroskaVobSubTimelineTest,
    testing::Values(
        VobSubCase{"FirstAfterTwoAndAHalfSeconds", {{2500 * kMs, 4000 * kMs}}, {{2500, 2}, {1500, 100}}},
        VobSubCase{"GapBetween",
                   {{0, 1000 * kMs}, {3000 * kMs, 3500 * kMs}},
                   {{1000, 100}, {2000, 2}, {500, 101}}},
        // The first outlasts the start of the second: cut, so the second
        // and everything after it stays on time.
        VobSubCase{"OverlapIsCut",
                   {{1000 * kMs, 3000 * kMs}, {2000 * kMs, 4000 * kMs}, {5000 * kMs, 6000 * kMs}},
                   {{1000, 2}, {1000, 100}, {2000, 101}, {1000, 2}, {1000, 102}}},
        VobSubCase{"NoEndLastsToTheNext", {{0, 0}, {700 * kMs, 900 * kMs}}, {{700, 100}, {200, 101}}},
        VobSubCase{"SameStartLeavesTheFirstOut", {{0, 500 * kMs}, {0, 800 * kMs}}, {{800, 101}}},
        // Sub-millisecond parts add up to the ends' milliseconds.
        VobSubCase{"RemaindersDoNotDrift",
                   {{1000600000, 2000900000}, {3000700000, 4000100000}},
                   {{1000, 2}, {1000, 100}, {1000, 2}, {1000, 101}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MatroskaPgsTimeline, EachDisplaySetLastsToTheNext)
{
    std::vector<Emitted> out;
    std::vector<uint64_t> timestamps;
    MatroskaPgsTimeline timeline([&](const KRSampleRef& s) {
        out.push_back({s->duration, s->size()});
        timestamps.push_back(s->timestamp);
    });
    timeline.add(picture(10), 1500 * kMs + 400000);
    timeline.add(picture(11), 2500 * kMs + 300000);
    timeline.add(picture(12), 4000 * kMs);
    // The leading empty sample, then each set once the next one comes; the
    // last one has no end and stays back.
    EXPECT_EQ(out, (std::vector<Emitted>{{1500, 0}, {1000, 10}, {1500, 11}}));
    EXPECT_EQ(timestamps, (std::vector<uint64_t>{0, 1500 * kMs + 400000, 2500 * kMs + 300000}));
}

}  // namespace
