// The hint and SDP interface at its edges: a caller's packet buffer is
// written only when it can hold the whole packet, the failure values and log
// lines of calls that cannot do their work, and the null handle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "tests/capi/hints_support.h"
#include "tests/src/compliance/isma_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::hints;

// An AAC track of three samples and a hint track whose hints each hold one
// packet: 3 immediate bytes and the sample's 20 bytes (35 bytes with the
// header). The second packet of the third hint has transmit offset 7 and
// belongs to a B-frame.
class SmallHintTrack : public ::testing::Test {
protected:
    // Builds the file through a write handle, closes it, then reopens it for reading. Each test
    // therefore starts with a handle on which no hint has been read yet, which the "no hint has
    // been read" checks rely on.
    void SetUp() override
    {
        path = dir.file("small.mp4");
        MP4FileRef file = MP4CreateEx(path.c_str(), 0, 1, 1, nullptr, 0, nullptr, 0);
        ASSERT_NE(file, nullptr);
        audio = MP4AddAudioTrack(file, 44100, 1024, 0x40);
        ASSERT_TRUE(MP4SetTrackESConfiguration(file, audio, kAudioConfig, sizeof kAudioConfig));
        uint8_t frame[20];
        for (int i = 0; i < 3; i++) {
            // Each sample has its own fill byte, so a payload shows which sample it came from:
            // sample 1 is all 0x40, sample 2 all 0x41, sample 3 all 0x42.
            std::memset(frame, 0x40 + i, sizeof frame);
            ASSERT_TRUE(MP4WriteSample(file, audio, frame, sizeof frame, 1024, 0, true));
        }
        hint = MP4AddHintTrack(file, audio);
        // 0xFF leaves the choice of payload number to the library; PacketQueries later finds 96 in
        // the track's SDP.
        uint8_t number = 0xFF;
        ASSERT_TRUE(MP4SetHintTrackRtpPayload(file, hint, "L16", &number, 0, nullptr, true, false));
        const uint8_t head[3] = {0xA1, 0xA2, 0xA3};
        for (MP4SampleId id = 1; id <= 3; id++) {
            // The calls must come in this order: open a hint, open a packet in it, add data to
            // that packet, then write the hint. WritingErrors shows the refusals when a step is
            // missing.
            ASSERT_TRUE(MP4AddRtpVideoHint(file, hint, id == 3, 0));
            ASSERT_TRUE(MP4AddRtpPacket(file, hint, true, 0));
            ASSERT_TRUE(MP4AddRtpImmediateData(file, hint, head, sizeof head));
            ASSERT_TRUE(MP4AddRtpSampleData(file, hint, id, 0, 20));
            // Only the third hint gets this packet, and it carries no data. It gives PacketQueries
            // a second index with a transmit offset other than zero.
            if (id == 3)
                ASSERT_TRUE(MP4AddRtpPacket(file, hint, false, 7));
            // The hint lasts 1024 ticks, the same as the audio sample it refers to.
            ASSERT_TRUE(MP4WriteRtpHint(file, hint, 1024, true));
        }
        ASSERT_TRUE(MP4Close(file, 0));
        file_ = MP4Read(path.c_str());
        ASSERT_NE(file_, nullptr);
    }
    void TearDown() override { MP4Close(file_, 0); }

    TempDir dir;
    std::string path;
    MP4TrackId audio = 0;
    MP4TrackId hint = 0;
    // Read-mode handle shared by the tests. WritingErrors opens its own handle on the same path
    // for changes.
    MP4FileRef file_ = nullptr;
};

