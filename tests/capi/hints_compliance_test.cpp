// The ISMA rewrite through the C interface: a whole file opened, rewritten
// and closed by one call; what it answers for media it refuses and for a
// file it cannot open for changing.
#include <gtest/gtest.h>

#include "tests/src/compliance/isma_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::isma;

// The track sums are taken before the call because the rewrite replaces the file at the same path.
// Comparing them at the end shows that the new tracks and session text left the coded packets
// unchanged.
TEST(IsmaInterface, RewritesTheWholeFile)
{
    TempDir dir;
    std::string path = copyFixture(dir, "isma_mpeg4_aac.mp4");
    std::string video = packetSums(path, "0:v");
    std::string audio = packetSums(path, "0:a");
    ASSERT_TRUE(MP4MakeIsmaCompliant(path.c_str(), true));

    MP4FileRef file = MP4Read(path.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(MP4GetNumberOfTracks(file, "odsm", 0), 1u);
    EXPECT_EQ(MP4GetNumberOfTracks(file, "sdsm", 0), 1u);
    const char* sdp = MP4GetSessionSdp(file);
    ASSERT_NE(sdp, nullptr);
    // A find result of 0 requires the compliance line to open the session text; finding it further
    // down would fail.
    EXPECT_EQ(std::string(sdp).find("a=isma-compliance:1,1.0,1\r\n"), 0u) << sdp;
    WalkedIod iod = walkIod(iodOfSdp(sdp));
    EXPECT_EQ(iod.tag, 0x02);
    ASSERT_EQ(iod.esds.size(), 2u);
    // The stream order matters: the descriptor stream comes first, then the scene stream, each
    // carrying the id of its track in the rewritten file.
    EXPECT_EQ(iod.esds[0].esId, MP4FindTrackId(file, 0, "odsm", 0));
    EXPECT_EQ(iod.esds[1].esId, MP4FindTrackId(file, 0, "sdsm", 0));
    EXPECT_EQ(MP4GetAudioProfileLevel(file), 0x0F);
    MP4Close(file, 0);

    EXPECT_EQ(packetSums(path, "0:v"), video);
    EXPECT_EQ(packetSums(path, "0:a"), audio);
}

TEST(IsmaInterface, RefusedMediaStillSucceeds)
{
    TempDir dir;
    std::string path = copyFixture(dir, "isma_h264_aac.mp4");
    std::string video = packetSums(path, "0:v");
    {
        LogCapture log(MP4_LOG_ERROR);
        // Refusal is visible only in the log. The call returns true and the file keeps its two
        // tracks, so a caller cannot tell from the result that nothing was made compliant.
        EXPECT_TRUE(MP4MakeIsmaCompliant(path.c_str(), true));
        EXPECT_TRUE(log.contains("can't make ISMA compliant when file contains an avc1 track")) << log.all();
    }
    MP4FileRef file = MP4Read(path.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(MP4GetNumberOfTracks(file, nullptr, 0), 2u);
    LogCapture quiet(MP4_LOG_NONE);
    // Without a rewrite there is no session text, so the getter gives null.
    EXPECT_EQ(MP4GetSessionSdp(file), nullptr);
    MP4Close(file, 0);
    EXPECT_EQ(packetSums(path, "0:v"), video);
}

TEST(IsmaInterface, FileWithoutMovieIsNotTouched)
{
    TempDir dir;
    std::string path = dir.file("no_moov.mp4");
    // Two boxes and no moov: a 20-byte ftyp (0x14) and an empty 8-byte free box, 28 bytes in all.
    std::vector<uint8_t> bytes = unhex("00000014 66747970 69736f6d 00000200 69736f6d 00000008 66726565");
    writeFile(path, bytes);
    LogCapture log(MP4_LOG_WARNING);
    EXPECT_FALSE(MP4MakeIsmaCompliant(path.c_str(), false));
    EXPECT_FALSE(MP4Make3GPCompliant(path.c_str(), 0, 0, nullptr, 0, true));
    EXPECT_TRUE(log.contains("no moov atom, can't modify")) << log.all();
    // Checked after both calls, so neither the ISMA nor the 3GP entry point may change a byte
    // before giving up.
    EXPECT_EQ(readFile(path), bytes);
}

}  // namespace
