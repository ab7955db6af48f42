// One media sample on its way from an importer or a converter to the muxer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class KRSampleBuffer;
using KRSampleRef = std::shared_ptr<KRSampleBuffer>;

// The producer makes a sample with its bytes (copyOf, withRoom, adopt) and
// sets the timing fields; after it hands the sample on, nobody changes it
// again and the holders only read it. Samples are shared (std::shared_ptr):
// every queue or converter that holds one keeps its own reference, and
// whoever takes one out releases it when done.
//
// Memory for the bytes that cannot be had throws std::bad_alloc, the one
// reaction to a failed allocation: it leaves the producer's loop, and the
// thread that runs the loop (an importer's demux thread, a converter's)
// turns it into its track's error, which ends the save with a message.
class KRSampleBuffer {
public:
    // How adopted bytes are released: std::free for the C allocator,
    // MP4ReleaseMemory for what the MP4 library read.
    using Release = void (*)(void*);

    // A sample without bytes.
    KRSampleBuffer() = default;
    KRSampleBuffer(const KRSampleBuffer&) = delete;
    KRSampleBuffer& operator=(const KRSampleBuffer&) = delete;

    // A sample holding a copy of the bytes.
    static KRSampleRef copyOf(const void* bytes, size_t size);
    // A sample with room for `size` bytes that the producer fills in place
    // through data(); their values are unset until then.
    static KRSampleRef withRoom(size_t size);
    // A sample that takes over bytes allocated elsewhere, released with
    // `release` when the sample goes.
    static KRSampleRef adopt(uint8_t* bytes, size_t size, Release release);
    // The release of bytes from allocateSampleBytes (std::free).
    static void releaseAllocated(void* bytes);

    // The bytes (null for a sample without any) and their count. A sample
    // made with bytes has a non-null pointer even when it holds none.
    uint8_t* data() { return _bytes.get(); }
    const uint8_t* data() const { return _bytes.get(); }
    uint64_t size() const { return _size; }
    // Keeps only the first `size` bytes (a read that gave fewer than room
    // was made for); a larger size is ignored.
    void shrink(uint64_t size);

    // In the source track's time scale; all bits set asks for the MP4 track's
    // fixed sample duration.
    uint64_t duration = 0;
    // Rendering offset: composition minus decode time.
    int64_t offset = 0;
    // Decode time; the muxer does not read it.
    uint64_t timestamp = 0;
    // The source track's id, by which the importer routes the sample.
    uint32_t trackId = 0;
    uint8_t isSync = 0;

private:
    std::unique_ptr<uint8_t, Release> _bytes{nullptr, nullptr};
    uint64_t _size = 0;
};

// Where sample bytes come from: std::malloc, unless a test put in another
// one (that answers null to make an allocation fail, or memory std::free
// releases). Answers the one it replaced; null puts std::malloc back.
using KRSampleAllocator = void* (*)(size_t);
KRSampleAllocator setSampleAllocator(KRSampleAllocator allocate);
// `size` bytes (at least one) from the sample allocator, released with
// std::free; throws std::bad_alloc when they cannot be had. For a reader
// that hands its buffer to a sample by adopt.
uint8_t* allocateSampleBytes(size_t size);
