// AC-3 sync frames of a raw elementary stream: the header fields the MP4
// sample entry needs, the frame size that cuts the stream, the 48-byte
// configuration record the muxer takes, and a reader that delivers whole
// frames and resynchronises past damage.
#pragma once

#include "importers/elementary/ByteSource.h"

#include <cstdint>
#include <span>
#include <vector>

// The bytes the header fields are read from: the sync information (sync word,
// CRC, fscod and frame size code) and the start of the bit stream information.
inline constexpr size_t kAc3HeaderSize = 10;

struct Ac3SyncFrameHeader {
    uint8_t fscod = 0;       // 0 48 kHz, 1 44.1 kHz, 2 32 kHz
    uint8_t frmsizecod = 0;  // 0..37
    uint8_t bsid = 0;
    uint8_t bsmod = 0;
    uint8_t acmod = 0;
    uint8_t lfeon = 0;
    uint32_t sampleRate = 0;  // Hz
    uint32_t frameSize = 0;   // bytes, header included

    // The bit-rate code of the dac3 box: the frame size code without its
    // padding bit.
    uint8_t bitRateCode() const { return frmsizecod >> 1; }
};

// 16-bit words in a sync frame for a sample-rate code and a frame size code;
// 0 for the reserved rate 3 and for codes of 38 or more.
uint32_t ac3FrameSizeInWords(uint8_t fscod, uint8_t frmsizecod);

// Reads the header fields from bytes that start at the sync word 0x0B77
// (at least 7 of them). Refuses, answering false, what no AC-3 decoder
// takes: another sync word, the reserved sample-rate code 3, a frame size
// code of 38 or more, and bit stream ids above 10 (E-AC-3 and later lay
// their headers out differently).
bool parseAc3SyncFrameHeader(std::span<const uint8_t> bytes, Ac3SyncFrameHeader* header);

// The AC-3 configuration record: six unsigned 64-bit little-endian slots
// fscod, bsid, bsmod, acmod, lfeon, bit-rate code (48 bytes).
std::vector<uint8_t> makeAc3ConfigurationRecord(const Ac3SyncFrameHeader& header);

// Cuts an AC-3 stream into sync frames. Bytes before a sync word, and a sync
// word whose header is refused, are passed over (counted in skippedBytes())
// and the search goes on from the next byte, so a damaged stretch costs the
// frames in it and not the rest of the stream.
class Ac3FrameReader {
public:
    enum class Result {
        Frame,      // a whole frame was delivered
        End,        // no further sync word
        Truncated,  // the last frame is cut short by the end of the stream
    };

    explicit Ac3FrameReader(ByteSource& source) : _buffer(source) {}

    // The next valid header, left unread; false when the stream holds none.
    bool readAc3SyncFrameHeader(Ac3SyncFrameHeader* header);
    // The next whole frame, header included, into `frame`.
    Result nextFrame(std::vector<uint8_t>* frame, Ac3SyncFrameHeader* header);

    uint64_t skippedBytes() const { return _skipped; }
    // Stream offset of the next unread byte.
    uint64_t position() const { return _buffer.position(); }

private:
    StreamBuffer _buffer;
    uint64_t _skipped = 0;
};
