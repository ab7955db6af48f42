// MP4File: the operations that create and drive RTP hint tracks; the work
// itself is the hint track object's (hint.cpp).
#include <cstdint>
#include <cstring>
#include <string>

#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/engine/track.h"
#include "src/rtp/hint.h"
#include "src/util/array.h"
#include "src/util/exception.h"
#include "src/util/owned.h"

namespace mp4::impl {

namespace {

// The hint track object of trackId; "track is not a hint track" (located
// at the calling operation) for a track of another handler type.
MP4RtpHintTrack& FindHintTrack(MP4File& file, uint32_t trackId, const char* function)
{
    MP4Track* pTrack = file.GetTrack(trackId);
    const char* type = pTrack->GetType();
    // Both tests are needed: the cast proves that the object has the hint operations, and the text
    // proves that the track is marked as a hint track. A null type is tested first because strcmp
    // must not be given one.
    auto* pHintTrack = dynamic_cast<MP4RtpHintTrack*>(pTrack);
    if (!type || std::strcmp(type, "hint") != 0 || !pHintTrack)
        throw new Exception("track is not a hint track", __FILE__, __LINE__, function);
    return *pHintTrack;
}

}  // namespace

// The payload number goes in and out through one pointer. A caller who passes 97 keeps 97, a
// caller who passes 0xFF gets a free number written back, and with a null pointer a number is
// chosen but not reported.
void MP4File::SetHintTrackRtpPayload(uint32_t hintTrackId, const char* payloadName, uint8_t* pPayloadNumber,
                                     uint16_t maxPayloadSize, const char* encodingParams, bool includeRtpMap,
                                     bool includeMpeg4EsId)
{
    MP4RtpHintTrack& track = FindHintTrack(*this, hintTrackId, __FUNCTION__);

    uint8_t payloadNumber;
    if (pPayloadNumber && *pPayloadNumber != 0xFF) {
        payloadNumber = *pPayloadNumber;
    } else {
        payloadNumber = AllocRtpPayloadNumber();
        if (pPayloadNumber)
            *pPayloadNumber = payloadNumber;
    }
    track.SetPayload(payloadName, payloadNumber, maxPayloadSize, encodingParams, includeRtpMap, includeMpeg4EsId);
}

void MP4File::GetHintTrackRtpPayload(uint32_t hintTrackId, char** ppPayloadName, uint8_t* pPayloadNumber,
                                     uint16_t* pMaxPayloadSize, char** ppEncodingParams)
{
    FindHintTrack(*this, hintTrackId, __FUNCTION__)
        .GetPayload(ppPayloadName, pPayloadNumber, pMaxPayloadSize, ppEncodingParams);
}

// Marks the numbers that hint tracks already store and returns the lowest free one: with 96 and 98
// taken, the result is 97. Nothing is reserved here. A number counts as taken only once it is
// stored in a track, so two calls in a row can return the same one.
uint8_t MP4File::AllocRtpPayloadNumber()
{
    // One slot for each of the 32 numbers from 96 to 127: slot 0 stands for 96 and slot 31 for
    // 127.
    bool used[32] = {};
    for (uint32_t i = 0; i < m_pTracks.Size(); i++) {
        MP4Track* pTrack = m_pTracks[i];
        const char* type = pTrack->GetType();
        if (!type || std::strcmp(type, "hint") != 0)
            continue;
        MP4Property* pProperty = nullptr;
        if (!pTrack->GetTrakAtom()->FindProperty("trak.udta.hinf.payt.payloadNumber", &pProperty) || !pProperty)
            continue;
        MP4PropertyKind kind = pProperty->GetType();
        // The cast below is valid only for integer properties, so other kinds are passed over. The
        // range test relies on the integer kinds lying side by side in the enumeration.
        if (kind < KindInteger8 || kind > KindInteger64)
            continue;
        uint64_t number = static_cast<MP4IntegerProperty*>(pProperty)->GetValue();
        // A track may hold a number outside the range, such as 0. It cannot clash with the numbers
        // handed out here, and it has no slot in the array.
        if (number >= 96 && number <= 127)
            used[number - 96] = true;
    }
    for (uint8_t number = 96; number <= 127; number++) {
        if (!used[number - 96])
            return number;
    }
    THROW_EXCEPTION("no more available rtp payload numbers");
}

const char* MP4File::GetHintTrackSdp(uint32_t hintTrackId)
{
    return GetTrackStringValue(hintTrackId, "udta.hnti.sdp .sdpText");
}

void MP4File::SetHintTrackSdp(uint32_t hintTrackId, const char* sdpString)
{
    // Called for its check alone: a track that is not a hint track has to be refused before boxes
    // are added to it.
    FindHintTrack(*this, hintTrackId, __FUNCTION__);
    // The path to the text must exist before the value is stored, also on a track that has had no
    // SDP so far.
    AddDescendantAtoms(FindTrackAtom(hintTrackId, nullptr), "udta.hnti.sdp ");
    SetTrackStringValue(hintTrackId, "udta.hnti.sdp .sdpText", sdpString);
}

void MP4File::AppendHintTrackSdp(uint32_t hintTrackId, const char* sdpString)
{
    std::string joined;
    try {
        // The text is copied into the string at once, because the setter called at the end
        // replaces the stored text that this pointer may refer to.
        const char* current = GetHintTrackSdp(hintTrackId);
        if (current)
            joined = current;
    } catch (Exception* x) {
        // No SDP box yet: the new text stands alone.
        OwnedException ignored(x);
    }
    // A null text adds nothing, and the setter then stores the old text again.
    if (sdpString)
        joined += sdpString;
    SetHintTrackSdp(hintTrackId, joined.c_str());
}

uint32_t MP4File::GetHintTrackReferenceTrackId(uint32_t hintTrackId)
{
    MP4Track* pRefTrack = FindHintTrack(*this, hintTrackId, __FUNCTION__).GetRefTrack();
    // An id of 0 tells the caller that no referenced track is set.
    return pRefTrack ? pRefTrack->GetId() : 0;
}

uint64_t MP4File::GetRtpTimestampStart(uint32_t hintTrackId)
{
    return FindHintTrack(*this, hintTrackId, __FUNCTION__).GetRtpTimestampStart();
}

void MP4File::SetRtpTimestampStart(uint32_t hintTrackId, uint64_t rtpStart)
{
    // RTP timestamps have 32 bits, so the upper half of the value is dropped: 0x100000005 is
    // stored as 5.
    FindHintTrack(*this, hintTrackId, __FUNCTION__).SetRtpTimestampStart(uint32_t(rtpStart));
}

// A hint is built in steps: this call opens it, AddRtpPacket adds a packet, the data calls fill
// the newest packet, and WriteRtpHint stores the whole as one sample. The track object refuses
// steps taken out of this order.
void MP4File::AddRtpHint(uint32_t hintTrackId, bool isBframe, uint32_t timestampOffset)
{
    CheckWriteAccess(__FILE__, __LINE__, __FUNCTION__);
    FindHintTrack(*this, hintTrackId, __FUNCTION__).AddHint(isBframe, timestampOffset);
}

void MP4File::AddRtpPacket(uint32_t hintTrackId, bool setMbit, int32_t transmitOffset)
{
    CheckWriteAccess(__FILE__, __LINE__, __FUNCTION__);
    FindHintTrack(*this, hintTrackId, __FUNCTION__).AddPacket(setMbit, transmitOffset);
}

void MP4File::AddRtpImmediateData(uint32_t hintTrackId, const uint8_t* pBytes, uint32_t numBytes)
{
    CheckWriteAccess(__FILE__, __LINE__, __FUNCTION__);
    FindHintTrack(*this, hintTrackId, __FUNCTION__).AddImmediateData(pBytes, numBytes);
}

void MP4File::AddRtpSampleData(uint32_t hintTrackId, uint32_t sampleId, uint32_t dataOffset, uint32_t dataLength)
{
    CheckWriteAccess(__FILE__, __LINE__, __FUNCTION__);
    FindHintTrack(*this, hintTrackId, __FUNCTION__).AddSampleData(sampleId, dataOffset, dataLength);
}

void MP4File::AddRtpESConfigurationPacket(uint32_t hintTrackId)
{
    CheckWriteAccess(__FILE__, __LINE__, __FUNCTION__);
    FindHintTrack(*this, hintTrackId, __FUNCTION__).AddESConfigurationPacket();
}

void MP4File::WriteRtpHint(uint32_t hintTrackId, uint64_t duration, bool isSyncSample)
{
    CheckWriteAccess(__FILE__, __LINE__, __FUNCTION__);
    FindHintTrack(*this, hintTrackId, __FUNCTION__).WriteHint(duration, isSyncSample);
}

// The hint read here stays with the track object, and the packet queries and ReadRtpPacket work on
// it until the next call replaces it.
void MP4File::ReadRtpHint(uint32_t hintTrackId, uint32_t hintSampleId, uint16_t* pNumPackets)
{
    FindHintTrack(*this, hintTrackId, __FUNCTION__).ReadHint(hintSampleId, pNumPackets);
}

uint16_t MP4File::GetRtpHintNumberOfPackets(uint32_t hintTrackId)
{
    return FindHintTrack(*this, hintTrackId, __FUNCTION__).GetHintNumberOfPackets();
}

int8_t MP4File::GetRtpPacketBFrame(uint32_t hintTrackId, uint16_t packetIndex)
{
    return FindHintTrack(*this, hintTrackId, __FUNCTION__).GetPacketBFrame(packetIndex) ? 1 : 0;
}

uint16_t MP4File::GetRtpPacketTransmitOffset(uint32_t hintTrackId, uint16_t packetIndex)
{
    return FindHintTrack(*this, hintTrackId, __FUNCTION__).GetPacketTransmitOffset(packetIndex);
}

void MP4File::ReadRtpPacket(uint32_t hintTrackId, uint16_t packetIndex, uint8_t** ppBytes, uint32_t* pNumBytes,
                            uint32_t ssrc, bool includeHeader, bool includePayload)
{
    FindHintTrack(*this, hintTrackId, __FUNCTION__)
        .ReadPacket(packetIndex, ppBytes, pNumBytes, ssrc, includeHeader, includePayload);
}

}  // namespace mp4::impl
