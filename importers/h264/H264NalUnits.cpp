#include "importers/h264/H264NalUnits.h"

#include <cstring>

namespace {

// Index of the 0x01 of the first 0x00 0x00 0x01 whose 0x01 lies at or after
// `from` (at least 2); `size` when there is none.
size_t findStartCodeOneIn(const uint8_t* p, size_t size, size_t from)
{
    size_t i = from;
    while (i < size) {
        const void* hit = std::memchr(p + i, 1, size - i);
        if (!hit)
            return size;
        i = size_t(static_cast<const uint8_t*>(hit) - p);
        if (p[i - 1] == 0 && p[i - 2] == 0)
            return i;
        ++i;
    }
    return size;
}

// Length of the start code at the front of bytes that begin with zero bytes
// and a 0x01.
size_t startCodeLength(const uint8_t* p, size_t size)
{
    size_t k = 0;
    while (k < size && p[k] == 0)
        ++k;
    return k + 1;
}

// The end of a unit that ends where the zero run before `limit` begins,
// never before `floor`.
size_t trimZeros(const uint8_t* p, size_t floor, size_t limit)
{
    while (limit > floor && p[limit - 1] == 0)
        --limit;
    return limit;
}

}  // namespace

bool hasStartCode(std::span<const uint8_t> b)
{
    if (b.size() >= 3 && b[0] == 0 && b[1] == 0 && b[2] == 1)
        return true;
    return b.size() >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 1;
}

size_t findNextStartCode(std::span<const uint8_t> bytes)
{
    size_t from = 0;
    if (hasStartCode(bytes))
        from = startCodeLength(bytes.data(), bytes.size());
    if (bytes.size() < 3 || from + 2 >= bytes.size())
        return bytes.size();
    const size_t one = findStartCodeOneIn(bytes.data(), bytes.size(), std::max<size_t>(from + 2, 2));
    if (one == bytes.size())
        return bytes.size();
    return trimZeros(bytes.data(), from, one - 2);
}

H264NalStream::H264NalStream(ByteSource& source, size_t maxUnitSize, size_t initialCapacity)
    : _buffer(source, initialCapacity), _maxUnitSize(maxUnitSize)
{
}

size_t H264NalStream::findStartCodeOne(size_t from)
{
    size_t i = from;
    for (;;) {
        const uint8_t* p = _buffer.data();
        const size_t n = _buffer.size();
        if (i < n) {
            const size_t one = findStartCodeOneIn(p, n, i);
            _searched += std::min(one + 1, n) - i;
            if (one < n)
                return one;
            i = n;  // a start code split by the refill is still found from here
        }
        if (n > _maxUnitSize) {
            _failed = true;
            return 0;
        }
        if (!_buffer.fill())
            return 0;
    }
}

bool H264NalStream::nextNalUnit()
{
    for (;;) {
        if (_failed)
            return false;
        if (!_started) {
            _started = true;
            const size_t one = findStartCodeOne(2);
            if (one == 0) {
                _buffer.consume(_buffer.size());
                return false;
            }
            _buffer.consume(one - 2);
        } else {
            _buffer.consume(_unitLength);
            _unitLength = 0;
        }
        if (_buffer.size() == 0)
            return false;

        // The buffer now begins with the unit's start code.
        const size_t sc = startCodeLength(_buffer.data(), _buffer.size());
        const size_t one = findStartCodeOne(sc + 2);
        if (_failed)
            return false;
        const uint8_t* p = _buffer.data();
        size_t end;
        if (one != 0) {
            end = trimZeros(p, sc, one - 2);
            _unitLength = end;
        } else {
            end = trimZeros(p, sc, _buffer.size());
            _unitLength = _buffer.size();
        }
        if (end == sc)
            continue;  // a start code with nothing behind it
        _unit = {p, end, sc};
        return true;
    }
}

std::vector<std::span<const uint8_t>> splitAnnexB(std::span<const uint8_t> bytes)
{
    std::vector<std::span<const uint8_t>> units;
    const uint8_t* p = bytes.data();
    const size_t n = bytes.size();
    size_t one = findStartCodeOneIn(p, n, 2);
    while (one < n) {
        const size_t begin = one + 1;  // the NAL header
        const size_t next = begin + 2 <= n ? findStartCodeOneIn(p, n, begin + 2) : n;
        const size_t end = trimZeros(p, begin, next < n ? next - 2 : n);
        if (end > begin)
            units.push_back(bytes.subspan(begin, end - begin));
        one = next;
    }
    return units;
}

std::vector<uint8_t> annexBToLengthPrefixed(std::span<const uint8_t> bytes)
{
    std::vector<uint8_t> out;
    out.reserve(bytes.size() + 16);
    for (std::span<const uint8_t> unit : splitAnnexB(bytes)) {
        const uint32_t size = uint32_t(unit.size());
        const uint8_t length[4] = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8),
                                   uint8_t(size)};
        out.insert(out.end(), length, length + 4);
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}
