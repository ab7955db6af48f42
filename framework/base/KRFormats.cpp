/*
 * Answers which formats and extensions are handled by searching generated tables, and converts
 * decoder configurations between byte layouts. extractDecoderConfig reads the configuration out of
 * an ESDS and composeEsds wraps one into it; the two cookie composers turn Vorbis headers and FLAC
 * metadata into a chain of atoms. Multi-byte numbers are big-endian throughout. The writers at the
 * end take a cursor and return it advanced, so calls chain; they do no bounds checks, so the
 * caller sizes the buffer first.
 */
#include "framework/base/KRFormats.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/base/KRGeneratedTables.h"

namespace {

bool listHolds(const char* const* list, size_t count, const QString& text, Qt::CaseSensitivity cs)
{
    for (size_t i = 0; i < count; ++i) {
        if (text.compare(QLatin1String(list[i]), cs) == 0)
            return true;
    }
    return false;
}

// Descriptor sizes are runs of 7-bit groups, most significant first, with the
// high bit set on every byte but the last; at most 4 bytes.
constexpr uint32_t kMaxDescriptorSize = (1u << 28) - 1;

// Bytes needed for a size, 7 bits each: 127 takes one, 128 takes two. composeEsds relies on this
// matching what writeDescriptorHeader emits.
uint32_t sizeFieldLength(uint32_t size)
{
    uint32_t bytes = 1;
    while (bytes < 4 && size >= (1u << (7 * bytes)))
        ++bytes;
    return bytes;
}

uint8_t* writeDescriptorHeader(uint8_t* cursor, uint8_t tag, uint32_t size)
{
    *cursor++ = tag;
    // The size 300 is written as 0x82 0x2C: the upper group 2 with the continuation bit, then 44.
    for (uint32_t i = sizeFieldLength(size); i > 0; --i) {
        const auto group = static_cast<uint8_t>((size >> (7 * (i - 1))) & 0x7F);
        *cursor++ = i > 1 ? (group | 0x80) : group;
    }
    return cursor;
}

// A bounded reader over the ESDS bytes.
struct EsdsReader {
    const uint8_t* bytes;
    size_t length;
    // Never passes length, which keeps the subtraction in skip() from wrapping around.
    size_t pos;

