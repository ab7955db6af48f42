// Helpers of the RTP hint tests: a file with hint tracks as ffmpeg writes
// them, hint samples read from and written to literal bytes through the
// file's memory buffer, and RTP headers taken apart.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "src/rtp/hint.h"
#include "tests/src/box/tree_support.h"

namespace vantrel::test::hints {

using namespace vantrel::test::tree;
using mp4::impl::MP4RtpData;
using mp4::impl::MP4RtpHint;
using mp4::impl::MP4RtpHintTrack;
using mp4::impl::MP4RtpImmediateData;
using mp4::impl::MP4RtpNullData;
using mp4::impl::MP4RtpPacket;
using mp4::impl::MP4RtpSampleData;
using mp4::impl::MP4RtpSampleDescriptionData;
using mp4::impl::MP4Track;

// ffmpeg's "-movflags +rtphint" file: video track 1, audio track 2, and the
// hint tracks 3 (for the video) and 4 (for the audio).
constexpr const char* kFfmpegHintFile = "tm_rtphint.mp4";
constexpr uint32_t kVideoTrackId = 1;
constexpr uint32_t kAudioTrackId = 2;
constexpr uint32_t kVideoHintTrackId = 3;
constexpr uint32_t kAudioHintTrackId = 4;

inline MP4RtpHintTrack* hintTrack(MP4File& file, uint32_t trackId)
{
    return dynamic_cast<MP4RtpHintTrack*>(file.GetTrack(trackId));
}

// The file read, for tests that need a hint track object to hang hint
// samples on (their fields name the track's trak atom as their parent).
class FfmpegHintFile {
public:
    FfmpegHintFile() { file_.Read(fixture(kFfmpegHintFile).c_str()); }
    MP4File& file() { return file_; }
    MP4RtpHintTrack& videoHints() { return *hintTrack(file_, kVideoHintTrackId); }

private:
    MP4File file_;
};

// A hint sample read from bytes; the error text ("<none>" when it read).
struct ReadResult {
    std::unique_ptr<MP4RtpHint> hint;
    std::string error;
};

inline ReadResult readHint(MP4File& file, MP4RtpHintTrack& track, const Bytes& bytes)
{
    ReadResult r;
    r.hint = std::make_unique<MP4RtpHint>(track);
    Bytes copy = bytes;
    uint8_t none = 0;
    readFromMemory(file, copy.empty() ? &none : copy.data(), copy.size(),
                   [&] { r.error = thrownText([&] { r.hint->Read(file); }); });
    return r;
}

inline Bytes writeHint(MP4File& file, MP4RtpHint& hint)
{
    std::string error;
    Bytes out = writtenToMemory(file, [&] { error = thrownText([&] { hint.Write(file); }); });
    EXPECT_EQ(error, "<none>");
    return out;
}

// The dump lines of a hint at level 4, with the file name replaced by F.
inline std::vector<std::string> dumpLines(MP4File& file, MP4RtpHint& hint, uint8_t indent = 0)
{
    LogCapture log(MP4_LOG_VERBOSE1);
    hint.Dump(indent, false);
    std::vector<std::string> lines = log.texts();
    std::string name = std::string("\"") + file.GetLogName() + "\"";
    for (std::string& line : lines) {
        size_t at = line.find(name);
        if (at != std::string::npos)
            line.replace(at, name.size(), "F");
    }
    return lines;
}

// The decoder configuration bytes of an "mp4a" track, set on its "esds"
// descriptor as the track builders leave it.
inline void setAudioConfiguration(MP4File& file, uint32_t trackId, const Bytes& config)
{
    std::string path = file.MakeTrackName(trackId, "mdia.minf.stbl.stsd.mp4a.esds.decConfigDescr.decSpecificInfo");
    MP4Property* pProperty = nullptr;
    ASSERT_TRUE(file.FindProperty(path.c_str(), &pProperty)) << path;
    ASSERT_EQ(pProperty->GetType(), mp4::impl::DescriptorProperty);
    auto* pList = static_cast<mp4::impl::MP4DescriptorProperty*>(pProperty);
    mp4::impl::MP4Descriptor* pInfo = pList->GetCount() ? pList->GetDescriptor(0) : pList->AddDescriptor(0x05);
    MP4Property* pBytes = nullptr;
    ASSERT_TRUE(pInfo->FindProperty("info", &pBytes));
    static_cast<mp4::impl::MP4BytesProperty*>(pBytes)->SetValue(config.data(), uint32_t(config.size()));
}

// The fixed fields of an RTP header.
struct RtpHeader {
    int version = 0;
    bool padding = false;
    bool extension = false;
    bool marker = false;
    int payloadType = 0;
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    uint32_t ssrc = 0;
};

inline RtpHeader parseRtpHeader(const uint8_t* p)
{
    RtpHeader h;
    h.version = p[0] >> 6;
    h.padding = (p[0] & 0x20) != 0;
    h.extension = (p[0] & 0x10) != 0;
    h.marker = (p[1] & 0x80) != 0;
    h.payloadType = p[1] & 0x7F;
    h.sequence = uint16_t(p[2] << 8 | p[3]);
    h.timestamp = uint32_t(p[4]) << 24 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 8 | p[7];
    h.ssrc = uint32_t(p[8]) << 24 | uint32_t(p[9]) << 16 | uint32_t(p[10]) << 8 | p[11];
    return h;
}

}  // namespace vantrel::test::hints
