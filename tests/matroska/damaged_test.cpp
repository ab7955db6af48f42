// Damaged files: truncated, with flipped bits, with a cluster overwritten.
// None of them may crash, hang or keep memory; frames after a damaged
// cluster are delivered again from the next cluster on.
#include "matroska/matroska_internal.h"
#include "mkv_test_util.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

using namespace vantrel::test;
namespace tmkv = vantrel::test::mkv;
using tmkv::Frame;

namespace {

// Opens the bytes, reads everything a user might ask for, and closes.
// Answers the frames of the first full reading.
std::vector<Frame> exercise(const std::vector<uint8_t> &bytes) {
    MemoryStream stream(bytes);
    char message[256];
    MatroskaFile *mf = matroskaOpen(stream.input(), message, sizeof message);
    std::vector<Frame> frames;
    if (mf) {
        const size_t cap = 200000;  // far more than any fixture holds
        frames = tmkv::readFrames(mf, 0, cap);
        EXPECT_LT(frames.size(), cap);
        uint64_t middle = matroskaSegmentInfo(mf)->duration / 2;
        for (uint32_t flags : {0u, 1u, 2u}) {
            matroskaSeekTo(mf, middle + 1, flags);
            tmkv::readFrames(mf, 0, cap);
        }
        matroskaSeekTo(mf, 0, 0);
        tmkv::readFrames(mf, 1, cap);
        matroskaSkipTracks(mf, 2);
        matroskaSkipToKeyframe(mf);
        tmkv::readFrames(mf, 0, cap);
        matroskaClose(mf);
    }
    EXPECT_EQ(stream.liveBlocks, 0);
    return frames;
}

const char *const kDamageFixtures[] = {"mkv_full.mkv", "mkv_blockgroups.mkv", "mkv_short_clusters.mkv", "ff_pipe.mkv",
                                       "mkv_zlib.mkv"};

TEST(Damaged, TruncatedFiles) {
    for (const char *name : kDamageFixtures) {
        std::vector<uint8_t> whole = readFile(fixture(name));
        std::vector<size_t> cuts = {0, 1, 4, 20, 39, 40, 41, 60, 100, 200, 500, 1000, 4000};
        for (size_t i = 1; i < 40; ++i)
            cuts.push_back(whole.size() * i / 40);
        for (size_t cut : cuts) {
            SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(cut));
            exercise(std::vector<uint8_t>(whole.begin(), whole.begin() + long(std::min(cut, whole.size()))));
        }
    }
}

TEST(Damaged, FlippedBits) {
    std::mt19937 random(20240611);
    for (const char *name : kDamageFixtures) {
        std::vector<uint8_t> whole = readFile(fixture(name));
        for (int round = 0; round < 120; ++round) {
            std::vector<uint8_t> bytes = whole;
            int flips = 1 + round % 8;
            // Half the rounds hit the headers, where a flip changes the most.
            size_t span = round % 2 ? bytes.size() : std::min<size_t>(bytes.size(), 6000);
            for (int i = 0; i < flips; ++i) {
                size_t at = random() % span;
                bytes[at] ^= uint8_t(1u << (random() % 8));
            }
            SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
            exercise(bytes);
        }
    }
}

// The clusters of a file: position and end of each, found by hopping from
// the first one.
std::vector<std::pair<uint64_t, uint64_t>> clustersOf(const std::vector<uint8_t> &bytes, uint64_t first) {
    std::vector<std::pair<uint64_t, uint64_t>> out;
    uint64_t p = first;
    while (p + 12 < bytes.size() && bytes[p] == 0x1F && bytes[p + 1] == 0x43 && bytes[p + 2] == 0xB6 && bytes[p + 3] == 0x75) {
        uint8_t b = bytes[p + 4];
        int length = 1;
        while (!(b & (0x80 >> (length - 1))))
            ++length;
        uint64_t size = b & ((0x80 >> (length - 1)) - 1);
        for (int i = 1; i < length; ++i)
            size = (size << 8) | bytes[p + 4 + uint64_t(i)];
        uint64_t end = p + 4 + uint64_t(length) + size;
        out.push_back({p + 4 + uint64_t(length), end});
        p = end;
    }
    return out;
}

