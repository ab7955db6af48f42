// RTP hint tracks and their samples.
//
// One sample of an RTP hint track tells a streaming server how to build the
// RTP packets for a stretch of media: a list of packets, each with the fixed
// fields of an RTP header and a list of 16-byte data entries saying where the
// payload comes from (bytes in the entry itself, bytes of a media sample,
// bytes of a sample description, or nothing).
//
// Hint sample on file (big-endian, bit fields most significant bit first):
//   packetCount u16, reserved u16, the packets, then the bytes of every
//   sample-data entry whose trackRefIndex is 255 (its sampleOffset counts
//   from the first byte of the hint sample).
// Packet: relativeXmitTime u32; reserved1:2 Pbit:1 Xbit:1 reserved2:4;
//   Mbit:1 payloadType:7; sequenceNumber u16; reserved3:13 extraFlag:1
//   bFrameFlag:1 repeatFlag:1; entryCount u16; with extraFlag the extra
//   information (length u32, then entries of length u32 + type u32, of which
//   this library keeps only "rtpo" with the timestamp offset u32); then
//   entryCount data entries of 16 bytes each, the first byte naming the kind.
//
// The hint objects are property containers whose properties have the hint
// track's trak atom as their parent. They are read and written through the
// file's I/O while it is redirected to a memory buffer over the sample's
// bytes, so positions count from the first byte of the sample.
//
// MP4RtpHintTrack is the track object of a track with handler type "hint":
// it keeps the payload settings and the track's SDP text, assembles RTP
// packets from the hint samples it reads, and builds, writes and keeps the
// transmission statistics of the hint samples it is given.
#pragma once

#include <cstdint>

#include "src/engine/container.h"
#include "src/engine/track.h"
#include "src/util/array.h"

namespace mp4::impl {

class MP4RtpHint;
class MP4RtpHintTrack;
class MP4RtpPacket;

// ---- Data entries ----------------------------------------------------------------

// The base of the four entry kinds; the first property is always "type".
class MP4RtpData : public MP4Container {
public:
    explicit MP4RtpData(MP4RtpPacket& packet);

    MP4RtpPacket& GetPacket() { return m_packet; }

    // Payload bytes the entry contributes to its packet.
    virtual uint16_t GetDataSize() = 0;
    // Copies those bytes to pDest, which holds GetDataSize() bytes.
    virtual void GetData(uint8_t* pDest) = 0;
    // Writes the bytes the entry carries inside the hint sample (at the
    // current position; hintStart is where the sample began) and records
    // where they went. Nothing by default.
    virtual void WriteEmbeddedData(MP4File& file, uint64_t hintStart);

    // The track whose bytes an entry reads: 255 the hint track itself, 0 its
    // reference track, n from 1 to 254 the track of "tref.hint" entry n - 1.
    MP4Track* FindTrackFromRefIndex(uint8_t refIndex);

protected:
    // "type" with the kind's number.
    void AddTypeProperty(uint8_t type);
    MP4Atom& GetTrakAtom();

    MP4RtpPacket& m_packet;
};

// Type 0: no payload; fifteen zero bytes.
class MP4RtpNullData : public MP4RtpData {
public:
    explicit MP4RtpNullData(MP4RtpPacket& packet);
    uint16_t GetDataSize() override { return 0; }
    void GetData(uint8_t*) override {}
};

// Type 1: up to 14 payload bytes stored in the entry.
class MP4RtpImmediateData : public MP4RtpData {
public:
    static constexpr uint32_t kMaxBytes = 14;

    explicit MP4RtpImmediateData(MP4RtpPacket& packet);
    // count = numBytes and the bytes at the start of "data" (more than 14
    // fail with the fixed-size error of the bytes property).
    void SetBytes(const uint8_t* pBytes, uint8_t numBytes);
    // A count read from a damaged file above 14 contributes the 14 bytes the
    // entry has, never more.
    uint16_t GetDataSize() override;
    void GetData(uint8_t* pDest) override;
};

// Type 2: bytes of a sample of some track, or (trackRefIndex 255) bytes
// stored inside the hint sample after its packets.
class MP4RtpSampleData : public MP4RtpData {
public:
    explicit MP4RtpSampleData(MP4RtpPacket& packet);
    ~MP4RtpSampleData() override;

    // length bytes of sample sampleId of the reference track, from offset.
    void SetReference(uint32_t sampleId, uint32_t offset, uint16_t length);
    // Bytes to be stored inside hint sample sampleId. The entry takes the
    // block (from the library's allocator) and frees any it held before.
    void SetEmbeddedBytes(uint32_t sampleId, uint8_t* pBytes, uint16_t length);
    // length bytes of sample refSampleId of `track`, from refSampleOffset,
    // to be copied into hint sample sampleId when it is written.
    void SetEmbeddedSample(uint32_t sampleId, MP4Track* pRefTrack, uint32_t refSampleId, uint32_t refSampleOffset,
                           uint16_t length);

