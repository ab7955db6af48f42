// Clusters, blocks and lacing, frame times and flags, delivery order, and
// how frame reading survives damaged clusters.
#include "matroska/matroska_internal.h"
#include "mkv_test_util.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace vantrel::test::mkv;
using vantrel::test::MemoryStream;
using vantrel::test::unhex;

namespace {

// What a lone key frame carries when neither a default duration nor a block duration gives its
// end.
constexpr uint32_t kKeyInexact = frameIsKey | frameEndInexact;

// Track 1 video, track 2 audio, no default durations.
Bytes twoTracks(std::initializer_list<Bytes> videoExtra = {}, std::initializer_list<Bytes> audioExtra = {}) {
    // Blocks name the tracks by number, 1 and 2, while frames report the index, 0 for video and 1
    // for audio.
    return tracks({trackEntry(1, 1, "V_TEST", videoExtra), trackEntry(2, 2, "A_TEST", audioExtra)});
}

std::vector<uint32_t> sizes(const std::vector<Frame> &frames) {
    std::vector<uint32_t> out;
    for (const Frame &f : frames)
        out.push_back(f.size);
    return out;
}

// The first block lies at 90 and the second at 100 - 2 = 98. With ticks of 1 ms the second frame
// starts at 8 ms, or 8000000. Having no duration, it ends where it starts and its end is flagged
// inexact.
TEST(Frames, StartTimesCountFromTheFirstBlock) {
    Opened o = open(file(twoTracks(), {cluster(90, {simpleBlock(1, 0, 0x80, filled(4, 1))}),
                                       cluster(100, {simpleBlock(1, -2, 0x80, filled(4, 2))})}));
    ASSERT_NE(o.mf, nullptr) << o.message;
    std::vector<Frame> frames = readFrames(o.mf);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].start, 0u);
    EXPECT_EQ(frames[1].start, 8000000u);
    EXPECT_EQ(frames[1].flags, kKeyInexact);
    EXPECT_EQ(frames[1].end, frames[1].start);
}

TEST(Frames, TimesBeforeTheFirstBlockAreClampedNotWrapped) {
    // The first block sits at timecode 100 + 5; a later block of the same
    // cluster at 100 - 50 lies before it.
    Opened o = open(file(twoTracks(), {cluster(100, {simpleBlock(1, 5, 0x80, filled(4, 1)),
                                                     simpleBlock(1, -50, 0x80, filled(4, 2)),
                                                     simpleBlock(1, 30, 0x80, filled(4, 3))})}));
    ASSERT_NE(o.mf, nullptr) << o.message;
    std::vector<Frame> frames = readFrames(o.mf, 0);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].start, 0u);
    EXPECT_EQ(frames[1].start, 0u);
    // Measured from 105: 100 + 30 - 105 = 25 ms. The clamped block before it has not moved the
    // base.
    EXPECT_EQ(frames[2].start, 25000000u);
}

TEST(Frames, NegativeFirstBlockTimecodeCountsAsSigned) {
    // First cluster at 0 whose first block is at -2: later frames are
    // measured from -2, not from a wrapped-around huge value.
    Opened o = open(file(twoTracks(), {cluster(0, {simpleBlock(1, -2, 0x80, filled(4, 1))}),
                                       cluster(10, {simpleBlock(1, 0, 0x80, filled(4, 2))})}));
    ASSERT_NE(o.mf, nullptr) << o.message;
    std::vector<Frame> frames = readFrames(o.mf);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].start, 0u);
    // 10 - (-2) = 12 ms.
    EXPECT_EQ(frames[1].start, 12000000u);
}

TEST(Frames, TrackTimecodeScaleAppliesToStarts) {
    // The track's scale of 0.5 halves block times: 40 ticks of 1 ms become 20 ms.
    Opened o = open(file(tracks({trackEntry(1, 2, "A_TEST", {floatEl(0x23314F, 0.5)})}),
                         {cluster(0, {simpleBlock(1, 0, 0x80, filled(2, 1)), simpleBlock(1, 40, 0x80, filled(2, 1))})}));
    ASSERT_NE(o.mf, nullptr) << o.message;
    std::vector<Frame> frames = readFrames(o.mf);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].start, 20000000u);
}

