// AAC in ADTS framing: the header fields, the AudioSpecificConfig a header
// implies, the raw data blocks of a frame (with or without CRC protection),
// and a reader that delivers frames and resynchronises past damage.
#pragma once

#include "importers/elementary/ByteSource.h"

#include <cstdint>
#include <span>
#include <vector>

// The fixed and variable header without the error check.
inline constexpr size_t kAdtsFixedHeaderSize = 7;

struct AdtsHeader {
    uint8_t id = 0;  // 0 MPEG-4, 1 MPEG-2
    bool protectionAbsent = true;
    uint8_t profile = 0;  // the audio object type minus 1
    uint8_t samplingIndex = 0;
    uint8_t channelConfig = 0;
    uint32_t frameLength = 0;  // bytes, header included
    uint32_t bufferFullness = 0;
    uint8_t rawDataBlocks = 1;  // 1 to 4
    // Bytes before the first raw data block: 7 without CRC; with CRC 9 for a
    // frame of one block, and 7 + 2 per further block's position + 2.
    uint32_t headerLength = 0;
    uint32_t sampleRate = 0;
};

// The sampling frequency table of ISO/IEC 14496-3 (indexes 13 to 15 hold 0).
uint32_t aacSamplingRate(uint8_t index);
// The table index of a sample rate, 15 when the table does not hold it.
uint8_t findSamplingRateIndex(uint32_t sampleRate);

// Field readers on raw header bytes (at least 7), as the format lays them out.
uint32_t adtsGetFrameLength(const uint8_t* header);
uint32_t adtsGetHeaderBitSize(const uint8_t* header);
uint32_t adtsGetHeaderByteSize(const uint8_t* header);
uint8_t adtsGetVersion(const uint8_t* header);
uint8_t adtsGetProfile(const uint8_t* header);
uint8_t adtsGetSamplingRateIndex(const uint8_t* header);
uint32_t adtsGetSamplingRate(const uint8_t* header);
uint8_t adtsGetChannels(const uint8_t* header);

// Reads a header from bytes that start at its sync word. Needs 7 bytes, and
// for a CRC-protected frame of several blocks the block positions after
// them (headerLength bytes in all; with fewer the answer is false and
// `needed`, when given, says how many). Refuses a header whose layer is not
// 0, whose sampling index is 13 to 15 (no rate), or whose frame length is
// shorter than the header.
bool parseAdtsHeader(std::span<const uint8_t> bytes, AdtsHeader* header, size_t* needed = nullptr);

// The 2-byte AudioSpecificConfig of a header: object type profile + 1, the
// header's sampling index and channel configuration.
std::vector<uint8_t> ascFromAdtsHeader(const AdtsHeader& header);
// A 2-byte AudioSpecificConfig from profile (object type - 1), sample rate
// and channel configuration; a rate the table does not hold gets index 15
// without the explicit rate, so callers check the rate first.
std::vector<uint8_t> makeAudioSpecificConfig(uint8_t profile, uint32_t sampleRate, uint8_t channels);

// Readers of AudioSpecificConfig bytes; each answers 0 when the bytes are too
// short for the field.
uint8_t ascGetObjectType(std::span<const uint8_t> asc);
uint8_t ascGetSamplingRateIndex(std::span<const uint8_t> asc);
uint32_t ascGetSamplingRate(std::span<const uint8_t> asc);  // the explicit rate for index 15
uint32_t ascGetFrameLength(std::span<const uint8_t> asc);   // 960 or 1024 samples

// The raw data blocks of one whole frame (frameLength bytes), without the
// header and the CRC words. A frame of several blocks can be split only when
// it is CRC-protected, since only then does the header give the blocks'
// positions; without protection, or with positions that do not fit the
// frame, the answer is false.
bool splitAdtsFrame(std::span<const uint8_t> frame, const AdtsHeader& header,
                    std::vector<std::span<const uint8_t>>* blocks);

// Cuts an ADTS stream into frames. Bytes before a sync word, and sync words
// whose header is refused, are passed over (counted in skippedBytes()) and
// the search goes on from the next byte.
class AdtsFrameReader {
public:
    enum class Result {
        Frame,         // a whole frame, split into its raw data blocks
        End,           // no further header
        Truncated,     // the last frame is cut short by the end of the stream
        Unsplittable,  // a frame of several blocks without block positions;
                       // it is consumed, its blocks are not delivered
    };

    struct Frame {
        AdtsHeader header;
        std::vector<uint8_t> bytes;                    // the whole frame
        std::vector<std::span<const uint8_t>> blocks;  // into bytes
    };

    explicit AdtsFrameReader(ByteSource& source) : _buffer(source) {}

    // The next valid header, left unread; false when the stream holds none.
    bool readAdtsHeader(AdtsHeader* header);
    Result nextFrame(Frame* frame);

    uint64_t skippedBytes() const { return _skipped; }
    uint64_t position() const { return _buffer.position(); }

private:
    StreamBuffer _buffer;
    uint64_t _skipped = 0;
};
