// The reading layer: the read cache, the primitive readers of the EBML
// encoding, moves of the read position, container walks, counted arrays and
// the error routine.
#include "matroska/matroska_internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace mkv {

namespace {

// Turns the bytes served by the input's callbacks into EBML values by way of one cache held in the
// reader. Single bytes come through readByte, which refills the cache when it runs dry, and IDs,
// sizes and integers are built on top of it, while bulk reads empty the cache and then go straight
// to the caller's memory. Every move keeps cachePos + readIndex equal to the logical file
// position, so reads, skips and seeks can be mixed freely. Faults leave through raiseError as an
// exception, so a block held across a read needs an owner such as Owned. The array and time
// helpers at the end share the reader but not its position.
void formatMessage(MatroskaFile *mf, const char *format, va_list args) {
    // vsnprintf cuts the text at 127 bytes and always ends it.
    vsnprintf(mf->message, sizeof mf->message, format, args);
}

// Refills the cache at the position after its valid bytes; false at the end
// of the input.
bool refill(MatroskaFile *mf) {
    // Called only once the cached bytes are used up, so this leaves the read position unchanged.
    // The counters are cleared before the read, so a failure leaves an empty cache at the right
    // position.
    mf->cachePos += static_cast<uint64_t>(mf->cacheCount);
    mf->readIndex = 0;
    mf->cacheCount = 0;
    int32_t got = mf->input->readAt(mf->input, mf->cachePos, mf->cache, limit::cacheSize);
    if (got < 0)
        raiseError(mf, "I/O Error: %s", mf->input->errorText(mf->input));
    if (got > limit::cacheSize)
        got = limit::cacheSize;  // an input that claims more than asked
    mf->cacheCount = got;
    return got > 0;
}

// Shifts the next count bytes of a big-endian number into value; the input
// may not end before them. Inlined: it runs for every element header.
[[gnu::always_inline]] inline uint64_t readMoreBytes(MatroskaFile *mf, uint64_t value, uint64_t count, const char *eofMessage) {
    for (uint64_t i = 0; i < count; ++i) {
        int b = readByte(mf);
        if (b < 0)
            raiseError(mf, "%s", eofMessage);
        // For example, 0x1A followed by 0x45 gives 0x1A45.
        value = (value << 8) | static_cast<uint64_t>(b);
    }
    return value;
}

}  // namespace

void raiseError(MatroskaFile *mf, const char *format, ...) {
    va_list args;
    va_start(args, format);
    formatMessage(mf, format, args);
    va_end(args);
    // Only a raised error sets this flag; noteError stores its text and leaves both the flag and
    // the control flow alone.
    mf->flags |= errorStateFlag;
    throw ParseError{};
}

void noteError(MatroskaFile *mf, const char *format, ...) {
    va_list args;
    va_start(args, format);
    formatMessage(mf, format, args);
    va_end(args);
}

void copyMessage(char *buffer, uint32_t size, const char *text) {
    if (!buffer || size == 0)
        return;
    size_t length = strlen(text);
    // The size is at least 1 here, so size - 1 cannot wrap. A buffer of 8 takes 7 bytes and the
    // NUL.
    if (length > size - 1)
        length = size - 1;
    memcpy(buffer, text, length);
    buffer[length] = '\0';
}

int readByte(MatroskaFile *mf) {
    if (mf->readIndex >= mf->cacheCount && !refill(mf))
        return -1;
    return mf->cache[mf->readIndex++];
}

// The length marker stays in the result, which is why the constants in namespace id can be
// compared with it directly. The end of the input is an ordinary answer only before the first
// byte; inside an ID it raises an error.
uint32_t readId(MatroskaFile *mf) {
    int first = readByte(mf);
    if (first < 0)
        return id::endOfInput;
    int more;
    if (first & 0x80)
        more = 0;
    else if (first & 0x40)
        more = 1;
    else if (first & 0x20)
        more = 2;
    else if (first & 0x10)
        more = 3;
    else
        raiseError(mf, "Invalid first byte of EBML ID: %02X", first);
    // At most four bytes in all.
    return static_cast<uint32_t>(readMoreBytes(mf, static_cast<uint64_t>(first), static_cast<uint64_t>(more),
                                               "Got EOF while reading EBML ID"));
}