TEST(Frames, SimpleBlockFlags) {
    // The expectations are for the second block; the first only fixes the zero point. Length is
    // end minus start and is 0 when nothing gives a duration.
    struct Case {
        uint8_t blockFlags;
        uint64_t defaultDuration;
        uint32_t flags;
        uint64_t length;
    };
    // In the flag byte 0x80 marks a key frame and 0x01 a discardable one. A default duration makes
    // the end exact, so frameEndInexact is gone in the second case.
    const Case cases[] = {
        {0x80, 0, kKeyInexact, 0},
        {0x80, 40000000, frameIsKey, 40000000},
        {0x00, 0, frameEndInexact, 0},
        {0x81, 0, kKeyInexact | frameDiscardable, 0},
    };
    for (const Case &c : cases) {
        // Zero stands for no element at all: the empty Bytes add nothing to the track entry, which
        // is different from storing a duration of 0.
        Bytes dd = c.defaultDuration ? uintEl(0x23E383, c.defaultDuration) : Bytes{};
        Opened o = open(file(tracks({trackEntry(1, 1, "V_TEST", {dd})}),
                             {cluster(0, {simpleBlock(1, 0, 0x80, filled(3, 0)), simpleBlock(1, 10, c.blockFlags, filled(5, 9))})}));
        ASSERT_NE(o.mf, nullptr) << o.message;
        std::vector<Frame> frames = readFrames(o.mf);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[1].flags, c.flags) << int(c.blockFlags);
        EXPECT_EQ(frames[1].end - frames[1].start, c.length) << int(c.blockFlags);
        EXPECT_EQ(frames[1].size, 5u);
    }
}

TEST(Frames, LacingKinds) {
    struct Case {
        const char *name;
        uint8_t flags;
        Bytes lacing;  // count byte and lace sizes
        size_t data;
        std::vector<uint32_t> sizes;
    };
    // The count byte is the number of frames less one, and the last size is what remains. Xiph
    // adds bytes up to the first one below 255: FF 2D is 255 + 45 = 300, C8 is 200, and 700 - 500
    // leaves 200. EBML stores the first size, E4 = 100, then differences offset by 63: AB is 43 -
    // 63 = -20, so 80, and 600 - 180 leaves 420. Fixed lacing shares 1002 bytes as four times 250,
    // with 2 unused.
    const Case cases[] = {
        {"Xiph", 0x82, {0x02, 0xFF, 0x2D, 0xC8}, 700, {300, 200, 200}},
        {"EBML", 0x86, {0x02, 0xE4, 0xAB}, 600, {100, 80, 420}},
        {"fixed", 0x84, {0x03}, 1002, {250, 250, 250, 250}},
        {"Xiph, one frame", 0x82, {0x00}, 9, {9}},
        {"EBML, one frame", 0x86, {0x00}, 9, {9}},
        {"Xiph, last frame empty", 0x82, {0x01, 0x05}, 5, {5, 0}},
    };
    for (const Case &c : cases) {
        Bytes payload = cat({c.lacing, filled(c.data, 0x5A)});
        Bytes bytes = file(twoTracks(), {cluster(0, {simpleBlock(2, 0, c.flags, payload)})});
        Opened o = open(bytes);
        ASSERT_NE(o.mf, nullptr) << o.message;
        std::vector<Frame> frames = readFrames(o.mf);
        EXPECT_EQ(sizes(frames), c.sizes) << c.name;
        // The block is the last thing in the file, so its frame data starts c.data bytes before
        // the end; the frames then follow each other without gaps.
        uint64_t expectedPos = bytes.size() - c.data;
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].pos, expectedPos) << c.name << " frame " << i;
            expectedPos += frames[i].size;
            // The block's timecode belongs to its first frame. Without a default duration the
            // later frames have no start of their own.
            EXPECT_EQ((frames[i].flags & frameStartInexact) != 0, i > 0) << c.name;
        }
    }
}

