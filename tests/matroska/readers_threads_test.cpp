// Readers share nothing: separate readers of one file on separate threads
// deliver what one reader delivers alone.
#include "mkv_test_util.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace tmkv = vantrel::test::mkv;

namespace {

// Returns the frames of the first full read; a file that does not open gives an empty vector. The
// seek to half the duration and the read after it only exercise the reader, as their frames are
// dropped.
std::vector<tmkv::Frame> readThroughFile(const std::string &path) {
    auto *stream = static_cast<StdIoStream *>(calloc(1, sizeof(StdIoStream)));
    MatroskaFile *mf = matroskaOpenFile(path.c_str(), stream);
    std::vector<tmkv::Frame> frames;
    if (mf) {
        frames = tmkv::readFrames(mf);
        matroskaSeekTo(mf, matroskaSegmentInfo(mf)->duration / 2, 1);
        tmkv::readFrames(mf, 0, 50);
    }
    matroskaCloseFile(mf, stream);
    return frames;
}

TEST(Readers, SeparateReadersOnSeparateThreads) {
    const std::string paths[] = {vantrel::test::fixture("mkv_full.mkv"), vantrel::test::fixture("mkv_nocues.mkv")};
    std::vector<tmkv::Frame> alone[2] = {readThroughFile(paths[0]), readThroughFile(paths[1])};
    // Without this, two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(alone[0].empty());
    std::vector<tmkv::Frame> results[6];
    std::vector<std::thread> threads;
    // Each thread takes its own copy of i and writes only results[i], so no lock is needed.
    // Threads 0, 2 and 4 read the first path.
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&, i] { results[i] = readThroughFile(paths[i % 2]); });
    for (std::thread &t : threads)
        t.join();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(results[i], alone[i % 2]) << "thread " << i;
}

}  // namespace
