// Framework errors, palette colour conversion, the padded packet buffer and
// the decompression of zlib and bzip2 frame payloads made by outside tools.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

#include "framework/base/KRError.h"
#include "framework/base/KRFrameUtilities.h"
#include "support/test_support.h"

namespace {

using vantrel::test::fixture;
using vantrel::test::readFile;

// Checks small helpers in isolation: building a KRError, two packed colour conversions, a growing
// packet buffer and two payload decompressors. The decompressors share one signature, so tables of
// function pointers run zlib and bzip2 through the same steps. They take the addresses of a
// Payload's pointer and size: success replaces the contents and updates the size, while failure
// must leave pointer, size and bytes as they were. Input and expected output of the decompression
// tests come from fixture files.
TEST(FrameworkError, CarriesDomainCodeDescriptionAndSuggestion)
{
    const KRError error = makeFrameworkError("File excedes 4 GB.",
                                             QStringLiteral("Select 64bit data chunk offset."), 100);
    EXPECT_EQ(error.domain(), "KRError");
    EXPECT_EQ(error.code(), 100);
    EXPECT_EQ(error.localizedDescription(), "File excedes 4 GB.");
    EXPECT_EQ(error.localizedRecoverySuggestion(), "Select 64bit data chunk offset.");
    EXPECT_EQ(error.userInfo().size(), 2);
}

// Passing nullopt leaves the suggestion's key out of userInfo instead of storing an empty text, so
// the key list is compared whole. The accessor still answers with an empty string.
TEST(FrameworkError, WithoutSuggestionHoldsOnlyTheDescription)
{
    const KRError error = makeFrameworkError("Missing sources.", std::nullopt, 200);
    EXPECT_EQ(error.code(), 200);
    EXPECT_EQ(error.userInfo().keys(), QStringList{KRLocalizedDescriptionKey});
    EXPECT_TRUE(error.localizedRecoverySuggestion().isEmpty());
}

// One row of a conversion table, both colours packed into the low 24 bits. The fields are signed,
// so a literal above 0x7FFFFFFF needs the cast used for the top-byte row.
struct ColourCase {
    const char* what;
    int32_t in;
    int32_t out;
};

// White and black have equal chroma bytes (0x80), so the red row alone would reveal Cr and Cb
// being swapped.
TEST(ColourConversion, RgbToYuv)
{
    // Output: Y in bits 16-23, Cr in 8-15, Cb in 0-7.
    const ColourCase cases[] = {
        {"white", 0xFFFFFF, 0xEB8080},
        {"black", 0x000000, 0x108080},
        {"red", 0xFF0000, 0x51EF5A},  // Y 81, Cr 239, Cb 90
        {"top byte ignored", static_cast<int32_t>(0xAB000000), 0x108080},
    };
    for (const auto& c : cases)
        EXPECT_EQ(convertRgbToYuv(c.in), c.out) << c.what;
}

// Not the inverse of the conversion above: Cb comes before Cr here, and the result has blue on
// top. The red row pins both orders, with Y 81, Cb 90 and Cr 240 giving R 254 in the low byte.
TEST(ColourConversion, YuvToRgb)
{
    // Input: Y, Cb, Cr from the top; output B in bits 16-23, G, then R.
    const ColourCase cases[] = {
        {"limited white", 0xEB8080, 0xFEFEFE},  // 1.164 * 219 truncated
        {"limited black", 0x108080, 0x000000},
        {"all 255: R and B clamped", 0xFFFFFF, 0xFF7DFF},
        {"all 0: truncated, then clamped", 0x000000, 0x008700},
        {"red lands in the low byte", 0x515AF0, 0x0000FE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(convertYuvToRgb(c.in), c.out) << c.what;
}

TEST(PaddedBuffer, GrowsOnlyWhenTooSmallAndZeroesThePadding)
{
    // A null buffer with a capacity of 0 is the valid starting state, so the first call is a plain
    // allocation.
    uint8_t* buffer = nullptr;
    uint32_t allocated = 0;
    buffer = growPaddedBuffer(buffer, &allocated, 100);
    ASSERT_NE(buffer, nullptr);
    EXPECT_GE(allocated, 100u + AV_INPUT_BUFFER_PADDING_SIZE);
    // Fills the packet with non-zero bytes so that the next call has something to clear: with a
    // size of 40 the padding starts inside this area, and stale 0xAA bytes would show up there.
    std::memset(buffer, 0xAA, 100);
    for (int i = 0; i < AV_INPUT_BUFFER_PADDING_SIZE; ++i)
        ASSERT_EQ(buffer[100 + i], 0) << i;

    // A smaller packet reuses the buffer; the padding moves with it.
    const uint32_t before = allocated;
    uint8_t* same = growPaddedBuffer(buffer, &allocated, 40);
    EXPECT_EQ(same, buffer);
    EXPECT_EQ(allocated, before);
    for (int i = 0; i < AV_INPUT_BUFFER_PADDING_SIZE; ++i)
        ASSERT_EQ(same[40 + i], 0) << i;

    // 5000 bytes may force a new block, so from here on the returned pointer alone is used and
    // freed; the earlier ones may no longer be valid.
    uint8_t* bigger = growPaddedBuffer(same, &allocated, 5000);
    ASSERT_NE(bigger, nullptr);
    EXPECT_GE(allocated, 5000u + AV_INPUT_BUFFER_PADDING_SIZE);
    for (int i = 0; i < AV_INPUT_BUFFER_PADDING_SIZE; ++i)
        ASSERT_EQ(bigger[5000 + i], 0) << i;
    av_free(bigger);
}

// A payload in C-allocator memory, as the importers hand them over.
struct Payload {
    explicit Payload(const std::vector<uint8_t>& bytes)
        : data(static_cast<uint8_t*>(std::malloc(bytes.size())))
        , size(static_cast<int32_t>(bytes.size()))
    {
        std::memcpy(data, bytes.data(), bytes.size());
    }
    // Frees whatever the pointer holds at the end, the first block or the one a decompressor put
    // in its place, so replacements must come from the C allocator too.
    ~Payload() { std::free(data); }
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(data, data + size); }
    uint8_t* data;
    int32_t size;
};

using Decompressor = bool (*)(uint8_t**, int32_t*);

struct PayloadCase {
    const char* payload;
    const char* expected;
    Decompressor decompress;
};

TEST(FramePayload, InflatesWhatOutsideToolsCompressed)
{
    // text: two growth steps; pattern: five (zlib) or six (bzip2); noise: one.
    const PayloadCase cases[] = {
        {"payload_text.zlib", "payload_text.raw", inflateFramePayload},
        {"payload_pattern.zlib", "payload_pattern.raw", inflateFramePayload},
        {"payload_noise.zlib", "payload_noise.raw", inflateFramePayload},
        {"payload_text.bz2", "payload_text.raw", bunzipFramePayload},
        {"payload_pattern.bz2", "payload_pattern.raw", bunzipFramePayload},
        {"payload_noise.bz2", "payload_noise.raw", bunzipFramePayload},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        Payload payload(readFile(fixture(c.payload)));
        const std::vector<uint8_t> expected = readFile(fixture(c.expected));
        ASSERT_TRUE(c.decompress(&payload.data, &payload.size));
        // The size is compared on its own first, so a wrong length is reported as two numbers. The
        // contents are compared as a bool, which keeps a failure from printing whole payloads.
        EXPECT_EQ(static_cast<size_t>(payload.size), expected.size());
        EXPECT_TRUE(payload.bytes() == expected);
    }
}

TEST(FramePayload, DamagedOrOversizedPayloadsStayAsTheyWere)
{
    struct Case {
        const char* what;
        const char* payload;
        Decompressor decompress;
        size_t cut;        // bytes cut off the end
        size_t corruptAt;  // offset of a flipped byte, 0 for none
    };
    const Case cases[] = {
        {"zlib truncated", "payload_text.zlib", inflateFramePayload, 100, 0},
        {"zlib corrupted", "payload_text.zlib", inflateFramePayload, 0, 40},
        {"bzip2 truncated", "payload_text.bz2", bunzipFramePayload, 100, 0},
        {"bzip2 corrupted", "payload_text.bz2", bunzipFramePayload, 0, 40},
        // 30 MB of output does not fit the last room (about 21 MB for zlib,
        // 25 MB for bzip2).
        {"zlib beyond the room", "payload_zeros30m.zlib", inflateFramePayload, 0, 0},
        {"bzip2 beyond the room", "payload_zeros30m.bz2", bunzipFramePayload, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = readFile(fixture(c.payload));
        bytes.resize(bytes.size() - c.cut);
        // Offset 0 means no damage, so the first byte cannot be chosen. XOR with a non-zero value
        // is certain to change the byte.
        if (c.corruptAt)
            bytes[c.corruptAt] ^= 0x5A;
        Payload payload(bytes);
        uint8_t* const before = payload.data;
        EXPECT_FALSE(c.decompress(&payload.data, &payload.size));
        // An unchanged address shows that no partly filled output was handed over; the next check
        // covers the size and the input bytes, which must not have been altered either.
        EXPECT_EQ(payload.data, before);
        EXPECT_TRUE(payload.bytes() == bytes);
    }
}

TEST(FramePayload, EmptyOrMissingPayloadsFail)
{
    uint8_t* none = nullptr;
    int32_t size = 10;
    EXPECT_FALSE(inflateFramePayload(&none, &size));
    EXPECT_FALSE(bunzipFramePayload(&none, &size));
    // One real byte gives a non-null pointer, so the size of 0 set next is the sole reason to
    // fail. The null case above is the reverse, with a plausible size of 10.
    Payload empty(std::vector<uint8_t>{1});
    empty.size = 0;
    EXPECT_FALSE(inflateFramePayload(&empty.data, &empty.size));
    EXPECT_FALSE(bunzipFramePayload(&empty.data, &empty.size));
}

}  // namespace
