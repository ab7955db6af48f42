// Writing AAC framing and configuration: a bit buffer, the ADTS frame
// writer, and the AudioSpecificConfig forms for HE-AAC and for LATM streams.
// None of these is needed to import a file; they serve code that writes AAC
// out of an MP4 track.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

// Writing or reading past a bit buffer's capacity, or more than 32 bits at once.
class BitBufferOverflow : public std::out_of_range {
public:
    BitBufferOverflow() : std::out_of_range("bit buffer overflow") {}
};

// Bits written or read most significant first. Writing or reading past the
// capacity, or more than 32 bits at once, throws BitBufferOverflow; a buffer
// that cannot be allocated throws std::bad_alloc.
class BitBuffer {
public:
    // A zeroed buffer of its own of n bytes, position 0.
    void Allocate(size_t bytes);
    // The caller's n bytes (kept alive by the caller), position 0.
    void Attach(uint8_t* bytes, size_t size);
    // The low n bits of the value (n at most 32).
    void PutBits(uint32_t value, unsigned n);
    // Appends the bytes, copying them directly on a byte boundary.
    void PutBytes(const uint8_t* bytes, size_t count);
    // The next n bits (n at most 32).
    uint32_t GetBits(unsigned n);

    const uint8_t* bytes() const { return _bytes; }
    size_t position() const { return _position; }      // bits
    size_t capacityBits() const { return _capacity; }  // bits

private:
    std::vector<uint8_t> _own;
    uint8_t* _bytes = nullptr;
    bool _owned = false;
    size_t _position = 0;
    size_t _capacity = 0;
};

// An ADTS frame (7-byte header without CRC, one raw data block) of the
// payload into `out`: the given ID (0 MPEG-4, 1 MPEG-2), layer 0, the
// profile (object type - 1), the table index of the sample rate, the
// channel configuration, frame length = payload + 7, buffer fullness
// 0x7FF. False when the frame would be longer than the 13-bit frame length
// can say (8191 bytes), the buffer overflows or its memory cannot be had.
bool makeAdtsFrame(uint8_t id, uint8_t profile, uint32_t sampleRate, uint8_t channels,
                   std::span<const uint8_t> payload, BitBuffer* out);

// The 5-byte AudioSpecificConfig of HE-AAC with explicit signalling: the
// 2-byte core configuration, the sync extension 0x2B7 with extension object
// type 5 (SBR), the SBR-present bit and the table index of twice the rate.
std::vector<uint8_t> makeHeAacAudioSpecificConfig(uint8_t profile, uint32_t sampleRate, uint8_t channels);
// A LATM stream configuration around an AudioSpecificConfig: 0x80, the
// configuration one bit further on, then 0x3F 0xC0.
std::vector<uint8_t> makeLatmConfigFromAsc(std::span<const uint8_t> asc);
// The 6-byte LATM stream configuration 0x40, 0x00, (profile + 1) x 16 +
// sampling index, channels x 16, 0x3F, 0xC0.
std::vector<uint8_t> makeLatmConfig(uint8_t profile, uint32_t sampleRate, uint8_t channels);
