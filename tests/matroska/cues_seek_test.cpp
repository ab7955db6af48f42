// Cues (reading, rebasing, sorting, probing) and seeking.
#include "matroska/matroska_internal.h"
#include "mkv_test_util.h"

#include <gtest/gtest.h>

#include <string>

using namespace vantrel::test::mkv;

namespace {

constexpr uint64_t kSecond = 1000000000;

Bytes cuePoint(uint64_t time, uint64_t clusterPosition, uint64_t block = 0, uint64_t track = 1) {
    return el(0xBB, {uintEl(0xB3, time), el(0xB7, {uintEl(0xF7, track), uintEl(0xF1, clusterPosition),
                                                   uintEl(0x5378, block)})});
}

std::vector<MatroskaCue> cuesOf(MatroskaFile *mf) { return {mf->cues.items, mf->cues.items + mf->cues.count}; }

Bytes uint4El(uint32_t id, uint64_t value) {
    return el(id, Bytes{uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)});
}

// A file laid out as a muxer writes it: a seek head naming the cues, Info,
// Tracks, the clusters, then the cues (which get the clusters' positions).
struct Layout {
    Bytes bytes;
    std::vector<uint64_t> clusterPositions;  // from the segment's data start
};

Layout layout(const Bytes &tracksElement, const std::vector<Bytes> &clusters,
              const std::vector<std::pair<uint64_t, size_t>> &cues /* time, cluster index */,
              const Bytes &extra = {}) {
    auto seekHead = [](uint64_t cuesAt) {
        return el(0x114D9B74, {el(0x4DBB, {el(0x53AB, Bytes{0x1C, 0x53, 0xBB, 0x6B}), uint4El(0x53AC, cuesAt)})});
    };
    Layout l;
    Bytes body = cat({seekHead(0), info(), tracksElement});
    for (const Bytes &c : clusters) {
        l.clusterPositions.push_back(body.size());
        body.insert(body.end(), c.begin(), c.end());
    }
    uint64_t cuesAt = body.size();
    if (!cues.empty()) {
        Bytes points;
        for (auto [time, index] : cues)
            points = cat({points, cuePoint(time, l.clusterPositions[index])});
        body = cat({body, el(0x1C53BB6B, points)});
    }
    body = cat({body, extra});
    Bytes head = seekHead(cuesAt);
    std::copy(head.begin(), head.end(), body.begin());
    l.bytes = cat({ebmlHeader(), el(0x18538067, body)});
    return l;
}

Bytes videoTrack() { return tracks({trackEntry(1, 1, "V_TEST")}); }

// Clusters at 0, 10 and 20 seconds (timecodes in milliseconds); each holds
// key frames at the given offsets in seconds.
std::vector<Bytes> clustersAt(const std::vector<std::vector<int>> &offsets, uint8_t flags = 0x80) {
    std::vector<Bytes> out;
    for (size_t i = 0; i < offsets.size(); ++i) {
        Bytes blocks;
        for (int s : offsets[i])
            blocks = cat({blocks, simpleBlock(1, int16_t(s * 1000), flags, filled(4, uint8_t(i)))});
        out.push_back(el(0x1F43B675, cat({uintEl(0xE7, i * 10000), blocks})));
    }
    return out;
}

std::vector<uint64_t> startsInSeconds(MatroskaFile *mf) {
    std::vector<uint64_t> out;
    for (const Frame &f : readFrames(mf))
        out.push_back(f.start / kSecond);
    return out;
}