// The number of leading zero bits in the first byte tells how many bytes follow, and the marker
// bit is masked off. The bytes 0x41 0x00 have marker 0x40, so one byte follows and the value is 1
// * 256 + 0 = 256. The end of the input before the first byte answers 0, the same as a stored
// zero.
uint64_t readVint(MatroskaFile *mf, int *extraBytes) {
    int first = readByte(mf);
    if (first < 0) {
        if (extraBytes)
            *extraBytes = 0;
        return 0;
    }
    // Without a set bit the marker search below would never end.
    if (first == 0)
        raiseError(mf, "Invalid first byte of EBML integer: 0");
    int more = 0;
    int marker = 0x80;
    while (!(first & marker)) {
        ++more;
        marker >>= 1;
    }
    uint64_t value = readMoreBytes(mf, static_cast<uint64_t>(first & (marker - 1)), static_cast<uint64_t>(more),
                                   "Got EOF while reading EBML unsigned integer");
    if (extraBytes)
        *extraBytes = more;
    return value;
}

uint64_t readSize(MatroskaFile *mf) {
    int more = 0;
    uint64_t value = readVint(mf, &more);
    // The reserved value depends on the encoded length: 0xFF is 127 in one byte and means unknown,
    // while 0x40 0x7F is also 127 but a real size, because two bytes reserve 16383.
    uint64_t allOnes = (uint64_t{1} << (7 * (more + 1))) - 1;
    return value == allOnes ? unknownSize : value;
}

int64_t readSignedVint(MatroskaFile *mf) {
    int more = 0;
    uint64_t value = readVint(mf, &more);
    // The stored number is offset by half its range. One byte has the bias 63, so 0x80 reads as
    // -63, 0xBF as 0 and 0xFF as 64.
    int64_t bias = (int64_t{1} << (7 * (more + 1) - 1)) - 1;
    return static_cast<int64_t>(value) - bias;
}

uint64_t readUInt(MatroskaFile *mf, uint64_t size) {
    if (size == 0)
        return 0;
    // A ninth byte would push the first one out of the 64-bit result.
    if (size > 8)
        raiseError(mf, "Unsupported integer size in readUInt: %u", static_cast<unsigned>(size));
    return readMoreBytes(mf, 0, size, "Got EOF while reading EBML unsigned integer");
}

// Builds the 32.32 value from the IEEE bits with integer arithmetic alone. Zeros and denormals
// give 0, and magnitudes from 2^31 up, infinities and NaNs included, saturate by their sign bit.
int64_t readFloat(MatroskaFile *mf, uint64_t size) {
    if (size != 4 && size != 8)
        raiseError(mf, "Invalid float size in readFloat: %u", static_cast<unsigned>(size));
    uint64_t bits = readUInt(mf, size);
    bool negative;
    int exponent;
    uint64_t mantissa;
    int shift;
    if (size == 4) {
        negative = (bits >> 31) & 1;
        exponent = static_cast<int>((bits >> 23) & 0xFF);
        if (exponent == 0)
            return 0;
        if (exponent >= 158)
            return negative ? INT64_MIN : INT64_MAX;
        mantissa = (bits & 0x7FFFFF) | 0x800000;
        // 118 is the bias 127 plus 23 mantissa bits less the 32 fraction bits of the result. For
        // 1.0 the exponent is 127, so 0x800000 shifted left by 9 gives 2^32. The double case gets
        // 1043 from 1023 + 52 - 32 in the same way.
        shift = exponent - 118;
    } else {
        negative = (bits >> 63) & 1;
        exponent = static_cast<int>((bits >> 52) & 0x7FF);
        if (exponent == 0)
            return 0;
        if (exponent >= 1054)
            return negative ? INT64_MIN : INT64_MAX;
        mantissa = (bits & 0xFFFFFFFFFFFFFULL) | (uint64_t{1} << 52);
        shift = exponent - 1043;
    }
    // The magnitude stays below 2^63 for every exponent that gets here. A
    // right shift rounds towards minus infinity, also for negative numbers.
    if (shift >= 0) {
        int64_t magnitude = static_cast<int64_t>(mantissa << shift);
        return negative ? -magnitude : magnitude;
    }
    int right = -shift;
    if (!negative)
        return right >= 64 ? 0 : static_cast<int64_t>(mantissa >> right);
    if (right >= 64)
        return -1;
    // Rounding the magnitude up rounds the negative result down: a mantissa of 5 shifted right by
    // 1 gives 3, so -2.5 becomes -3.
    uint64_t up = (mantissa + ((uint64_t{1} << right) - 1)) >> right;
    return -static_cast<int64_t>(up);
}