// A block whose lace sizes do not fit it is dropped; the blocks after it in
// the same cluster are still read.
TEST(Frames, LaceSizesThatDoNotFitLoseOnlyTheirBlock) {
    struct Case {
        const char *name;
        uint8_t flags;
        Bytes rest;
        const char *message;
    };
    // The first case asks for 100 + 100 bytes of 150, the second for 64 (C0) of 20. In the last
    // one, both FF bytes say that the size goes on, but the block ends there.
    const Case cases[] = {
        {"Xiph sizes beyond the data", 0x82, cat({Bytes{0x02, 0x64, 0x64}, filled(150, 1)}), "Lace sizes exceed the block"},
        {"EBML sizes beyond the data", 0x86, cat({Bytes{0x01, 0xC0}, filled(20, 1)}), "Lace sizes exceed the block"},
        // First size 10, then a difference of -30: a size below zero.
        {"EBML size below zero", 0x86, cat({Bytes{0x02, 0x8A, 0xA1}, filled(200, 1)}), "EBML lace size below zero"},
        {"Xiph sizes running past the block", 0x82, Bytes{0x01, 0xFF, 0xFF}, "Lacing runs past the end of the block"},
    };
    for (const Case &c : cases) {
        // The blocks of 3 and 4 bytes around the bad one show that neither earlier nor later
        // frames are lost.
        Opened o = open(file(twoTracks(), {cluster(0, {simpleBlock(2, 0, 0x80, filled(3, 7)), simpleBlock(2, 1, c.flags, c.rest),
                                                       simpleBlock(2, 2, 0x80, filled(4, 8))})}));
        ASSERT_NE(o.mf, nullptr) << o.message;
        std::vector<Frame> frames = readFrames(o.mf);
        EXPECT_EQ(sizes(frames), (std::vector<uint32_t>{3, 4})) << c.name;
        // The error stays on record even though reading went on and delivered frames after it.
        ASSERT_NE(matroskaLastError(o.mf), nullptr) << c.name;
        EXPECT_STREQ(matroskaLastError(o.mf), c.message) << c.name;
    }
}

TEST(Frames, DefaultDurationSpacesLacedFrames) {
    // Count byte 2 means three frames: two sizes of 10 are given and the remaining 10 bytes are
    // the third.
    Bytes xiph3 = cat({Bytes{0x02, 0x0A, 0x0A}, filled(30, 1)});
    // With a default duration of 10 ms the frames run 0 to 10, 10 to 20 and 20 to 30 ms, and
    // neither start nor end is flagged inexact.
    Opened spaced = open(file(twoTracks({}, {uintEl(0x23E383, 10000000)}), {cluster(0, {simpleBlock(2, 0, 0x82, xiph3)})}));
    std::vector<Frame> frames = readFrames(spaced.mf);
    ASSERT_EQ(frames.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[i].start, i * 10000000u);
        EXPECT_EQ(frames[i].end, (i + 1) * 10000000u);
        EXPECT_EQ(frames[i].flags, uint32_t(frameIsKey));
    }

    // Without a default duration all three frames get the block's time. Only the first keeps an
    // exact start, and the ends are inexact throughout.
    Opened inexact = open(file(twoTracks(), {cluster(0, {simpleBlock(2, 0, 0x82, xiph3)})}));
    frames = readFrames(inexact.mf);
    ASSERT_EQ(frames.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[i].start, 0u);
        EXPECT_EQ(frames[i].flags, kKeyInexact | (i ? uint32_t(frameStartInexact) : 0u));
    }
}

TEST(Frames, BlockGroups) {
    // Two frames, one of 4 bytes and one with the remaining 6.
    Bytes xiph2 = cat({Bytes{0x01, 0x04}, filled(10, 1)});
    // 0xFB is a ReferenceBlock and 0x9B a BlockDuration in ticks. The third group has its duration
    // before the block, so the parser must gather the whole group before it works out times.
    Opened o = open(file(twoTracks({}, {uintEl(0x23E383, 5000000)}),
                         {cluster(0, {blockGroup({block(1, 0, 0x00, filled(4, 1))}),
                                      blockGroup({block(1, 10, 0x00, filled(4, 2)), uintEl(0xFB, 0xF6), uintEl(0x9B, 40)}),
                                      blockGroup({uintEl(0x9B, 30), block(2, 20, 0x02, xiph2)})})}));
    ASSERT_NE(o.mf, nullptr) << o.message;
    std::vector<Frame> frames = readFrames(o.mf);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].flags, kKeyInexact);  // a Block is a key frame unless referenced
    EXPECT_EQ(frames[1].start, 10000000u);
    // The start at 10 ms plus a BlockDuration of 40 ms.
    EXPECT_EQ(frames[1].end, 50000000u);
    EXPECT_EQ(frames[1].flags, 0u);  // ReferenceBlock: not a key frame; BlockDuration: exact end
    // Two laced frames with a BlockDuration: spaced by the default duration,
    // the last one ends with the group's duration.
    EXPECT_EQ(frames[2].track, 1u);
    EXPECT_EQ(frames[2].start, 20000000u);
    EXPECT_EQ(frames[2].end, 25000000u);
    EXPECT_EQ(frames[3].start, 25000000u);
    // The group covers 20 + 30 = 50 ms. The default duration alone would have ended this frame at
    // 30 ms.
    EXPECT_EQ(frames[3].end, 50000000u);
    // The start was worked out from the default duration, yet it is flagged inexact here, unlike
    // in a lace without a BlockDuration.
    EXPECT_EQ(frames[3].flags, frameIsKey | frameStartInexact);
}

