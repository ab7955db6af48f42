// RTP hint samples (packets and data entries) and the hint track object.
#include "src/rtp/hint.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "mp4/mp4.h"
#include "platform/io.h"
#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/memory_buffer.h"
#include "src/util/exception.h"
#include "src/util/log.h"
#include "src/util/owned.h"
#include "src/util/utilities.h"

namespace mp4::impl {

using mp4::platform::io::currentTimeMilliseconds;
using mp4::platform::io::randomNumber;
using mp4::platform::io::seedRandom;

namespace {

// Fewest bytes a packet and a data entry take in a hint sample; counts read
// from a sample are checked against the bytes left before anything is made.
constexpr uint64_t kMinPacketBytes = 12;
// Each of the four entry kinds fills exactly this size. A sample entry, for example, has 1 + 1 + 2
// + 4 + 4 + 2 + 2 = 16 bytes.
constexpr uint64_t kEntryBytes = 16;

// In an entry's trackRefIndex this value means the hint track itself: the bytes lie in a hint
// sample, behind its packets.
constexpr uint8_t kRefIndexHintTrack = 255;

constexpr uint32_t kRtpHeaderBytes = 12;
constexpr uint32_t kMaxRtpPacketBytes = 65535;

// A new data entry of the packet, filled in before the packet takes it: an
// entry that could not be filled is deleted and the packet stays as it was.
template <typename Entry, typename Fill>
void AppendEntry(MP4RtpPacket& packet, Fill&& fill)
{
    // The unique_ptr owns the entry while fill runs, so an exception there frees it. Ownership
    // passes to the packet in the last line, and the packet's entry count rises only then.
    auto data = std::make_unique<Entry>(packet);
    fill(*data);
    packet.AppendData(data.release());
}

char* CopyText(const char* text, size_t length)
{
    // The block comes from MP4Malloc, so it is to be given back with MP4ReleaseMemory. The extra
    // byte holds the closing zero, since the copied part of the text may end before the source
    // does.
    char* copy = static_cast<char*>(MP4Malloc(length + 1));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

}  // namespace

// ---- MP4RtpData ---------------------------------------------------------------------

MP4RtpData::MP4RtpData(MP4RtpPacket& packet) : m_packet(packet) {}

MP4Atom& MP4RtpData::GetTrakAtom()
{
    return *m_packet.GetHint().GetTrack().GetTrakAtom();
}

// Must be the first property an entry adds. The classes below reach their fields by position and
// count on the type being number 0.
void MP4RtpData::AddTypeProperty(uint8_t type)
{
    auto* pType = new MP4Integer8Property(GetTrakAtom(), "type");
    AddProperty(pType);
    pType->SetValue(type);
}

// Entries carry nothing behind the packets unless they override this, as the sample entry does.
void MP4RtpData::WriteEmbeddedData(MP4File&, uint64_t) {}

// Turns the index stored in an entry into a track: 255 is the hint track, 0 the media track it
// refers to, and any other value counts from 1 into the reference list. Index 2, for example,
// reads row 1 of the list and looks up the track id found there.
MP4Track* MP4RtpData::FindTrackFromRefIndex(uint8_t refIndex)
{
    MP4RtpHintTrack& hintTrack = m_packet.GetHint().GetTrack();
    if (refIndex == kRefIndexHintTrack)
        return &hintTrack;
    if (refIndex == 0)
        return hintTrack.GetRefTrack();

    MP4IntegerProperty* pTrackIdProperty = FindIntegerField(hintTrack.GetTrakAtom(), "trak.tref.hint.entries.trackId");
    ASSERT(pTrackIdProperty);
    uint32_t refTrackId = uint32_t(pTrackIdProperty->GetValue(refIndex - 1u));
    return hintTrack.GetFile().GetTrack(refTrackId);
}

// ---- MP4RtpNullData -----------------------------------------------------------------

MP4RtpNullData::MP4RtpNullData(MP4RtpPacket& packet) : MP4RtpData(packet)
{
    // The type byte and 15 bytes of padding bring the empty entry to the common size of 16 bytes.
    AddTypeProperty(0);
    auto* pPad = new MP4BytesProperty(GetTrakAtom(), "pad", 15);
    AddProperty(pPad);
    pPad->FixValueSize(15);
}

// ---- MP4RtpImmediateData ------------------------------------------------------------

MP4RtpImmediateData::MP4RtpImmediateData(MP4RtpPacket& packet) : MP4RtpData(packet)
{
    AddTypeProperty(1);
    AddProperty(new MP4Integer8Property(GetTrakAtom(), "count"));
    auto* pData = new MP4BytesProperty(GetTrakAtom(), "data", kMaxBytes);
    AddProperty(pData);
    pData->FixValueSize(kMaxBytes);
}

void MP4RtpImmediateData::SetBytes(const uint8_t* pBytes, uint8_t numBytes)
{
    // The count is stored after the bytes, so if storing the bytes throws, the count does not
    // change.
    static_cast<MP4BytesProperty*>(m_pProperties[2])->SetValue(pBytes, numBytes);
    static_cast<MP4Integer8Property*>(m_pProperties[1])->SetValue(numBytes);
}

uint16_t MP4RtpImmediateData::GetDataSize()
{
    uint8_t count = static_cast<MP4Integer8Property*>(m_pProperties[1])->GetValue();
    // The count may come from a file and can be as high as 255, while the data field has only
    // kMaxBytes bytes. The limit keeps GetData from copying past the field, and payload sizes
    // agree with what is copied.
    return count < kMaxBytes ? count : kMaxBytes;
}

void MP4RtpImmediateData::GetData(uint8_t* pDest)
{
    uint8_t* pValue = nullptr;
    uint32_t valueSize = 0;
    static_cast<MP4BytesProperty*>(m_pProperties[2])->GetValue(&pValue, &valueSize);
    uint32_t n = GetDataSize();
    if (n > valueSize)
        n = valueSize;
    if (n)
        std::memcpy(pDest, pValue, n);
}

// ---- MP4RtpSampleData ---------------------------------------------------------------
// Properties: 0 type, 1 trackRefIndex, 2 length, 3 sampleNumber,
// 4 sampleOffset, 5 bytesPerBlock, 6 samplesPerBlock.

MP4RtpSampleData::MP4RtpSampleData(MP4RtpPacket& packet) : MP4RtpData(packet)
{
    MP4Atom& trak = GetTrakAtom();
    AddTypeProperty(2);
    AddProperty(new MP4Integer8Property(trak, "trackRefIndex"));
    AddProperty(new MP4Integer16Property(trak, "length"));
    AddProperty(new MP4Integer32Property(trak, "sampleNumber"));
    AddProperty(new MP4Integer32Property(trak, "sampleOffset"));
    auto* pBytesPerBlock = new MP4Integer16Property(trak, "bytesPerBlock");
    AddProperty(pBytesPerBlock);
    // Both block fields start at 1 in a new entry. Read replaces them with stored values, but
    // GetData takes its range from the sample number, offset and length alone.
    pBytesPerBlock->SetValue(1);
    auto* pSamplesPerBlock = new MP4Integer16Property(trak, "samplesPerBlock");
    AddProperty(pSamplesPerBlock);
    pSamplesPerBlock->SetValue(1);
}

MP4RtpSampleData::~MP4RtpSampleData()
{
    // The entry owns the bytes handed to SetEmbeddedBytes or loaded by LoadEmbeddedSample.
    MP4ReleaseMemory(m_pRefData);
}

void MP4RtpSampleData::SetFields(uint8_t refIndex, uint16_t length, uint32_t sampleId, uint32_t offset)
{
    static_cast<MP4Integer8Property*>(m_pProperties[1])->SetValue(refIndex);
    static_cast<MP4Integer16Property*>(m_pProperties[2])->SetValue(length);
    static_cast<MP4Integer32Property*>(m_pProperties[3])->SetValue(sampleId);
    static_cast<MP4Integer32Property*>(m_pProperties[4])->SetValue(offset);
}

void MP4RtpSampleData::SetReference(uint32_t sampleId, uint32_t offset, uint16_t length)
{
    // Reference index 0 names the media track, so only the place of the bytes is stored in the
    // hint and they are fetched when a packet is assembled.
    SetFields(0, length, sampleId, offset);
}

// Takes ownership of pBytes, which must come from the library's allocator and hold at least length
// bytes, as WriteEmbeddedData later writes that many from it.
void MP4RtpSampleData::SetEmbeddedBytes(uint32_t sampleId, uint8_t* pBytes, uint16_t length)
{
    // The offset is 0 for now. The real one is known only once the packets have been written, and
    // WriteEmbeddedData fills it in.
    SetFields(kRefIndexHintTrack, length, sampleId, 0);
    MP4ReleaseMemory(m_pRefData);
    m_pRefData = pBytes;
}

void MP4RtpSampleData::SetEmbeddedSample(uint32_t sampleId, MP4Track* pRefTrack, uint32_t refSampleId,
                                         uint32_t refSampleOffset, uint16_t length)
{
    SetFields(kRefIndexHintTrack, length, sampleId, 0);
    // Only the source is remembered here; the bytes are read later by LoadEmbeddedSample or, when
    // the hint goes straight to a file, by WriteEmbeddedData.
    m_pRefTrack = pRefTrack;
    m_refSampleId = refSampleId;
    m_refSampleOffset = refSampleOffset;
}

// Reads the bytes of an embedded media sample into memory before the hint is written. The hint
// track writes hints through a memory buffer, and while that is active a media sample could not be
// read from the file.
void MP4RtpSampleData::LoadEmbeddedSample()
{
    uint8_t refIndex = static_cast<MP4Integer8Property*>(m_pProperties[1])->GetValue();
    // There is nothing to load for an entry that points at another track, one that already has its
    // bytes, or one without a source sample, which a sample id of 0 marks.
    if (refIndex != kRefIndexHintTrack || m_pRefData || m_refSampleId == 0)
        return;
    uint64_t length = GetDataSize();  // 64 bits: the sum below cannot wrap
    if (length == 0)
        return;
    ASSERT(m_pRefTrack);
    uint8_t* pSample = nullptr;
    uint32_t sampleSize = 0;
    m_pRefTrack->ReadSample(m_refSampleId, &pSample, &sampleSize);
    MP4Block<> sample(pSample);
    // The wanted range must lie inside the sample: offset 100 with length 50 needs 150 bytes, so a
    // sample of 140 bytes fails this check before anything is copied.
    ASSERT(m_refSampleOffset + length <= sampleSize);
    uint8_t* pBytes = static_cast<uint8_t*>(MP4Malloc(size_t(length)));
    std::memcpy(pBytes, pSample + m_refSampleOffset, size_t(length));
    // Stored as the last step, so a failure above leaves the entry without bytes and the load can
    // be tried again.
    m_pRefData = pBytes;
}

uint16_t MP4RtpSampleData::GetDataSize()
{
    return static_cast<MP4Integer16Property*>(m_pProperties[2])->GetValue();
}

void MP4RtpSampleData::GetData(uint8_t* pDest)
{
    // An embedded entry takes the same way as the others: index 255 gives the hint track, and
    // sample number and offset then lead to the bytes behind the packets of that hint sample.
    uint8_t refIndex = static_cast<MP4Integer8Property*>(m_pProperties[1])->GetValue();
    MP4Track* pTrack = FindTrackFromRefIndex(refIndex);
    ASSERT(pTrack);
    // The track checks the range against the sample it reads, so the bytes
    // always come from inside that one sample.
    pTrack->ReadSampleFragment(static_cast<MP4Integer32Property*>(m_pProperties[3])->GetValue(),
                               static_cast<MP4Integer32Property*>(m_pProperties[4])->GetValue(), GetDataSize(), pDest);
}

// Writes this entry's bytes at the current position, behind the packets, and records where they
// landed. The entry itself is already in the output with its old offset, so MP4RtpHint::Write has
// to write the packets again afterwards.
void MP4RtpSampleData::WriteEmbeddedData(MP4File& file, uint64_t hintStart)
{
    uint8_t refIndex = static_cast<MP4Integer8Property*>(m_pProperties[1])->GetValue();
    if (refIndex != kRefIndexHintTrack)
        return;

    // Offsets count from the start of the hint sample. If the hint starts at 1000 and the bytes go
    // to 1060, the entry stores 60.
    uint64_t offset = file.GetPosition() - hintStart;
    ASSERT(offset <= 0xFFFFFFFF);
    static_cast<MP4Integer32Property*>(m_pProperties[4])->SetValue(uint32_t(offset));

    uint64_t length = GetDataSize();  // 64 bits: the sum below cannot wrap
    // Bytes held in memory take precedence over the source sample, which is how loaded samples get
    // by without a read at this point.
    if (m_pRefData) {
        file.WriteBytes(m_pRefData, uint32_t(length));
        return;
    }
    if (m_refSampleId == 0 || length == 0)
        return;

    // Only when written straight to a file: inside a memory buffer the
    // sample would be read from the buffer (the hint track loads these
    // bytes beforehand, LoadEmbeddedSample).
    ASSERT(m_pRefTrack);
    ASSERT(!file.IsMemoryBufferEnabled());
    uint8_t* pSample = nullptr;
    uint32_t sampleSize = 0;
    m_pRefTrack->ReadSample(m_refSampleId, &pSample, &sampleSize);
    MP4Block<> sample(pSample);
    ASSERT(m_refSampleOffset + length <= sampleSize);
    file.WriteBytes(pSample + m_refSampleOffset, uint32_t(length));
}

// ---- MP4RtpSampleDescriptionData ----------------------------------------------------
// Properties: 0 type, 1 trackRefIndex, 2 length, 3 sampleDescriptionIndex,
// 4 sampleDescriptionOffset, 5 reserved.

MP4RtpSampleDescriptionData::MP4RtpSampleDescriptionData(MP4RtpPacket& packet) : MP4RtpData(packet)
{
    MP4Atom& trak = GetTrakAtom();
    AddTypeProperty(3);
    AddProperty(new MP4Integer8Property(trak, "trackRefIndex"));
    AddProperty(new MP4Integer16Property(trak, "length"));
    AddProperty(new MP4Integer32Property(trak, "sampleDescriptionIndex"));
    AddProperty(new MP4Integer32Property(trak, "sampleDescriptionOffset"));
    AddProperty(new MP4Integer32Property(trak, "reserved"));
}

// The reference index is not set here and keeps the value it got when the entry was made or read.
void MP4RtpSampleDescriptionData::SetReference(uint32_t sampleDescrIndex, uint32_t offset, uint16_t length)
{
    static_cast<MP4Integer16Property*>(m_pProperties[2])->SetValue(length);
    static_cast<MP4Integer32Property*>(m_pProperties[3])->SetValue(sampleDescrIndex);
    static_cast<MP4Integer32Property*>(m_pProperties[4])->SetValue(offset);
}

uint16_t MP4RtpSampleDescriptionData::GetDataSize()
{
    return static_cast<MP4Integer16Property*>(m_pProperties[2])->GetValue();
}

void MP4RtpSampleDescriptionData::GetData(uint8_t* pDest)
{
    uint8_t refIndex = static_cast<MP4Integer8Property*>(m_pProperties[1])->GetValue();
    MP4Track* pTrack = FindTrackFromRefIndex(refIndex);
    ASSERT(pTrack);

    uint32_t index = static_cast<MP4Integer32Property*>(m_pProperties[3])->GetValue();
    char path[64];
    std::snprintf(path, sizeof(path), "trak.mdia.minf.stbl.stsd.*[%u]", index);
    MP4Atom* pEntryAtom = pTrack->GetTrakAtom()->FindAtom(path);
    if (!pEntryAtom)
        THROW_EXCEPTION("invalid sample description index");

    uint32_t offset = static_cast<MP4Integer32Property*>(m_pProperties[4])->GetValue();
    uint16_t length = GetDataSize();
    // The sum is formed in 64 bits. In 32 bits, an offset of 0xFFFFFFFF and a length of 2 would
    // wrap to 1 and pass the test.
    if (uint64_t(offset) + length > pEntryAtom->GetSize())
        THROW_EXCEPTION("offset and/or length are too large");
    // A box made in this session and not yet written has no bytes on disk
    // to copy.
    if (pEntryAtom->GetEnd() <= pEntryAtom->GetStart())
        THROW_EXCEPTION("sample description is not in the file yet");
    // The bytes are copied from the stored box itself, with the offset counted from the start of
    // the box.
    if (length)
        pTrack->GetFile().ReadFileRange(pEntryAtom->GetStart() + offset, pDest, length);
}

// ---- MP4RtpPacket -------------------------------------------------------------------
// Properties by position: 0 relativeXmitTime, 1 reserved1, 2 Pbit, 3 Xbit,
// 4 reserved2, 5 Mbit, 6 payloadType, 7 sequenceNumber, 8 reserved3,
// 9 extraFlag, 10 bFrameFlag, 11 repeatFlag, 12 entryCount; with extra
// information 13 extraInformationLength, 14 tlvLength, 15 tlvType,
// 16 timestampOffset.

MP4RtpPacket::MP4RtpPacket(MP4RtpHint& hint) : m_hint(hint)
{
    // The order of these calls is the stored layout and also the numbering used by every access by
    // position. The widths add up to 32 + 8 + 8 + 16 + 16 + 16 = 96 bits, the 12 bytes of
    // kMinPacketBytes, so the bit fields must keep filling whole bytes.
    MP4Atom& trak = GetTrakAtom();
    AddProperty(new MP4Integer32Property(trak, "relativeXmitTime"));
    AddProperty(new MP4BitfieldProperty(trak, "reserved1", 2));
    AddProperty(new MP4BitfieldProperty(trak, "Pbit", 1));
    AddProperty(new MP4BitfieldProperty(trak, "Xbit", 1));
    AddProperty(new MP4BitfieldProperty(trak, "reserved2", 4));
    AddProperty(new MP4BitfieldProperty(trak, "Mbit", 1));
    AddProperty(new MP4BitfieldProperty(trak, "payloadType", 7));
    AddProperty(new MP4Integer16Property(trak, "sequenceNumber"));
    AddProperty(new MP4BitfieldProperty(trak, "reserved3", 13));
    AddProperty(new MP4BitfieldProperty(trak, "extraFlag", 1));
    AddProperty(new MP4BitfieldProperty(trak, "bFrameFlag", 1));
    AddProperty(new MP4BitfieldProperty(trak, "repeatFlag", 1));
    AddProperty(new MP4Integer16Property(trak, "entryCount"));
}

MP4RtpPacket::~MP4RtpPacket()
{
    DeleteOwned(m_rtpData);
}

MP4Atom& MP4RtpPacket::GetTrakAtom()
{
    return *m_hint.GetTrack().GetTrakAtom();
}

// Adds the optional properties 13 to 16 behind the fixed ones. Both setting an offset and reading
// a packet with extra information come here, and a packet that already has them is left alone,
// since a second set would be written twice.
void MP4RtpPacket::DeclareExtraInfo()
{
    if (m_pProperties.Size() > 13)
        return;
    MP4Atom& trak = GetTrakAtom();
    auto* pLength = new MP4Integer32Property(trak, "extraInformationLength");
    AddProperty(pLength);
    // The block counts its own length field: 4 bytes plus one entry of 12. The entry's 12 are made
    // up of 4 for its length, 4 for its type and 4 for the offset.
    pLength->SetValue(16);
    auto* pTlvLength = new MP4Integer32Property(trak, "tlvLength");
    AddProperty(pTlvLength);
    pTlvLength->SetValue(12);
    auto* pTlvType = new MP4StringProperty(trak, "tlvType");
    AddProperty(pTlvType);
    pTlvType->FixLength(4);
    pTlvType->SetValue("rtpo");
    AddProperty(new MP4Integer32Property(trak, "timestampOffset"));
}

bool MP4RtpPacket::GetPbit()
{
    return Bits(2)->GetValue() != 0;
}

bool MP4RtpPacket::GetXbit()
{
    return Bits(3)->GetValue() != 0;
}

bool MP4RtpPacket::GetMbit()
{
    return Bits(5)->GetValue() != 0;
}

uint8_t MP4RtpPacket::GetPayloadType()
{
    return uint8_t(Bits(6)->GetValue());
}

uint16_t MP4RtpPacket::GetSequenceNumber()
{
    return static_cast<MP4Integer16Property*>(m_pProperties[7])->GetValue();
}

uint32_t MP4RtpPacket::GetRelativeXmitTime()
{
    return static_cast<MP4Integer32Property*>(m_pProperties[0])->GetValue();
}

bool MP4RtpPacket::GetBFrameFlag()
{
    return Bits(10)->GetValue() != 0;
}

uint32_t MP4RtpPacket::GetTimestampOffset()
{
    // Property 16 exists only after DeclareExtraInfo; a packet without extra information has an
    // offset of 0.
    if (m_pProperties.Size() <= 16)
        return 0;
    return static_cast<MP4Integer32Property*>(m_pProperties[16])->GetValue();
}

void MP4RtpPacket::SetHeader(uint8_t payloadType, uint16_t sequenceNumber, bool setMbit)
{
    Bits(5)->SetValue(setMbit ? 1 : 0);
    Bits(6)->SetValue(payloadType);
    static_cast<MP4Integer16Property*>(m_pProperties[7])->SetValue(sequenceNumber);
}

void MP4RtpPacket::SetRelativeXmitTime(uint32_t time)
{
    static_cast<MP4Integer32Property*>(m_pProperties[0])->SetValue(time);
}

void MP4RtpPacket::SetBFrameFlag(bool isBFrame)
{
    Bits(10)->SetValue(isBFrame ? 1 : 0);
}

// An offset of 0 is left out, which keeps the packet at its 12-byte form. Any other value sets the
// extra flag and adds the extra fields together, because a reader decides by the flag whether
// these fields follow. It can be set once for a packet.
void MP4RtpPacket::SetTimestampOffset(uint32_t timestampOffset)
{
    if (timestampOffset == 0)
        return;
    ASSERT(((MP4BitfieldProperty*)m_pProperties[9])->GetValue() == 0);
    Bits(9)->SetValue(1);
    DeclareExtraInfo();
    static_cast<MP4Integer32Property*>(m_pProperties[16])->SetValue(timestampOffset);
}

// For packets being built: takes the entry and raises entryCount, so that the stored count matches
// the list. Read adds entries without this method because there the count has already come from
// the file.
void MP4RtpPacket::AppendData(MP4RtpData* pData)
{
    AddOwned(m_rtpData, pData);
    auto* pCount = static_cast<MP4Integer16Property*>(m_pProperties[12]);
    pCount->SetValue(uint16_t(pCount->GetValue() + 1));
}

uint32_t MP4RtpPacket::GetPayloadSize()
{
    // The sum fits in 32 bits: an entry has at most 65535 bytes and a packet read from a file at
    // most 65535 entries, which gives 4294836225.
    uint32_t size = 0;
    for (uint32_t i = 0; i < m_rtpData.Size(); i++)
        size += m_rtpData[i]->GetDataSize();
    return size;
}

// Places the entries' data one after another in list order. pDest needs room for GetPayloadSize
// bytes, and both methods go by the same GetDataSize, so the copy ends exactly at that size.
void MP4RtpPacket::CopyPayload(uint8_t* pDest)
{
    for (uint32_t i = 0; i < m_rtpData.Size(); i++) {
        m_rtpData[i]->GetData(pDest);
        pDest += m_rtpData[i]->GetDataSize();
    }
}

void MP4RtpPacket::Read(MP4File& file)
{
    // The fixed fields, 0 to 12.
    for (uint32_t i = 0; i < 13; i++)
        m_pProperties[i]->Read(file, 0);

    // The extra information lies between the fixed fields and the entries, so it must be consumed
    // before the first entry is read.
    if (Bits(9)->GetValue() == 1)
        ReadExtra(file);

    uint16_t entryCount = static_cast<MP4Integer16Property*>(m_pProperties[12])->GetValue();
    // With 40 bytes left, a count of 3 needs 48 and is refused, while 2 is accepted. A false count
    // thus cannot cause thousands of objects to be made first.
    if (entryCount * kEntryBytes > file.GetBytesLeftToRead())
        THROW_EXCEPTION("invalid packet entry count");

    for (uint16_t i = 0; i < entryCount; i++) {
        uint8_t type;
        // The type is only looked at, not consumed, because it is also property 0 of the entry and
        // is read again by the entry's own Read.
        file.PreviewBytes(&type, 1);
        MP4RtpData* pData;
        switch (type) {
        case 0:
            pData = new MP4RtpNullData(*this);
            break;
        case 1:
            pData = new MP4RtpImmediateData(*this);
            break;
        case 2:
            pData = new MP4RtpSampleData(*this);
            break;
        case 3:
            pData = new MP4RtpSampleDescriptionData(*this);
            break;
        default:
            THROW_EXCEPTION("unknown packet data entry type");
        }
        // The list holds the entry from here on, so what was read before a
        // failure stays with the packet.
        AddOwned(m_rtpData, pData);
        pData->Read(file);
    }
}

// Walks the tagged entries of the extra block, takes the timestamp offset from an "rtpo" entry and
// skips the others. For a block of length 16, 12 bytes remain after the length field; one entry of
// 12 brings the rest to 0 and ends the loop.
void MP4RtpPacket::ReadExtra(MP4File& file)
{
    DeclareExtraInfo();

    // Read as a signed number, so a length with the top bit set turns negative and is refused by
    // the next test. The 64-bit variable then lets an entry's full 32-bit length be subtracted
    // without wrapping.
    int64_t extraLength = int32_t(file.ReadBE32());
    if (extraLength < 4)
        THROW_EXCEPTION("bad packet extra info length");
    extraLength -= 4;
    if (uint64_t(extraLength) > file.GetBytesLeftToRead())
        THROW_EXCEPTION("bad packet extra info length");

    while (extraLength > 0) {
        uint32_t entryLength = file.ReadBE32();
        uint32_t entryType = file.ReadBE32();
        // An entry's length includes its own 8 bytes of length and type. A smaller value would
        // make the subtraction for the skip wrap, and a value of 0 would never shorten the rest.
        if (entryLength < 8)
            THROW_EXCEPTION("bad packet extra info entry length");
        if (entryType == MP4FourCCToInt("rtpo") && entryLength == 12) {
            m_pProperties[16]->Read(file, 0);
        } else {
            uint64_t skip = entryLength - 8u;
            if (skip > file.GetBytesLeftToRead())
                THROW_EXCEPTION("bad packet extra info entry length");
            file.SetPosition(file.GetPosition() + skip);
        }
        extraLength -= entryLength;
    }
    // A negative rest means that the last entry reached beyond the end of the block: 12 bytes left
    // and an entry of 20 give -8.
    if (extraLength < 0)
        THROW_EXCEPTION("invalid packet extra info length");
}

void MP4RtpPacket::Write(MP4File& file)
{
    // The container writes the packet's own properties, including extra ones if declared, and the
    // entries follow, which is the order Read expects.
    MP4Container::Write(file);
    for (uint32_t i = 0; i < m_rtpData.Size(); i++)
        m_rtpData[i]->Write(file);
}

void MP4RtpPacket::WriteEmbeddedData(MP4File& file, uint64_t hintStart)
{
    for (uint32_t i = 0; i < m_rtpData.Size(); i++)
        m_rtpData[i]->WriteEmbeddedData(file, hintStart);
}

void MP4RtpPacket::LoadEmbeddedSamples()
{
    for (uint32_t i = 0; i < m_rtpData.Size(); i++) {
        // Only sample entries can stand for bytes still to be fetched, so the other kinds are
        // passed over.
        if (auto* pSampleData = dynamic_cast<MP4RtpSampleData*>(m_rtpData[i]))
            pSampleData->LoadEmbeddedSample();
    }
}

void MP4RtpPacket::Dump(uint8_t indent, bool dumpImplicits)
{
    MP4Container::Dump(indent, dumpImplicits);
    const char* name = m_hint.GetTrack().GetFile().GetLogName();
    for (uint32_t i = 0; i < m_rtpData.Size(); i++) {
        globalLog.dump(indent, MP4_LOG_VERBOSE1, "\"%s\": RtpData: %u", name, i);
        m_rtpData[i]->Dump(uint8_t(indent + 1), dumpImplicits);
    }
}

// ---- MP4RtpHint ---------------------------------------------------------------------

MP4RtpHint::MP4RtpHint(MP4RtpHintTrack& track) : m_track(track)
{
    // These two 16-bit fields are the whole fixed head of a hint sample. The packet count must
    // stay property 0, as AppendPacket and Read reach it by position.
    MP4Atom& trak = *track.GetTrakAtom();
    AddProperty(new MP4Integer16Property(trak, "packetCount"));
    AddProperty(new MP4Integer16Property(trak, "reserved"));
}

MP4RtpHint::~MP4RtpHint()
{
    DeleteOwned(m_rtpPackets);
}

// The newest packet is the one being filled. Null means that the hint has no packet yet, which the
// track reports as an error when data is added.
MP4RtpPacket* MP4RtpHint::GetCurrentPacket()
{
    uint32_t n = m_rtpPackets.Size();
    return n ? m_rtpPackets[n - 1] : nullptr;
}

// Adds an empty packet to a hint being built. The hint keeps ownership of the returned packet, and
// the count is raised here for the same reason as in MP4RtpPacket::AppendData.
MP4RtpPacket* MP4RtpHint::AppendPacket()
{
    auto* pPacket = new MP4RtpPacket(*this);
    AddOwned(m_rtpPackets, pPacket);
    auto* pCount = static_cast<MP4Integer16Property*>(m_pProperties[0]);
    pCount->SetValue(uint16_t(pCount->GetValue() + 1));
    // The frame flag and the timestamp offset are given once for the hint but stored in each
    // packet, so they must be set on the hint before its first packet is added.
    pPacket->SetBFrameFlag(m_isBFrame);
    pPacket->SetTimestampOffset(m_timestampOffset);
    return pPacket;
}

void MP4RtpHint::LoadEmbeddedSamples()
{
    for (uint32_t i = 0; i < m_rtpPackets.Size(); i++)
        m_rtpPackets[i]->LoadEmbeddedSamples();
}

void MP4RtpHint::Read(MP4File& file)
{
    MP4Container::Read(file);

    uint16_t packetCount = static_cast<MP4Integer16Property*>(m_pProperties[0])->GetValue();
    // With 100 bytes left, up to 8 packets of 12 bytes are possible, and a count of 9 is refused.
    // The product is computed in 64 bits.
    if (packetCount * kMinPacketBytes > file.GetBytesLeftToRead())
        THROW_EXCEPTION("invalid packet count");

    for (uint16_t i = 0; i < packetCount; i++) {
        auto* pPacket = new MP4RtpPacket(*this);
        // The hint owns the packet before it is read, so a failure in the middle of the packet
        // does not leak it.
        AddOwned(m_rtpPackets, pPacket);
        pPacket->Read(file);
    }

    // The level is tested first so that the walk through all packets and entries is spared when
    // nothing would be logged.
    if (globalLog.verbosity >= MP4_LOG_VERBOSE1) {
        globalLog.printVerbose1("\"%s\": ReadHint:", m_track.GetFile().GetLogName());
        Dump(10, false);
    }
}

// Writes head, packets and embedded bytes, then goes back and writes the packets a second time.
// The embedded bytes come after the packets, so their offsets are not known during the first pass,
// which serves to take up the space.
void MP4RtpHint::Write(MP4File& file)
{
    uint64_t hintStart = file.GetPosition();
    MP4Container::Write(file);

    uint64_t packetsStart = file.GetPosition();
    for (uint32_t i = 0; i < m_rtpPackets.Size(); i++)
        m_rtpPackets[i]->Write(file);

    for (uint32_t i = 0; i < m_rtpPackets.Size(); i++)
        m_rtpPackets[i]->WriteEmbeddedData(file, hintStart);

    // The packets once more, now that the embedded bytes have their offsets.
    uint64_t end = file.GetPosition();
    // Only offset values have changed since the first pass, not the number or size of fields, so
    // the second pass covers exactly the same bytes and does not touch the embedded data.
    file.SetPosition(packetsStart);
    for (uint32_t i = 0; i < m_rtpPackets.Size(); i++)
        m_rtpPackets[i]->Write(file);
    // The position must return to the end of the hint, or whatever is written next would overwrite
    // the embedded bytes.
    file.SetPosition(end);

    if (globalLog.verbosity >= MP4_LOG_VERBOSE1) {
        globalLog.printVerbose1("\"%s\": WriteRtpHint:", m_track.GetFile().GetLogName());
        Dump(14, false);
    }
}

void MP4RtpHint::Dump(uint8_t indent, bool dumpImplicits)
{
    MP4Container::Dump(indent, dumpImplicits);
    const char* name = m_track.GetFile().GetLogName();
    for (uint32_t i = 0; i < m_rtpPackets.Size(); i++) {
        globalLog.dump(indent, MP4_LOG_VERBOSE1, "\"%s\": RtpPacket: %u", name, i);
        m_rtpPackets[i]->Dump(uint8_t(indent + 1), dumpImplicits);
    }
}

// ---- MP4RtpHintTrack ----------------------------------------------------------------

MP4RtpHintTrack::MP4RtpHintTrack(MP4File& file, MP4Atom& trakAtom) : MP4Track(file, trakAtom) {}

MP4RtpHintTrack::~MP4RtpHintTrack()
{
    // Covers the hint being read with its sample block, and a hint that was begun but not written,
    // which is dropped here.
    delete m_pReadHint;
    MP4ReleaseMemory(m_pReadHintSample);
    delete m_pWriteHint;
}

// The reference is looked up by its id every time rather than kept: the
// media track may have been deleted since, and a kept pointer would then
// point at a freed track.
void MP4RtpHintTrack::InitRefTrack()
{
    // Cleared before the lookup, so that if it fails no pointer from an earlier call remains.
    m_pRefTrack = nullptr;
    MP4IntegerProperty* pRefTrackIdProperty = FindIntegerField(m_pTrakAtom, "trak.tref.hint.entries[0].trackId");
    ASSERT(pRefTrackIdProperty);
    m_pRefTrack = m_pFile->GetTrack(uint32_t(pRefTrackIdProperty->GetValue(0)));
}

// The starts are kept in the hint sample entry ("rtp " in "stsd"), whose
// "snro" and "tsro" children are the place the file format gives them, so a
// start stored here survives writing and reading the file again (and those
// of files from other writers are used). A tree that holds them below the
// track's "udta.hnti.rtp " box is read as well.
void MP4RtpHintTrack::InitRtpStart()
{
    seedRandom(uint32_t(currentTimeMilliseconds()));

    // Looked for in the sample entry first and below "udta" second. If neither place has a value,
    // a random start is used for this object; it is not stored in the file here.
    m_pSnroProperty = FindIntegerField(m_pTrakAtom, "trak.mdia.minf.stbl.stsd.rtp .snro.offset");
    if (!m_pSnroProperty)
        m_pSnroProperty = FindIntegerField(m_pTrakAtom, "trak.udta.hnti.rtp .snro.offset");
    m_rtpSequenceStart = m_pSnroProperty ? uint32_t(m_pSnroProperty->GetValue()) : uint32_t(randomNumber());

    // Unlike the sequence property, this one may already be set, since SetRtpTimestampStart can
    // run first. Its value is then used rather than a random one.
    if (!m_pTsroProperty)
        m_pTsroProperty = FindIntegerField(m_pTrakAtom, "trak.mdia.minf.stbl.stsd.rtp .tsro.offset");
    if (!m_pTsroProperty)
        m_pTsroProperty = FindIntegerField(m_pTrakAtom, "trak.udta.hnti.rtp .tsro.offset");
    m_rtpTimestampStart = m_pTsroProperty ? uint32_t(m_pTsroProperty->GetValue()) : uint32_t(randomNumber());

    // From now on the starts stay fixed. Drawing them again between two packets would break the
    // run of sequence numbers and timestamps.
    m_rtpStartsKnown = true;
}

uint32_t MP4RtpHintTrack::GetRtpTimestampStart()
{
    InitRefTrack();
    if (!m_rtpStartsKnown)
        InitRtpStart();
    return m_rtpTimestampStart;
}

void MP4RtpHintTrack::SetRtpTimestampStart(uint32_t start)
{
    // A track without a stored timestamp start gets a "tsro" box in its sample entry, which must
    // exist. Later calls reuse the property found here.
    if (!m_pTsroProperty) {
        MP4Atom* pEntryAtom = m_pTrakAtom->FindAtom("trak.mdia.minf.stbl.stsd.rtp ");
        MP4Atom* pTsroAtom = pEntryAtom ? m_pFile->AddDescendantAtoms(pEntryAtom, "tsro") : nullptr;
        ASSERT(pTsroAtom);
        m_pTsroProperty = FindIntegerField(pTsroAtom, "tsro.offset");
        ASSERT(m_pTsroProperty);
    }
    m_pTsroProperty->SetValue(start);
    // The copy in memory is changed along with the property, because ReadPacket builds its
    // timestamps from the copy.
    m_rtpTimestampStart = start;
}

// ---- Payload and SDP ----------------------------------------------------------------

void MP4RtpHintTrack::InitPayload()
{
    // Each property found is kept, and one that is missing stays null and is looked for again on
    // the next call. AddPacket and AddESConfigurationPacket use these pointers without looking
    // them up, so SetPayload or GetPayload has to come first.
    if (!m_pRtpMapProperty)
        m_pRtpMapProperty = FindStringField(m_pTrakAtom, "trak.udta.hinf.payt.rtpMap");
    if (!m_pPayloadNumberProperty)
        m_pPayloadNumberProperty = FindIntegerField(m_pTrakAtom, "trak.udta.hinf.payt.payloadNumber");
    if (!m_pMaxPacketSizeProperty)
        m_pMaxPacketSizeProperty = FindIntegerField(m_pTrakAtom, "trak.mdia.minf.stbl.stsd.rtp .maxPacketSize");
}

// Splits the stored map text at its slashes. "L16/44100/2" gives the name "L16" and the parameters
// "2"; the clock rate between them is not returned. The two texts are new blocks for the caller to
// release, and any of the pointers may be null.
void MP4RtpHintTrack::GetPayload(char** ppPayloadName, uint8_t* pPayloadNumber, uint16_t* pMaxPayloadSize,
                                 char** ppEncodingParams)
{
    InitPayload();

    // Both results start as null, so a missing map, or a text without a second slash, is reported
    // as null.
    if (ppPayloadName)
        *ppPayloadName = nullptr;
    if (ppEncodingParams)
        *ppEncodingParams = nullptr;
    const char* rtpMap = m_pRtpMapProperty ? m_pRtpMapProperty->GetValue() : nullptr;
    if (m_pRtpMapProperty) {
        if (!rtpMap)
            rtpMap = "";
        const char* slash = std::strchr(rtpMap, '/');
        if (ppPayloadName)
            *ppPayloadName = CopyText(rtpMap, slash ? size_t(slash - rtpMap) : std::strlen(rtpMap));
        // Both texts or neither.
        ScopeGuard releaseName([ppPayloadName] {
            // If copying the parameters fails, the name already handed out is released and its
            // pointer cleared, so the caller is left with nothing to free.
            if (ppPayloadName) {
                MP4ReleaseMemory(*ppPayloadName);
                *ppPayloadName = nullptr;
            }
        });
        const char* second = slash ? std::strchr(slash + 1, '/') : nullptr;
        if (ppEncodingParams && second)
            *ppEncodingParams = CopyText(second + 1, std::strlen(second + 1));
        // From here both texts belong to the caller, and the guard must no longer release the
        // name.
        releaseName.Dismiss();
    }

    if (pPayloadNumber)
        *pPayloadNumber = m_pPayloadNumberProperty ? uint8_t(m_pPayloadNumberProperty->GetValue()) : 0;
    if (pMaxPayloadSize)
        *pMaxPayloadSize = m_pMaxPacketSizeProperty ? uint16_t(m_pMaxPacketSizeProperty->GetValue()) : 0;
}

// Stores the payload description and builds the track's SDP text from it, replacing the text that
// was there. Anything added with AppendHintTrackSdp must therefore come after this call.
void MP4RtpHintTrack::SetPayload(const char* payloadName, uint8_t payloadNumber, uint16_t maxPayloadSize,
                                 const char* encodingParams, bool includeRtpMap, bool includeMpeg4EsId)
{
    InitRefTrack();
    InitPayload();
    ASSERT(m_pRtpMapProperty);
    ASSERT(m_pPayloadNumberProperty);
    ASSERT(m_pMaxPacketSizeProperty);

    // The map text is name, slash and time scale, with the parameters after a second slash if
    // there are any: "L16", 44100 and "2" give "L16/44100/2". GetPayload relies on this form.
    std::string rtpMap = payloadName ? payloadName : "";
    rtpMap += '/';
    rtpMap += std::to_string(GetMediaTimeScale());
    if (encodingParams && encodingParams[0] != '\0') {
        rtpMap += '/';
        rtpMap += encodingParams;
    }
    m_pRtpMapProperty->SetValue(rtpMap.c_str());
    m_pPayloadNumberProperty->SetValue(payloadNumber);
    // A size of 0 selects the default of 1460 bytes. AddESConfigurationPacket later checks its
    // data against the stored value.
    m_pMaxPacketSizeProperty->SetValue(maxPayloadSize ? maxPayloadSize : 1460);

    const char* refType = m_pRefTrack->GetType();
    // Stays in effect for a referenced track of any type not listed below, or without a type.
    const char* mediaKind = "application";
    if (refType && std::strcmp(refType, "soun") == 0)
        mediaKind = "audio";
    else if (refType && std::strcmp(refType, "vide") == 0)
        mediaKind = "video";
    else if (refType && std::strcmp(refType, "cntl") == 0)
        mediaKind = "control";

    // For an audio track with payload number 97 and hint track id 3 this gives "m=audio 0 RTP/AVP
    // 97" and "a=control:trackID=3", each ended by CR and LF. The optional lines go after them, as
    // attributes of this media section.
    std::string sdp = "m=" + std::string(mediaKind) + " 0 RTP/AVP " + std::to_string(payloadNumber) +
                      "\r\na=control:trackID=" + std::to_string(m_trackId) + "\r\n";
    if (includeRtpMap)
        sdp += "a=rtpmap:" + std::to_string(payloadNumber) + " " + rtpMap + "\r\n";
    if (includeMpeg4EsId)
        sdp += "a=mpeg4-esid:" + std::to_string(m_pRefTrack->GetId()) + "\r\n";

    MP4StringProperty* pSdpProperty = FindStringField(m_pTrakAtom, "trak.udta.hnti.sdp .sdpText");
    ASSERT(pSdpProperty);
    pSdpProperty->SetValue(sdp.c_str());
}

// ---- Reading hints and assembling packets ----------------------------------------------

void MP4RtpHintTrack::ReadHint(uint32_t hintSampleId, uint16_t* pNumPackets)
{
    InitRefTrack();
    if (!m_rtpStartsKnown)
        InitRtpStart();

    // The previous hint goes before the new one is read, so a failed call leaves no hint at all,
    // and packet requests report that instead of answering from the old sample.
    delete m_pReadHint;
    m_pReadHint = nullptr;
    MP4ReleaseMemory(m_pReadHintSample);
    m_pReadHintSample = nullptr;
    m_readHintSampleSize = 0;

    uint8_t* pBytes = nullptr;
    uint32_t numBytes = 0;
    uint64_t startTime = 0;
    ReadSample(hintSampleId, &pBytes, &numBytes, &startTime);

    // An empty sample gets a buffer of no bytes (a null block would make the
    // memory buffer allocate one of its own), so reading it fails cleanly.
    // A hint that fails to read is not kept: later packet requests find no
    // hint rather than a half-read one.
    static uint8_t noBytes = 0;
    // Owns the sample block until the hint has been read; an exception on the way frees both the
    // block and the half-built hint.
    MP4Block<> sample(pBytes);
    auto pHint = std::make_unique<MP4RtpHint>(*this);
    {
        // While this scope lasts, reads on the file come from the sample's bytes, so the hint can
        // use the ordinary property readers. The number of bytes left to read, which the count
        // checks use, is then that of the sample.
        MemoryBufferScope buffer(*m_pFile, pBytes ? pBytes : &noBytes, numBytes);
        pHint->Read(*m_pFile);
        buffer.Finish();
    }

    m_pReadHint = pHint.release();
    m_pReadHintSample = sample.release();
    m_readHintSampleSize = numBytes;
    // The sample's start time becomes the base of the RTP timestamp of each packet in this hint.
    m_readHintTimestamp = startTime;
    if (pNumPackets)
        *pNumPackets = m_pReadHint->GetNumberOfPackets();
}

uint16_t MP4RtpHintTrack::GetHintNumberOfPackets()
{
    if (!m_pReadHint)
        THROW_EXCEPTION("no hint has been read");
    return m_pReadHint->GetNumberOfPackets();
}

bool MP4RtpHintTrack::GetPacketBFrame(uint16_t packetIndex)
{
    if (!m_pReadHint)
        THROW_EXCEPTION("no hint has been read");
    return m_pReadHint->GetPacket(packetIndex)->GetBFrameFlag();
}

uint16_t MP4RtpHintTrack::GetPacketTransmitOffset(uint16_t packetIndex)
{
    if (!m_pReadHint)
        THROW_EXCEPTION("no hint has been read");
    return uint16_t(m_pReadHint->GetPacket(packetIndex)->GetRelativeXmitTime());
}

void MP4RtpHintTrack::ReadPacket(uint16_t packetIndex, uint8_t** ppBytes, uint32_t* pNumBytes, uint32_t ssrc,
                                 bool includeHeader, bool includePayload)
{
    if (!m_pReadHint)
        THROW_EXCEPTION("no hint has been read");
    // At least one part must be asked for, since otherwise the result would have no bytes.
    if (!includeHeader && !includePayload)
        THROW_EXCEPTION("no data requested");
    ASSERT(ppBytes);
    ASSERT(pNumBytes);

    MP4RtpPacket* pPacket = m_pReadHint->GetPacket(packetIndex);
    if (!m_rtpStartsKnown)
        InitRtpStart();

    // An RTP packet travels in one datagram, or one interleaved frame, whose
    // length has 16 bits. A hint sample can name far more: each 16-byte
    // entry may stand for 65535 bytes of a sample, so that a small sample
    // would make a packet of gigabytes. Such a packet is refused before
    // anything is allocated.
    uint32_t payloadSize = pPacket->GetPayloadSize();
    if (uint64_t(kRtpHeaderBytes) + payloadSize > kMaxRtpPacketBytes)
        THROW_EXCEPTION("RTP packet of " + std::to_string(uint64_t(kRtpHeaderBytes) + payloadSize) +
                        " bytes is larger than a packet can be (" + std::to_string(kMaxRtpPacketBytes) + " bytes)");

    // The size limit was tested with the header included, whichever parts are wanted, so a packet
    // is accepted or refused alike for every combination.
    uint32_t size = (includeHeader ? kRtpHeaderBytes : 0) + (includePayload ? payloadSize : 0);
    *pNumBytes = size;

    bool allocated = false;
    // A block supplied by the caller is used as it is and must have room for the requested parts;
    // its size is not passed in. With a null pointer the block is made here and becomes the
    // caller's.
    if (!*ppBytes) {
        *ppBytes = static_cast<uint8_t*>(MP4Malloc(size));
        allocated = true;
    }
    // A block made here goes back on failure; the caller's stays the caller's.
    ScopeGuard releaseBlock([ppBytes, allocated] {
        if (allocated) {
            MP4ReleaseMemory(*ppBytes);
            *ppBytes = nullptr;
        }
    });

    uint8_t* pDest = *ppBytes;
    if (includeHeader) {
        // The stored number counts from the start of the stream, and the sum wraps at 16 bits as
        // RTP sequence numbers do: 5 with a start of 65533 gives 2.
        uint16_t sequence = uint16_t(pPacket->GetSequenceNumber() + m_rtpSequenceStart);
        uint32_t timestamp = uint32_t(m_readHintTimestamp) + m_rtpTimestampStart;
        // The top two bits hold RTP version 2, followed by the padding and extension bits. The
        // lower four bits, the count of contributing sources, stay 0.
        pDest[0] = uint8_t(0x80 | (pPacket->GetPbit() ? 0x20 : 0) | (pPacket->GetXbit() ? 0x10 : 0));
        pDest[1] = uint8_t((pPacket->GetMbit() ? 0x80 : 0) | (pPacket->GetPayloadType() & 0x7F));
        // RTP fields are in network byte order, so each value is stored from its highest byte
        // down, whatever the byte order of the machine.
        pDest[2] = uint8_t(sequence >> 8);
        pDest[3] = uint8_t(sequence);
        pDest[4] = uint8_t(timestamp >> 24);
        pDest[5] = uint8_t(timestamp >> 16);
        pDest[6] = uint8_t(timestamp >> 8);
        pDest[7] = uint8_t(timestamp);
        pDest[8] = uint8_t(ssrc >> 24);
        pDest[9] = uint8_t(ssrc >> 16);
        pDest[10] = uint8_t(ssrc >> 8);
        pDest[11] = uint8_t(ssrc);
        pDest += 12;
    }
    if (includePayload)
        pPacket->CopyPayload(pDest);

    globalLog.hexDump(0, MP4_LOG_VERBOSE1, *ppBytes, size, "\"%s\": %u ", m_pFile->GetLogName(), unsigned(packetIndex));
    // Done after the last step that can fail, because until then the guard still has to release
    // the block.
    releaseBlock.Dismiss();
}

// ---- Building and writing hints --------------------------------------------------------

void MP4RtpHintTrack::AddTo(MP4IntegerProperty* pProperty, uint64_t increment)
{
    // A null property stands for a statistic whose box the track lacks; it is skipped, and the
    // other totals go on.
    if (pProperty)
        pProperty->SetValue(pProperty->GetValue() + increment);
}

void MP4RtpHintTrack::RaiseTo(MP4IntegerProperty* pProperty, uint64_t value)
{
    // Keeps the largest value seen, so the same figure may be offered more than once without harm.
    if (pProperty && value > pProperty->GetValue())
        pProperty->SetValue(value);
}

// Adds payload bytes to the running sizes of the hint and packet and to the stored totals.
// pKindTotal is the total for the kind of data, or null where none applies, as with the ES
// configuration.
void MP4RtpHintTrack::CountPayload(uint32_t numBytes, MP4IntegerProperty* pKindTotal)
{
    m_bytesThisHint += numBytes;
    m_bytesThisPacket += numBytes;
    AddTo(pKindTotal, numBytes);
    AddTo(m_pTpyl, numBytes);
    AddTo(m_pTrpy, numBytes);
}

void MP4RtpHintTrack::InitStats()
{
    MP4Atom* pHinfAtom = m_pTrakAtom->FindAtom("trak.udta.hinf");
    ASSERT(pHinfAtom);
    m_pTrpy = FindIntegerField(pHinfAtom, "hinf.trpy.bytes");
    m_pNump = FindIntegerField(pHinfAtom, "hinf.nump.packets");
    m_pTpyl = FindIntegerField(pHinfAtom, "hinf.tpyl.bytes");
    m_pMaxr = FindIntegerField(pHinfAtom, "hinf.maxr.bytes");
    m_pDmed = FindIntegerField(pHinfAtom, "hinf.dmed.bytes");
    m_pDimm = FindIntegerField(pHinfAtom, "hinf.dimm.bytes");
    m_pPmax = FindIntegerField(pHinfAtom, "hinf.pmax.bytes");
    m_pDmax = FindIntegerField(pHinfAtom, "hinf.dmax.milliSecs");

    MP4Atom* pHmhdAtom = m_pTrakAtom->FindAtom("trak.mdia.minf.hmhd");
    ASSERT(pHmhdAtom);
    m_pMaxPdu = FindIntegerField(pHmhdAtom, "hmhd.maxPduSize");
    m_pAvgPdu = FindIntegerField(pHmhdAtom, "hmhd.avgPduSize");
    m_pMaxBitRate = FindIntegerField(pHmhdAtom, "hmhd.maxBitRate");
    m_pAvgBitRate = FindIntegerField(pHmhdAtom, "hmhd.avgBitRate");

    // Records the length of the window for the peak rate. WriteHint measures it over one second of
    // media time.
    if (MP4IntegerProperty* pGranularity = FindIntegerField(pHinfAtom, "hinf.maxr.granularity"))
        pGranularity->SetValue(1000);
}

void MP4RtpHintTrack::AddHint(bool isBFrame, uint32_t timestampOffset)
{
    // The statistics are bound at the first hint this object builds, not on opening, so a track
    // that is only read keeps its stored figures.
    if (m_writeHintId == 0) {
        InitRefTrack();
        InitStats();
    }
    if (m_pWriteHint)
        THROW_EXCEPTION("unwritten hint is still pending");

    m_pWriteHint = new MP4RtpHint(*this);
    m_pWriteHint->SetBFrame(isBFrame);
    m_pWriteHint->SetTimestampOffset(timestampOffset);
    m_bytesThisHint = 0;
    // Also tells FinishWrite that there are statistics to sum up.
    m_writeHintId++;
}

void MP4RtpHintTrack::AddPacket(bool setMbit, int32_t transmitOffset)
{
    if (!m_pWriteHint)
        THROW_EXCEPTION("no hint pending");

    MP4RtpPacket* pPacket = m_pWriteHint->AppendPacket();
    ASSERT(m_pPayloadNumberProperty);
    // Packets are numbered through the whole track, not anew in each hint. The stored number
    // leaves out the random start, which ReadPacket adds.
    pPacket->SetHeader(uint8_t(m_pPayloadNumberProperty->GetValue()), uint16_t(m_writePacketId++), setMbit);
    // A negative offset is stored as its 32-bit pattern: -1 becomes 0xFFFFFFFF.
    pPacket->SetRelativeXmitTime(uint32_t(transmitOffset));

    m_bytesThisHint += 12;
    // The size still held here is that of the packet before, which is complete now that a new one
    // begins. Counting for the new packet starts with its 12-byte RTP header, so this line must
    // come before the reset.
    RaiseTo(m_pPmax, m_bytesThisPacket);
    m_bytesThisPacket = 12;
    AddTo(m_pNump, 1);
    // This total includes RTP headers, unlike the payload total, to which only CountPayload adds.
    AddTo(m_pTrpy, 12);
}

void MP4RtpHintTrack::AddImmediateData(const uint8_t* pBytes, uint32_t numBytes)
{
    if (!m_pWriteHint)
        THROW_EXCEPTION("no hint pending");
    MP4RtpPacket* pPacket = m_pWriteHint->GetCurrentPacket();
    if (!pPacket)
        THROW_EXCEPTION("no packet pending");
    if (!pBytes || numBytes == 0)
        THROW_EXCEPTION("no data");
    if (numBytes > MP4RtpImmediateData::kMaxBytes)
        THROW_EXCEPTION("data size is larger than 14 bytes");

    // The size was checked above because the entry takes an 8-bit count: 260 would otherwise
    // arrive as 4.
    AppendEntry<MP4RtpImmediateData>(*pPacket,
                                     [&](MP4RtpImmediateData& data) { data.SetBytes(pBytes, uint8_t(numBytes)); });
    CountPayload(numBytes, m_pDimm);
}

void MP4RtpHintTrack::AddSampleData(uint32_t sampleId, uint32_t dataOffset, uint32_t dataLength)
{
    if (!m_pWriteHint)
        THROW_EXCEPTION("no hint pending");
    MP4RtpPacket* pPacket = m_pWriteHint->GetCurrentPacket();
    if (!pPacket)
        THROW_EXCEPTION("no packet pending");
    // An entry holds a 16-bit length; a longer run would be stored cut short.
    if (dataLength > 0xFFFF)
        THROW_EXCEPTION("data length is larger than 65535 bytes");

    // Only the reference is stored; the media sample is not read here, so a wrong range shows up
    // when the packet is assembled.
    AppendEntry<MP4RtpSampleData>(
        *pPacket, [&](MP4RtpSampleData& data) { data.SetReference(sampleId, dataOffset, uint16_t(dataLength)); });
    CountPayload(dataLength, m_pDmed);
}

void MP4RtpHintTrack::AddESConfigurationPacket()
{
    if (!m_pWriteHint)
        THROW_EXCEPTION("no hint pending");
    InitRefTrack();

    uint8_t* pConfig = nullptr;
    uint32_t configSize = 0;
    m_pFile->GetTrackESConfiguration(m_pRefTrack->GetId(), &pConfig, &configSize);
    MP4Block<> config(pConfig);
    // Without a configuration the hint stays as it is, and no empty packet is added.
    if (!config)
        return;

    ASSERT(m_pMaxPacketSizeProperty);
    // The entry's length field has 16 bits as well.
    if (configSize > m_pMaxPacketSizeProperty->GetValue() || configSize > 0xFFFF)
        THROW_EXCEPTION("ES configuration is too large for RTP payload");

    // The configuration gets a packet of its own, and the size test comes first so that a refusal
    // does not leave an empty packet in the hint.
    AddPacket(false, 0);
    MP4RtpPacket* pPacket = m_pWriteHint->GetCurrentPacket();
    ASSERT(pPacket);

    // The id this hint sample gets: on a hint track read with samples the
    // new ones follow the stored ones. The entry takes the block.
    AppendEntry<MP4RtpSampleData>(*pPacket, [&](MP4RtpSampleData& data) {
        // The entry must name the hint sample that will contain it, and that sample does not exist
        // yet. With 7 samples stored, the pending hint becomes number 8. The block is given up
        // only after the entry has taken it, so it always has an owner.
        data.SetEmbeddedBytes(GetNumberOfSamples() + 1, config.get(), uint16_t(configSize));
        (void)config.release();
    });

    CountPayload(configSize, nullptr);
}

void MP4RtpHintTrack::WriteHint(uint64_t duration, bool isSyncSample)
{
    if (!m_pWriteHint)
        THROW_EXCEPTION("no hint pending");

    // Has to happen before the memory buffer is switched on, since media samples are read from the
    // file itself.
    m_pWriteHint->LoadEmbeddedSamples();

    uint8_t* pBytes = nullptr;
    uint64_t numBytes = 0;
    {
        // The hint is assembled in memory because its packets are written twice; the track then
        // receives the finished bytes as one ordinary sample.
        MemoryBufferScope buffer(*m_pFile);
        m_pWriteHint->Write(*m_pFile);
        buffer.Finish(&pBytes, &numBytes);
    }

    MP4Block<> bytes(pBytes);
    ASSERT(numBytes <= 0xFFFFFFFF);
    // Comes after the buffer scope has ended, so that the sample goes to the file and not back
    // into the buffer.
    WriteSample(pBytes, uint32_t(numBytes), duration, 0, isSyncSample);

    // AddPacket only accounts for the packet before the new one, so the last packet of the hint is
    // counted here.
    RaiseTo(m_pPmax, m_bytesThisPacket);
    if (m_pDmax && duration > m_pDmax->GetValue())
        m_pDmax->SetValue(uint32_t(duration));

    // The sample just written is the track's last, also on a track that
    // held samples before this object wrote any.
    uint64_t startTime = 0;
    GetSampleTimes(GetNumberOfSamples(), &startTime, nullptr);
    uint32_t timeScale = GetMediaTimeScale();
    // The bytes of hints that start within the same second are added up. With a time scale of
    // 90000, a hint at 200000 ends a window that began at 90000, and the new window begins at
    // 180000, the whole second below it.
    if (timeScale && startTime >= m_thisSec + timeScale) {
        RaiseTo(m_pMaxr, m_bytesThisSec);
        m_thisSec = startTime - startTime % timeScale;
        m_bytesThisSec = m_bytesThisHint;
    } else {
        m_bytesThisSec += m_bytesThisHint;
    }

    // Only a hint that has been written is dropped. If a step above throws, it stays pending, and
    // AddHint refuses to begin another.
    delete m_pWriteHint;
    m_pWriteHint = nullptr;
}

void MP4RtpHintTrack::FinishWrite(uint32_t options)
{
    if (m_writeHintId > 0) {
        if (m_pMaxPdu && m_pPmax)
            m_pMaxPdu->SetValue(m_pPmax->GetValue());
        // The average counts RTP headers: 12000 bytes in 10 packets give 1200. A track without
        // packets is left alone, as the division would be by zero.
        if (m_pAvgPdu && m_pTrpy && m_pNump && m_pNump->GetValue() != 0)
            m_pAvgPdu->SetValue(m_pTrpy->GetValue() / m_pNump->GetValue());
        if (m_pMaxBitRate && m_pMaxr)
            m_pMaxBitRate->SetValue(m_pMaxr->GetValue() * 8);
        uint64_t duration = GetDuration();
        // Bytes times 8 over the duration in seconds: 100000 bytes over 900000 units at 90000 per
        // second give 80000 bits per second. Multiplying before dividing keeps the fraction of a
        // second.
        if (m_pAvgBitRate && m_pTrpy && duration != 0)
            m_pAvgBitRate->SetValue(uint32_t((m_pTrpy->GetValue() * GetMediaTimeScale() * 8) / duration));
    }
    // Runs for a track without new hints as well, since the base class finishes the samples
    // themselves.
    MP4Track::FinishWrite(options);
}

}  // namespace mp4::impl