TEST_F(SmallHintTrack, CallerBufferIsWrittenOnlyWhenThePacketFits)
{
    // Packet indexes refer to the hint read last on this track, so this call has to come before
    // MP4ReadRtpPacket.
    ASSERT_TRUE(MP4ReadRtpHint(file_, hint, 2, nullptr));
    uint8_t* fresh = nullptr;
    uint32_t size = 0;
    // A null pointer asks the library to allocate the packet; the caller then frees it with
    // MP4ReleaseMemory. The size is 12 header bytes + 3 immediate + 20 sample bytes = 35.
    ASSERT_TRUE(MP4ReadRtpPacket(file_, hint, 0, &fresh, &size, 0x01020304, true, true));
    ASSERT_EQ(size, 35u);
    std::vector<uint8_t> expected(fresh, fresh + size);
    MP4ReleaseMemory(fresh);
    // The payload starts behind the 12-byte RTP header. The three immediate bytes fill offsets 12
    // to 14, so offset 15 is the first byte of sample 2, 0x40 + 1.
    EXPECT_EQ(hex(&expected[12], 3), "a1a2a3");
    EXPECT_EQ(expected[15], 0x41);

    // The capacities surround the limit of 35: nothing, room for the header alone, one byte short,
    // an exact fit, and room to spare.
    struct Case {
        uint32_t capacity;
        bool fits;
    } cases[] = {{0, false}, {12, false}, {34, false}, {35, true}, {100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("capacity " + std::to_string(c.capacity));
        // The buffer, with a guard zone behind the capacity the call is given.
        std::vector<uint8_t> buffer(c.capacity + 64, 0xEE);
        // A pointer that is not null selects the caller's buffer. The 64 guard bytes also keep it
        // from being null when the capacity is 0, which would otherwise turn this case into a
        // request for allocation.
        uint8_t* p = buffer.data();
        // The size goes in as the capacity and comes back as the packet size, or as 0 when the
        // packet does not fit. It must be set again before each call.
        uint32_t n = c.capacity;
        LogCapture log(MP4_LOG_ERROR);
        EXPECT_EQ(MP4ReadRtpPacket(file_, hint, 0, &p, &n, 0x01020304, true, true), c.fits);
        EXPECT_EQ(p, buffer.data()) << "the caller's buffer stays the caller's";
        if (c.fits) {
            EXPECT_EQ(n, 35u);
            EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 35), expected);
            // Even after a success, nothing past byte 35 may change; with capacity 100 that covers
            // the unused 65 bytes as well as the guard zone.
            EXPECT_TRUE(std::all_of(buffer.begin() + 35, buffer.end(), [](uint8_t b) { return b == 0xEE; }));
        } else {
            EXPECT_EQ(n, 0u);
            EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xEE; }))
                << "nothing written into a buffer too small";
            EXPECT_TRUE(log.contains("packet of 35 bytes is larger than the buffer of " +
                                     std::to_string(c.capacity)))
                << log.all();
        }
    }
}

TEST_F(SmallHintTrack, HeaderAndPayloadAlone)
{
    ASSERT_TRUE(MP4ReadRtpHint(file_, hint, 1, nullptr));
    // The two flags select the parts independently: 12 for the header, 3 + 20 = 23 for the
    // payload, and 35 for both.
    struct Case {
        bool header, payload;
        uint32_t size;
    } cases[] = {{true, false, 12}, {false, true, 23}, {true, true, 35}};
    for (const Case& c : cases) {
        uint8_t* p = nullptr;
        uint32_t n = 0;
        ASSERT_TRUE(MP4ReadRtpPacket(file_, hint, 0, &p, &n, 0, c.header, c.payload));
        EXPECT_EQ(n, c.size);
        // The payload begins at offset 12 with the header and at 0 without it. Its fourth byte,
        // 0x40, is the start of sample 1.
        if (c.payload)
            EXPECT_EQ(hex(p + (c.header ? 12 : 0), 4), "a1a2a340");
        MP4ReleaseMemory(p);
    }

    LogCapture log(MP4_LOG_ERROR);
    uint8_t* p = nullptr;
    // Starts at 99 so that the reset to 0 on failure can be seen.
    uint32_t n = 99;
    EXPECT_FALSE(MP4ReadRtpPacket(file_, hint, 0, &p, &n, 0, false, false));
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(log.contains("no data requested")) << log.all();
}