TEST(Frames, BlockAdditionsBecomeFramesOfTheirTrack) {
    // 0x75A1 holds the additions, 0xA6 wraps each one, 0xEE is its ID and 0xA5 its data. The
    // second addition leaves out the ID.
    Bytes bytes = file(twoTracks(), {cluster(0, {blockGroup({block(1, 0, 0x00, filled(4, 1)), uintEl(0xFB, 1),
                                                             el(0x75A1, {el(0xA6, {uintEl(0xEE, 4), el(0xA5, filled(6, 2))}),
                                                                         el(0xA6, {el(0xA5, filled(7, 3))})})})})});
    Opened o = open(bytes);
    ASSERT_NE(o.mf, nullptr) << o.message;
    std::vector<Frame> frames = readFrames(o.mf);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].size, 6u);
    // The addition's ID sits in the top byte of the flags, above the flag bits: 4 << 24 is
    // 0x04000000. An addition has no times of its own, so both are marked inexact.
    EXPECT_EQ(frames[1].flags, (4u << 24) | frameStartInexact | frameEndInexact);
    EXPECT_EQ(frames[2].size, 7u);
    EXPECT_EQ(frames[2].flags, (4u << 24) | frameStartInexact | frameEndInexact);  // the ID carries on
    // The position points at the addition's own data, which was filled with 3, and not at the
    // element header before it.
    EXPECT_EQ(bytes[frames[2].pos], 3);
}

// Frames come out by start time across tracks: the audio block at 10 ms is stored after the video
// block at 20 ms but is delivered before it.
TEST(Frames, DeliveryOrderAndTrackChoice) {
    Opened o = open(file(twoTracks(), {cluster(0, {simpleBlock(2, 0, 0x80, filled(2, 2)), simpleBlock(1, 0, 0x80, filled(1, 1)),
                                                   simpleBlock(1, 20, 0x80, filled(1, 1)), simpleBlock(2, 10, 0x80, filled(2, 2)),
                                                   simpleBlock(3, 5, 0x80, filled(1, 3))})}));
    ASSERT_NE(o.mf, nullptr) << o.message;
    std::vector<Frame> frames = readFrames(o.mf);
    ASSERT_EQ(frames.size(), 4u);  // the block of the unknown track 3 is passed over
    EXPECT_EQ(frames[0].track, 0u);  // equal starts: the lower index first
    EXPECT_EQ(frames[1].track, 1u);
    EXPECT_EQ(frames[2].start, 10000000u);
    EXPECT_EQ(frames[3].start, 20000000u);

    matroskaSeekTo(o.mf, 0, 0);
    // A set bit in the mask leaves out the track with that index, so 1u silences index 0.
    EXPECT_EQ(readFrames(o.mf, 1u).size(), 2u);  // only the audio track's frames
}

TEST(Frames, SkippedTracksAreNotQueued) {
    Opened o = open(file(twoTracks(), {cluster(0, {simpleBlock(1, 0, 0x80, filled(1, 1)), simpleBlock(2, 0, 0x80, filled(2, 2))}),
                                       cluster(10, {simpleBlock(1, 0, 0x80, filled(1, 1)), simpleBlock(2, 0, 0x80, filled(2, 2))})}));
    ASSERT_NE(o.mf, nullptr) << o.message;
    // A mask chooses only among queued frames; everything read stays queued.
    Frame f;
    ASSERT_EQ(matroskaNextFrame(o.mf, 2u, &f.track, &f.start, &f.end, &f.pos, &f.size, &f.flags), 0);
    EXPECT_EQ(f.track, 0u);
    // With all tracks masked no frame can be returned, so the call reads on to the end of the data
    // and answers -1. What it read remains queued.
    EXPECT_EQ(matroskaNextFrame(o.mf, ~0u, &f.track, &f.start, &f.end, &f.pos, &f.size, &f.flags), -1);
    // Four blocks less the one already taken.
    EXPECT_EQ(readFrames(o.mf).size(), 3u);

    matroskaSeekTo(o.mf, 0, 0);
    // Unlike the mask, this keeps the track's blocks from being queued at all. It follows the seek
    // so that both clusters are read again under the new setting.
    matroskaSkipTracks(o.mf, 1u);
    std::vector<Frame> frames = readFrames(o.mf);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].track, 1u);
    EXPECT_EQ(frames[1].track, 1u);
}