TEST(Cues, AreRebasedAndSortedStably) {
    // The first cluster's first block sits at 500 ms; cue times count from it.
    std::vector<Bytes> clusters = {el(0x1F43B675, {uintEl(0xE7, 0), simpleBlock(1, 500, 0x80, filled(1, 0))}),
                                   el(0x1F43B675, {uintEl(0xE7, 2000), simpleBlock(1, 0, 0x80, filled(1, 0))})};
    Layout l = layout(videoTrack(), clusters, {});
    uint64_t c0 = l.clusterPositions[0];
    uint64_t c1 = l.clusterPositions[1];
    l = layout(videoTrack(), clusters, {},
               el(0x1C53BB6B, {cuePoint(3000, c1, 1), cuePoint(2000, c1, 2), cuePoint(3000, c1, 3), cuePoint(100, c0, 4)}));
    Opened o = open(l.bytes);
    ASSERT_NE(o.mf, nullptr) << o.message;
    std::vector<MatroskaCue> cues = cuesOf(o.mf);
    ASSERT_EQ(cues.size(), 5u);
    // 100 ms lies before the first block (at 500 ms): clamped, not wrapped.
    EXPECT_EQ(cues[0].time, 0u);
    EXPECT_EQ(cues[0].blockNumber, 4u);
    // The first cue point named another cluster, so the first cluster got
    // a cue point of its own, at the first block's time.
    EXPECT_EQ(cues[1].clusterPosition, c0);
    EXPECT_EQ(cues[1].time, 0u);
    EXPECT_EQ(cues[2].time, 1500000000u);
    EXPECT_EQ(cues[3].blockNumber, 1u);  // equal times keep their file order
    EXPECT_EQ(cues[4].blockNumber, 3u);
    EXPECT_EQ(cues[3].time, 2500000000u);
}

TEST(Cues, FirstClusterCueIsNotAddedTwice) {
    Layout l = layout(videoTrack(), clustersAt({{0}, {0}}), {{0, 0}, {10000, 1}});
    Opened o = open(l.bytes);
    ASSERT_NE(o.mf, nullptr) << o.message;
    EXPECT_EQ(cuesOf(o.mf).size(), 2u);
}

TEST(Cues, CuesBeforeTheClustersGetTheFirstClustersCue) {
    std::vector<Bytes> clusters = clustersAt({{0}, {0}});
    // Work out where the clusters will stand behind a Cues element of fixed size.
    auto cuesNaming = [](uint64_t position) {
        return el(0x1C53BB6B, {el(0xBB, {uintEl(0xB3, 10000), el(0xB7, {uintEl(0xF7, 1), uint4El(0xF1, position)})})});
    };
    uint64_t c0 = cat({info(), videoTrack()}).size() + cuesNaming(0).size();
    uint64_t c1 = c0 + clusters[0].size();
    Bytes cues = cuesNaming(c1);
    Opened o = open(cat({ebmlHeader(), el(0x18538067, cat({info(), videoTrack(), cues, clusters[0], clusters[1]}))}));
    ASSERT_NE(o.mf, nullptr) << o.message;
    std::vector<MatroskaCue> read = cuesOf(o.mf);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].clusterPosition, c0);
    EXPECT_EQ(read[0].time, 0u);
    EXPECT_EQ(read[1].time, 10 * kSecond);
}

TEST(Cues, MissingValuesRepeatThePreviousCuePoint) {
    std::vector<Bytes> clusters = clustersAt({{0}, {0}});
    uint64_t c1 = layout(videoTrack(), clusters, {}).clusterPositions[1];
    Layout l = layout(videoTrack(), clusters, {},
                      el(0x1C53BB6B, {cuePoint(10000, c1, 3, 1), el(0xBB, {el(0xB7, {uintEl(0xF1, 77)})})}));
    Opened o = open(l.bytes);
    ASSERT_NE(o.mf, nullptr) << o.message;
    std::vector<MatroskaCue> cues = cuesOf(o.mf);
    ASSERT_EQ(cues.size(), 3u);  // the first cluster's cue, then the two read
    EXPECT_EQ(cues[2].clusterPosition, 77u);
    EXPECT_EQ(cues[2].time, 10 * kSecond);
    EXPECT_EQ(cues[2].blockNumber, 3u);
    EXPECT_EQ(cues[2].track, 1);
}

TEST(Cues, AnInvalidCueLeavesTheFileWithoutCues) {
    Layout l = layout(videoTrack(), clustersAt({{0, 1}, {0}}), {},
                      el(0x1C53BB6B, {cuePoint(0, 0), cuePoint(10000, 0, 0, 256)}));
    Opened o = open(l.bytes);
    ASSERT_NE(o.mf, nullptr) << o.message;
    EXPECT_EQ(o.mf->cues.count, 0u);
    EXPECT_STREQ(matroskaLastError(o.mf), "CueTrack points to an invalid track: 256");
    EXPECT_EQ(startsInSeconds(o.mf), (std::vector<uint64_t>{0, 1, 10}));
}

