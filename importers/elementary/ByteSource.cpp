/*
 * Gives parsers bytes from a C file or a memory span through one lookahead buffer. A parser calls
 * ensure() or fill() to widen the unread window, reads it through data(), and calls consume() to
 * advance.
 */
#include "importers/elementary/ByteSource.h"

#include <algorithm>
#include <cstring>

size_t FileByteSource::read(uint8_t* buffer, size_t size)
{
    if (!_file || size == 0)
        return 0;
    return std::fread(buffer, 1, size, _file);
}

size_t MemoryByteSource::read(uint8_t* buffer, size_t size)
{
    const size_t n = std::min(size, _bytes.size() - _position);
    if (n)
        std::memcpy(buffer, _bytes.data() + _position, n);
    _position += n;
    return n;
}

// The floor of 16 matters because a capacity of zero would stay zero when doubled, leaving fill()
// no room to read.
StreamBuffer::StreamBuffer(ByteSource& source, size_t initialCapacity)
    : _source(source), _buffer(std::max<size_t>(initialCapacity, 16))
{
}

bool StreamBuffer::fill()
{
    if (_sourceEnded)
        return false;
    const size_t unread = size();
    if (_begin > 0) {
        if (unread)
            std::memmove(_buffer.data(), _buffer.data() + _begin, unread);
        _moved += unread;
        _begin = 0;
        _end = unread;
    }
    // With 16384 bytes of capacity and 10000 unread, 6384 are free, fewer than 8192, so the buffer
    // grows to 32768.
    if (_buffer.size() - _end < _buffer.size() / 2)
        _buffer.resize(_buffer.size() * 2);

    bool gotAny = false;
    while (_end < _buffer.size()) {
        const size_t n = _source.read(_buffer.data() + _end, _buffer.size() - _end);
        // A short read just loops again; only zero is final.
        if (n == 0) {
            _sourceEnded = true;
            break;
        }
        _end += n;
        gotAny = true;
    }
    return gotAny;
}

bool StreamBuffer::ensure(size_t count)
{
    while (size() < count)
        if (!fill())
            return false;
    return true;
}

void StreamBuffer::consume(size_t count)
{
    count = std::min(count, size());
    _begin += count;
    _consumed += count;
}
