// Hint tracks as ffmpeg writes them ("-movflags +rtphint"), read back as RTP
// packets: the H.264 packets taken apart as RFC 6184 says give the NAL units
// of their video frames, the AAC packets (RFC 3640) the audio frames, and the
// SDP texts are the bytes the file holds.
#include "tests/src/rtp/hints_support.h"

namespace vantrel::test::hints {
namespace {

struct Packet {
    RtpHeader header;
    Bytes payload;
    uint32_t hintSample;
    uint64_t hintTime;
};

std::vector<Packet> allPackets(MP4File& file, uint32_t hintId)
{
    std::vector<Packet> out;
    for (uint32_t s = 1; s <= file.GetTrackNumberOfSamples(hintId); s++) {
        uint16_t n = 0;
        file.ReadRtpHint(hintId, s, &n);
        for (uint16_t k = 0; k < n; k++) {
            uint8_t* p = nullptr;
            uint32_t size = 0;
            file.ReadRtpPacket(hintId, k, &p, &size, 0x11223344);
            EXPECT_GE(size, 12u);
            out.push_back({parseRtpHeader(p), Bytes(p + 12, p + size), s, file.GetSampleTime(hintId, s)});
            MP4ReleaseMemory(p);
        }
    }
    return out;
}

Bytes sampleOf(MP4File& file, uint32_t trackId, uint32_t sampleId)
{
    uint8_t* p = nullptr;
    uint32_t n = 0;
    file.ReadSample(trackId, sampleId, &p, &n);
    Bytes out(p, p + n);
    MP4ReleaseMemory(p);
    return out;
}

// The NAL units of a frame stored with 4-byte lengths.
std::vector<Bytes> frameUnits(const Bytes& frame)
{
    std::vector<Bytes> units;
    for (size_t at = 0; at + 4 <= frame.size();) {
        size_t n = size_t(frame[at]) << 24 | size_t(frame[at + 1]) << 16 | size_t(frame[at + 2]) << 8 | frame[at + 3];
        units.emplace_back(frame.begin() + at + 4, frame.begin() + at + 4 + n);
        at += 4 + n;
    }
    return units;
}

// RFC 6184 depacketization: single units, STAP-A aggregates, FU-A fragments.
std::vector<Bytes> packetUnits(const std::vector<const Packet*>& packets)
{
    std::vector<Bytes> units;
    Bytes fragment;
    for (const Packet* p : packets) {
        const Bytes& b = p->payload;
        EXPECT_FALSE(b.empty());
        uint8_t type = b[0] & 0x1F;
        if (type >= 1 && type <= 23) {
            units.push_back(b);
        } else if (type == 24) {
            for (size_t at = 1; at + 2 <= b.size();) {
                size_t n = size_t(b[at]) << 8 | b[at + 1];
                units.emplace_back(b.begin() + at + 2, b.begin() + at + 2 + n);
                at += 2 + n;
            }
        } else if (type == 28) {
            if (b[1] & 0x80)
                fragment = {uint8_t((b[0] & 0xE0) | (b[1] & 0x1F))};
            fragment.insert(fragment.end(), b.begin() + 2, b.end());
            if (b[1] & 0x40)
                units.push_back(fragment);
        } else {
            ADD_FAILURE() << "NAL unit type " << int(type);
        }
    }
    return units;
}

// The SDP text of a track as the file stores it, found by the walker.
std::string storedSdp(const std::string& path, int which)
{
    Bytes bytes = readFile(path);
    int seen = 0;
    for (const WalkedBox& b : walkBoxes(path))
        if (b.type == "sdp " && seen++ == which)
            return std::string(bytes.begin() + long(b.offset) + 8, bytes.begin() + long(b.offset + b.size));
    return "<none>";
}

TEST(FfmpegHints, SdpTextsAreTheStoredBytes)
{
    std::string path = fixture(kFfmpegHintFile);
    MP4File file;
    file.Read(path.c_str());
    std::string video = storedSdp(path, 0);
    std::string audio = storedSdp(path, 1);
    EXPECT_EQ(video.rfind("m=video 0 RTP/AVP 96\r\n", 0), 0u) << video;
    EXPECT_EQ(audio.rfind("m=audio 0 RTP/AVP 97\r\n", 0), 0u) << audio;
    EXPECT_EQ(std::string(file.GetHintTrackSdp(kVideoHintTrackId)), video);
    EXPECT_EQ(std::string(file.GetHintTrackSdp(kAudioHintTrackId)), audio);
    EXPECT_EQ(file.GetHintTrackReferenceTrackId(kVideoHintTrackId), kVideoTrackId);
    EXPECT_EQ(file.GetHintTrackReferenceTrackId(kAudioHintTrackId), kAudioTrackId);

    // ffmpeg keeps no payload box: no name, number 0, its packet size.
    char* name = nullptr;
    uint8_t number = 1;
    uint16_t size = 0;
    file.GetHintTrackRtpPayload(kVideoHintTrackId, &name, &number, &size, nullptr);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(size, file.GetTrackIntegerValue(kVideoHintTrackId, "mdia.minf.stbl.stsd.rtp .maxPacketSize"));
}

TEST(FfmpegHints, VideoPacketsCarryTheUnitsOfTheirFrames)
{
    MP4File file;
    file.Read(fixture(kFfmpegHintFile).c_str());
    std::vector<Packet> packets = allPackets(file, kVideoHintTrackId);
    ASSERT_FALSE(packets.empty());
    uint32_t start = uint32_t(file.GetRtpTimestampStart(kVideoHintTrackId));
    ASSERT_EQ(file.GetTrackNumberOfSamples(kVideoHintTrackId), file.GetTrackNumberOfSamples(kVideoTrackId));

    std::vector<std::vector<const Packet*>> byHint(file.GetTrackNumberOfSamples(kVideoHintTrackId) + 1);
    for (size_t i = 0; i < packets.size(); i++) {
        const Packet& p = packets[i];
        SCOPED_TRACE("packet " + std::to_string(i));
        EXPECT_EQ(p.header.version, 2);
        EXPECT_EQ(p.header.payloadType, 96);
        EXPECT_EQ(p.header.ssrc, 0x11223344u);
        EXPECT_EQ(p.header.timestamp, uint32_t(p.hintTime) + start);
        if (i > 0)
            EXPECT_EQ(uint16_t(p.header.sequence - packets[i - 1].header.sequence), 1);
        bool lastOfHint = i + 1 == packets.size() || packets[i + 1].hintSample != p.hintSample;
        EXPECT_EQ(p.header.marker, lastOfHint);
        byHint[p.hintSample].push_back(&p);
    }
    for (uint32_t s = 1; s < byHint.size(); s++) {
        SCOPED_TRACE("frame " + std::to_string(s));
        std::vector<Bytes> expected = frameUnits(sampleOf(file, kVideoTrackId, s));
        std::vector<Bytes> got = packetUnits(byHint[s]);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t u = 0; u < got.size(); u++)
            EXPECT_EQ(hex(got[u]), hex(expected[u])) << "unit " << u;
    }
}

TEST(FfmpegHints, AudioPacketsCarryTheAccessUnits)
{
    MP4File file;
    file.Read(fixture(kFfmpegHintFile).c_str());
    std::vector<Packet> packets = allPackets(file, kAudioHintTrackId);
    ASSERT_FALSE(packets.empty());
    uint32_t start = uint32_t(file.GetRtpTimestampStart(kAudioHintTrackId));

    // RFC 3640 AAC-hbr: a 16-bit length of the header section in bits, a
    // 13-bit size and a 3-bit index per unit, then the units.
    std::vector<Bytes> units;
    for (size_t i = 0; i < packets.size(); i++) {
        const Packet& p = packets[i];
        SCOPED_TRACE("packet " + std::to_string(i));
        EXPECT_EQ(p.header.payloadType, 97);
        EXPECT_TRUE(p.header.marker);
        EXPECT_EQ(p.header.timestamp, uint32_t(p.hintTime) + start);
        if (i > 0)
            EXPECT_EQ(uint16_t(p.header.sequence - packets[i - 1].header.sequence), 1);
        const Bytes& b = p.payload;
        ASSERT_GE(b.size(), 2u);
        size_t headerBytes = (size_t(b[0]) << 8 | b[1]) / 8;
        size_t at = 2 + headerBytes;
        for (size_t h = 2; h + 2 <= 2 + headerBytes; h += 2) {
            size_t n = (size_t(b[h]) << 8 | b[h + 1]) >> 3;
            ASSERT_LE(at + n, b.size());
            units.emplace_back(b.begin() + at, b.begin() + at + n);
            at += n;
        }
        EXPECT_EQ(at, b.size());
    }
    // The frames in order; ffmpeg hints no frame its packetizer still holds
    // when the file ends, so the last few may be missing.
    uint32_t frames = file.GetTrackNumberOfSamples(kAudioTrackId);
    ASSERT_LE(units.size(), frames);
    ASSERT_GE(units.size() + 4, frames);
    for (uint32_t s = 1; s <= units.size(); s++)
        EXPECT_EQ(hex(units[s - 1]), hex(sampleOf(file, kAudioTrackId, s))) << "frame " << s;
}

}  // namespace
}  // namespace vantrel::test::hints
