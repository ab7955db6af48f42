// MP4File's byte and bit I/O: big-endian integers, fixed point, floats,
// strings, bit fields and MPEG-4 lengths, on the open File or on a memory
// buffer that stands in for it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/io.h"
#include "src/engine/file.h"
#include "src/util/exception.h"
#include "src/util/log.h"
#include "src/util/owned.h"
#include "src/util/utilities.h"

namespace mp4::impl {

using mp4::platform::io::errorText;
using mp4::platform::io::lastErrorCode;

// Joins what failed and the reason into one text: a code of 0 gives "seek failed: no reason
// given". Callers fetch lastErrorCode() into a local first, so the text and the exception carry
// the same code.
std::string FileFailureText(const char* what, int code)
{
    return std::string(what) + ": " + (code ? errorText(code) : std::string("no reason given"));
}

// ---- Position, size and raw bytes ----------------------------------------

uint64_t MP4File::GetPosition(File* file)
{
    // An enabled memory buffer goes before any file, even one passed in explicitly. The same test
    // opens SetPosition, GetSize, ReadBytes and WriteBytes, so all five agree on where the bytes
    // are.
    if (m_memoryBuffer)
        return m_memoryBufferPosition;
    if (!file)
        file = m_file;
    ASSERT(file);
    return file->position();
}

void MP4File::SetPosition(uint64_t pos, File* file)
{
    if (m_memoryBuffer) {
        // A position equal to the size is allowed: reading there fails, while writing there makes
        // the buffer grow.
        if (pos > m_memoryBufferSize)
            THROW_EXCEPTION("position out of range");
        m_memoryBufferPosition = pos;
        return;
    }
    if (!file)
        file = m_file;
    ASSERT(file);
    if (file->seek(pos)) {
        int code = lastErrorCode();
        THROW_PLATFORM_EXCEPTION(FileFailureText("seek failed", code), code);
    }
}

uint64_t MP4File::GetSize(File* file)
{
    // For a memory buffer this is the allocated capacity, not the number of bytes written. After
    // 10 bytes written to a default buffer it gives 4096, while DisableMemoryBuffer reports 10.
    if (m_memoryBuffer)
        return m_memoryBufferSize;
    if (!file)
        file = m_file;
    ASSERT(file);
    return file->size();
}

void MP4File::ReadBytes(uint8_t* buf, uint32_t bufsiz, File* file)
{
    // Tested before the pointer, so an empty read may come with a null buffer.
    if (bufsiz == 0)
        return;
    ASSERT(buf);
    WARNING(m_numReadBits > 0);

    if (m_memoryBuffer) {
        if (m_memoryBufferPosition + bufsiz > m_memoryBufferSize)
            THROW_EXCEPTION("not enough bytes, reached end-of-memory");
        std::memcpy(buf, m_memoryBuffer + m_memoryBufferPosition, bufsiz);
        m_memoryBufferPosition += bufsiz;
        return;
    }

    if (!file)
        file = m_file;
    ASSERT(file);
    uint64_t transferred;
    if (file->read(buf, bufsiz, transferred, 0)) {
        // errno 0: the file ended before the bytes asked for.
        int code = lastErrorCode();
        if (code == 0)
            THROW_EXCEPTION("not enough bytes, reached end-of-file");
        THROW_PLATFORM_EXCEPTION(FileFailureText("read failed", code), code);
    }
    // A read can also succeed with fewer bytes than asked for. Callers such as ReadBE32 use the
    // whole buffer without a check of their own, so a short read has to throw.
    if (transferred != bufsiz)
        THROW_EXCEPTION("not enough bytes, reached end-of-file");
}

// Looks ahead: the position is noted and put back, so the next read gets the same bytes again.
void MP4File::PreviewBytes(uint8_t* buf, uint32_t bufsiz, File* file)
{
    uint64_t pos = GetPosition(file);
    ReadBytes(buf, bufsiz, file);
    SetPosition(pos, file);
}

void MP4File::WriteBytes(const uint8_t* buf, uint32_t bufsiz, File* file)
{
    // Whole bytes may not be written while a bit field is partly filled, or they would land before
    // its pending bits. The value 8 is let through because WriteBits calls here with its full byte
    // before it resets the counter.
    ASSERT(m_numWriteBits == 0 || m_numWriteBits >= 8);
    if (!buf || bufsiz == 0)
        return;

    if (m_memoryBuffer) {
        MakeMemoryRoom(bufsiz);
        std::memcpy(m_memoryBuffer + m_memoryBufferPosition, buf, bufsiz);
        m_memoryBufferPosition += bufsiz;
        return;
    }

    if (!file)
        file = m_file;
    ASSERT(file);
    uint64_t transferred;
    if (file->write(buf, bufsiz, transferred, 0)) {
        int code = lastErrorCode();
        THROW_PLATFORM_EXCEPTION(FileFailureText("write failed", code), code);
    }
    if (transferred != bufsiz)
        THROW_EXCEPTION("not all bytes written");
}

// Makes sure that size bytes fit at the current position, which stays as it is. With 4096 bytes,
// position 4090 and 10 more to write, the new size is (4096 + 10) * 2 = 8212. As the position
// never exceeds the old size, the result is large enough. The block may move, so no pointer into
// it may be kept across this call.
void MP4File::MakeMemoryRoom(uint64_t size)
{
    if (m_memoryBufferPosition + size <= m_memoryBufferSize)
        return;
    uint64_t grown = (m_memoryBufferSize + size) * 2;
    m_memoryBuffer = static_cast<uint8_t*>(MP4Realloc(m_memoryBuffer, grown));
    m_memoryBufferSize = grown;
    // The grown block is a new one, whoever held the old.
    m_memoryBufferOwned = true;
}

// Copies size bytes found at the given file position to the current write position, which is in
// the memory buffer when one is enabled and in the open file otherwise.
void MP4File::WriteFileRange(uint64_t position, uint64_t size)
{
    if (size == 0)
        return;
    if (m_memoryBuffer) {
        // Room for the whole range is made once, so the buffer doesn't move while the loop below
        // reads straight into it.
        MakeMemoryRoom(size);
        // With a hole list the bytes are not read at all. The hole notes where in the buffer they
        // belong and where in the file they lie, and the position still moves on, so whatever
        // follows gets the same offset as with a real copy.
        if (m_memoryHoles) {
            m_memoryHoles->push_back(BoxHole{m_memoryBufferPosition, position, size});
            m_memoryBufferPosition += size;
            return;
        }
        for (uint64_t done = 0; done < size;) {
            // The length passed to ReadFileRange is 32 bits wide, so a larger range goes in pieces
            // of at most 1 GiB.
            uint32_t piece = uint32_t(std::min<uint64_t>(size - done, uint64_t(1) << 30));
            ReadFileRange(position + done, m_memoryBuffer + m_memoryBufferPosition, piece);
            m_memoryBufferPosition += piece;
            done += piece;
        }
        return;
    }
    // A piece small enough to come from memory the process already uses.
    constexpr uint32_t kPiece = 1u << 16;
    MP4Block<> piece = MP4AllocBlock(uint32_t(std::min<uint64_t>(size, kPiece)));
    for (uint64_t done = 0; done < size;) {
        // The last piece is what remains: 150000 bytes go as 65536, 65536 and 18928.
        uint32_t n = uint32_t(std::min<uint64_t>(kPiece, size - done));
        ReadFileRange(position + done, piece.get(), n);
        WriteBytes(piece.get(), n);
        done += n;
    }
}

// True only for a file opened for modification, and only while neither a memory buffer stands in
// for it nor m_rangeSource is set, as it is while OptimizeThrough writes its result.
bool MP4File::KeepsTablesInFile() const
{
    return m_file && m_file->mode() == mp4::platform::io::MODE_MODIFY && !m_memoryBuffer && !m_rangeSource;
}

// Works on the two files it is given and ignores the memory buffer. CopyChunksInterleaved computes
// its new chunk offsets on the basis that successive copies land one after the other from the
// target's current position.
void MP4File::CopyFileRange(File* source, uint64_t sourceOffset, uint64_t size, File* target)
{
    ASSERT(source && target);
    uint64_t transferred = 0;
    if (target->copyFrom(*source, sourceOffset, size, transferred)) {
        int code = lastErrorCode();
        // As in ReadBytes, a failure with code 0 means that the source ended too early.
        if (code == 0)
            THROW_EXCEPTION("not enough bytes, reached end-of-file");
        THROW_PLATFORM_EXCEPTION(FileFailureText("copy failed", code), code);
    }
}

// Redirects the reads and writes of this class to memory until DisableMemoryBuffer. Given bytes
// are used in place and not marked as owned; without them a block of numBytes, or 4096 for 0, is
// allocated. Buffers don't nest, which the assertion enforces.
void MP4File::EnableMemoryBuffer(uint8_t* pBytes, uint64_t numBytes)
{
    ASSERT(!m_memoryBuffer);
    if (pBytes) {
        m_memoryBuffer = pBytes;
        m_memoryBufferSize = numBytes;
        m_memoryBufferOwned = false;
    } else {
        m_memoryBufferSize = numBytes ? numBytes : 4096;
        m_memoryBuffer = static_cast<uint8_t*>(MP4Malloc(m_memoryBufferSize));
        m_memoryBufferOwned = true;
    }
    m_memoryBufferPosition = 0;
}

// Ends the redirection and hands out the block, with the current position as its length. A caller
// that moved back with SetPosition must return to the end first, or it gets too small a count. The
// block can differ from the one given to EnableMemoryBuffer, since growing replaces it.
void MP4File::DisableMemoryBuffer(uint8_t** ppBytes, uint64_t* pNumBytes)
{
    if (!m_memoryBuffer)
        THROW_EXCEPTION("assert failure: (m_memoryBuffer != __null)");
    if (ppBytes)
        *ppBytes = m_memoryBuffer;
    if (pNumBytes)
        *pNumBytes = m_memoryBufferPosition;
    // Whatever was handed out is the caller's now.
    m_memoryBuffer = nullptr;
    m_memoryBufferOwned = false;
    m_memoryBufferSize = 0;
    m_memoryBufferPosition = 0;
}

// ---- Integers ------------------------------------------------------------------

uint8_t MP4File::ReadBE8()
{
    uint8_t b;
    ReadBytes(&b, 1);
    return b;
}

uint16_t MP4File::ReadBE16()
{
    uint8_t b[2];
    ReadBytes(b, 2);
    return uint16_t(b[0] << 8 | b[1]);
}

uint32_t MP4File::ReadBE24()
{
    uint8_t b[3];
    ReadBytes(b, 3);
    return uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2];
}