void readBytes(MatroskaFile *mf, void *destination, int32_t count) {
    auto *out = static_cast<uint8_t *>(destination);
    if (count <= 0)
        return;
    int32_t inCache = mf->cacheCount - mf->readIndex;
    int32_t fromCache = count < inCache ? count : inCache;
    if (fromCache > 0) {
        memcpy(out, mf->cache + mf->readIndex, static_cast<size_t>(fromCache));
        mf->readIndex += fromCache;
    }
    int32_t rest = count - fromCache;
    if (rest == 0)
        return;
    // The whole cache is consumed; the rest goes straight to the destination.
    mf->cachePos += static_cast<uint64_t>(mf->cacheCount);
    mf->readIndex = 0;
    mf->cacheCount = 0;
    // One call must deliver everything that is left; a partial read is an error, not a reason to
    // try again.
    int32_t got = mf->input->readAt(mf->input, mf->cachePos, out + fromCache, rest);
    if (got < 0)
        raiseError(mf, "I/O Error: %s", mf->input->errorText(mf->input));
    if (got != rest)
        raiseError(mf, "Short read: got %d bytes of %d", got, rest);
    mf->cachePos += static_cast<uint64_t>(rest);
}

void readString(MatroskaFile *mf, uint64_t size, char *buffer, int32_t bufferSize) {
    if (bufferSize < 1)
        raiseError(mf, "Invalid buffer size in readString: %d", bufferSize);
    // One byte is kept back for the NUL. What does not fit is skipped, so the position still ends
    // just after the element.
    uint64_t take = size < static_cast<uint64_t>(bufferSize - 1) ? size : static_cast<uint64_t>(bufferSize - 1);
    readBytes(mf, buffer, static_cast<int32_t>(take));
    skipBytes(mf, size - take);
    buffer[take] = '\0';
}

void skipBytes(MatroskaFile *mf, uint64_t count) {
    uint64_t inCache = static_cast<uint64_t>(mf->cacheCount - mf->readIndex);
    if (count <= inCache) {
        mf->readIndex += static_cast<int32_t>(count);
        return;
    }
    // The position has to be taken before readIndex is cleared. Nothing is read here, so a skip
    // past the end of the input shows only at the next read.
    mf->cachePos = addPosition(readPosition(mf), count);
    mf->readIndex = 0;
    mf->cacheCount = 0;
}

void seekTo(MatroskaFile *mf, uint64_t position) {
    // A target within the cached bytes, backwards as well as forwards, costs no new read.
    if (position >= mf->cachePos && position < addPosition(mf->cachePos, static_cast<uint64_t>(mf->cacheCount))) {
        mf->readIndex = static_cast<int32_t>(position - mf->cachePos);
        return;
    }
    mf->cachePos = position;
    mf->readIndex = 0;
    mf->cacheCount = 0;
}

char *readText(MatroskaFile *mf, uint64_t size) {
    uint64_t bufferSize = size + 1 < limit::textBytes + 1 ? size + 1 : limit::textBytes + 1;
    // The owner releases the block if readString throws; take() hands it to the caller only after
    // the read has succeeded.
    Owned text(mf, allocate(mf, bufferSize));
    if (!text.get())
        raiseError(mf, "Out of memory");
    readString(mf, size, static_cast<char *>(text.get()), static_cast<int32_t>(bufferSize));
    return static_cast<char *>(text.take());
}

void readFirstText(MatroskaFile *mf, uint64_t size, char *&field) {
    if (field)
        skipBytes(mf, size);
    else
        field = readText(mf, size);
}

void readLanguage(MatroskaFile *mf, uint64_t size, char field[4]) {
    memset(field, 0, 4);
    // The fourth byte stays zero, so the field is always a terminated string.
    uint64_t take = size < 3 ? size : 3;
    readBytes(mf, field, static_cast<int32_t>(take));
    skipBytes(mf, size - take);
}

bool Children::next(uint32_t &childId, uint64_t &size) {
    // The end is tested for equality, so the caller must consume exactly each child's bytes before
    // asking again. With an unknown size there is no end to meet, and false is never answered.
    if (known_ && readPosition(mf_) == end_)
        return false;
    childId = readChildId(mf_);
    size = readKnownSize(mf_);
    return true;
}

// The position must be that of the element's ID, not of its data. The read position is not
// restored afterwards.
void parseContainer(MatroskaFile *mf, uint64_t position) {
    seekTo(mf, position);
    uint32_t elementId = readId(mf);
    if (elementId == id::endOfInput)
        raiseError(mf, "Unexpected EOF in parseContainer");
    // Only a cluster may leave its size open.
    uint64_t size = elementId == id::Cluster ? readSize(mf) : readKnownSize(mf);
    switch (elementId) {
    case id::Chapters: parseChapters(mf, size); break;
    case id::Tags: parseTags(mf, size); break;
    case id::Info: parseSegmentInfo(mf, size); break;
    case id::Tracks: parseTracks(mf, size); break;
    case id::Attachments: parseAttachments(mf, size); break;
    case id::Cues: parseCues(mf, size); break;
    case id::Cluster: parseFirstCluster(mf, size); break;
    default: break;  // a seek entry pointing at something else has no effect
    }
}