    bool byte(uint8_t& out)
    {
        if (pos >= length)
            return false;
        out = bytes[pos++];
        return true;
    }
    bool skip(size_t count)
    {
        // Compared against the bytes left, since pos + count could overflow.
        if (count > length - pos)
            return false;
        pos += count;
        return true;
    }
    // Passes over a size field without decoding it.
    bool skipSize()
    {
        uint8_t b = 0;
        for (int i = 0; i < 4; ++i) {
            if (!byte(b))
                return false;
            if (!(b & 0x80))
                break;
        }
        return true;
    }
    // Decodes a size field, so 0x82 0x2C gives 300. Stops after four bytes even if the last one
    // still has its high bit set.
    bool size(uint32_t& out)
    {
        out = 0;
        uint8_t b = 0;
        for (int i = 0; i < 4; ++i) {
            if (!byte(b))
                return false;
            out = (out << 7) | (b & 0x7F);
            if (!(b & 0x80))
                break;
        }
        return true;
    }
};

// A 32-bit size, the four type characters and the payload. The size counts its own 8-byte header,
// so a 4-byte payload gives 12.
QByteArray atom(const char type[4], const uint8_t* payload, size_t length)
{
    QByteArray out(static_cast<qsizetype>(8 + length), Qt::Uninitialized);
    auto* cursor = reinterpret_cast<uint8_t*>(out.data());
    cursor = writeUInt32At(cursor, static_cast<uint32_t>(8 + length));
    cursor = writeBytesAt(cursor, type, 4);
    if (length)
        writeBytesAt(cursor, payload, length);
    return out;
}

// Both cookies begin with this atom of a zero word.
QByteArray cookieStart()
{
    static const uint8_t zero[4] = {0, 0, 0, 0};
    return atom("oCtN", zero, 4);
}

uint32_t readUInt32(const uint8_t* p)
{
    // The casts come before the shifts because a byte would otherwise promote to a signed int, and
    // 0x80 or more shifted by 24 does not fit there.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

}  // namespace

bool canMuxFormat(const QString& format)
{
    return listHolds(krtables::muxableFormats, krtables::muxableFormatsCount, format,
                     Qt::CaseSensitive);
}

bool mustConvertFormat(const QString& format)
{
    return listHolds(krtables::convertFormats, krtables::convertFormatsCount, format,
                     Qt::CaseSensitive);
}

QStringList importableExtensions()
{
    QStringList list;
    for (size_t i = 0; i < krtables::importableExtensionsCount; ++i)
        list.append(QString::fromLatin1(krtables::importableExtensions[i]));
    return list;
}

// Ignores case, unlike the format lookups above, so an extension matches however the file name
// spells it.
bool isImportableExtension(const QString& extension)
{
    return listHolds(krtables::importableExtensions, krtables::importableExtensionsCount,
                     extension, Qt::CaseInsensitive);
}

// Walks the nested descriptors down to tag 5 and hands out a copy of its contents, which the
// caller releases with free(). The return value is 0 on every path; success shows as a nonzero
// *configLength. Failures before the allocation leave *config untouched.
int extractDecoderConfig(const uint8_t* esds, size_t esdsLength, uint8_t** config,
                         uint32_t* configLength, bool hasVersionFlags)
{
    if (configLength)
        *configLength = 0;
    if (!esds || !config || !configLength)
        return 0;
    EsdsReader reader{esds, esdsLength, 0};
    if (hasVersionFlags && !reader.skip(4))
        return 0;

    uint8_t tag = 0;
    if (!reader.byte(tag) || !reader.skipSize())
        return 0;
    // With any other outer tag, just two bytes are passed over before the decoder configuration
    // descriptor.
    if (tag == 3) {
        // ES id, then the flags that announce the optional fields.
        uint8_t flags = 0;
        if (!reader.skip(2) || !reader.byte(flags))
            return 0;
        if ((flags & 0x80) && !reader.skip(2))  // the stream it depends on
            return 0;
        if (flags & 0x40) {  // URL: length, then the text
            uint8_t urlLength = 0;
            if (!reader.byte(urlLength) || !reader.skip(urlLength))
                return 0;
        }
        if ((flags & 0x20) && !reader.skip(2))  // OCR stream
            return 0;
    } else if (!reader.skip(2)) {
        return 0;
    }

    if (!reader.byte(tag) || tag != 4 || !reader.skipSize())
        return 0;
    // Object type, stream type, buffer size, maximum and average bit rate.
    uint32_t size = 0;
    if (!reader.skip(13) || !reader.byte(tag) || tag != 5 || !reader.size(size))
        return 0;
    // The sizes of the outer descriptors are skipped unchecked; this one decides how much is
    // copied, so it must fit in the bytes left.
    if (size == 0 || size > esdsLength - reader.pos)
        return 0;

    // Eight zero bytes follow the configuration as padding and are not counted in *configLength.
    auto* buffer = static_cast<uint8_t*>(std::calloc(size + 8, 1));
    *config = buffer;
    if (!buffer)
        return 0;
    std::memcpy(buffer, esds + reader.pos, size);
    *configLength = size;
    return 0;
}

// Returns a malloc'ed ESDS that the caller frees, or null with *totalSize at 0. An empty info is
// allowed and leaves out the tag 5 descriptor.
uint8_t* composeEsds(const uint8_t* info, uint32_t length, uint32_t* totalSize, uint16_t esId,
                     bool audio, bool withVersionFlags)
{
    if (totalSize)
        *totalSize = 0;
    if (length && !info)
        return nullptr;
    // Leave room for the headers of the descriptors that enclose the info.
    if (length > kMaxDescriptorSize - 32)
        return nullptr;
    // Sizes are computed from the inside out because each header states the length of what it
    // encloses. For 2 info bytes: 4, then 17, 19 and 25, and a total of 31 with version flags. Any
    // field added to the writing below must be counted here too, or the buffer overflows.
    const uint32_t infoDescriptor = length ? 1 + sizeFieldLength(length) + length : 0;
    const uint32_t configContents = 13 + infoDescriptor;
    const uint32_t configDescriptor = 1 + sizeFieldLength(configContents) + configContents;
    const uint32_t esContents = 3 + configDescriptor + 3;
    const uint32_t total = (withVersionFlags ? 4 : 0) + 1 + sizeFieldLength(esContents) + esContents;

    auto* out = static_cast<uint8_t*>(std::malloc(total));
    if (!out)
        return nullptr;
    uint8_t* cursor = out;
    if (withVersionFlags)
        cursor = writeUInt32At(cursor, 0);
    cursor = writeDescriptorHeader(cursor, 3, esContents);
    cursor = writeUInt16At(cursor, esId);
    *cursor++ = 0;  // no dependency, URL or OCR stream; priority 0
    cursor = writeDescriptorHeader(cursor, 4, configContents);
    *cursor++ = audio ? 0x40 : 0x20;  // MPEG-4 audio / visual
    *cursor++ = audio ? 0x15 : 0x11;  // stream type with the reserved bit
    const uint8_t zeros[11] = {};     // buffer size (3), maximum and average bit rate (4 + 4)
    cursor = writeBytesAt(cursor, zeros, sizeof zeros);
    if (length) {
        cursor = writeDescriptorHeader(cursor, 5, length);
        cursor = writeBytesAt(cursor, info, length);
    }
    *cursor++ = 6;  // SL configuration: predefined 2
    *cursor++ = 1;
    *cursor++ = 2;
    if (totalSize)
        *totalSize = total;
    return out;
}

// Expects the packet count minus one, the lacing bytes, then the packets back to back. Packets
// after the third are measured but not put in the cookie. Malformed input gives an empty array.
QByteArray composeVorbisCookie(size_t length, const uint8_t* headers)
{
    if (length == 0 || !headers)
        return QByteArray();
    const size_t packets = size_t(headers[0]) + 1;
    // The identification, comment and setup headers.
    if (packets < 3)
        return QByteArray();

    // Every packet but the last is sized by its lacing bytes; the last takes
    // whatever follows.
    std::vector<uint64_t> sizes(packets, 0);
    size_t pos = 1;
    uint64_t laced = 0;
    for (size_t i = 0; i + 1 < packets; ++i) {
        uint8_t b = 255;
        // A size is the sum of its bytes up to the first below 255: 300 is 255, 45, while exactly
        // 255 needs a closing 0.
        while (b == 255) {
            if (pos >= length)
                return QByteArray();
            b = headers[pos++];
            sizes[i] += b;
        }
        laced += sizes[i];
    }
    const uint64_t lacingEnd = pos;
    // Guarantees that the last packet's size below cannot wrap and that the packet pointers stay
    // within the input.
    if (laced > length - lacingEnd)
        return QByteArray();
    sizes[packets - 1] = length - lacingEnd - laced;

    const uint8_t* packet = headers + lacingEnd;
    QByteArray cookie = cookieStart();
    cookie += atom("vCtH", packet, sizes[0]);
    packet += sizes[0];
    cookie += atom("vCt#", packet, sizes[1]);
    packet += sizes[1];
    cookie += atom("vCtC", packet, sizes[2]);
    return cookie;
}

// Each metadata block becomes one atom, its 4-byte header included. The marker itself is not
// checked.
QByteArray composeFlacCookie(size_t length, const uint8_t* data)
{
    if (length == 0 || !data)
        return QByteArray();
    QByteArray cookie = cookieStart();
    // After the "fLaC" marker: metadata blocks of a 4-byte header (last-block
    // bit, 7-bit type, 24-bit length) and their data.
    size_t pos = 4;
    // The first test keeps the subtraction from wrapping when the input is shorter than the
    // marker.
    while (pos <= length && length - pos >= 5) {
        const uint32_t header = readUInt32(data + pos);
        const size_t blockLength = header & 0xFFFFFF;
        // A block cut short ends the walk; the blocks gathered before it stay in the cookie.
        if (length - pos < blockLength + 4)
            break;
        // Block type 0 is STREAMINFO, which gets its own atom type.
        const bool streamInfo = ((header >> 24) & 0x7F) == 0;
        cookie += atom(streamInfo ? "fCtS" : "fCtM", data + pos, blockLength + 4);
        pos += blockLength + 4;
        if (header & 0x80000000u)
            break;
    }
    return cookie;
}

// Either output may be null. A mode above 7 returns false and writes neither.
bool ac3ChannelsForMode(uint64_t acmod, uint64_t lfe, uint32_t* channels, uint32_t* layoutTag)
{
    if (acmod > 7)
        return false;
    const uint32_t tag = krtables::ac3ChannelLayouts[acmod][lfe != 0 ? 1 : 0];
    if (layoutTag)
        *layoutTag = tag;
    // The low 16 bits of a layout tag hold its channel count, so one table serves both outputs.
    if (channels)
        *channels = tag & 0xFFFF;
    return true;
}

uint8_t* writeBytesAt(uint8_t* cursor, const void* bytes, size_t count)
{
    std::memcpy(cursor, bytes, count);
    return cursor + count;
}

uint8_t* writeUInt32At(uint8_t* cursor, uint32_t value)
{
    cursor[0] = static_cast<uint8_t>(value >> 24);
    cursor[1] = static_cast<uint8_t>(value >> 16);
    cursor[2] = static_cast<uint8_t>(value >> 8);
    cursor[3] = static_cast<uint8_t>(value);
    return cursor + 4;
}

uint8_t* writeUInt16At(uint8_t* cursor, uint16_t value)
{
    cursor[0] = static_cast<uint8_t>(value >> 8);
    cursor[1] = static_cast<uint8_t>(value);
    return cursor + 2;
}
