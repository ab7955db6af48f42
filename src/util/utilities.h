// Memory wrappers and the library's small utilities: dotted paths, Base16 and
// Base64 text, time-scale conversion, track type words, timestamps and
// four-character codes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mp4/mp4.h"

namespace mp4::impl {

// Throw PlatformException "malloc failed" instead of returning null for a
// non-zero size. Blocks go back through MP4ReleaseMemory.
void* MP4Malloc(size_t size);
void* MP4Realloc(void* p, size_t newSize);

// Dotted paths ("moov.trak[2].mdia"): the first component and the rest.
bool MP4NameFirstCompare(const char* name, const char* path);
bool MP4NameFirstIndex(const char* path, uint32_t* pIndex);
char* MP4NameFirstCopy(const char* path);   // MP4Malloc'd, null for a null path
const char* MP4NameRest(const char* path);  // just after the first ".", or null

// New texts and buffers from MP4Malloc; the caller releases them.
char* MP4ToBase16(const uint8_t* pData, uint32_t dataSize);
char* MP4EncodeBase64(const uint8_t* pData, uint32_t dataSize);
uint8_t* MP4DecodeBase64(const char* pText, uint32_t textLength, uint32_t* pDataSize);

uint64_t MP4ConvertTime(uint64_t t, uint32_t oldTimeScale, uint32_t newTimeScale);

// "Video" -> "vide", "mp4a" -> "soun", ...; other words come back unchanged.
const char* MP4CanonicalTrackType(const char* type);

// Seconds since 1904-01-01 00:00:00 UTC.
MP4Timestamp MP4TimestampNow();

// The code of a four-character type, first character in the high byte. A
// text shorter than four characters (or null) counts as padded with zero
// bytes; only the first four count. Usable in constant expressions, so
// that switch labels can name types ("case MP4FourCCToInt("stsd"):").
constexpr uint32_t MP4FourCCToInt(const char* text)
{
    uint32_t code = 0;
    for (int i = 0; i < 4; i++) {
        uint8_t c = text && text[0] ? uint8_t(*text++) : 0;
        code = code << 8 | c;
    }
    return code;
}
void MP4IntToFourCC(uint32_t code, char* buffer);  // buffer of at least 5 bytes

}  // namespace mp4::impl
