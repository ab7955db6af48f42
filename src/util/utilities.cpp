// Memory wrappers and the library's small utilities.
#include "src/util/utilities.h"

#include <strings.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/io.h"
#include "src/util/exception.h"
#include "src/util/log.h"

namespace mp4::impl {

// ---- Memory ----------------------------------------------------------------

void* MP4Malloc(size_t size)
{
    // A null result from here means a size of 0, never a failure, since a failed allocation
    // throws. MP4AllocBlock(0) therefore yields an empty block rather than an exception.
    if (size == 0)
        return nullptr;
    void* p = std::malloc(size);
    if (!p)
        throw new PlatformException("malloc failed", errno, __FILE__, __LINE__, "MP4Malloc");
    return p;
}

// A null `p` makes this a plain allocation. When it throws, realloc has left the old block valid
// and still owned by the caller, which is what MP4ResizeBlock relies on when it releases its old
// pointer only after this call returns.
void* MP4Realloc(void* p, size_t newSize)
{
    if (!p && newSize == 0)
        return nullptr;
    void* grown = std::realloc(p, newSize);
    // A size of 0 hands back whatever the system gives (a release, as a rule).
    if (!grown && newSize != 0)
        throw new PlatformException("malloc failed", errno, __FILE__, __LINE__, "MP4Realloc");
    return grown;
}

// ---- Dotted paths ------------------------------------------------------------

bool MP4NameFirstCompare(const char* name, const char* path)
{
    if (!name || *name == '\0' || !path || *path == '\0')
        return false;
    // A path starting with "*" matches every non-empty name; the rest of its component is not
    // looked at.
    if (*path == '*')
        return true;
    for (; *name != '\0'; name++, path++) {
        if (*path == '\0' || *path == '.' || *path == '[')
            return true;
        // Letters compare without regard to case. The casts matter because tolower is undefined
        // for negative values, which a plain char above 0x7F can be.
        if (std::tolower(static_cast<unsigned char>(*name)) != std::tolower(static_cast<unsigned char>(*path)))
            return false;
    }
    return true;
}

// Looks for an index in the first component only: "trak[2].mdia" gives 2, while "moov.trak[2]"
// gives false because the scan ends at the dot. `pIndex` must be non-null once a bracket is found,
// and "[" without a number after it returns false.
bool MP4NameFirstIndex(const char* path, uint32_t* pIndex)
{
    if (!path)
        return false;
    for (; *path != '\0' && *path != '.'; path++) {
        if (*path == '[') {
            ASSERT(pIndex);
            return std::sscanf(path + 1, "%u", pIndex) == 1;
        }
    }
    return false;
}

char* MP4NameFirstCopy(const char* path)
{
    if (!path)
        return nullptr;
    // An index stays part of the component: for "trak[2].mdia" the length is 7 and the copy is
    // "trak[2]". Without a dot the whole path is copied.
    size_t length = std::strcspn(path, ".");
    char* copy = static_cast<char*>(MP4Malloc(length + 1));
    std::memcpy(copy, path, length);
    copy[length] = '\0';
    return copy;
}

// The result points into `path` itself, so it must not be released and lives only as long as that
// text. A trailing dot, as in "moov.", counts as having no rest.
const char* MP4NameRest(const char* path)
{
    if (!path)
        return nullptr;
    const char* dot = std::strchr(path, '.');
    if (!dot || dot[1] == '\0')
        return nullptr;
    return dot + 1;
}

// ---- Base16 and Base64 -----------------------------------------------------------

char* MP4ToBase16(const uint8_t* pData, uint32_t dataSize)
{
    if (dataSize > 0)
        ASSERT(pData);
    static const char digits[] = "0123456789abcdef";
    // Two digits per byte plus the terminator, so empty input gives an empty string and not null.
    // The widening to size_t comes before the doubling, which would otherwise wrap in 32 bits for
    // large inputs.
    char* text = static_cast<char*>(MP4Malloc(size_t(dataSize) * 2 + 1));
    for (uint32_t i = 0; i < dataSize; i++) {
        text[2 * size_t(i)] = digits[pData[i] >> 4];
        text[2 * size_t(i) + 1] = digits[pData[i] & 0xF];
    }
    text[size_t(dataSize) * 2] = '\0';
    return text;
}

namespace {

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of a Base64 character, or -1.
int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}  // namespace

char* MP4EncodeBase64(const uint8_t* pData, uint32_t dataSize)
{
    if (!pData || dataSize == 0)
        return nullptr;
    // Never less than the padded text plus its terminator: 1 byte gives 12 / 3 + 1 = 5, exactly
    // "TQ==" and the zero. The memset below supplies that terminator, since nothing writes one
    // later.
    size_t bufferSize = (size_t(dataSize) * 4 + 8) / 3 + 1;
    char* text = static_cast<char*>(MP4Malloc(bufferSize));
    std::memset(text, 0, bufferSize);

    char* out = text;
    uint32_t i = 0;
    // `i` never passes `dataSize`, so the subtraction cannot wrap, whereas `i + 3 <= dataSize`
    // could near the top of the 32-bit range.
    for (; dataSize - i >= 3; i += 3) {
        uint32_t group = uint32_t(pData[i]) << 16 | uint32_t(pData[i + 1]) << 8 | pData[i + 2];
        *out++ = kBase64Alphabet[(group >> 18) & 0x3F];
        *out++ = kBase64Alphabet[(group >> 12) & 0x3F];
        *out++ = kBase64Alphabet[(group >> 6) & 0x3F];
        *out++ = kBase64Alphabet[group & 0x3F];
    }
    // Two left-over bytes are 16 bits, spread over three characters with the low bits of the third
    // zero, then one pad: "Ma" becomes "TWE=".
    if (dataSize - i == 2) {
        uint32_t group = uint32_t(pData[i]) << 16 | uint32_t(pData[i + 1]) << 8;
        *out++ = kBase64Alphabet[(group >> 18) & 0x3F];
        *out++ = kBase64Alphabet[(group >> 12) & 0x3F];
        *out++ = kBase64Alphabet[(group >> 6) & 0x3F];
        *out++ = '=';
    } else if (dataSize - i == 1) {
        uint32_t group = uint32_t(pData[i]) << 16;
        *out++ = kBase64Alphabet[(group >> 18) & 0x3F];
        *out++ = kBase64Alphabet[(group >> 12) & 0x3F];
        *out++ = '=';
        *out++ = '=';
    }
    return text;
}

uint8_t* MP4DecodeBase64(const char* pText, uint32_t textLength, uint32_t* pDataSize)
{
    // Only whole groups of four are accepted, so line breaks or missing padding make the text
    // fail. `*pDataSize` is written on success only.
    if (!pText || !pDataSize || textLength == 0 || textLength % 4 != 0)
        return nullptr;
    // Multiplied in 64 bits because three times a large length overflows 32. The division is
    // exact, as the length is a multiple of 4: 8 characters give 6 bytes.
    uint32_t size = uint32_t(uint64_t(textLength) * 3 / 4);
    uint8_t* data = static_cast<uint8_t*>(MP4Malloc(size));
    std::memset(data, 0, size);

    uint32_t outSize = size;
    uint8_t* out = data;
    for (uint32_t group = 0; group < textLength; group += 4) {
        bool last = group + 4 == textLength;
        uint32_t bits = 0;
        for (uint32_t k = 0; k < 4; k++) {
            char c = pText[group + k];
            int value;
            // A pad supplies six zero bits and takes one byte off the reported size. "TWE=" still
            // writes three bytes into the buffer but reports 2.
            if (c == '=' && last) {
                value = 0;
                outSize--;
            } else {
                value = base64Value(c);  // high-bit bytes and '=' elsewhere are -1 too
                if (value < 0) {
                    // `data` is a raw pointer, so this early return has to release it by hand.
                    MP4ReleaseMemory(data);
                    return nullptr;
                }
            }
            bits = bits << 6 | uint32_t(value);
        }
        *out++ = uint8_t(bits >> 16);
        *out++ = uint8_t(bits >> 8);
        *out++ = uint8_t(bits);
    }
    *pDataSize = outSize;
    return data;
}

// ---- Time ----------------------------------------------------------------------------

namespace {

// The smallest k in 0..64 with 2^k >= v.
unsigned ceilLog2(uint64_t v)
{
    // Also keeps 0 away from __builtin_clzll below, whose result is undefined for it.
    if (v <= 1)
        return 0;
    // Subtracting 1 first lets an exact power of two keep its own exponent: 8 becomes 7, with 61
    // leading zeros, and gives 3; 9 becomes 8 and gives 4.
    return 64 - unsigned(__builtin_clzll(v - 1));
}

}  // namespace

uint64_t MP4ConvertTime(uint64_t t, uint32_t oldTimeScale, uint32_t newTimeScale)
{
    // Tested before the equal-scale shortcut, so two zero scales throw as well.
    if (oldTimeScale == 0)
        THROW_EXCEPTION("division by zero");
    if (oldTimeScale == newTimeScale)
        return t;

    // Exact integer arithmetic whenever the product fits in 64 bits.
    uint64_t product;
    // A sum of 64 can still overflow by the smallest margin: t = 2^33 with a scale of 2^31 gives
    // exactly 2^64, which the builtin catches. The division on this path truncates, unlike the
    // rounding below.
    if (ceilLog2(t) + ceilLog2(newTimeScale) <= 64 && !__builtin_mul_overflow(t, uint64_t(newTimeScale), &product))
        return product / oldTimeScale;

    // Otherwise double precision, rounded to nearest. A result beyond 64 bits
    // has no representation; it saturates rather than wrapping.
    double d = double(t) * double(newTimeScale) / double(oldTimeScale) + 0.5;
    // The constant is 2^64, which a double holds exactly. Converting a value that large to
    // uint64_t would be undefined, so the test must come before the cast.
    if (d >= 18446744073709551616.0)
        return UINT64_MAX;
    return uint64_t(d);
}

// ---- Track types ---------------------------------------------------------------------

const char* MP4CanonicalTrackType(const char* type)
{
    // Each row ends with a null pointer, which stops the search loop. The "soun" row already fills
    // all eight slots, so another word there needs a larger array.
    static const struct {
        const char* code;
        const char* words[8];
    } table[] = {
        {"vide", {"vide", "video", "mp4v", "avc1", "s263", "encv", nullptr}},
        {"soun", {"soun", "sound", "audio", "enca", "samr", "sawb", "mp4a", nullptr}},
        {"sdsm", {"sdsm", "scene", "bifs", nullptr}},
        {"odsm", {"odsm", "od", nullptr}},
        {"cntl", {"cntl", nullptr}},
    };
    if (type) {
        for (const auto& row : table)
            for (const char* const* word = row.words; *word; word++)
                if (strcasecmp(type, *word) == 0)
                    return row.code;
    }
    globalLog.printVerbose1("Attempt to normalize %s did not match", type ? type : "(null)");
    // An unmatched type returns the caller's own pointer, null included, whereas a match returns a
    // static string. The result must therefore not be released or assumed to outlive the argument.
    return type;
}

// The offset is 66 years with 17 leap days: 24107 days of 86400 seconds.
MP4Timestamp MP4TimestampNow()
{
    // Seconds between 1904-01-01 and 1970-01-01.
    return MP4Timestamp(mp4::platform::io::currentTimeSeconds()) + 2082844800;
}

// ---- Four-character codes --------------------------------------------------------

void MP4IntToFourCC(uint32_t code, char* buffer)
{
    // Each cast keeps the low byte of the shifted value, so 0x6D6F6F76 is written as "moov"
    // whatever the machine's byte order.
    buffer[0] = char(code >> 24);
    buffer[1] = char(code >> 16);
    buffer[2] = char(code >> 8);
    buffer[3] = char(code);
    buffer[4] = '\0';
}

}  // namespace mp4::impl
