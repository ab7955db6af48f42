// Where the elementary-stream readers (AC-3, ADTS, H.264) take their bytes
// from: a file the importer opened, or bytes already in memory (a transport
// stream packet, a test's literal stream). Reads are plain: a source answers
// how many bytes it gave, 0 at the end; it never blocks waiting for data that
// may come later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `size` bytes into `buffer`; 0 at the end of the data (or on a
    // read error, which ends the data as well).
    virtual size_t read(uint8_t* buffer, size_t size) = 0;
};

// A C file stream the caller opened and keeps; reading goes on from the
// stream's current position.
class FileByteSource final : public ByteSource {
public:
    explicit FileByteSource(std::FILE* file) : _file(file) {}
    size_t read(uint8_t* buffer, size_t size) override;

private:
    std::FILE* _file;
};

// Bytes the caller keeps alive while the source is read.
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::span<const uint8_t> bytes) : _bytes(bytes) {}
    size_t read(uint8_t* buffer, size_t size) override;

private:
    std::span<const uint8_t> _bytes;
    size_t _position = 0;
};

// The unread bytes of a source, held in one buffer that the readers consume
// from the front and refill at the back. Refilling moves the unread bytes to
// the front once and then reads until the buffer is full; when less than half
// of it would be free the buffer doubles first. So every refill reads at
// least as much as it moves, and a reader that scans each byte once runs in
// time linear in the stream, however long a single unit is.
class StreamBuffer {
public:
    explicit StreamBuffer(ByteSource& source, size_t initialCapacity = 16384);

    // The unread bytes. Pointers stay valid until the next fill().
    const uint8_t* data() const { return _buffer.data() + _begin; }
    size_t size() const { return _end - _begin; }
    // Stream offset of data()[0].
    uint64_t position() const { return _consumed; }

    // Reads more at the back; false when the source gave nothing.
    bool fill();
    // Fills until at least `count` bytes are unread; false when the source
    // ends first (whatever it gave stays readable).
    bool ensure(size_t count);
    // Drops `count` unread bytes from the front (at most size()).
    void consume(size_t count);
    // True once the source has answered 0.
    bool sourceEnded() const { return _sourceEnded; }

    // What refilling cost so far: bytes moved to the front, buffer capacity.
    uint64_t bytesMoved() const { return _moved; }
    size_t capacity() const { return _buffer.size(); }

private:
    ByteSource& _source;
    std::vector<uint8_t> _buffer;
    size_t _begin = 0;
    size_t _end = 0;
    uint64_t _consumed = 0;
    uint64_t _moved = 0;
    bool _sourceEnded = false;
};