TEST(Cues, ManyCuesInReverseOrderSortQuickly) {
    const uint64_t n = 150000;
    Bytes points;
    points.reserve(n * 16);
    for (uint64_t i = 0; i < n; ++i) {
        // CuePoint { CueTime (4 bytes), CueTrackPositions { CueTrack 1, CueClusterPosition 0 } }
        uint32_t t = uint32_t(n - i);
        const uint8_t p[] = {0xBB, 0x8E, 0xB3, 0x84, uint8_t(t >> 24), uint8_t(t >> 16), uint8_t(t >> 8), uint8_t(t),
                             0xB7, 0x86, 0xF7, 0x81, 0x01, 0xF1, 0x81, 0x00};
        points.insert(points.end(), p, p + sizeof p);
    }
    Layout l = layout(videoTrack(), clustersAt({{0}}), {}, el(0x1C53BB6B, points));
    Opened o = open(l.bytes);
    ASSERT_NE(o.mf, nullptr) << o.message;
    std::vector<MatroskaCue> cues = cuesOf(o.mf);
    ASSERT_EQ(cues.size(), n + 1);
    for (size_t i = 1; i < cues.size(); ++i)
        ASSERT_LE(cues[i - 1].time, cues[i].time) << i;
}

class Seeking : public ::testing::Test {
protected:
    void SetUp() override {
        // Key frames at 0, 1 | 10, 15, 16 | 20, 26 seconds; cues at each cluster.
        l = layout(videoTrack(), clustersAt({{0, 1}, {0, 5, 6}, {0, 6}}), {{0, 0}, {10000, 1}, {20000, 2}});
        o = open(l.bytes);
        ASSERT_NE(o.mf, nullptr) << o.message;
    }
    std::vector<uint64_t> after(uint64_t seconds, uint32_t flags = 0) {
        matroskaSeekTo(o.mf, seconds * kSecond, flags);
        return startsInSeconds(o.mf);
    }
    Layout l;
    Opened o;
};

TEST_F(Seeking, ExactSeeksStartAtTheCueBeforeTheTime) {
    EXPECT_EQ(after(15), (std::vector<uint64_t>{15, 16, 20, 26}));
    EXPECT_EQ(after(10), (std::vector<uint64_t>{10, 15, 16, 20, 26}));
    EXPECT_EQ(after(5), (std::vector<uint64_t>{10, 15, 16, 20, 26}));
    EXPECT_EQ(after(25), (std::vector<uint64_t>{26}));
    EXPECT_EQ(after(0), (std::vector<uint64_t>{0, 1, 10, 15, 16, 20, 26}));
}

TEST_F(Seeking, RewindingReplaysTheSameFrames) {
    std::vector<Frame> first = readFrames(o.mf);
    matroskaSeekTo(o.mf, 16 * kSecond, 0);
    readFrames(o.mf, 0, 1);
    matroskaSeekTo(o.mf, 0, 0);
    EXPECT_EQ(readFrames(o.mf), first);
}

TEST_F(Seeking, KeyFrameSeekStartsAtTheLastKeyFrameBefore) {
    // Video whose first frame at or after the time is a key frame starts there...
    EXPECT_EQ(after(14, 1).front(), 15u);
    // ...unless only key frames before the time are wanted.
    EXPECT_EQ(after(14, 2).front(), 10u);
    EXPECT_EQ(after(15, 2).front(), 10u);
    EXPECT_EQ(after(12, 2).front(), 10u);
}

