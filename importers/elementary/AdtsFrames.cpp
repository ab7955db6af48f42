/*
 * Cuts a raw AAC stream into ADTS frames, and builds and reads the short AudioSpecificConfig that
 * describes such a stream. AdtsFrameReader searches the buffered stream for a header that
 * parseAdtsHeader() accepts, copies out the whole frame and has splitAdtsFrame() find the raw data
 * blocks in the copy. The small adtsGet functions read header bytes without a length test, so
 * their caller must have those bytes in hand.
 */
#include "importers/elementary/AdtsFrames.h"

#include <cstring>

namespace {

constexpr uint32_t kSamplingRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                         16000, 12000, 11025, 8000,  7350,  0,     0,     0};

// 0xFF 0xF1 passes; 0xFF 0xFB, as in an MP3 stream, has a layer bit set and fails.
bool isSyncPair(uint8_t b0, uint8_t b1)
{
    // The 12-bit sync word, and layer 0.
    return b0 == 0xFF && (b1 & 0xF0) == 0xF0 && (b1 & 0x06) == 0;
}

uint16_t be16(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

}  // namespace

uint32_t aacSamplingRate(uint8_t index)
{
    return index < 16 ? kSamplingRates[index] : 0;
}

uint8_t findSamplingRateIndex(uint32_t sampleRate)
{
    // Stopping at 13 keeps the zero entries out of the search, so a rate of 0 gives 15 and not 13.
    for (uint8_t i = 0; i < 13; ++i)
        if (kSamplingRates[i] == sampleRate)
            return i;
    return 15;
}

uint32_t adtsGetFrameLength(const uint8_t* h)
{
    // A 13-bit value over three bytes, as 2, 8 and 3 bits. With 1, 32 and 3 in them it is 2048 +
    // 256 + 3 = 2307 bytes, header included.
    return uint32_t(h[3] & 3) * 2048 + uint32_t(h[4]) * 8 + (h[5] >> 5);
}

uint32_t adtsGetHeaderBitSize(const uint8_t* h)
{
    return (h[1] & 1) ? 56 : 72;
}

uint32_t adtsGetHeaderByteSize(const uint8_t* h)
{
    return (h[1] & 1) ? 7 : 9;
}

uint8_t adtsGetVersion(const uint8_t* h)
{
    return (h[1] >> 3) & 1;
}

uint8_t adtsGetProfile(const uint8_t* h)
{
    return h[2] >> 6;
}

uint8_t adtsGetSamplingRateIndex(const uint8_t* h)
{
    return (h[2] >> 2) & 15;
}

uint32_t adtsGetSamplingRate(const uint8_t* h)
{
    return kSamplingRates[adtsGetSamplingRateIndex(h)];
}

uint8_t adtsGetChannels(const uint8_t* h)
{
    return uint8_t((h[2] & 1) * 4 + (h[3] >> 6));
}

// `needed` tells a short buffer from a bad header: after a refusal, a value above bytes.size()
// means that many bytes are required to decide, otherwise these bytes head no valid frame.
bool parseAdtsHeader(std::span<const uint8_t> bytes, AdtsHeader* header, size_t* needed)
{
    if (needed)
        *needed = kAdtsFixedHeaderSize;
    if (bytes.size() < kAdtsFixedHeaderSize || !isSyncPair(bytes[0], bytes[1]))
        return false;
    const uint8_t* b = bytes.data();
    AdtsHeader h;
    h.id = adtsGetVersion(b);
    h.protectionAbsent = b[1] & 1;
    h.profile = adtsGetProfile(b);
    h.samplingIndex = adtsGetSamplingRateIndex(b);
    h.channelConfig = adtsGetChannels(b);
    h.frameLength = adtsGetFrameLength(b);
    h.bufferFullness = uint32_t(b[5] & 0x1F) << 6 | (b[6] >> 2);
    h.rawDataBlocks = uint8_t((b[6] & 3) + 1);
    h.sampleRate = kSamplingRates[h.samplingIndex];
    // With a CRC, a frame of several blocks also lists a 16-bit position for each block after the
    // first: four blocks make 7 + 2 * 3 + 2 = 15.
    if (h.protectionAbsent)
        h.headerLength = 7;
    else if (h.rawDataBlocks == 1)
        h.headerLength = 9;
    else
        h.headerLength = 7 + 2 * (h.rawDataBlocks - 1) + 2;

    if (h.sampleRate == 0 || h.frameLength <= h.headerLength)
        return false;
    if (needed)
        *needed = h.headerLength;
    if (bytes.size() < h.headerLength)
        return false;
    if (header)
        *header = h;
    return true;
}

std::vector<uint8_t> makeAudioSpecificConfig(uint8_t profile, uint32_t sampleRate, uint8_t channels)
{
    // Five bits of object type, four of rate index, four of channels. Profile 1, 44100 Hz and 2
    // channels give type 2 and index 4, so the bytes are 0x12 0x10.
    const uint8_t objectType = uint8_t((profile + 1) & 0x1F);
    const uint8_t index = findSamplingRateIndex(sampleRate);
    return {uint8_t(objectType << 3 | index >> 1), uint8_t((index & 1) << 7 | (channels & 15) << 3)};
}