void *allocate(MatroskaFile *mf, uint64_t size) {
    // The callback takes a 32-bit size; a larger one would be cut by the cast and yield a block
    // that is too small.
    if (size > 0xFFFFFFFFu)
        return nullptr;
    return mf->input->allocate(mf->input, static_cast<uint32_t>(size));
}

void release(MatroskaFile *mf, void *block) {
    if (block)
        mf->input->release(mf->input, block);
}

void growArray(MatroskaFile *mf, uint32_t &count, uint32_t &capacity, void *&items, size_t itemSize) {
    if (count < capacity)
        return;
    // Capacities run 1, 2, 4, 8 and so on. The doubling is done in 64 bits so that 2^31 becomes
    // 2^32 and is refused instead of wrapping to 0.
    uint64_t newCapacity = capacity ? uint64_t{capacity} * 2 : 1;
    uint64_t bytes = newCapacity * itemSize;
    void *grown = nullptr;
    if (newCapacity <= 0xFFFFFFFFu && bytes <= 0xFFFFFFFFu)
        grown = items ? mf->input->reallocate(mf->input, items, static_cast<uint32_t>(bytes))
                      : mf->input->allocate(mf->input, static_cast<uint32_t>(bytes));
    if (!grown)
        raiseError(mf, "Out of memory in ArrayAlloc");
    // Both fields change only after success, so a failed growth leaves the old array usable and
    // releasable. The count is left to the caller.
    items = grown;
    capacity = static_cast<uint32_t>(newCapacity);
}

void trimArray(MatroskaFile *mf, uint32_t count, uint32_t &capacity, void *&items, size_t itemSize) {
    if (!items || count == capacity)
        return;
    if (count == 0) {
        // A resize to nothing would leave it open whether the block was freed.
        release(mf, items);
        items = nullptr;
        capacity = 0;
        return;
    }
    void *trimmed = mf->input->reallocate(mf->input, items, static_cast<uint32_t>(count * itemSize));
    // A failed shrink is no error: the old block remains valid with its old capacity.
    if (trimmed) {
        items = trimmed;
        capacity = count;
    }
}

uint64_t scaleTime(__int128 units, uint64_t segmentScale, int64_t trackScale) {
    constexpr uint64_t most = ~uint64_t{0};
    if (units == 0 || trackScale == 0)
        return 0;
    if ((units < 0) != (trackScale < 0))
        return 0;  // before the first block: clamped, never wrapped
    // Negating as unsigned is defined even for the smallest signed value.
    unsigned __int128 magnitude = units < 0 ? -(unsigned __int128)units : (unsigned __int128)units;
    if (magnitude > most)
        magnitude = most;
    unsigned __int128 product = magnitude * segmentScale;  // below 2^128
    uint64_t factor = trackScale < 0 ? -(uint64_t)trackScale : (uint64_t)trackScale;
    // 2^32 stands for a track scale of 1.0, so no further scaling is needed.
    if (factor == uint64_t{1} << 32)
        return product > most ? most : (uint64_t)product;
    // (product x factor) >> 32, in two halves so nothing overflows.
    uint64_t high = (uint64_t)(product >> 64);
    uint64_t low = (uint64_t)product;
    unsigned __int128 highPart = (unsigned __int128)high * factor;  // scaled by 2^64
    // This half counts in units of 2^32 once shifted down, so 2^32 or more of them already exceed
    // 64 bits.
    if (highPart >> 32)
        return most;
    // The high half has no fraction to lose, so only the low half is rounded down. With 100 units,
    // a segment scale of 1000000 and a track scale of 2^31 (one half), the result is 50000000.
    unsigned __int128 result = (highPart << 32) + (((unsigned __int128)low * factor) >> 32);
    return result > most ? most : (uint64_t)result;
}

__int128 unitsSinceFirstBlock(const MatroskaFile *mf, uint64_t timecode) {
    // The 128-bit difference cannot wrap: timecode 10 with a first block at -5 gives 15. It is
    // negative for times before the first block, which scaleTime clamps to 0 when the track scale
    // is positive.
    return (__int128)timecode - (__int128)(int64_t)mf->firstClusterTimecode;
}

}  // namespace mkv