TEST(Seek, KeyFrameSeekStepsBackToAKeyFrame) {
    // Video key frames at 0 and 20 s, other frames between, a cue only at 0:
    // a seek to 15 s leaves the key frame at 0 at the head.
    Bytes blocks;
    for (int s = 0; s < 25; s += 5)
        blocks = cat({blocks, simpleBlock(1, int16_t(s * 1000), s == 0 || s == 20 ? 0x80 : 0x00, filled(2, uint8_t(s)))});
    Layout l = layout(videoTrack(), {el(0x1F43B675, cat({uintEl(0xE7, 0), blocks}))}, {{0, 0}});
    Opened o = open(l.bytes);
    ASSERT_NE(o.mf, nullptr) << o.message;
    matroskaSeekTo(o.mf, 15 * kSecond, 1);
    EXPECT_EQ(startsInSeconds(o.mf).front(), 0u);

    // And with cues at 0 and 10 s pointing into one cluster each, the search
    // steps back from the cue at 10 to the one at 0.
    std::vector<Bytes> clusters = {el(0x1F43B675, {uintEl(0xE7, 0), simpleBlock(1, 0, 0x80, filled(2, 0))}),
                                   el(0x1F43B675, {uintEl(0xE7, 10000), simpleBlock(1, 0, 0x00, filled(2, 1)),
                                                   simpleBlock(1, 5000, 0x00, filled(2, 1))})};
    Layout back = layout(videoTrack(), clusters, {{0, 0}, {10000, 1}});
    Opened b = open(back.bytes);
    matroskaSeekTo(b.mf, 12 * kSecond, 1);
    EXPECT_EQ(startsInSeconds(b.mf), (std::vector<uint64_t>{0, 10, 15}));
}

TEST(Seek, ExactSeekWithSkippedTracks) {
    Bytes two = tracks({trackEntry(1, 1, "V_TEST"), trackEntry(2, 17, "S_TEST")});
    std::vector<Bytes> clusters = {el(0x1F43B675, {uintEl(0xE7, 0), simpleBlock(1, 0, 0x80, filled(2, 0)),
                                                   simpleBlock(2, 0, 0x80, filled(2, 0))}),
                                   el(0x1F43B675, {uintEl(0xE7, 10000), simpleBlock(1, 0, 0x80, filled(2, 1)),
                                                   simpleBlock(1, 5000, 0x80, filled(2, 1))})};
    Layout l = layout(two, clusters, {{0, 0}, {10000, 1}});
    Opened o = open(l.bytes);
    ASSERT_NE(o.mf, nullptr) << o.message;
    matroskaSkipTracks(o.mf, 2u);  // the subtitle track, which has nothing after 12 s
    matroskaSeekTo(o.mf, 12 * kSecond, 0);
    EXPECT_EQ(startsInSeconds(o.mf), (std::vector<uint64_t>{15}));
}

TEST(Seek, FilesWithoutCuesAreProbed) {
    // Clusters of at least 1024 bytes are found by probing.
    std::vector<Bytes> clusters;
    for (int i = 0; i < 6; ++i)
        clusters.push_back(el(0x1F43B675, {uintEl(0xE7, uint64_t(i) * 10000), simpleBlock(1, 0, 0x80, filled(2000, uint8_t(i)))}));
    Layout l = layout(videoTrack(), clusters, {});
    Opened o = open(l.bytes);
    ASSERT_NE(o.mf, nullptr) << o.message;
    EXPECT_EQ(o.mf->cues.count, 0u);
    matroskaSeekTo(o.mf, 35 * kSecond, 0);
    EXPECT_EQ(startsInSeconds(o.mf), (std::vector<uint64_t>{40, 50}));
    EXPECT_GE(o.mf->cues.count, 2u);
    matroskaSeekTo(o.mf, 0, 0);
    EXPECT_EQ(startsInSeconds(o.mf).size(), 6u);

    // A progress answer of 0 stops the probing; the first cluster still serves.
    Opened stopped = open(l.bytes);
    stopped.stream->progressAnswer = 0;
    matroskaSeekTo(stopped.mf, 35 * kSecond, 0);
    EXPECT_EQ(startsInSeconds(stopped.mf), (std::vector<uint64_t>{40, 50}));
    EXPECT_EQ(stopped.mf->cues.count, 1u);
}

TEST(Seek, NothingMovesWithoutSeeking) {
    Layout l = layout(videoTrack(), clustersAt({{0, 1}, {0}}), {{0, 0}, {10000, 1}});
    Opened o = open(l.bytes, openNoSeeking);
    ASSERT_NE(o.mf, nullptr) << o.message;
    EXPECT_EQ(o.mf->cues.count, 0u);  // cues after the clusters are not looked for
    Frame f;
    ASSERT_EQ(matroskaNextFrame(o.mf, 0, &f.track, &f.start, &f.end, &f.pos, &f.size, &f.flags), 0);
    matroskaSeekTo(o.mf, 0, 0);
    EXPECT_EQ(startsInSeconds(o.mf), (std::vector<uint64_t>{1, 10}));
}

}  // namespace
