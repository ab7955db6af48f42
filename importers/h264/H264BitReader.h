// Reading the bits of an H.264 syntax structure: fixed-width fields and
// exp-Golomb codes, most significant bit first, over the bytes of a NAL unit
// with its emulation-prevention bytes removed. Running out of bits, or a code
// too long for 32 bits, throws H264BitstreamError; the parsers catch it and
// answer -1, so it never leaves them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

class H264BitstreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class H264BitReader {
public:
    explicit H264BitReader(std::span<const uint8_t> bytes) : _bytes(bytes) {}

    // The next n bits (n at most 32); 0 for n = 0.
    uint32_t readBits(unsigned n);
    bool readFlag() { return readBits(1) != 0; }
    // Unsigned exp-Golomb code: leading zero bits, a one, then as many bits.
    uint32_t readUe();
    // Signed exp-Golomb code: code k gives (k + 1) / 2 when odd, -k / 2 when even.
    int32_t readSe();
    void skipBits(size_t n);

    size_t bitsLeft() const { return _bytes.size() * 8 - _position; }
    size_t bitPosition() const { return _position; }

private:
    std::span<const uint8_t> _bytes;
    size_t _position = 0;
};

// The bytes of a NAL unit after its header, at most `limit` of them, with
// every emulation-prevention byte (the 0x03 of 0x00 0x00 0x03) removed.
// `nal` starts at the NAL header byte.
std::vector<uint8_t> unescapeRbsp(std::span<const uint8_t> nal, size_t limit);