    // Reads the bytes that SetEmbeddedSample names into the entry's own
    // block. The hint track runs this before it redirects the file to the
    // memory buffer of the new sample: while it is redirected, sample reads
    // would read that buffer instead of the media.
    void LoadEmbeddedSample();

    uint16_t GetDataSize() override;
    void GetData(uint8_t* pDest) override;
    void WriteEmbeddedData(MP4File& file, uint64_t hintStart) override;

protected:
    // trackRefIndex, length, sampleNumber and sampleOffset.
    void SetFields(uint8_t refIndex, uint16_t length, uint32_t sampleId, uint32_t offset);

    uint8_t* m_pRefData = nullptr;  // embedded bytes, owned
    MP4Track* m_pRefTrack = nullptr;
    uint32_t m_refSampleId = 0;
    uint32_t m_refSampleOffset = 0;
};

// Type 3: bytes of a sample description box of some track.
class MP4RtpSampleDescriptionData : public MP4RtpData {
public:
    explicit MP4RtpSampleDescriptionData(MP4RtpPacket& packet);
    void SetReference(uint32_t sampleDescrIndex, uint32_t offset, uint16_t length);
    uint16_t GetDataSize() override;
    void GetData(uint8_t* pDest) override;
};

// ---- Packet ------------------------------------------------------------------------

class MP4RtpPacket : public MP4Container {
public:
    explicit MP4RtpPacket(MP4RtpHint& hint);
    ~MP4RtpPacket() override;  // deletes the entries

    MP4RtpHint& GetHint() { return m_hint; }

    // Properties 13 to 16 with their written values (16, 12, "rtpo", 0).
    void DeclareExtraInfo();

    bool GetPbit();
    bool GetXbit();
    bool GetMbit();
    uint8_t GetPayloadType();
    uint16_t GetSequenceNumber();
    uint32_t GetRelativeXmitTime();
    bool GetBFrameFlag();
    uint32_t GetTimestampOffset();  // 0 without extra information

    void SetHeader(uint8_t payloadType, uint16_t sequenceNumber, bool setMbit);
    void SetRelativeXmitTime(uint32_t time);
    void SetBFrameFlag(bool isBFrame);
    // 0 does nothing; otherwise adds the "rtpo" extra information.
    void SetTimestampOffset(uint32_t timestampOffset);

    uint16_t GetNumberOfEntries() { return uint16_t(m_rtpData.Size()); }
    MP4RtpData* GetEntry(uint16_t index) { return m_rtpData[index]; }
    // The packet owns the entry from the call on (also when it fails).
    void AppendData(MP4RtpData* pData);

    uint32_t GetPayloadSize();
    void CopyPayload(uint8_t* pDest);

    void Read(MP4File& file) override;
    void ReadExtra(MP4File& file);
    void Write(MP4File& file) override;
    void WriteEmbeddedData(MP4File& file, uint64_t hintStart);
    void LoadEmbeddedSamples();
    void Dump(uint8_t indent, bool dumpImplicits) override;

protected:
    MP4BitfieldProperty* Bits(uint32_t index) { return static_cast<MP4BitfieldProperty*>(m_pProperties[index]); }
    MP4Atom& GetTrakAtom();

    MP4RtpHint& m_hint;
    MP4DynArray<MP4RtpData*> m_rtpData;
};

// ---- Hint sample --------------------------------------------------------------------

class MP4RtpHint : public MP4Container {
public:
    explicit MP4RtpHint(MP4RtpHintTrack& track);
    ~MP4RtpHint() override;  // deletes the packets

    MP4RtpHintTrack& GetTrack() { return m_track; }

    uint16_t GetNumberOfPackets() { return uint16_t(m_rtpPackets.Size()); }
    MP4RtpPacket* GetPacket(uint16_t index) { return m_rtpPackets[index]; }
    // The newest packet, null when there is none.
    MP4RtpPacket* GetCurrentPacket();

    bool IsBFrame() const { return m_isBFrame; }
    void SetBFrame(bool isBFrame) { m_isBFrame = isBFrame; }
    uint32_t GetTimestampOffset() const { return m_timestampOffset; }
    void SetTimestampOffset(uint32_t timestampOffset) { m_timestampOffset = timestampOffset; }

    // A new packet carrying the hint's B-frame flag and timestamp offset.
    MP4RtpPacket* AppendPacket();
    void LoadEmbeddedSamples();

    void Read(MP4File& file) override;
    void Write(MP4File& file) override;
    void Dump(uint8_t indent, bool dumpImplicits) override;

protected:
    MP4RtpHintTrack& m_track;
    MP4DynArray<MP4RtpPacket*> m_rtpPackets;
    bool m_isBFrame = false;
    uint32_t m_timestampOffset = 0;
};

// ---- Hint track ---------------------------------------------------------------------

class MP4RtpHintTrack : public MP4Track {
public:
    MP4RtpHintTrack(MP4File& file, MP4Atom& trakAtom);
    ~MP4RtpHintTrack() override;

