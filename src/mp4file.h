// MP4File: the file object, one per handle of the C interface. It owns the
// platform File, the box tree and the track objects.
//
// The byte and bit I/O members (mp4file_io.cpp) read and write the library's
// field encodings at the current position of the File, or of an in-memory
// buffer that stands in for the file while descriptors and hint samples are
// built or parsed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/io.h"
#include "src/exception.h"
#include "src/log.h"
#include "src/mp4util.h"

namespace mp4::impl {

using mp4::platform::io::File;

class MP4File {
public:
    MP4File();
    virtual ~MP4File();
    MP4File(const MP4File&) = delete;
    MP4File& operator=(const MP4File&) = delete;

    // ---- Position, size and raw bytes ------------------------------------
    // Operations with an optional File use it instead of m_file; while a
    // memory buffer is enabled they work on the buffer and ignore both.
    uint64_t GetPosition(File* file = nullptr);
    void SetPosition(uint64_t pos, File* file = nullptr);
    uint64_t GetSize(File* file = nullptr);

    void ReadBytes(uint8_t* buf, uint32_t bufsiz, File* file = nullptr);
    void PreviewBytes(uint8_t* buf, uint32_t bufsiz, File* file = nullptr);
    void WriteBytes(const uint8_t* buf, uint32_t bufsiz, File* file = nullptr);

    void EnableMemoryBuffer(uint8_t* pBytes = nullptr, uint64_t numBytes = 0);
    void DisableMemoryBuffer(uint8_t** ppBytes = nullptr, uint64_t* pNumBytes = nullptr);
    bool IsMemoryBufferEnabled() const { return m_memoryBuffer != nullptr; }

    // ---- Integers (big-endian) ---------------------------------------------
    uint8_t ReadBE8();
    uint16_t ReadBE16();
    uint32_t ReadBE24();
    uint32_t ReadBE32();
    uint64_t ReadBE64();
    uint64_t ReadUInt(uint8_t size);  // 1, 2, 3, 4 or 8 bytes
    void WriteBE8(uint8_t value);
    void WriteBE16(uint16_t value);
    void WriteBE24(uint32_t value);
    void WriteBE32(uint32_t value);
    void WriteBE64(uint64_t value);

    // ---- Fixed point and floats ----------------------------------------------
    float ReadFixedPoint16();
    float ReadFixedPoint32();
    float ReadIeeeFloat();
    void WriteFixed16(float value);
    void WriteFixed32(float value);
    void WriteIeeeFloat(float value);

    // ---- Strings (returned blocks come from MP4Malloc; the caller owns them) ---
    char* ReadCString();
    void WriteCString(const char* string);
    char* ReadCountedString(uint8_t charSize = 1, bool allowExpandedCount = false, uint8_t fixedLength = 0);
    void WriteCountedString(const char* string, uint8_t charSize = 1, bool allowExpandedCount = false,
                            uint32_t fixedLength = 0);

    // ---- Bits and MPEG-4 lengths -----------------------------------------------
    uint64_t ReadBits(uint8_t numBits);
    void ResetReadBits() { m_numReadBits = 0; }
    void WriteBits(uint64_t bits, uint8_t numBits);
    void FillPendingBits(bool ones = false);
    uint32_t ReadExpandableLength();  // MP4 expandable length, at most 4 bytes
    void WriteMpegLength(uint32_t value, bool compact = false);

protected:
    File* m_file = nullptr;

    uint8_t* m_memoryBuffer = nullptr;
    uint64_t m_memoryBufferPosition = 0;
    uint64_t m_memoryBufferSize = 0;

    uint8_t m_numReadBits = 0;
    uint8_t m_readBitsByte = 0;
    uint8_t m_numWriteBits = 0;
    uint8_t m_writeBitsByte = 0;
};

}  // namespace mp4::impl
