/*
 * Decodes bit fields and exp-Golomb codes from a byte span and strips emulation-prevention bytes
 * from a NAL unit. Parsers unescape first and then read, because the reader itself takes every
 * byte as payload.
 */
#include "importers/h264/H264BitReader.h"

#include <algorithm>

uint32_t H264BitReader::readBits(unsigned n)
{
    if (n > 32)
        throw H264BitstreamError("more than 32 bits asked for");
    // Checked before anything is read, so a failed call leaves the position where it was.
    if (n > bitsLeft())
        throw H264BitstreamError("out of bits");
    uint64_t value = 0;
    unsigned left = n;
    while (left > 0) {
        const size_t byte = _position >> 3;
        const unsigned used = _position & 7;
        // Takes what the current byte still holds: 5 bits from position 6 come as the last 2 bits
        // of one byte and the first 3 of the next.
        const unsigned take = std::min(8 - used, left);
        const unsigned bits = (_bytes[byte] >> (8 - used - take)) & ((1u << take) - 1);
        value = (value << take) | bits;
        left -= take;
        _position += take;
    }
    return uint32_t(value);
}

uint32_t H264BitReader::readUe()
{
    unsigned zeros = 0;
    // Whole zero bytes at a time, then bit by bit.
    while ((_position & 7) == 0 && bitsLeft() >= 8 && _bytes[_position >> 3] == 0) {
        zeros += 8;
        _position += 8;
        if (zeros > 31)
            throw H264BitstreamError("exp-Golomb code too long");
    }
    while (readBits(1) == 0) {
        if (++zeros > 31)
            throw H264BitstreamError("exp-Golomb code too long");
    }
    if (zeros == 0)
        return 0;
    // The bits 00101 have two leading zeros, then the one, then 01, giving 3 + 1 = 4; readSe()
    // turns that 4 into -2.
    return uint32_t((uint64_t(1) << zeros) - 1 + readBits(zeros));
}

int32_t H264BitReader::readSe()
{
    const uint32_t k = readUe();
    if (k & 1)
        return int32_t((uint64_t(k) + 1) / 2);
    return -int32_t(k / 2);
}

void H264BitReader::skipBits(size_t n)
{
    if (n > bitsLeft())
        throw H264BitstreamError("out of bits");
    _position += n;
}

std::vector<uint8_t> unescapeRbsp(std::span<const uint8_t> nal, size_t limit)
{
    std::vector<uint8_t> out;
    if (nal.size() <= 1)
        return out;
    // The limit counts bytes before removal, so the output can be shorter than it.
    const size_t end = std::min(nal.size(), limit + 1);
    out.reserve(end - 1);
    unsigned zeros = 0;
    for (size_t i = 1; i < end; ++i) {
        const uint8_t b = nal[i];
        if (zeros >= 2 && b == 0x03) {
            // The count restarts after a dropped byte, so in 00 00 03 03 only the first 03 goes.
            zeros = 0;
            continue;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}
