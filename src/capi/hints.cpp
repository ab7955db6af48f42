// The C interface for streaming servers: session and hint-track SDP texts,
// writing and reading RTP hint samples, the RTP timestamp start, the 3GPP
// and ISMA rewrites of a whole file and the ISMA object descriptor line.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mp4/mp4.h"
#include "src/capi/guard.h"
#include "src/engine/file.h"
#include "src/util/exception.h"
#include "src/util/owned.h"
#include "src/util/utilities.h"

using namespace mp4::impl;
using namespace mp4::impl::capi;

namespace {

// Opens the named file for modification, lets `rewrite` change it and
// closes it, which writes it. `precheck` runs first, so that arguments the
// rewrite would refuse leave the file untouched. A failure is logged
// (anything but a library exception through `logOther`) and gives false; the
// file object is gone either way.
template <typename Precheck, typename Rewrite, typename LogOther>
bool RewriteFile(const char* fileName, Precheck&& precheck, Rewrite&& rewrite, LogOther&& logOther) noexcept
{
    // A null name fails without a log line, and none of the callbacks is run.
    if (!fileName)
        return false;
    return WithNewFile(
        [&](MP4File& file) {
            // Runs inside the body that WithNewFile guards, so whatever it throws is logged and
            // turned into false just like a failure of the rewrite itself.
            precheck();
            // A file without a movie box is refused with the engine's own warning.
            if (!file.Modify(fileName))
                return false;
            rewrite(file);
            // Reached only if the rewrite returned. A throw above skips Close and goes straight to
            // the handlers of WithNewFile, which then deletes the file object.
            file.Close();
            return true;
        },
        logOther);
}

// A four-character code as the text of its four bytes.
struct Brand {
    // Room for four characters and the terminating zero, since the text is handed on as a C
    // string.
    char text[5] = {};
    explicit Brand(uint32_t code) { MP4IntToFourCC(code, text); }
};

}  // namespace

