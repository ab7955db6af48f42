// Fuzz target of the RTP hint sample reader: the bytes are read as one hint
// sample through the memory buffer, as the hint track reads its samples,
// then every packet's payload is assembled (from the hint sample itself, the
// media track's samples and its sample description), the hint is dumped,
// written back into memory and read again. The hint track belongs to a small
// file made once at start: an H.264 track of three samples, its hint track
// with one hint sample, written, closed and opened again for reading.
//
// Any failure of the input must come out as a library exception.
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "mp4/mp4.h"
#include "src/engine/file.h"
#include "src/engine/track.h"
#include "src/rtp/hint.h"
#include "src/util/exception.h"
#include "tests/support/memory_buffer.h"

using namespace mp4::impl;

namespace {

const std::string& FilePath()
{
    static const std::string path = vantrel::fuzz::ProcessFilePath("rtphint");
    return path;
}

MP4FileRef g_handle = nullptr;
MP4RtpHintTrack* g_track = nullptr;

// The file the hint samples belong to; false when it could not be made.
bool MakeFile()
{
    MP4FileRef out = MP4CreateEx(FilePath().c_str(), 0, 1, 0, nullptr, 0, nullptr, 0);
    if (!out)
        return false;
    MP4TrackId video = MP4AddH264VideoTrack(out, 90000, 3000, 160, 120, 66, 0xC0, 30, 3);
    static const uint8_t sps[] = {0x67, 0x42, 0xC0, 0x1E, 0xD9, 0x00, 0xA0, 0x47, 0xFE, 0xC8};
    static const uint8_t pps[] = {0x68, 0xCE, 0x3C, 0x80};
    MP4AddH264SequenceParameterSet(out, video, sps, sizeof(sps));
    MP4AddH264PictureParameterSet(out, video, pps, sizeof(pps));
    uint8_t frame[600];
    for (uint32_t i = 0; i < 3; i++) {
        for (uint32_t b = 0; b < sizeof(frame); b++)
            frame[b] = uint8_t(b * 7 + i);
        MP4WriteSample(out, video, frame, sizeof(frame) - i * 100, 3000, 0, i == 0);
    }
    MP4TrackId hint = MP4AddHintTrack(out, video);
    uint8_t payload = 0xFF;
    MP4SetHintTrackRtpPayload(out, hint, "H264", &payload, 0, nullptr, true, false);
    MP4AddRtpVideoHint(out, hint, false, 0);
    MP4AddRtpPacket(out, hint, true, 0);
    static const uint8_t immediate[] = {0x5C, 0x81};
    MP4AddRtpImmediateData(out, hint, immediate, sizeof(immediate));
    MP4AddRtpSampleData(out, hint, 1, 4, 200);
    MP4WriteRtpHint(out, hint, 3000, true);
    if (!MP4Close(out, 0))
        return false;

    g_handle = MP4Read(FilePath().c_str());
    // The open handle keeps the file; its name goes at once, so that no
    // way this process ends (a crash, a time limit) leaves it behind.
    std::remove(FilePath().c_str());
    if (!g_handle)
        return false;
    MP4TrackId id = MP4FindTrackId(g_handle, 0, "hint", 0);
    MP4File* file = reinterpret_cast<MP4File*>(g_handle);
    try {
        g_track = dynamic_cast<MP4RtpHintTrack*>(file->GetTrack(id));
    } catch (Exception* x) {
        delete x;
    }
    return g_track != nullptr;
}

// The bits of a partly read byte are dropped after the read, also after a
// failure: the file object serves every input.
void ReadHint(MP4File& file, MP4RtpHint& hint, uint8_t* bytes, uint64_t size)
{
    try {
        vantrel::test::readFromMemory(file, bytes, size, [&] { hint.Read(file); });
    } catch (...) {
        file.ResetReadBits();
        throw;
    }
    file.ResetReadBits();
}

void Assemble(MP4RtpHint& hint)
{
    for (uint16_t p = 0; p < hint.GetNumberOfPackets(); p++) {
        MP4RtpPacket* packet = hint.GetPacket(p);
        packet->GetTimestampOffset();
        packet->GetBFrameFlag();
        // What the hint track refuses to assemble (more than an RTP packet
        // can hold) is not assembled here either.
        uint32_t size = packet->GetPayloadSize();
        if (size > 65535 - 12)
            continue;
        std::vector<uint8_t> payload(size);
        try {
            packet->CopyPayload(payload.data());
        } catch (Exception* x) {
            delete x;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!vantrel::fuzz::QuietStandardOutput())
        return 1;
    MP4SetLogHandler(vantrel::fuzz::FormatAndDrop);
    std::atexit([] { MP4Close(g_handle, 0); });
    if (!MakeFile()) {
        std::fprintf(stderr, "the hint track file could not be made\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A memory buffer without bytes would be one to write into.
    if (size == 0)
        return 0;
    MP4SetLogVerbosity(size < 1024 ? MP4_LOG_VERBOSE4 : MP4_LOG_WARNING);

    MP4File& file = g_track->GetFile();
    std::vector<uint8_t> bytes(data, data + size);
    try {
        MP4RtpHint hint(*g_track);
        ReadHint(file, hint, bytes.data(), bytes.size());
        Assemble(hint);
        hint.Dump(0, true);
        std::vector<uint8_t> again = vantrel::test::writtenToMemory(file, [&] { hint.Write(file); });
        if (!again.empty()) {
            MP4RtpHint reread(*g_track);
            ReadHint(file, reread, again.data(), again.size());
            Assemble(reread);
        }
    } catch (Exception* x) {
        delete x;
    }
    return 0;
}