TEST_F(SmallHintTrack, PacketQueries)
{
    uint16_t count = 0;
    ASSERT_TRUE(MP4ReadRtpHint(file_, hint, 3, &count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(MP4GetRtpHintNumberOfPackets(file_, hint), 2);
    EXPECT_EQ(MP4GetRtpPacketBFrame(file_, hint, 1), 1);
    EXPECT_EQ(MP4GetRtpPacketTransmitOffset(file_, hint, 1), 7);
    EXPECT_EQ(MP4GetRtpPacketTransmitOffset(file_, hint, 0), 0);
    // Reading another hint replaces the current one. Index 0 now means the packet of hint 1, which
    // has no B-frame mark.
    ASSERT_TRUE(MP4ReadRtpHint(file_, hint, 1, &count));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(MP4GetRtpPacketBFrame(file_, hint, 0), 0);
    // The payload number was the lowest free dynamic one.
    const char* sdp = MP4GetHintTrackSdp(file_, hint);
    ASSERT_NE(sdp, nullptr);
    // The hint track was added after the audio track, hence trackID=2, and the clock rate 44100 is
    // the audio track's.
    EXPECT_EQ(std::string(sdp), "m=audio 0 RTP/AVP 96\r\na=control:trackID=2\r\na=rtpmap:96 L16/44100\r\n");
}

TEST_F(SmallHintTrack, FailureValuesAndLines)
{
    LogCapture log(MP4_LOG_ERROR);
    // Gives an empty string when the call failed and logged the text, otherwise a description that
    // the comparison prints. The tested call runs while the arguments are evaluated, before the
    // body looks at the log. Clearing the log afterwards keeps one call's lines from satisfying
    // the next check.
    auto failedWith = [&](bool failed, const std::string& text) {
        bool logged = log.contains(text);
        std::string lines = log.all();
        log.clear();
        return failed && logged ? std::string() : "failed " + std::to_string(failed) + ", log:\n" + lines;
    };

    // Before any hint was read.
    EXPECT_EQ(failedWith(MP4GetRtpHintNumberOfPackets(file_, hint) == 0, "no hint has been read"), "");
    EXPECT_EQ(failedWith(MP4GetRtpPacketBFrame(file_, hint, 0) == -1, "no hint has been read"), "");
    uint8_t* p = nullptr;
    uint32_t n = 0;
    // These three checks must stay ahead of any successful MP4ReadRtpHint on this handle, since
    // that would supply a current hint.
    EXPECT_EQ(failedWith(!MP4ReadRtpPacket(file_, hint, 0, &p, &n, 0, true, true), "no hint has been read"), "");

    // Calls on a track that is no hint track, or no track.
    EXPECT_EQ(failedWith(MP4GetRtpTimestampStart(file_, audio) == MP4_INVALID_TIMESTAMP, "track is not a hint track"),
              "");
    EXPECT_EQ(failedWith(!MP4ReadRtpHint(file_, audio, 1, nullptr), "track is not a hint track"), "");
    EXPECT_EQ(failedWith(!MP4ReadRtpHint(file_, 99, 1, nullptr), "Track id 99 doesn't exist"), "");
    EXPECT_EQ(failedWith(MP4GetHintTrackSdp(file_, audio) == nullptr, "no such property - "), "");

    // A hint sample beyond the track.
    EXPECT_EQ(failedWith(!MP4ReadRtpHint(file_, hint, 4, nullptr), ""), "");

    // No session text in this file.
    EXPECT_EQ(failedWith(MP4GetSessionSdp(file_) == nullptr, "no such property - moov.udta.hnti.rtp .sdpText"), "");

    // Writing through a read-mode handle.
    EXPECT_EQ(failedWith(!MP4AddRtpVideoHint(file_, hint, false, 0), "operation not permitted in read mode"), "");
    EXPECT_EQ(failedWith(!MP4SetSessionSdp(file_, "v=0\r\n"), "operation not permitted in read mode"), "");
}

// The rows of the table depend on each other and must run in order. The third row leaves a hint
// pending, which makes the fourth fail. The fifth opens a packet in that hint, and the sixth and
// the 14-byte call after the loop add to the same packet.
TEST_F(SmallHintTrack, WritingErrors)
{
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    // A hint track read from a file learns its payload number when its
    // payload is read or set; packets carry that number.
    uint8_t number = 0;
    ASSERT_TRUE(MP4GetHintTrackRtpPayload(file, hint, nullptr, &number, nullptr, nullptr));
    EXPECT_EQ(number, 96);
    LogCapture log(MP4_LOG_ERROR);
    // One byte more than the 14 that an immediate data entry can hold.
    uint8_t bytes[15] = {};
    struct Case {
        const char* name;
        std::function<bool()> call;
        const char* text;
    } cases[] = {
        {"packet without hint", [&] { return MP4AddRtpPacket(file, hint, false, 0); }, "no hint pending"},
        {"write without hint", [&] { return MP4WriteRtpHint(file, hint, 1024, true); }, "no hint pending"},
        {"data without packet",
         [&] { return MP4AddRtpVideoHint(file, hint, false, 0) && MP4AddRtpImmediateData(file, hint, bytes, 2); },
         "no packet pending"},
        {"second hint pending", [&] { return MP4AddSimpleRtpHint(file, hint); }, "unwritten hint is still pending"},
        {"15 immediate bytes",
         [&] { return MP4AddRtpPacket(file, hint, false, 0) && MP4AddRtpImmediateData(file, hint, bytes, 15); },
         "data size is larger than 14 bytes"},
        {"no immediate bytes", [&] { return MP4AddRtpImmediateData(file, hint, bytes, 0); }, "no data"},
        {"sdp of a media track", [&] { return MP4SetHintTrackSdp(file, audio, "m=audio\r\n"); },
         "track is not a hint track"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows that chain two calls with && would also give false if the first call failed. The
        // log text checked next proves that it was the second one that was refused.
        EXPECT_FALSE(c.call());
        EXPECT_TRUE(log.contains(c.text)) << log.all();
        log.clear();
    }
    // 14 bytes are accepted, and the hint can still be written.
    EXPECT_TRUE(MP4AddRtpImmediateData(file, hint, bytes, 14));
    // The refused calls did not spoil the pending hint, which is written here as the track's
    // fourth.
    EXPECT_TRUE(MP4WriteRtpHint(file, hint, 1024, true));

    // Session text set, then appended to.
    EXPECT_TRUE(MP4SetSessionSdp(file, "v=0\r\n"));
    // Appending joins the texts as they are, so the line ending must already be in the text that
    // was set.
    EXPECT_TRUE(MP4AppendSessionSdp(file, "o=- 1 1 IN IP4 127.0.0.1\r\n"));
    EXPECT_EQ(std::string(MP4GetSessionSdp(file)), "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\n");
    // Setting replaces the whole track text: the control and rtpmap lines seen in PacketQueries
    // are gone from the result below.
    EXPECT_TRUE(MP4SetHintTrackSdp(file, hint, "m=audio 0 RTP/AVP 96\r\n"));
    EXPECT_TRUE(MP4AppendHintTrackSdp(file, hint, "a=ptime:20\r\n"));
    EXPECT_EQ(std::string(MP4GetHintTrackSdp(file, hint)), "m=audio 0 RTP/AVP 96\r\na=ptime:20\r\n");
    EXPECT_TRUE(MP4Close(file, 0));

    MP4FileRef reread = MP4Read(path.c_str());
    ASSERT_NE(reread, nullptr);
    // Three hints from SetUp and one written here make 4; the failed calls added none.
    EXPECT_EQ(MP4GetTrackNumberOfSamples(reread, hint), 4u);
    EXPECT_EQ(std::string(MP4GetSessionSdp(reread)), "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\n");
    MP4Close(reread, 0);
}

TEST(HintInterface, NullHandleGivesTheFailureValuesSilently)
{
    // Captures at the most detailed level, so the empty log at the end covers debugging output as
    // well as errors.
    LogCapture log(MP4_LOG_VERBOSE4);
    uint8_t* p = nullptr;
    uint32_t n = 5;
    uint8_t byte = 0;
    EXPECT_EQ(MP4GetSessionSdp(nullptr), nullptr);
    EXPECT_FALSE(MP4SetSessionSdp(nullptr, "v=0"));
    EXPECT_FALSE(MP4AppendSessionSdp(nullptr, "v=0"));
    EXPECT_EQ(MP4GetHintTrackSdp(nullptr, 1), nullptr);
    EXPECT_FALSE(MP4SetHintTrackSdp(nullptr, 1, "m="));
    EXPECT_FALSE(MP4AppendHintTrackSdp(nullptr, 1, "m="));
    EXPECT_FALSE(MP4ReadRtpHint(nullptr, 1, 1, nullptr));
    EXPECT_EQ(MP4GetRtpHintNumberOfPackets(nullptr, 1), 0);
    // Here failure is -1, because 0 is a real answer meaning no B-frame.
    EXPECT_EQ(MP4GetRtpPacketBFrame(nullptr, 1, 0), -1);
    // Failure gives 0, which is also a genuine offset, as for packet 0 in PacketQueries; the value
    // alone does not reveal an error.
    EXPECT_EQ(MP4GetRtpPacketTransmitOffset(nullptr, 1, 0), 0);
    EXPECT_FALSE(MP4ReadRtpPacket(nullptr, 1, 0, &p, &n, 0, true, true));
    EXPECT_EQ(MP4GetRtpTimestampStart(nullptr, 1), MP4_INVALID_TIMESTAMP);
    EXPECT_FALSE(MP4SetRtpTimestampStart(nullptr, 1, 0));
    EXPECT_FALSE(MP4AddSimpleRtpHint(nullptr, 1));
    EXPECT_FALSE(MP4AddRtpVideoHint(nullptr, 1, false, 0));
    EXPECT_FALSE(MP4AddRtpPacket(nullptr, 1, false, 0));
    EXPECT_FALSE(MP4AddRtpImmediateData(nullptr, 1, &byte, 1));
    EXPECT_FALSE(MP4AddRtpSampleData(nullptr, 1, 1, 0, 1));
    EXPECT_FALSE(MP4AddRtpESConfigurationPacket(nullptr, 1));
    EXPECT_FALSE(MP4WriteRtpHint(nullptr, 1, 1, true));
    EXPECT_TRUE(log.lines().empty()) << log.all();
}

}  // namespace