TEST(Frames, PagesOfFrameDataAreHinted) {
    Opened o = open(file(twoTracks(), {cluster(0, {simpleBlock(1, 0, 0x80, filled(100000, 1))})}));
    ASSERT_NE(o.mf, nullptr) << o.message;
    // Taken after the open, so hints given while opening don't count.
    long before = o.stream->hints;
    EXPECT_EQ(readFrames(o.mf).size(), 1u);
    // One frame of 100000 bytes must bring at least six hints, which means its data is announced
    // in parts and not with a single hint.
    EXPECT_GE(o.stream->hints - before, 6);
}

// Track 1 (audio "A_TEST") and a cluster at timecode 0 holding one frame of
// byte 0x11; each case adds what follows it.
const std::string kFront =
    "1A45DFA3 A3 4286 81 01 42F7 81 01 42F2 81 04 42F3 81 08 4282 88 6D6174726F736B61 4287 81 04 4285 81 02 "
    "18538067 01FFFFFFFFFFFFFF "
    "1549A966 87 2AD7B1 83 0F4240 "
    "1654AE6B 90 AE 8E D7 81 01 83 81 02 86 86 415F54455354 "
    "1F43B675 8A E7 81 00 A3 85 8100008011 ";
// A sound cluster at timecode 9 with one frame of byte 0x99. When its frame turns up at 9000000,
// reading has recovered.
const std::string kCluster9 = "1F43B675 8A E7 81 09 A3 85 8100008099";

// The tail goes directly after kFront, so a starts list of just 0 means that nothing from the tail
// was delivered.
struct ClusterError {
    const char *name;
    std::string tail;
    const char *message;
    std::vector<uint64_t> starts;  // of the frames delivered
};

TEST(Frames, ClusterErrorsResumeAtTheNextCluster) {
    // The first three tails end with the sound cluster, so a frame at 9 ms has to follow the
    // error. The last two end inside a block header, after the timecode and after the flags, and
    // leave nothing to resume at. In the second, 412C is a track number of two bytes: 0x12C = 300.
    const ClusterError cases[] = {
        {"block before the timecode", "1F43B675 87 A3 85 8100008022 " + kCluster9, "Found BlockGroup before cluster TimeCode",
         {0, 9000000}},
        {"track number 300", "1F43B675 8B E7 81 05 A3 86 412C00008033 " + kCluster9, "Invalid track number in Block: 300",
         {0, 9000000}},
        {"group without block", "1F43B675 88 E7 81 05 A0 83 9B 81 01 " + kCluster9, "Found a BlockGroup without Block",
         {0, 9000000}},
        {"end of input at the flags", "1F43B675 88 E7 81 05 A3 83 810000", "Unexpected EOF while reading Block flags", {0}},
        {"end of input in the lacing", "1F43B675 89 E7 81 05 A3 84 81000082", "Unexpected EOF while reading lacing data",
         {0}},
    };
    for (const ClusterError &c : cases) {
        Opened o = open(unhex(kFront + c.tail));
        ASSERT_NE(o.mf, nullptr) << c.name << ": " << o.message;
        std::vector<uint64_t> starts;
        for (const Frame &f : readFrames(o.mf))
            starts.push_back(f.start);
        EXPECT_EQ(starts, c.starts) << c.name;
        ASSERT_NE(matroskaLastError(o.mf), nullptr) << c.name;
        EXPECT_STREQ(matroskaLastError(o.mf), c.message) << c.name;
    }
}

