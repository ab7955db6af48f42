// NAL units of an H.264 Annex B byte stream: start codes, the NAL header, a
// reader that delivers one unit at a time from a byte source, and the same
// cutting for an access unit already in memory (a transport stream packet).
//
// A unit runs from its start code to the zero bytes that open the next start
// code; zero bytes at the end of a unit (the stream's trailing zeros) belong
// to the next start code, so a unit never ends in 0x00.
#pragma once

#include "importers/elementary/ByteSource.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace h264 {
// NAL unit types the parsers look at.
constexpr uint8_t kNalSlice = 1;
constexpr uint8_t kNalPartitionA = 2;
constexpr uint8_t kNalPartitionB = 3;
constexpr uint8_t kNalPartitionC = 4;
constexpr uint8_t kNalIdrSlice = 5;
constexpr uint8_t kNalSei = 6;
constexpr uint8_t kNalSps = 7;
constexpr uint8_t kNalPps = 8;
constexpr uint8_t kNalAccessUnitDelimiter = 9;
constexpr uint8_t kNalEndOfSequence = 10;
constexpr uint8_t kNalEndOfStream = 11;
}  // namespace h264

// Whether bytes begin with 0x00 0x00 0x01 or 0x00 0x00 0x00 0x01.
bool hasStartCode(std::span<const uint8_t> bytes);
// Offset of the first zero byte of the next start code after the one at the
// start of `bytes` (or after offset 0 when there is none there); the size
// of `bytes` when no further start code follows.
size_t findNextStartCode(std::span<const uint8_t> bytes);

// The fields of a NAL header byte.
inline uint8_t nalUnitType(uint8_t header)
{
    return header & 0x1F;
}
inline uint8_t nalRefIdc(uint8_t header)
{
    return (header >> 5) & 3;
}
inline bool isSliceNalUnit(uint8_t type)
{
    return type >= 1 && type <= 5;
}

// One unit as the stream holds it.
struct H264NalUnit {
    const uint8_t* data = nullptr;  // the start code first
    size_t size = 0;                // start code included
    size_t startCodeSize = 0;       // the zero bytes and the 0x01

    // From the NAL header byte on.
    std::span<const uint8_t> nal() const { return {data + startCodeSize, size - startCodeSize}; }
    uint8_t header() const { return data[startCodeSize]; }
    uint8_t type() const { return nalUnitType(header()); }
    uint8_t refIdc() const { return nalRefIdc(header()); }
};

// Reads NAL units from a byte source. The buffer grows geometrically and the
// search for the next start code resumes where the last refill stopped it,
// so each byte is searched once and a unit of any size costs time linear in
// its size. Bytes before the first start code are dropped; a unit that
// outgrows `maxUnitSize` ends the stream with failed() set, since no picture
// is that large and only damage or a file of another kind looks like that.
class H264NalStream {
public:
    static constexpr size_t kDefaultMaxUnitSize = size_t(256) << 20;

    explicit H264NalStream(ByteSource& source, size_t maxUnitSize = kDefaultMaxUnitSize,
                           size_t initialCapacity = 16384);

    // Makes the next unit the current one; false when no unit is left.
    bool nextNalUnit();
    // The current unit; valid until the next call of nextNalUnit().
    const H264NalUnit& current() const { return _unit; }
    // Stream offset of the current unit's first byte.
    uint64_t unitPosition() const { return _buffer.position(); }
    bool failed() const { return _failed; }

    // Cost counters: bytes examined by the start-code search, bytes the
    // buffer moved while refilling.
    uint64_t bytesSearched() const { return _searched; }
    uint64_t bytesMoved() const { return _buffer.bytesMoved(); }

private:
    // Index in the buffer of the 0x01 of the first start code at or after
    // `from`, searching on across refills; 0 when the stream ends first.
    size_t findStartCodeOne(size_t from);

    StreamBuffer _buffer;
    size_t _maxUnitSize;
    H264NalUnit _unit;
    size_t _unitLength = 0;  // bytes to drop before the next unit
    bool _started = false;
    bool _failed = false;
    uint64_t _searched = 0;
};

// The NAL units of an Annex B buffer, each from its header byte on (start
// codes and trailing zero bytes left out). Empty units are skipped.
std::vector<std::span<const uint8_t>> splitAnnexB(std::span<const uint8_t> bytes);
// The same units, each behind a 4-byte big-endian length, as MP4 samples
// hold them.
std::vector<uint8_t> annexBToLengthPrefixed(std::span<const uint8_t> bytes);