std::vector<uint8_t> ascFromAdtsHeader(const AdtsHeader& header)
{
    const uint8_t objectType = uint8_t((header.profile + 1) & 0x1F);
    const uint8_t index = header.samplingIndex & 15;
    return {uint8_t(objectType << 3 | index >> 1),
            uint8_t((index & 1) << 7 | (header.channelConfig & 15) << 3)};
}

uint8_t ascGetObjectType(std::span<const uint8_t> asc)
{
    return asc.empty() ? 0 : asc[0] >> 3;
}

uint8_t ascGetSamplingRateIndex(std::span<const uint8_t> asc)
{
    return asc.size() < 2 ? 0 : uint8_t((asc[0] & 7) << 1 | asc[1] >> 7);
}

uint32_t ascGetSamplingRate(std::span<const uint8_t> asc)
{
    if (asc.size() < 2)
        return 0;
    const uint8_t index = ascGetSamplingRateIndex(asc);
    if (index != 15)
        return kSamplingRates[index];
    // 24 bits right after the index: the low 7 bits of byte 1, bytes 2 and 3,
    // and the top bit of byte 4.
    if (asc.size() < 5)
        return 0;
    return uint32_t(asc[1] & 0x7F) << 17 | uint32_t(asc[2]) << 9 | uint32_t(asc[3]) << 1 |
           asc[4] >> 7;
}

uint32_t ascGetFrameLength(std::span<const uint8_t> asc)
{
    // The frame-length flag follows the channel configuration: bit 2 of
    // byte 1, or of byte 4 after an explicit 24-bit rate.
    const size_t byte = ascGetSamplingRateIndex(asc) == 15 ? 4 : 1;
    if (asc.size() <= byte)
        return 0;
    return (asc[byte] >> 2) & 1 ? 960 : 1024;
}

// The blocks are views into `frame`, not copies, and last only as long as its bytes stay in place.
// After a false answer the list may hold the blocks found so far.
bool splitAdtsFrame(std::span<const uint8_t> frame, const AdtsHeader& header,
                    std::vector<std::span<const uint8_t>>* blocks)
{
    blocks->clear();
    const size_t length = header.frameLength;
    if (frame.size() < length || length <= header.headerLength)
        return false;
    if (header.rawDataBlocks == 1) {
        blocks->push_back(frame.subspan(header.headerLength, length - header.headerLength));
        return true;
    }
    if (header.protectionAbsent)
        return false;

    // Each block is followed by its CRC word; the header gives the start of
    // every block after the first, counted from the start of the first.
    const size_t first = header.headerLength;
    const int n = header.rawDataBlocks;
    size_t start = first;
    // Two blocks, header length 11, position 100, frame length 211: the first runs from 11 to 109
    // with its CRC up to 111, the second from 111 to 209 with its CRC up to 211.
    for (int i = 0; i < n; ++i) {
        size_t next = length;  // the end of the frame, after the last CRC
        if (i + 1 < n)
            next = first + be16(frame.data() + 7 + 2 * i);
        if (next > length || next < start + 3)  // at least one byte and the CRC
            return false;
        blocks->push_back(frame.subspan(start, next - 2 - start));
        start = next;
    }
    return true;
}

bool AdtsFrameReader::readAdtsHeader(AdtsHeader* header)
{
    for (;;) {
        if (!_buffer.ensure(kAdtsFixedHeaderSize) && _buffer.size() < 2)
            return false;
        const uint8_t* p = _buffer.data();
        size_t n = _buffer.size();
        if (isSyncPair(p[0], p[1])) {
            size_t needed = 0;
            if (parseAdtsHeader({p, n}, header, &needed))
                return true;
            if (n < needed) {
                // The block positions lie past the buffered bytes.
                if (_buffer.ensure(needed))
                    continue;
                return false;
            }
            _buffer.consume(1);
            ++_skipped;
            continue;
        }
        const void* next = std::memchr(p + 1, 0xFF, n - 1);
        // n is at least 2 here, so at least one byte goes and the loop advances. Without a further
        // 0xFF all but the last byte are dropped.
        const size_t skip = next ? size_t(static_cast<const uint8_t*>(next) - p) : n - 1;
        _buffer.consume(skip);
        _skipped += skip;
        if (!next && !_buffer.fill() && _buffer.size() < 2)
            return false;
    }
}

AdtsFrameReader::Result AdtsFrameReader::nextFrame(Frame* frame)
{
    AdtsHeader h;
    if (!readAdtsHeader(&h))
        return Result::End;
    if (!_buffer.ensure(h.frameLength)) {
        // The remainder is thrown away, so the call after Truncated finds no stale header to stop
        // at.
        _buffer.consume(_buffer.size());
        return Result::Truncated;
    }
    frame->header = h;
    frame->bytes.assign(_buffer.data(), _buffer.data() + h.frameLength);
    _buffer.consume(h.frameLength);
    // The frame has already left the buffer, so after Unsplittable its header and bytes are still
    // filled in and the next call moves on.
    if (!splitAdtsFrame(frame->bytes, h, &frame->blocks))
        return Result::Unsplittable;
    return Result::Frame;
}
