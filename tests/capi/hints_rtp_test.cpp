// RTP hint tracks written and read through the C interface on a file whose
// H.264 and AAC tracks were themselves made through it: the SDP texts, the
// packets assembled from the hints (headers, sequence numbers, timestamps and
// payloads that give back the media's own NAL units and access units), and
// the file as ffprobe and ffmpeg see it afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <tuple>

#include "tests/capi/hints_support.h"
#include "tests/src/compliance/isma_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::hints;
using vantrel::test::isma::packetSums;

// The hinted file is built once for the suite, while each test opens its own read handle on it.
// Because the path is shared, whatever a test writes to the file is what later tests open.
class HintedFile : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        path = dir->file("hinted.mp4");
        copyMedia(fixture("isma_h264_aac.mp4"), path);
        // Both sums have to be taken before MP4Modify opens the file. They are the baseline for
        // the file with hints, and taken later they would compare that file with itself.
        videoSums = packetSums(path, "0:v");
        audioSums = packetSums(path, "0:a");

        MP4FileRef file = MP4Modify(path.c_str());
        ASSERT_NE(file, nullptr);
        // The ids go into static members because the tests need them and this handle is closed
        // before any test runs.
        std::tie(videoHint, audioHint) = addHintTracks(file);
        // Set and then append: SdpTexts expects the two lines joined in this order.
        EXPECT_TRUE(MP4SetSessionSdp(file, "v=0\r\n"));
        EXPECT_TRUE(MP4AppendSessionSdp(file, "s=Vantrel\r\n"));
        EXPECT_TRUE(MP4Close(file, 0));
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use the
        // handle without checking it again.
        file = MP4Read(path.c_str());
        ASSERT_NE(file, nullptr);
    }
    void TearDown() override { MP4Close(file, 0); }

    // One packet, header and payload, into a new buffer.
    std::vector<uint8_t> packet(MP4TrackId hint, uint16_t index, uint32_t ssrc = 0x11223344)
    {
        // The packet is looked up in the hint last loaded on this handle, so MP4ReadRtpHint has to
        // come first. The index counts from 0 within that hint.
        uint8_t* p = nullptr;
        uint32_t n = 0;
        EXPECT_TRUE(MP4ReadRtpPacket(file, hint, index, &p, &n, ssrc, true, true));
        // The bytes are copied out so that the library's buffer can be released here and callers
        // own a plain vector.
        std::vector<uint8_t> bytes(p, p + n);
        MP4ReleaseMemory(p);
        return bytes;
    }

    // Static, because SetUpTestSuite runs without a test object; only the read handle below
    // belongs to a single test.
    static TempDir* dir;
    static std::string path;
    static std::string videoSums;
    static std::string audioSums;
    static MP4TrackId videoHint;
    static MP4TrackId audioHint;
    MP4FileRef file = nullptr;
};

TempDir* HintedFile::dir = nullptr;
std::string HintedFile::path;
std::string HintedFile::videoSums;
std::string HintedFile::audioSums;
MP4TrackId HintedFile::videoHint = 0;
MP4TrackId HintedFile::audioHint = 0;

TEST_F(HintedFile, SdpTexts)
{
    // The ids follow video 1 and audio 2 of the copy. The SDP texts below spell them out as
    // trackID=3 and trackID=4, so a change in track order breaks both.
    EXPECT_EQ(videoHint, 3u);
    EXPECT_EQ(audioHint, 4u);
    // The video clock is read from the file since copyMedia takes it over from the source; the
    // audio text has its 44100 written out.
    uint32_t videoClock = MP4GetTrackTimeScale(file, kVideo);
    const char* videoSdp = MP4GetHintTrackSdp(file, videoHint);
    ASSERT_NE(videoSdp, nullptr);
    EXPECT_EQ(std::string(videoSdp), "m=video 0 RTP/AVP 96\r\n"
                                     "a=control:trackID=3\r\n"
                                     "a=rtpmap:96 H264/" + std::to_string(videoClock) + "\r\n"
                                     "a=mpeg4-esid:1\r\n");
    const char* audioSdp = MP4GetHintTrackSdp(file, audioHint);
    ASSERT_NE(audioSdp, nullptr);
    // The generated lines come first and the fmtp line that addHintTracks appended comes last, so
    // this checks the appending too.
    EXPECT_EQ(std::string(audioSdp), std::string("m=audio 0 RTP/AVP 97\r\n"
                                                 "a=control:trackID=4\r\n"
                                                 "a=rtpmap:97 mpeg4-generic/44100/2\r\n"
                                                 "a=mpeg4-esid:2\r\n") +
                                         kAudioFmtp);
    const char* session = MP4GetSessionSdp(file);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(std::string(session), "v=0\r\ns=Vantrel\r\n");
    EXPECT_EQ(MP4GetHintTrackReferenceTrackId(file, videoHint), kVideo);
    EXPECT_EQ(MP4GetHintTrackReferenceTrackId(file, audioHint), kAudio);
}