    // Completes hmhd from the statistics when hints were written through
    // this object, then finishes the track as any track.
    void FinishWrite(uint32_t options = 0) override;

    // The media track named by "tref.hint" entry 0.
    void InitRefTrack();
    MP4Track* GetRefTrack()
    {
        InitRefTrack();
        return m_pRefTrack;
    }
    // Draws (or reads from the sample entry's "snro" and "tsro") the
    // sequence and timestamp starts.
    void InitRtpStart();

    // ---- Payload and SDP --------------------------------------------------------
    // New MP4Malloc texts the caller releases; each pointer may be null.
    void GetPayload(char** ppPayloadName, uint8_t* pPayloadNumber, uint16_t* pMaxPayloadSize, char** ppEncodingParams);
    void SetPayload(const char* payloadName, uint8_t payloadNumber, uint16_t maxPayloadSize, const char* encodingParams,
                    bool includeRtpMap, bool includeMpeg4EsId);

    // ---- Reading hints and assembling packets -------------------------------------
    void ReadHint(uint32_t hintSampleId, uint16_t* pNumPackets = nullptr);
    uint16_t GetHintNumberOfPackets();
    bool GetPacketBFrame(uint16_t packetIndex);
    uint16_t GetPacketTransmitOffset(uint16_t packetIndex);
    // Into *ppBytes, or into a new MP4Malloc block when *ppBytes is null.
    void ReadPacket(uint16_t packetIndex, uint8_t** ppBytes, uint32_t* pNumBytes, uint32_t ssrc,
                    bool includeHeader = true, bool includePayload = true);

    uint32_t GetRtpTimestampStart();
    void SetRtpTimestampStart(uint32_t start);

    // ---- Building and writing hints -------------------------------------------------
    void AddHint(bool isBFrame, uint32_t timestampOffset);
    void AddPacket(bool setMbit, int32_t transmitOffset = 0);
    void AddImmediateData(const uint8_t* pBytes, uint32_t numBytes);
    void AddSampleData(uint32_t sampleId, uint32_t dataOffset, uint32_t dataLength);
    void AddESConfigurationPacket();
    void WriteHint(uint64_t duration, bool isSyncSample);

protected:
    void InitPayload();
    void InitStats();

    // Statistic updates that skip a missing field: a hint track from another
    // writer may lack some of the "hinf" boxes.
    static void AddTo(MP4IntegerProperty* pProperty, uint64_t increment);
    static void RaiseTo(MP4IntegerProperty* pProperty, uint64_t value);
    // Payload bytes added to the pending packet: the hint's and the packet's
    // counts and the payload totals, with the entry kind's own total (none
    // for embedded configuration bytes).
    void CountPayload(uint32_t numBytes, MP4IntegerProperty* pKindTotal);

    MP4Track* m_pRefTrack = nullptr;

    MP4StringProperty* m_pRtpMapProperty = nullptr;
    MP4IntegerProperty* m_pPayloadNumberProperty = nullptr;
    MP4IntegerProperty* m_pMaxPacketSizeProperty = nullptr;
    MP4IntegerProperty* m_pSnroProperty = nullptr;
    MP4IntegerProperty* m_pTsroProperty = nullptr;

    // The starts added to every assembled packet, fixed for the life of the
    // object once drawn or read.
    bool m_rtpStartsKnown = false;
    uint32_t m_rtpSequenceStart = 0;
    uint32_t m_rtpTimestampStart = 0;

    // Read side: the hint sample read last, its bytes and start time.
    MP4RtpHint* m_pReadHint = nullptr;
    uint8_t* m_pReadHintSample = nullptr;
    uint32_t m_readHintSampleSize = 0;
    uint64_t m_readHintTimestamp = 0;

    // Write side.
    MP4RtpHint* m_pWriteHint = nullptr;
    uint32_t m_writeHintId = 0;    // hints begun on this object
    uint32_t m_writePacketId = 0;  // packets added on this object

    MP4IntegerProperty* m_pTrpy = nullptr;
    MP4IntegerProperty* m_pNump = nullptr;
    MP4IntegerProperty* m_pTpyl = nullptr;
    MP4IntegerProperty* m_pMaxr = nullptr;
    MP4IntegerProperty* m_pDmed = nullptr;
    MP4IntegerProperty* m_pDimm = nullptr;
    MP4IntegerProperty* m_pPmax = nullptr;
    MP4IntegerProperty* m_pDmax = nullptr;

    MP4IntegerProperty* m_pMaxPdu = nullptr;
    MP4IntegerProperty* m_pAvgPdu = nullptr;
    MP4IntegerProperty* m_pMaxBitRate = nullptr;
    MP4IntegerProperty* m_pAvgBitRate = nullptr;

    uint64_t m_thisSec = 0;
    uint32_t m_bytesThisSec = 0;
    uint32_t m_bytesThisHint = 0;
    uint32_t m_bytesThisPacket = 0;
};

}  // namespace mp4::impl
