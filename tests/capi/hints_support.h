// Helpers of the hint and SDP interface tests: an H.264 and an AAC track
// copied through the C calls from a file ffmpeg made, and RTP hint tracks
// for them written through the C calls as a streaming server's packetizer
// would (RFC 6184 single NAL units and FU-A fragments for H.264, RFC 3640
// AAC-hbr for AAC).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mp4/mp4.h"
#include "support/test_support.h"

namespace vantrel::test::hints {

// A sample copied out of a file, with what MP4WriteSample needs to write it again. The start time
// is for comparing timestamps only; it is not passed on when writing.
struct Sample {
    std::vector<uint8_t> bytes;
    MP4Timestamp start = 0;
    MP4Duration duration = 0;
    MP4Duration renderingOffset = 0;
    bool sync = false;
};

inline std::vector<Sample> readSamples(MP4FileRef file, MP4TrackId track)
{
    std::vector<Sample> samples;
    uint32_t count = MP4GetTrackNumberOfSamples(file, track);
    // Sample ids count from 1, so samples[i] holds the sample with id i + 1. The callers depend on
    // this.
    for (MP4SampleId id = 1; id <= count; id++) {
        Sample s;
        uint8_t* p = nullptr;
        uint32_t n = 0;
        // The library supplies the buffer; its bytes are copied into the vector and then released.
        bool ok = MP4ReadSample(file, track, id, &p, &n, &s.start, &s.duration, &s.renderingOffset, &s.sync);
        // A failed read does not end the loop. If p and n are untouched the sample is added empty,
        // and the indexes still match the ids.
        EXPECT_TRUE(ok) << "sample " << id;
        s.bytes.assign(p, p + n);
        MP4ReleaseMemory(p);
        samples.push_back(std::move(s));
    }
    return samples;
}

// The NAL units of a sample with 4-byte lengths.
inline std::vector<std::vector<uint8_t>> nalUnits(const std::vector<uint8_t>& sample)
{
    std::vector<std::vector<uint8_t>> units;
    size_t p = 0;
    // Runs while a whole length field is left. An empty sample gives no units, and one to three
    // bytes at the end are passed over.
    while (p + 4 <= sample.size()) {
        // The length is big-endian and does not count itself: 00 00 00 02 65 88 gives one unit of
        // two bytes, 65 88.
        size_t n = size_t(sample[p]) << 24 | size_t(sample[p + 1]) << 16 | size_t(sample[p + 2]) << 8 | sample[p + 3];
        p += 4;
        // Checked before the iterators are formed, which would otherwise point past the end of the
        // sample. The units found so far are still returned.
        if (p + n > sample.size()) {
            ADD_FAILURE() << "NAL unit runs past its sample";
            break;
        }
        units.emplace_back(sample.begin() + long(p), sample.begin() + long(p + n));
        p += n;
    }
    return units;
}

// Track ids of the copy: video 1, audio 2.
constexpr MP4TrackId kVideo = 1;
// These ids result from the order in which copyMedia adds the tracks, and it asserts both.
constexpr MP4TrackId kAudio = 2;
// The same two bytes stand as config=1210 in kAudioFmtp; change them together.
constexpr const uint8_t kAudioConfig[] = {0x12, 0x10};  // AAC-LC, 44.1 kHz, stereo

// Copies the H.264 and AAC tracks of the fixture into a new file made
// through the C calls.
inline void copyMedia(const std::string& source, const std::string& target)
{
    // ASSERT macros need a function returning void. A failure returns from this function only, not
    // from its caller.
    MP4FileRef src = MP4Read(source.c_str());
    ASSERT_NE(src, nullptr);
    MP4TrackId video = MP4FindTrackId(src, 0, "vide", 0);
    MP4TrackId audio = MP4FindTrackId(src, 0, "soun", 0);
    uint8_t profile = 0, level = 0;
    uint32_t lengthSize = 0;
    ASSERT_TRUE(MP4GetTrackH264ProfileLevel(src, video, &profile, &level));
    ASSERT_TRUE(MP4GetTrackH264LengthSize(src, video, &lengthSize));
    // The samples are copied byte for byte and nalUnits reads 4-byte lengths, so no other length
    // size will do. The new track is given 3, the length size minus one.
    ASSERT_EQ(lengthSize, 4u);
    uint64_t compatibility = 0;
    ASSERT_TRUE(MP4GetTrackIntegerProperty(src, video, "mdia.minf.stbl.stsd.avc1.avcC.profile_compatibility",
                                           &compatibility));
    uint8_t** sps = nullptr;
    uint32_t* spsSizes = nullptr;
    uint8_t** pps = nullptr;
    uint32_t* ppsSizes = nullptr;
    // Both lists end with a null pointer. Each parameter set, the two lists and the two size
    // arrays are separate allocations, each released below.
    ASSERT_TRUE(MP4GetTrackH264SeqPictHeaders(src, video, &sps, &spsSizes, &pps, &ppsSizes));

    MP4FileRef dst = MP4CreateEx(target.c_str(), 0, 1, 1, nullptr, 0, nullptr, 0);
    ASSERT_NE(dst, nullptr);
    // No fixed sample duration is given, as every MP4WriteSample call below passes its own.
    MP4TrackId v = MP4AddH264VideoTrack(dst, MP4GetTrackTimeScale(src, video), MP4_INVALID_DURATION,
                                        MP4GetTrackVideoWidth(src, video), MP4GetTrackVideoHeight(src, video),
                                        profile, uint8_t(compatibility), level, 3);
    ASSERT_EQ(v, kVideo);
    for (size_t i = 0; sps[i]; i++) {
        MP4AddH264SequenceParameterSet(dst, v, sps[i], uint16_t(spsSizes[i]));
        // The entries are released before the list that points to them.
        MP4ReleaseMemory(sps[i]);
    }
    for (size_t i = 0; pps[i]; i++) {
        MP4AddH264PictureParameterSet(dst, v, pps[i], uint16_t(ppsSizes[i]));
        MP4ReleaseMemory(pps[i]);
    }
    MP4ReleaseMemory(sps);
    MP4ReleaseMemory(spsSizes);
    MP4ReleaseMemory(pps);
    MP4ReleaseMemory(ppsSizes);

    MP4TrackId a = MP4AddAudioTrack(dst, MP4GetTrackTimeScale(src, audio), 1024, 0x40);
    ASSERT_EQ(a, kAudio);
    ASSERT_TRUE(MP4SetTrackESConfiguration(dst, a, kAudioConfig, sizeof kAudioConfig));

    // All video samples are written first, then all audio samples; nothing is interleaved by time.
    for (auto [from, to] : {std::pair{video, v}, std::pair{audio, a}})
        for (const Sample& s : readSamples(src, from))
            ASSERT_TRUE(MP4WriteSample(dst, to, s.bytes.data(), uint32_t(s.bytes.size()), s.duration,
                                       s.renderingOffset, s.sync));
    // Closing finishes the new file, so it has to succeed before anyone reads the target.
    EXPECT_TRUE(MP4Close(dst, 0));
    MP4Close(src, 0);
}

// The SDP texts in the tests, and kAudioFmtp below, contain these payload numbers as plain digits.
constexpr uint8_t kVideoPayload = 96;
constexpr uint8_t kAudioPayload = 97;
// Small, so that the key frames need FU-A fragments.
constexpr size_t kMaxPayload = 600;
// SizeLength and IndexLength describe the 16-bit AU header that addHintTracks builds: 13 bits of
// size, 3 bits of index.
constexpr const char* kAudioFmtp =
    "a=fmtp:97 streamtype=5; profile-level-id=15; mode=AAC-hbr; config=1210; SizeLength=13; IndexLength=3; "
    "IndexDeltaLength=3\r\n";

// Hint tracks for both media tracks of an open file; their ids.
inline std::pair<MP4TrackId, MP4TrackId> addHintTracks(MP4FileRef file)
{
    // Each media sample gets one hint, made in a fixed order: open the hint, add each packet
    // followed by its data, then write the hint. The video hint track is added first and so gets
    // the lower id.
    MP4TrackId videoHint = MP4AddHintTrack(file, kVideo);
    MP4TrackId audioHint = MP4AddHintTrack(file, kAudio);
    EXPECT_NE(videoHint, 0u);
    EXPECT_NE(audioHint, 0u);
    uint8_t number = kVideoPayload;
    EXPECT_TRUE(MP4SetHintTrackRtpPayload(file, videoHint, "H264", &number, 0, nullptr, true, true));
    number = kAudioPayload;
    // The "2" is the channel count that ends the rtpmap line as "/2".
    EXPECT_TRUE(MP4SetHintTrackRtpPayload(file, audioHint, "mpeg4-generic", &number, 0, "2", true, true));
    EXPECT_TRUE(MP4AppendHintTrackSdp(file, audioHint, kAudioFmtp));

    std::vector<Sample> video = readSamples(file, kVideo);
    for (size_t i = 0; i < video.size(); i++) {
        MP4SampleId id = MP4SampleId(i + 1);
        EXPECT_TRUE(MP4AddRtpVideoHint(file, videoHint, false, 0));
        std::vector<std::vector<uint8_t>> units = nalUnits(video[i].bytes);
        // Position in the sample of the current unit's bytes. The length fields are stepped over
        // and never sent: units of 10 and 700 bytes start at offsets 4 and 18.
        uint32_t offset = 0;
        for (size_t u = 0; u < units.size(); u++) {
            bool lastUnit = u + 1 == units.size();
            uint32_t size = uint32_t(units[u].size());
            offset += 4;
            if (size <= kMaxPayload) {
                EXPECT_TRUE(MP4AddRtpPacket(file, videoHint, lastUnit, 0));
                // The packet names a range of the media sample; no media bytes are passed here.
                EXPECT_TRUE(MP4AddRtpSampleData(file, videoHint, id, offset, size));
            } else {
                uint8_t header = units[u][0];
                // Starts at 1 because the unit's header byte is not sent as it is; its bits are
                // spread over the two FU bytes.
                for (uint32_t done = 1; done < size;) {
                    // Two bytes of each packet go to the FU bytes, leaving 598. A unit of 1300
                    // bytes is cut into 598, 598 and 103. The smallest unit to get here, 601
                    // bytes, still makes two fragments, so start and end bits never meet in one
                    // packet.
                    uint32_t n = std::min<uint32_t>(uint32_t(kMaxPayload) - 2, size - done);
                    bool first = done == 1;
                    bool last = done + n == size;
                    // For the header 0x65 the first byte is 0x7C throughout; the second is 0x85 at
                    // the start, 0x05 between and 0x45 at the end.
                    uint8_t fu[2] = {uint8_t((header & 0xE0) | 28),
                                     uint8_t((first ? 0x80 : 0) | (last ? 0x40 : 0) | (header & 0x1F))};
                    // The marker goes on the last fragment of the last unit only, which ends the
                    // frame.
                    EXPECT_TRUE(MP4AddRtpPacket(file, videoHint, lastUnit && last, 0));
                    EXPECT_TRUE(MP4AddRtpImmediateData(file, videoHint, fu, 2));
                    EXPECT_TRUE(MP4AddRtpSampleData(file, videoHint, id, offset + done, n));
                    done += n;
                }
            }
            offset += size;
        }
        // With the sample's own duration the hint track keeps the same timing as its media track.
        EXPECT_TRUE(MP4WriteRtpHint(file, videoHint, video[i].duration, video[i].sync));
    }

    std::vector<Sample> audio = readSamples(file, kAudio);
    for (size_t i = 0; i < audio.size(); i++) {
        uint32_t size = uint32_t(audio[i].bytes.size());
        // 0x0010 says that 16 bits of AU header follow: the size in 13 bits, then a zero index. A
        // size of 300 gives 0x09 0x60. Thirteen bits hold sizes up to 8191.
        uint8_t auHeader[4] = {0x00, 0x10, uint8_t(size >> 5), uint8_t((size << 3) & 0xFF)};
        EXPECT_TRUE(MP4AddSimpleRtpHint(file, audioHint));
        EXPECT_TRUE(MP4AddRtpPacket(file, audioHint, true, 0));
        EXPECT_TRUE(MP4AddRtpImmediateData(file, audioHint, auHeader, 4));
        EXPECT_TRUE(MP4AddRtpSampleData(file, audioHint, MP4SampleId(i + 1), 0, size));
        // Each audio hint is marked as a sync sample, unlike video, where the flag follows the
        // frame.
        EXPECT_TRUE(MP4WriteRtpHint(file, audioHint, audio[i].duration, true));
    }
    return {videoHint, audioHint};
}

}  // namespace vantrel::test::hints