TEST(Frames, LargeElementAmongClustersIsPassedByResynchronising) {
    // A Cues element claiming 5000000 bytes between two clusters.
    Bytes bytes = unhex(kFront + "1C53BB6B 104C4B40 " + kCluster9);
    Opened o = open(bytes);
    ASSERT_NE(o.mf, nullptr) << o.message;
    std::vector<Frame> frames = readFrames(o.mf);
    ASSERT_EQ(frames.size(), 2u);
    // Shows that the second frame is the one from the cluster behind the large element.
    EXPECT_EQ(bytes[frames[1].pos], 0x99);
    // The position reported is where the large element begins, which is directly after kFront. Its
    // size field 104C4B40 is 0x4C4B40 = 5000000 once the length bit is removed.
    std::string expected = "Element in a cluster is too large around " + std::to_string(unhex(kFront).size()) +
                           ", 1C53BB6B [5000000]";
    EXPECT_STREQ(matroskaLastError(o.mf), expected.c_str());
}

TEST(Frames, ThreeErrorsInOneCallAreSurvivedNotFour) {
    // A cluster whose block comes before the timecode, so each copy costs one error.
    const std::string bad = "1F43B675 87 A3 85 8100008022 ";
    // The three errors fall within one call, the one that looks for the second frame; it gets past
    // them and returns the frame at 9 ms.
    Opened three = open(unhex(kFront + bad + bad + bad + kCluster9));
    EXPECT_EQ(readFrames(three.mf).size(), 2u);
    // The fourth error ends the data before the sound cluster is reached, so only kFront's frame
    // arrives.
    Opened four = open(unhex(kFront + bad + bad + bad + bad + kCluster9));
    EXPECT_EQ(readFrames(four.mf).size(), 1u);
    // The data has ended: later calls answer -1 until a seek.
    Frame f;
    EXPECT_EQ(matroskaNextFrame(four.mf, 0, &f.track, &f.start, &f.end, &f.pos, &f.size, &f.flags), -1);
    matroskaSeekTo(four.mf, 0, 0);
    // The seek makes reading possible again, but it meets the same four errors and stops at the
    // same place.
    EXPECT_EQ(readFrames(four.mf).size(), 1u);
}

TEST(Frames, OpenEndedClustersEndAtTheNextTopLevelElement) {
    // Neither cluster states its size. The first is ended by the second, and the second by the
    // Cues element, which must not be taken for cluster content.
    Bytes bytes = cat({ebmlHeader(),
                       unknownSizeEl(0x18538067,
                                     {info(), twoTracks(),
                                      unknownSizeEl(0x1F43B675, {uintEl(0xE7, 0), simpleBlock(1, 0, 0x80, filled(3, 1))}),
                                      unknownSizeEl(0x1F43B675, {uintEl(0xE7, 10), simpleBlock(2, 0, 0x80, filled(3, 2))}),
                                      el(0x1C53BB6B, {el(0xBB, {uintEl(0xB3, 0), el(0xB7, {uintEl(0xF7, 1), uintEl(0xF1, 0)})})}),
                                      el(0x1254C367, Bytes{})})});
    Opened o = open(bytes);
    ASSERT_NE(o.mf, nullptr) << o.message;
    std::vector<Frame> frames = readFrames(o.mf);
    ASSERT_EQ(frames.size(), 2u);
    // The time comes from the second cluster's own timecode, so the parser did leave the first
    // one.
    EXPECT_EQ(frames[1].start, 10000000u);
}

TEST(Frames, ReadAheadFollowsTheInputsCache) {
    // With a tiny cache every call reads one element, and still every frame
    // comes out.
    Bytes bytes = file(twoTracks(), {cluster(0, {simpleBlock(1, 0, 0x80, filled(1, 1))}),
                                     cluster(5, {simpleBlock(1, 0, 0x80, filled(1, 1))})});
    for (uint32_t cache : {0u, 1u, 2u, 64u}) {
        MemoryStream stream(bytes);
        // Set before the open, which already reads through this stream.
        stream.cache = cache;
        char message[256];
        MatroskaFile *mf = matroskaOpen(stream.input(), message, sizeof message);
        ASSERT_NE(mf, nullptr) << message;
        EXPECT_EQ(readFrames(mf).size(), 2u) << cache;
        matroskaClose(mf);
    }
}