uint32_t MP4File::ReadBE32()
{
    uint8_t b[4];
    ReadBytes(b, 4);
    // The casts come before the shifts because a byte is promoted to a signed int, where shifting
    // a high bit into the sign position is a trap.
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

uint64_t MP4File::ReadBE64()
{
    uint8_t b[8];
    ReadBytes(b, 8);
    uint64_t value = 0;
    for (uint8_t byte : b)
        value = value << 8 | byte;
    return value;
}

// Reads an integer whose width is known only at run time. Widths other than 1, 2, 3, 4 and 8 bytes
// fail the assertion.
uint64_t MP4File::ReadUInt(uint8_t size)
{
    switch (size) {
    case 1:
        return ReadBE8();
    case 2:
        return ReadBE16();
    case 3:
        return ReadBE24();
    case 4:
        return ReadBE32();
    case 8:
        return ReadBE64();
    default:
        ASSERT(false);
        return 0;
    }
}

void MP4File::WriteBE8(uint8_t value)
{
    WriteBytes(&value, 1);
}

void MP4File::WriteBE16(uint16_t value)
{
    uint8_t b[2] = {uint8_t(value >> 8), uint8_t(value)};
    WriteBytes(b, 2);
}

void MP4File::WriteBE24(uint32_t value)
{
    uint8_t b[3] = {uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    WriteBytes(b, 3);
}

void MP4File::WriteBE32(uint32_t value)
{
    uint8_t b[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    WriteBytes(b, 4);
}

void MP4File::WriteBE64(uint64_t value)
{
    uint8_t b[8];
    // Fills the array from its end: the lowest byte goes last, and each shift brings the next
    // higher one down.
    for (int i = 7; i >= 0; i--, value >>= 8)
        b[i] = uint8_t(value);
    WriteBytes(b, 8);
}

// ---- Fixed point and floats --------------------------------------------------------

namespace {

// Truncation toward zero that stays defined for every float: values beyond
// 64 bits clamp and NaN gives 0. Only the low bits are kept by the callers.
int64_t truncated(double value)
{
    if (std::isnan(value))
        return 0;
    // As a double this constant is rounded up to 2^63, the first value that no longer fits, so the
    // comparison has to include equality.
    if (value >= 9223372036854775807.0)
        return INT64_MAX;
    if (value <= -9223372036854775808.0)
        return INT64_MIN;
    return int64_t(value);
}

std::string outOfRange(float value)
{
    std::ostringstream text;
    text << value << " out of range";
    return text.str();
}

}  // namespace

// Reads 8.8 fixed point: the bytes 01 80 give 1 + 128/256 = 1.5.
float MP4File::ReadFixedPoint16()
{
    uint8_t iPart = ReadBE8();
    uint8_t fPart = ReadBE8();
    return float(iPart) + float(fPart) * (1.0f / 256.0f);
}

float MP4File::ReadFixedPoint32()
{
    uint16_t iPart = ReadBE16();
    uint16_t fPart = ReadBE16();
    // A float has 24 significant bits, so a 16.16 value that uses more of them is rounded here.
    return float(iPart) + float(fPart) * (1.0f / 65536.0f);
}

float MP4File::ReadIeeeFloat()
{
    uint32_t bits = ReadBE32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void MP4File::WriteFixed16(float value)
{
    if (value >= 256.0f)
        THROW_PLATFORM_EXCEPTION(outOfRange(value), 34);
    int64_t iPart = truncated(value);
    // The fraction is worked out in double and then cut, not rounded: 1.5 leaves 0.5 * 256 = 128
    // and is written as 01 80. A NaN passes the range test above and is written as two zero bytes.
    int64_t fPart = truncated((double(value) - double(uint8_t(iPart))) * 256.0);
    WriteBE8(uint8_t(iPart));
    WriteBE8(uint8_t(fPart));
}

void MP4File::WriteFixed32(float value)
{
    if (value >= 65536.0f)
        THROW_PLATFORM_EXCEPTION(outOfRange(value), 34);
    int64_t iPart = truncated(value);
    int64_t fPart = truncated((double(value) - double(uint16_t(iPart))) * 65536.0);
    WriteBE16(uint16_t(iPart));
    WriteBE16(uint16_t(fPart));
}

void MP4File::WriteIeeeFloat(float value)
{
    uint32_t bits;
    // Copying the bits avoids reading a float through an integer pointer, which the aliasing rules
    // forbid.
    std::memcpy(&bits, &value, sizeof bits);
    WriteBE32(bits);
}

// ---- Strings ---------------------------------------------------------------------

char* MP4File::ReadCString()
{
    uint32_t capacity = 64;
    uint32_t length = 0;
    MP4Block<char> data = MP4AllocBlock<char>(capacity);
    for (;;) {
        if (length == capacity) {
            capacity *= 2;
            MP4ResizeBlock(data, capacity);
        }
        ReadBytes(reinterpret_cast<uint8_t*>(data.get()) + length, 1);
        if (data.get()[length] == '\0')
            break;
        length++;
    }
    MP4ResizeBlock(data, size_t(length) + 1);
    return data.release();
}

void MP4File::WriteCString(const char* string)
{
    if (!string) {
        WriteBE8(0);
        return;
    }
    WriteBytes(reinterpret_cast<const uint8_t*>(string), uint32_t(std::strlen(string) + 1));
}

// Reads a character count, then the text, and returns it with a zero byte added; the block is the
// caller's. A nonzero fixedLength is the size of the whole field including a one-byte count, so 32
// leaves 31 bytes for text and padding.
char* MP4File::ReadCountedString(uint8_t charSize, bool allowExpandedCount, uint8_t fixedLength)
{
    uint32_t charLength = 0;
    if (allowExpandedCount) {
        uint8_t b;
        uint32_t countBytes = 0;
        // Count bytes are added up until one is below 255: 255, 255, 10 means 520 characters.
        // After 25 bytes of 255 another one is refused, which bounds the allocation below.
        do {
            if (countBytes == 25)
                THROW_PLATFORM_EXCEPTION("Counted string too long 25 * 255", 34);
            b = ReadBE8();
            countBytes++;
            charLength += b;
        } while (b == 255);
    } else {
        charLength = ReadBE8();
    }

    if (fixedLength && charLength > uint32_t(fixedLength - 1)) {
        globalLog.printError("Warning (%s) in %s at line %u", "charLength > fixedLength - 1", __FILE__,
                             unsigned(__LINE__));
        charLength = fixedLength - 1;
    }

    uint32_t byteLength = charLength * charSize;
    MP4Block<char> data = MP4AllocBlock<char>(size_t(byteLength) + 1);
    if (byteLength > 0)
        ReadBytes(reinterpret_cast<uint8_t*>(data.get()), byteLength);
    data.get()[byteLength] = '\0';

    // The rest of a fixed-size field is padding.
    if (fixedLength && byteLength < uint32_t(fixedLength - 1)) {
        // Large enough for any padding, since fixedLength is a uint8_t and at most 254 bytes can
        // be left.
        uint8_t padding[256];
        ReadBytes(padding, fixedLength - 1 - byteLength);
    }
    return data.release();
}

void MP4File::WriteCountedString(const char* string, uint8_t charSize, bool allowExpandedCount, uint32_t fixedLength)
{
    // A zero character size would leave no character count to write.
    ASSERT(charSize > 0);
    uint32_t byteLength = string ? uint32_t(std::strlen(string)) : 0;
    if (fixedLength && byteLength >= fixedLength)
        byteLength = fixedLength - 1;
    uint32_t charLength = byteLength / charSize;

    if (allowExpandedCount) {
        // A count that is a multiple of 255 still needs a closing byte: 255 is written as 255, 0,
        // because the reader goes on after each 255.
        while (charLength >= 255) {
            WriteBE8(255);
            charLength -= 255;
        }
        WriteBE8(uint8_t(charLength));
    } else {
        if (charLength > 255)
            THROW_PLATFORM_EXCEPTION("Length is " + std::to_string(charLength), 34);
        WriteBE8(uint8_t(charLength));
    }

    if (byteLength > 0)
        WriteBytes(reinterpret_cast<const uint8_t*>(string), byteLength);

    // Zeros fill the field up to fixedLength - 1 bytes after the count, in blocks of at most 256
    // because fixedLength is 32 bits wide here.
    if (fixedLength && byteLength < fixedLength - 1) {
        static const uint8_t zeros[256] = {};
        for (uint32_t left = fixedLength - 1 - byteLength; left > 0;) {
            uint32_t n = left < sizeof zeros ? left : uint32_t(sizeof zeros);
            WriteBytes(zeros, n);
            left -= n;
        }
    }
}

// ---- Bits and MPEG-4 lengths ------------------------------------------------------

uint64_t MP4File::ReadBits(uint8_t numBits)
{
    ASSERT(numBits > 0);
    ASSERT(numBits <= 64);
    uint64_t bits = 0;
    for (uint8_t i = 0; i < numBits; i++) {
        if (m_numReadBits == 0) {
            ReadBytes(&m_readBitsByte, 1);
            m_numReadBits = 8;
        }
        m_numReadBits--;
        bits = bits << 1 | ((m_readBitsByte >> m_numReadBits) & 1);
    }
    return bits;
}

void MP4File::WriteBits(uint64_t bits, uint8_t numBits)
{
    ASSERT(numBits <= 64);
    for (uint8_t i = numBits; i > 0; i--) {
        m_numWriteBits++;
        // The counter has already been raised, so the first bit of a byte is shifted by 7 and the
        // eighth by 0. Writing the value 5 in 3 bits leaves A0 pending, with a count of 3.
        m_writeBitsByte |= uint8_t(((bits >> (i - 1)) & 1) << (8 - m_numWriteBits));
        if (m_numWriteBits == 8) {
            WriteBytes(&m_writeBitsByte, 1);
            m_numWriteBits = 0;
            m_writeBitsByte = 0;
        }
    }
}

// Completes a started byte so that it gets written and whole-byte writes are allowed again. With
// three bits 101 pending, ones gives BF and zeros gives A0. Nothing is written when no bits are
// pending.
void MP4File::FillPendingBits(bool ones)
{
    if (m_numWriteBits)
        WriteBits(ones ? 0xFF : 0x00, uint8_t(8 - m_numWriteBits));
}

uint32_t MP4File::ReadExpandableLength()
{
    uint32_t length = 0;
    // At most four bytes of 7 bits are read, even if the fourth has its top bit set, so the result
    // stays below 2^28.
    for (int i = 0; i < 4; i++) {
        uint8_t b = ReadBE8();
        length = length << 7 | (b & 0x7F);
        if (!(b & 0x80))
            break;
    }
    return length;
}

// Writes a length that ReadExpandableLength can read, 7 bits per byte with the top bit set on all
// but the last. In compact form 300 becomes 82 2C; otherwise it takes the full four bytes, 80 80
// 82 2C, so the field's size doesn't depend on the value.
void MP4File::WriteMpegLength(uint32_t value, bool compact)
{
    if (value >= (1u << 28))
        THROW_PLATFORM_EXCEPTION("out of range: " + std::to_string(value), 34);
    int numBytes = 4;
    if (compact) {
        if (value < 0x80)
            numBytes = 1;
        else if (value < 0x4000)
            numBytes = 2;
        else if (value < 0x200000)
            numBytes = 3;
    }
    for (int k = numBytes - 1; k >= 0; k--) {
        uint8_t b = uint8_t((value >> (7 * k)) & 0x7F);
        if (k > 0)
            b |= 0x80;
        WriteBE8(b);
    }
}

}  // namespace mp4::impl