TEST_F(HintedFile, VideoPacketsGiveBackTheNalUnits)
{
    std::vector<Sample> samples = readSamples(file, kVideo);
    // One hint per media sample is what lets hint i + 1 be compared with samples[i] below.
    ASSERT_EQ(MP4GetTrackNumberOfSamples(file, videoHint), samples.size());
    MP4Timestamp tsStart = MP4GetRtpTimestampStart(file, videoHint);
    ASSERT_NE(tsStart, MP4_INVALID_TIMESTAMP);

    // Counts FU-A packets, so that the last check can tell whether the reassembly branch ran at
    // all.
    int fragments = 0;
    // The first sequence number may be anything. From then on each packet has to follow the one
    // before it, across hints as well as within one.
    bool haveSequence = false;
    uint16_t nextSequence = 0;
    for (size_t i = 0; i < samples.size(); i++) {
        SCOPED_TRACE("hint " + std::to_string(i + 1));
        uint16_t count = 0;
        // Loads the hint that packet() and MP4GetRtpPacketBFrame then address by packet index.
        ASSERT_TRUE(MP4ReadRtpHint(file, videoHint, MP4SampleId(i + 1), &count));
        EXPECT_EQ(MP4GetRtpHintNumberOfPackets(file, videoHint), count);
        ASSERT_GT(count, 0);

        std::vector<std::vector<uint8_t>> units;
        std::vector<uint8_t> fragmented;
        for (uint16_t p = 0; p < count; p++) {
            std::vector<uint8_t> bytes = packet(videoHint, p);
            // More than the 12 header bytes means there is a payload, so payload[0] below can be
            // read.
            ASSERT_GT(bytes.size(), 12u);
            EXPECT_EQ(bytes[0], 0x80) << "version 2, no padding, no extension";
            EXPECT_EQ(bytes[1] & 0x7F, kVideoPayload);
            EXPECT_EQ((bytes[1] & 0x80) != 0, p + 1 == count) << "marker on the last packet of a frame";
            uint16_t sequence = uint16_t(bytes[2] << 8 | bytes[3]);
            if (haveSequence)
                EXPECT_EQ(sequence, nextSequence);
            haveSequence = true;
            // The cast wraps 65535 to 0, as RTP sequence numbers do.
            nextSequence = uint16_t(sequence + 1);
            uint32_t timestamp = uint32_t(bytes[4]) << 24 | uint32_t(bytes[5]) << 16 | uint32_t(bytes[6]) << 8 | bytes[7];
            // The sum is cut to the 32 bits of the RTP field. It uses the sample's start time
            // alone; the rendering offset plays no part.
            EXPECT_EQ(timestamp, uint32_t(samples[i].start + tsStart));
            EXPECT_EQ(hex(&bytes[8], 4), "11223344");
            EXPECT_EQ(MP4GetRtpPacketBFrame(file, videoHint, p), 0);

            std::vector<uint8_t> payload(bytes.begin() + 12, bytes.end());
            EXPECT_LE(payload.size(), kMaxPayload);
            // The low five bits hold the NAL unit type. A packet of any other type carries one
            // whole unit.
            if ((payload[0] & 0x1F) == 28) {  // FU-A
                fragments++;
                // The start bit begins a new unit, whose header byte is put together from both FU
                // bytes. For example 0x7C and 0x85 give 0x60 | 0x05 = 0x65.
                if (payload[1] & 0x80)
                    fragmented = {uint8_t((payload[0] & 0xE0) | (payload[1] & 0x1F))};
                // The two FU bytes are not part of the unit and are left out.
                fragmented.insert(fragmented.end(), payload.begin() + 2, payload.end());
                // The end bit completes the unit; until then nothing is added to the list.
                if (payload[1] & 0x40)
                    units.push_back(fragmented);
            } else {
                units.push_back(payload);
            }
        }
        // Compares number, order and bytes of the units at once, so a lost or swapped packet shows
        // up here.
        EXPECT_EQ(units, nalUnits(samples[i].bytes));
    }
    EXPECT_GT(fragments, 0) << "the key frames were to be fragmented";
}