TEST(Damaged, OverwrittenClusterLosesOnlyItself) {
    std::vector<uint8_t> whole = readFile(fixture("mkv_short_clusters.mkv"));
    MemoryStream stream(whole);
    char message[256];
    MatroskaFile *mf = matroskaOpen(stream.input(), message, sizeof message);
    ASSERT_NE(mf, nullptr) << message;
    std::vector<std::pair<uint64_t, uint64_t>> clusters = clustersOf(whole, mf->firstClusterPos);
    std::vector<Frame> intact = tmkv::readFrames(mf);
    matroskaClose(mf);
    ASSERT_GT(clusters.size(), 10u);

    std::mt19937 random(7);
    for (size_t victim : {size_t(0), size_t(3), clusters.size() / 2, clusters.size() - 2}) {
        for (bool noise : {false, true}) {
            std::vector<uint8_t> bytes = whole;
            auto [from, to] = clusters[victim];
            for (uint64_t i = from; i < to; ++i)
                bytes[i] = noise ? uint8_t(random()) : 0;
            SCOPED_TRACE("cluster " + std::to_string(victim) + (noise ? " noise" : " zeros"));
            std::vector<Frame> got = exercise(bytes);
            // Every frame of the clusters after the damaged one comes out, in
            // its track's order (noise may add frames of its own).
            bool checked = false;
            for (uint32_t track = 0; track < 3; ++track) {
                auto it = got.begin();
                for (const Frame &f : intact) {
                    if (f.track != track || f.pos < to)
                        continue;
                    checked = true;
                    it = std::find_if(it, got.end(), [&](const Frame &g) { return g.pos == f.pos && g.size == f.size; });
                    ASSERT_NE(it, got.end()) << "frame " << ::testing::PrintToString(f) << " is missing";
                }
            }
            EXPECT_TRUE(checked);
            if (!noise) {
                for (const Frame &f : intact) {
                    if (f.pos < from) {
                        EXPECT_NE(std::find(got.begin(), got.end(), f), got.end()) << "frame at " << f.pos;
                    }
                }
            }
        }
    }
}

// The same through the standard file input, whose search for the next
// cluster reads the file in pieces of its own.
TEST(Damaged, OverwrittenClusterThroughTheFileInput) {
    std::vector<uint8_t> bytes = readFile(fixture("mkv_short_clusters.mkv"));
    std::vector<Frame> intact;
    std::vector<std::pair<uint64_t, uint64_t>> clusters;
    {
        MemoryStream stream(bytes);
        char message[256];
        MatroskaFile *mf = matroskaOpen(stream.input(), message, sizeof message);
        ASSERT_NE(mf, nullptr) << message;
        clusters = clustersOf(bytes, mf->firstClusterPos);
        intact = tmkv::readFrames(mf);
        matroskaClose(mf);
    }
    auto [from, to] = clusters[clusters.size() / 2];
    std::fill(bytes.begin() + long(from), bytes.begin() + long(to), 0);
    TempDir dir;
    writeFile(dir.file("damaged.mkv"), bytes);
    auto *stream = static_cast<StdIoStream *>(calloc(1, sizeof(StdIoStream)));
    MatroskaFile *mf = matroskaOpenFile(dir.file("damaged.mkv").c_str(), stream);
    ASSERT_NE(mf, nullptr);
    std::vector<Frame> got = tmkv::readFrames(mf);
    matroskaCloseFile(mf, stream);
    // Delivery picks among the frames read so far, so the interleaving of
    // tracks may change where reading resumed; each track's frames may not.
    for (uint32_t track = 0; track < 3; ++track) {
        std::vector<Frame> mine, expected;
        for (const Frame &f : got)
            if (f.track == track)
                mine.push_back(f);
        for (const Frame &f : intact)
            if (f.track == track && (f.pos < from || f.pos >= to))
                expected.push_back(f);
        EXPECT_EQ(mine, expected) << "track " << track << "; damaged " << from << ".." << to;
    }
}

}  // namespace
