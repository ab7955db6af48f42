/*
 * Packs AAC headers and configuration records bit by bit. The bit buffer works on storage of its
 * own or on the caller's, with one position shared by writing and reading that moves forward until
 * Allocate or Attach resets it. makeAdtsFrame lets the buffer allocate the frame and turns its
 * exceptions into a false result; the builders that attach it to an array size that array for the
 * bits they write.
 */
#include "importers/rawaudio/AacStreamWriters.h"

#include <cstring>
#include <new>

#include "importers/elementary/AdtsFrames.h"

void BitBuffer::Allocate(size_t bytes)
{
    _own.assign(bytes, 0);
    _bytes = _own.data();
    _owned = true;
    _position = 0;
    _capacity = bytes * 8;
}

void BitBuffer::Attach(uint8_t* bytes, size_t size)
{
    _own.clear();
    _bytes = bytes;
    _owned = false;
    _position = 0;
    _capacity = size * 8;
}

void BitBuffer::PutBits(uint32_t value, unsigned n)
{
    if (n > 32 || n > _capacity - _position)
        throw BitBufferOverflow();
    for (unsigned i = n; i-- > 0;) {
        const size_t byte = _position >> 3;
        const unsigned shift = 7 - unsigned(_position & 7);
        // Zero bits are cleared as well as one bits set, so attached storage need not be zeroed
        // first. At position 10 the bit lands in byte 1 with shift 5.
        if (value >> i & 1)
            _bytes[byte] = uint8_t(_bytes[byte] | 1u << shift);
        else
            _bytes[byte] = uint8_t(_bytes[byte] & ~(1u << shift));
        ++_position;
    }
}

void BitBuffer::PutBytes(const uint8_t* bytes, size_t count)
{
    // Dividing the room left, instead of multiplying the count, keeps a huge count from
    // overflowing the test.
    if (count > (_capacity - _position) / 8)
        throw BitBufferOverflow();
    if ((_position & 7) == 0) {
        if (count)
            std::memcpy(_bytes + (_position >> 3), bytes, count);
        _position += count * 8;
        return;
    }
    for (size_t i = 0; i < count; ++i)
        PutBits(bytes[i], 8);
}

uint32_t BitBuffer::GetBits(unsigned n)
{
    if (n > 32 || n > _capacity - _position)
        throw BitBufferOverflow();
    uint32_t value = 0;
    for (unsigned i = 0; i < n; ++i) {
        const size_t byte = _position >> 3;
        const unsigned shift = 7 - unsigned(_position & 7);
        value = value << 1 | uint32_t(_bytes[byte] >> shift & 1);
        ++_position;
    }
    return value;
}

bool makeAdtsFrame(uint8_t id, uint8_t profile, uint32_t sampleRate, uint8_t channels,
                   std::span<const uint8_t> payload, BitBuffer* out)
{
    constexpr size_t kMaxFrameLength = (1u << 13) - 1;
    if (payload.size() > kMaxFrameLength - kAdtsFixedHeaderSize)
        return false;
    const auto frameLength = uint32_t(payload.size() + kAdtsFixedHeaderSize);
    try {
        // The header fields add up to 56 bits, so the payload starts on a byte boundary and is
        // copied whole. A 100-byte payload makes a 107-byte frame that fills the buffer exactly.
        out->Allocate(frameLength);
        out->PutBits(0xFFF, 12);  // sync word
        out->PutBits(id, 1);
        out->PutBits(0, 2);  // layer
        out->PutBits(1, 1);  // protection absent
        out->PutBits(profile, 2);
        out->PutBits(findSamplingRateIndex(sampleRate), 4);
        out->PutBits(0, 1);  // private bit
        out->PutBits(channels, 3);
        out->PutBits(0, 4);  // original, home, two copyright bits
        out->PutBits(frameLength, 13);
        out->PutBits(0x7FF, 11);  // buffer fullness: variable rate
        out->PutBits(0, 2);       // one raw data block
        out->PutBytes(payload.data(), payload.size());
    } catch (const BitBufferOverflow&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

std::vector<uint8_t> makeHeAacAudioSpecificConfig(uint8_t profile, uint32_t sampleRate, uint8_t channels)
{
    std::vector<uint8_t> asc = makeAudioSpecificConfig(profile, sampleRate, channels);
    uint8_t bytes[3] = {};
    BitBuffer bits;
    bits.Attach(bytes, sizeof bytes);
    bits.PutBits(0x2B7, 11);  // sync extension
    bits.PutBits(5, 5);       // SBR
    bits.PutBits(1, 1);       // SBR present
    // These fields take 21 of the 24 bits; the last three stay zero from the array's
    // initialisation. A core rate of 24000 looks up 48000 here.
    bits.PutBits(findSamplingRateIndex(sampleRate * 2), 4);
    asc.insert(asc.end(), bytes, bytes + sizeof bytes);
    return asc;
}

std::vector<uint8_t> makeLatmConfigFromAsc(std::span<const uint8_t> asc)
{
    // Four extra bytes hold the 8 + 1 + 7 + 16 bits around the configuration. The single bit puts
    // its bytes off the byte boundary, so 0x12 0x10 comes out as 0x09 0x08 0x00 once the seven
    // zero bits restore alignment.
    std::vector<uint8_t> config(asc.size() + 4, 0);
    BitBuffer bits;
    bits.Attach(config.data(), config.size());
    bits.PutBits(0x80, 8);
    bits.PutBits(0, 1);
    bits.PutBytes(asc.data(), asc.size());
    bits.PutBits(0, 7);
    bits.PutBits(0x3FC0, 16);
    return config;
}

std::vector<uint8_t> makeLatmConfig(uint8_t profile, uint32_t sampleRate, uint8_t channels)
{
    // With profile 1, sampling index 4 and two channels the middle bytes are 0x24 and 0x20.
    return {0x40, 0x00, uint8_t((profile + 1) * 16 + findSamplingRateIndex(sampleRate)), uint8_t(channels * 16),
            0x3F, 0xC0};
}
