#include "framework/mux/KRSampleBuffer.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::atomic<KRSampleAllocator> sampleAllocator{nullptr};

}  // namespace

void KRSampleBuffer::releaseAllocated(void* bytes)
{
    std::free(bytes);
}

KRSampleAllocator setSampleAllocator(KRSampleAllocator allocate)
{
    return sampleAllocator.exchange(allocate, std::memory_order_acq_rel);
}

uint8_t* allocateSampleBytes(size_t size)
{
    // One byte at least, so that a sample made with bytes never has a null
    // pointer and a failed allocation is never mistaken for an empty one.
    const size_t wanted = size > 0 ? size : 1;
    const KRSampleAllocator allocate = sampleAllocator.load(std::memory_order_acquire);
    void* bytes = allocate ? allocate(wanted) : std::malloc(wanted);
    if (!bytes)
        throw std::bad_alloc();
    return static_cast<uint8_t*>(bytes);
}

KRSampleRef KRSampleBuffer::withRoom(size_t size)
{
    return adopt(allocateSampleBytes(size), size, releaseAllocated);
}

KRSampleRef KRSampleBuffer::copyOf(const void* bytes, size_t size)
{
    KRSampleRef sample = withRoom(size);
    if (size > 0)
        std::memcpy(sample->data(), bytes, size);
    return sample;
}

KRSampleRef KRSampleBuffer::adopt(uint8_t* bytes, size_t size, Release release)
{
    // Owned before anything else can throw, so that the bytes never leak.
    std::unique_ptr<uint8_t, Release> owned(bytes, release);
    auto sample = std::make_shared<KRSampleBuffer>();
    sample->_bytes = std::move(owned);
    sample->_size = size;
    return sample;
}

void KRSampleBuffer::shrink(uint64_t size)
{
    if (size < _size)
        _size = size;
}
