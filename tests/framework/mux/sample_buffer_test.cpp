// The bytes of a sample: copied, filled in place or adopted, always owned by
// the sample, and memory that cannot be had is an exception, never a sample
// that quietly holds nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "framework/mux/KRSampleBuffer.h"

namespace {

void* refuse(size_t)
{
    return nullptr;
}

// Puts the allocator back however the test ends.
struct AllocatorScope {
    explicit AllocatorScope(KRSampleAllocator allocate) : before(setSampleAllocator(allocate)) {}
    ~AllocatorScope() { setSampleAllocator(before); }
    KRSampleAllocator before;
};

std::string textOf(const KRSampleBuffer& sample)
{
    return std::string(reinterpret_cast<const char*>(sample.data()), size_t(sample.size()));
}

TEST(SampleBuffer, BytesAreTheSamplesOwn)
{
    char source[] = "abcdef";
    const KRSampleRef copied = KRSampleBuffer::copyOf(source, 6);
    source[0] = 'X';
    EXPECT_EQ(textOf(*copied), "abcdef") << "a copy, not a view of the producer's bytes";

    const KRSampleRef room = KRSampleBuffer::withRoom(4);
    ASSERT_NE(room->data(), nullptr);
    std::memcpy(room->data(), "wxyz", 4);
    room->shrink(3);
    EXPECT_EQ(textOf(*room), "wxy");
    room->shrink(10);
    EXPECT_EQ(room->size(), 3u) << "shrink never grows";

    auto* bytes = static_cast<uint8_t*>(std::malloc(2));
    std::memcpy(bytes, "hi", 2);
    const KRSampleRef adopted = KRSampleBuffer::adopt(bytes, 2, std::free);
    EXPECT_EQ(adopted->data(), bytes) << "adopted, not copied";
    EXPECT_EQ(textOf(*adopted), "hi");

    // Empty but made with bytes: a pointer all the same, so that no reader
    // takes it for a failed allocation. A sample without bytes has none.
    EXPECT_NE(KRSampleBuffer::copyOf(nullptr, 0)->data(), nullptr);
    EXPECT_EQ(KRSampleBuffer::copyOf(nullptr, 0)->size(), 0u);
    EXPECT_EQ(KRSampleBuffer().data(), nullptr);
}

TEST(SampleBuffer, MemoryThatCannotBeHadThrows)
{
    const AllocatorScope scope(refuse);
    EXPECT_THROW(KRSampleBuffer::copyOf("abc", 3), std::bad_alloc);
    EXPECT_THROW(KRSampleBuffer::withRoom(3), std::bad_alloc);
    EXPECT_THROW(KRSampleBuffer::copyOf(nullptr, 0), std::bad_alloc);
    EXPECT_THROW(allocateSampleBytes(16), std::bad_alloc);
}

}  // namespace