TEST_F(HintedFile, AudioPacketsCarryTheAccessUnits)
{
    std::vector<Sample> samples = readSamples(file, kAudio);
    ASSERT_EQ(MP4GetTrackNumberOfSamples(file, audioHint), samples.size());
    MP4Timestamp tsStart = MP4GetRtpTimestampStart(file, audioHint);
    for (size_t i = 0; i < samples.size(); i++) {
        SCOPED_TRACE("hint " + std::to_string(i + 1));
        uint16_t count = 0;
        ASSERT_TRUE(MP4ReadRtpHint(file, audioHint, MP4SampleId(i + 1), &count));
        // Each access unit travels whole in a single packet, whatever its size.
        ASSERT_EQ(count, 1);
        // An SSRC other than the helper's default shows that the header takes the value given to
        // the call.
        std::vector<uint8_t> bytes = packet(audioHint, 0, 0xCAFEF00D);
        // 12 bytes of RTP header, 4 bytes of AU header section, then the access unit.
        ASSERT_EQ(bytes.size(), 12 + 4 + samples[i].bytes.size());
        // The marker bit is set on every audio packet, as each one completes an access unit: 0x80
        // | 97 is 0xE1.
        EXPECT_EQ(bytes[1], 0x80 | kAudioPayload);
        uint32_t timestamp = uint32_t(bytes[4]) << 24 | uint32_t(bytes[5]) << 16 | uint32_t(bytes[6]) << 8 | bytes[7];
        EXPECT_EQ(timestamp, uint32_t(samples[i].start + tsStart));
        EXPECT_EQ(hex(&bytes[8], 4), "cafef00d");
        uint32_t size = uint32_t(samples[i].bytes.size());
        // The expected bytes are worked out from the media sample's size, not taken from the hint.
        EXPECT_EQ(hex(&bytes[12], 4), hex(std::vector<uint8_t>{0x00, 0x10, uint8_t(size >> 5), uint8_t(size << 3)}));
        EXPECT_TRUE(std::equal(samples[i].bytes.begin(), samples[i].bytes.end(), bytes.begin() + 16));
    }
}

TEST_F(HintedFile, FfprobeOpensItAndTheMediaPacketsAreUnchanged)
{
    EXPECT_EQ(packetSums(path, "0:v"), videoSums);
    EXPECT_EQ(packetSums(path, "0:a"), audioSums);
    CommandResult probed = run({"ffprobe", "-v", "error", path});
    EXPECT_EQ(probed.exitCode, 0) << probed.err;
    // Messages are checked as well as the exit code, since ffprobe can report a problem and still
    // exit with 0.
    EXPECT_EQ(probed.err, "");
    // Decodes both media streams to the end and discards the output; -nostdin keeps ffmpeg from
    // waiting on the terminal.
    CommandResult decoded = run({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0:v", "-map", "0:a",
                                 "-f", "null", "-"});
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.err, "");
}

TEST_F(HintedFile, TheMediaMatchesTheSourceFfmpegMade)
{
    // The copy made through the interface keeps every packet's bytes (the
    // source's edit lists, which the copy has not, left aside).
    auto sizesAndSums = [](const std::string& sums) {
        std::string out;
        std::stringstream ss(sums);
        std::string line;
        while (std::getline(ss, line)) {
            // Finds the second comma from the right, so only the last two fields stay. From "0, 5,
            // 5, 1, 99, abc" it keeps ", 99, abc". A line with fewer than two commas would make
            // substr throw.
            size_t cut = line.rfind(',', line.rfind(',') - 1);
            out += line.substr(cut) + "\n";
        }
        return out;
    };
    std::string source = fixture("isma_h264_aac.mp4");
    EXPECT_EQ(sizesAndSums(videoSums), sizesAndSums(packetSums(source, "0:v", true)));
    EXPECT_EQ(sizesAndSums(audioSums), sizesAndSums(packetSums(source, "0:a", true)));
}

TEST_F(HintedFile, TimestampStartSetOnTheHandleIsUsed)
{
    MP4FileRef modified = MP4Modify(path.c_str());
    ASSERT_NE(modified, nullptr);
    // 0x100000005 is 2^32 + 5, so 5 is what remains in 32 bits.
    EXPECT_TRUE(MP4SetRtpTimestampStart(modified, audioHint, 0x100000005ull));
    EXPECT_EQ(MP4GetRtpTimestampStart(modified, audioHint), 5u) << "the low 32 bits";
    // Hint 2 is used because sample 1 starts at time 0 and would show the offset alone. The packet
    // count is not wanted, hence the null.
    ASSERT_TRUE(MP4ReadRtpHint(modified, audioHint, 2, nullptr));
    uint8_t* p = nullptr;
    uint32_t n = 0;
    // With the payload switched off the call returns just the fixed header, 12 bytes.
    ASSERT_TRUE(MP4ReadRtpPacket(modified, audioHint, 0, &p, &n, 0, true, false));
    ASSERT_EQ(n, 12u);
    uint32_t timestamp = uint32_t(p[4]) << 24 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 8 | p[7];
    MP4ReleaseMemory(p);
    EXPECT_EQ(timestamp, MP4GetSampleTime(modified, kAudio, 2) + 5);
    MP4Close(modified, 0);
}

}  // namespace