TEST(Frames, DurationIsMeasuredFromTheLastVideoFrames) {
    Bytes blocks;
    // The blocks start at 0, 1000 and so on up to 11000 ms. Block times are signed 16-bit values,
    // so much longer runs would need a second cluster.
    for (int16_t s = 0; s < 12; ++s)
        blocks = cat({blocks, simpleBlock(1, int16_t(s * 1000), 0x80, filled(8, 1))});
    Bytes bytes = cat({ebmlHeader(), segment({info({floatEl(0x4489, 10000.0)}),
                                              tracks({trackEntry(1, 1, "V_TEST", {uintEl(0x23E383, 1000000000)})}),
                                              el(0x1F43B675, cat({uintEl(0xE7, 0), blocks}))})});
    Opened o = open(bytes);
    ASSERT_NE(o.mf, nullptr) << o.message;
    // The last frame starts at 11 s and lasts the default 1 s, so 12 s replaces the 10 s stored in
    // the segment information.
    EXPECT_EQ(matroskaSegmentInfo(o.mf)->duration, 12000000000u);
    EXPECT_EQ(readFrames(o.mf).size(), 12u);  // reading starts again at the first cluster

    // Without seeking the end of the file isn't looked at, and the stored 10000 ticks remain as 10
    // s.
    Opened noScan = open(bytes, openNoSeeking);
    ASSERT_NE(noScan.mf, nullptr) << noScan.message;
    EXPECT_EQ(matroskaSegmentInfo(noScan.mf)->duration, 10000000000u);
}

TEST(Frames, FirstClusterTimecodeAddsTheFirstBlock) {
    Opened o = open(file(twoTracks(), {cluster(1000, {simpleBlock(1, 40, 0x80, filled(1, 1))})}));
    ASSERT_NE(o.mf, nullptr) << o.message;
    // 1000 + 40, in ticks and not in nanoseconds; code that wants a time multiplies it by the
    // timecode scale.
    EXPECT_EQ(o.mf->firstClusterTimecode, 1040u);
}

TEST(Frames, KeyFrameQueueOperations) {
    Opened o = open(file(twoTracks(), {cluster(0, {simpleBlock(1, 0, 0x00, filled(1, 1)), simpleBlock(1, 10, 0x80, filled(1, 1)),
                                                   simpleBlock(2, 5, 0x80, filled(1, 2))})}));
    ASSERT_NE(o.mf, nullptr) << o.message;
    // The queue is still empty after the open, and the largest 64-bit value says so.
    EXPECT_EQ(matroskaLowestQueuedTime(o.mf), ~uint64_t(0));
    // Fills the queue by itself and drops the video frame at 0, which is no key frame. The lowest
    // time left is then the audio frame at 5 ms.
    matroskaSkipToKeyframe(o.mf);
    EXPECT_EQ(matroskaLowestQueuedTime(o.mf), 5000000u);
    std::vector<Frame> frames = readFrames(o.mf);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].track, 1u);
    EXPECT_EQ(frames[1].start, 10000000u);
}

TEST(Frames, SkipToKeyframeDropsKeyFramesLongBeforeTheLatestHead) {
    // After the non-key heads go, the latest head is track 2's frame at
    // 500 ms; track 1 then drops its key frames until the one that starts
    // within 100 ms before it (450 ms), keeping a last head with no key
    // frame after it as it is.
    Opened o = open(file(twoTracks(), {cluster(0, {simpleBlock(1, 0, 0x80, filled(1, 1)), simpleBlock(1, 200, 0x80, filled(1, 1)),
                                                   simpleBlock(1, 450, 0x80, filled(1, 1)), simpleBlock(2, 500, 0x80, filled(1, 2)),
                                                   simpleBlock(1, 600, 0x80, filled(1, 1))})}));
    ASSERT_NE(o.mf, nullptr) << o.message;
    matroskaSkipToKeyframe(o.mf);
    // The frame at 0 is 500 ms before the latest head and the one at 200 is 300 ms before it, so
    // both go. The one at 450 is only 50 ms before it and stays.
    EXPECT_EQ(matroskaLowestQueuedTime(o.mf), 450000000u);
    std::vector<Frame> frames = readFrames(o.mf);
    // Five blocks less the two dropped. The frame at 600 ms was behind the new head and is
    // untouched.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].track, 0u);
    EXPECT_EQ(frames[0].start, 450000000u);
    EXPECT_EQ(frames[1].track, 1u);
    EXPECT_EQ(frames[1].start, 500000000u);
    EXPECT_EQ(frames[2].start, 600000000u);
}

}  // namespace
