// One media sample on its way from an importer or a converter to the muxer.
#pragma once

#include <cstdint>
#include <memory>

// The producer fills the public fields directly; after it hands the sample on,
// nobody changes it again and the holders only read it. Samples are shared
// (std::shared_ptr): every queue or converter that holds one keeps its own
// reference, and whoever takes one out releases it when done.
class KRSampleBuffer {
public:
    KRSampleBuffer() = default;
    ~KRSampleBuffer();
    KRSampleBuffer(const KRSampleBuffer&) = delete;
    KRSampleBuffer& operator=(const KRSampleBuffer&) = delete;

    // The sample's bytes, from the C allocator (malloc); freed with the sample.
    uint8_t* data = nullptr;
    uint64_t size = 0;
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
    // Carried with the sample; nothing sets or reads these two yet.
    uint8_t isCompressed = 0;
    uint8_t isForced = 0;
};

using KRSampleRef = std::shared_ptr<KRSampleBuffer>;