extern "C" {

// ---- SDP texts -------------------------------------------------------------------------------------

const char* MP4GetSessionSdp(MP4FileRef hFile)
{
    // The cast fixes Result as const char*. A bare nullptr would make it std::nullptr_t, to which
    // the engine's string pointer can't be converted.
    return WithFile(hFile, "MP4GetSessionSdp", static_cast<const char*>(nullptr),
                    [&](MP4File& file) { return file.GetSessionSdp(); });
}

bool MP4SetSessionSdp(MP4FileRef hFile, const char* sdpString)
{
    // True means that the engine call returned without throwing. The string is passed on as it
    // came, null included, as in the other SDP setters.
    return WithFile(hFile, "MP4SetSessionSdp", false, [&](MP4File& file) {
        file.SetSessionSdp(sdpString);
        return true;
    });
}

bool MP4AppendSessionSdp(MP4FileRef hFile, const char* sdpString)
{
    return WithFile(hFile, "MP4AppendSessionSdp", false, [&](MP4File& file) {
        file.AppendSessionSdp(sdpString);
        return true;
    });
}

const char* MP4GetHintTrackSdp(MP4FileRef hFile, MP4TrackId hintTrackId)
{
    return WithFile(hFile, "MP4GetHintTrackSdp", static_cast<const char*>(nullptr),
                    [&](MP4File& file) { return file.GetHintTrackSdp(hintTrackId); });
}

bool MP4SetHintTrackSdp(MP4FileRef hFile, MP4TrackId hintTrackId, const char* sdpString)
{
    return WithFile(hFile, "MP4SetHintTrackSdp", false, [&](MP4File& file) {
        file.SetHintTrackSdp(hintTrackId, sdpString);
        return true;
    });
}

bool MP4AppendHintTrackSdp(MP4FileRef hFile, MP4TrackId hintTrackId, const char* sdpString)
{
    return WithFile(hFile, "MP4AppendHintTrackSdp", false, [&](MP4File& file) {
        file.AppendHintTrackSdp(hintTrackId, sdpString);
        return true;
    });
}

// ---- Reading hints -------------------------------------------------------------------------------

bool MP4ReadRtpHint(MP4FileRef hFile, MP4TrackId hintTrackId, MP4SampleId hintSampleId, uint16_t* pNumPackets)
{
    // pNumPackets goes to the engine untested, and this function does not reset it after a
    // failure.
    return WithFile(hFile, "MP4ReadRtpHint", false, [&](MP4File& file) {
        file.ReadRtpHint(hintTrackId, hintSampleId, pNumPackets);
        return true;
    });
}

uint16_t MP4GetRtpHintNumberOfPackets(MP4FileRef hFile, MP4TrackId hintTrackId)
{
    // No sample id is taken: the count concerns the hint that MP4ReadRtpHint last loaded for the
    // track, so that call has to come first. The same holds for the packet queries below.
    return WithFile(hFile, "MP4GetRtpHintNumberOfPackets", uint16_t(0),
                    [&](MP4File& file) { return file.GetRtpHintNumberOfPackets(hintTrackId); });
}

int8_t MP4GetRtpPacketBFrame(MP4FileRef hFile, MP4TrackId hintTrackId, uint16_t packetIndex)
{
    // -1 keeps a failure apart from the answers 0 and 1.
    return WithFile(hFile, "MP4GetRtpPacketBFrame", int8_t(-1),
                    [&](MP4File& file) { return file.GetRtpPacketBFrame(hintTrackId, packetIndex); });
}

int32_t MP4GetRtpPacketTransmitOffset(MP4FileRef hFile, MP4TrackId hintTrackId, uint16_t packetIndex)
{
    // 0 is an ordinary offset as well as the failure value, so the result alone does not tell the
    // two apart.
    return WithFile(hFile, "MP4GetRtpPacketTransmitOffset", int32_t(0),
                    [&](MP4File& file) { return int32_t(file.GetRtpPacketTransmitOffset(hintTrackId, packetIndex)); });
}

bool MP4ReadRtpPacket(MP4FileRef hFile, MP4TrackId hintTrackId, uint16_t packetIndex, uint8_t** ppBytes,
                      uint32_t* pNumBytes, uint32_t ssrc, bool includeHeader, bool includePayload)
{
    // This return comes before the code that clears the count, so with a null handle *pNumBytes
    // keeps its value.
    if (!FileOf(hFile))
        return false;
    // The guard's answer is held back instead of returned at once, because a failure still has to
    // reset the count below.
    bool done = Guard("MP4ReadRtpPacket", false, [&] {
        // Null out-pointers are thrown about, not silently refused, so that they leave a log line.
        if (!ppBytes || !pNumBytes)
            throw new Exception("no packet buffer given", __FILE__, __LINE__, "MP4ReadRtpPacket");
        // The packet is assembled into a block of its own size first, so
        // that a caller's buffer is written only when it can hold it all.
        uint8_t* pPacket = nullptr;
        uint32_t size = 0;
        FileOf(hFile)->ReadRtpPacket(hintTrackId, packetIndex, &pPacket, &size, ssrc, includeHeader, includePayload);
        // From here the block has an owner: the copying path and the throw for a short buffer both
        // free it, and only release() passes it on to the caller.
        MP4Block<> packet(pPacket);
        // A null *ppBytes asks for a new block, which the caller then has to free. Otherwise
        // *pNumBytes is the capacity on entry and the packet size on return. With a capacity of
        // 1500, a packet of 1400 bytes is copied and the count becomes 1400; one of 1600 bytes
        // throws, the buffer stays as it was and the count becomes 0.
        if (!*ppBytes) {
            *ppBytes = packet.release();
        } else {
            if (size > *pNumBytes)
                throw new Exception("packet of " + std::to_string(size) + " bytes is larger than the buffer of " +
                                        std::to_string(*pNumBytes),
                                    __FILE__, __LINE__, "MP4ReadRtpPacket");
            // An empty packet may come with a null block, and memcpy must not be given a null
            // pointer even for zero bytes.
            if (size)
                std::memcpy(*ppBytes, packet.get(), size);
        }
        *pNumBytes = size;
        return true;
    });
    // pNumBytes is tested again because the throw for a null out-pointer ends up here too. The
    // reset also wipes the capacity, so a caller who tries again must set it anew.
    if (!done && pNumBytes)
        *pNumBytes = 0;
    return done;
}

MP4Timestamp MP4GetRtpTimestampStart(MP4FileRef hFile, MP4TrackId hintTrackId)
{
    return WithFile(hFile, "MP4GetRtpTimestampStart", MP4_INVALID_TIMESTAMP,
                    [&](MP4File& file) { return file.GetRtpTimestampStart(hintTrackId); });
}

bool MP4SetRtpTimestampStart(MP4FileRef hFile, MP4TrackId hintTrackId, MP4Timestamp rtpStart)
{
    return WithFile(hFile, "MP4SetRtpTimestampStart", false, [&](MP4File& file) {
        file.SetRtpTimestampStart(hintTrackId, rtpStart);
        return true;
    });
}

// ---- Writing hints -------------------------------------------------------------------------------

bool MP4AddSimpleRtpHint(MP4FileRef hFile, MP4TrackId hintTrackId)
{
    // Shares the video entry, so a failure that is not a library exception is logged under the
    // name MP4AddRtpVideoHint.
    return MP4AddRtpVideoHint(hFile, hintTrackId, false, 0);
}

bool MP4AddRtpVideoHint(MP4FileRef hFile, MP4TrackId hintTrackId, bool isBframe, uint32_t timestampOffset)
{
    // Starts a hint. A sample is built in steps tied together only by the track id and the order
    // of calls: this one, then MP4AddRtpPacket for a packet, then the data calls that fill that
    // packet, and at last MP4WriteRtpHint.
    return WithFile(hFile, "MP4AddRtpVideoHint", false, [&](MP4File& file) {
        file.AddRtpHint(hintTrackId, isBframe, timestampOffset);
        return true;
    });
}

bool MP4AddRtpPacket(MP4FileRef hFile, MP4TrackId hintTrackId, bool setMbit, int32_t transmitOffset)
{
    return WithFile(hFile, "MP4AddRtpPacket", false, [&](MP4File& file) {
        file.AddRtpPacket(hintTrackId, setMbit, transmitOffset);
        return true;
    });
}

bool MP4AddRtpImmediateData(MP4FileRef hFile, MP4TrackId hintTrackId, const uint8_t* pBytes, uint32_t numBytes)
{
    // The length is not tested here. One immediate entry of an RTP hint has room for 14 bytes at
    // most.
    return WithFile(hFile, "MP4AddRtpImmediateData", false, [&](MP4File& file) {
        file.AddRtpImmediateData(hintTrackId, pBytes, numBytes);
        return true;
    });
}

bool MP4AddRtpSampleData(MP4FileRef hFile, MP4TrackId hintTrackId, MP4SampleId sampleId, uint32_t dataOffset,
                         uint32_t dataLength)
{
    // The packet gets a reference to a range of a sample, given by id, offset and length, not a
    // copy of its bytes.
    return WithFile(hFile, "MP4AddRtpSampleData", false, [&](MP4File& file) {
        file.AddRtpSampleData(hintTrackId, sampleId, dataOffset, dataLength);
        return true;
    });
}

bool MP4AddRtpESConfigurationPacket(MP4FileRef hFile, MP4TrackId hintTrackId)
{
    return WithFile(hFile, "MP4AddRtpESConfigurationPacket", false, [&](MP4File& file) {
        file.AddRtpESConfigurationPacket(hintTrackId);
        return true;
    });
}

bool MP4WriteRtpHint(MP4FileRef hFile, MP4TrackId hintTrackId, MP4Duration duration, bool isSyncSample)
{
    // Ends the sequence: the hint collected so far becomes one sample of the hint track, with this
    // duration and sync flag.
    return WithFile(hFile, "MP4WriteRtpHint", false, [&](MP4File& file) {
        file.WriteRtpHint(hintTrackId, duration, isSyncSample);
        return true;
    });
}

// ---- 3GPP and ISMA --------------------------------------------------------------------------------

bool MP4Make3GPCompliant(const char* fileName, uint32_t majorBrand, uint32_t minorVersion,
                         const uint32_t* supportedBrands, uint32_t supportedBrandsCount, bool deleteIodsAtom)
{
    // Lives outside both callbacks because they hand out pointers into its text. It is built for a
    // zero brand too, but is then not used.
    Brand major(majorBrand);
    return RewriteFile(
        fileName,
        [&] {
            const char* const noBrand = nullptr;
            // The texts of the list don't exist yet, so a single null entry stands for it beside
            // the true count. This works only while Check3GPBrands judges the list by its pointer
            // and count and reads no entry.
            MP4File::Check3GPBrands(majorBrand ? major.text : nullptr, supportedBrands ? &noBrand : nullptr,
                                    supportedBrands ? supportedBrandsCount : 0);
        },
        [&](MP4File& file) {
            // With a zero major brand the minor version and the list are dropped and the engine
            // gets nulls and zeros; only deleteIodsAtom still counts.
            if (majorBrand == 0) {
                file.Make3GPCompliant(fileName, nullptr, 0, nullptr, 0, deleteIodsAtom);
                return;
            }
            // Each text lies inside its Brand, so the pointers are taken only after the vector is
            // full: growing it later would move the texts and leave the pointers dangling. Both
            // vectors must outlive the engine call.
            std::vector<Brand> brands;
            std::vector<const char*> texts;
            if (supportedBrands) {
                brands.reserve(supportedBrandsCount);
                for (uint32_t i = 0; i < supportedBrandsCount; i++)
                    brands.emplace_back(supportedBrands[i]);
                for (const Brand& brand : brands)
                    texts.push_back(brand.text);
            }
            // Without a list the count is forced to 0, so a null list with a count of 3 arrives as
            // null and 0.
            file.Make3GPCompliant(fileName, major.text, minorVersion, supportedBrands ? texts.data() : nullptr,
                                  supportedBrands ? supportedBrandsCount : 0, deleteIodsAtom);
        },
        [] { LogFailed("MP4Make3GPCompliant"); });
}

bool MP4MakeIsmaCompliant(const char* fileName, bool addIsmaComplianceSdp)
{
    // Nothing can be checked beforehand, hence the empty precheck. The log callback can print
    // fileName, as a null name has already returned.
    return RewriteFile(
        fileName, [] {}, [&](MP4File& file) { file.MakeIsmaCompliant(addIsmaComplianceSdp); },
        [&] { LogFileFailed("MP4MakeIsmaCompliant", fileName); });
}

char* MP4MakeIsmaSdpIod(uint8_t videoProfile, uint32_t videoBitrate, const uint8_t* videoConfig,
                        uint32_t videoConfigLength, uint8_t audioProfile, uint32_t audioBitrate,
                        const uint8_t* audioConfig, uint32_t audioConfigLength)
{
    // There is no handle to work on, so an empty file object serves to build the descriptor.
    // WithNewFile answers only with a bool, so the object is handled by hand here.
    MP4File* file = ConstructMP4File();
    if (!file)
        return nullptr;
    char* line = Guard("MP4MakeIsmaSdpIod", static_cast<char*>(nullptr), [&] {
        uint8_t* pBytes = nullptr;
        uint64_t numBytes = 0;
        file->BuildIsmaIodFromParams(videoProfile, videoBitrate, videoConfig, videoConfigLength, audioProfile,
                                     audioBitrate, audioConfig, audioConfigLength, &pBytes, &numBytes);
        MP4Block<> iod(pBytes);
        MP4Block<char> base64(MP4EncodeBase64(iod.get(), uint32_t(numBytes)));
        // strlen and %s both need a real string, even if the encoder gives null.
        const char* text = base64 ? base64.get() : "";
        // The fixed text takes 49 characters and the terminating zero one more, so 64 is enough:
        // 100 characters of base64 give a block of 164 bytes, of which 150 are used.
        size_t size = std::strlen(text) + 64;
        // This block is the caller's to free, so it comes from the library's allocator and not
        // from new.
        char* result = static_cast<char*>(MP4Malloc(size));
        std::snprintf(result, size, "a=mpeg4-iod: \"data:application/mpeg4-iod;base64,%s\"", text);
        return result;
    });
    // Reached after success and failure alike, because Guard lets no exception out. The line is a
    // block of its own and does not depend on the file object.
    delete file;
    return line;
}

}  // extern "C"
