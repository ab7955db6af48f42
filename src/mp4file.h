// MP4File: the file object, one per handle of the C interface. It owns the
// platform File, the box tree (m_pRootAtom) and the track objects.
//
// The byte and bit I/O members (mp4file_io.cpp) read and write the library's
// field encodings at the current position of the File, or of an in-memory
// buffer that stands in for the file while descriptors and hint samples are
// built or parsed. The tree members (mp4file.cpp) open a file, read its box
// tree, place new atoms and find atoms and properties by dotted path.
#pragma once

#include <cstdint>
#include <string>

#include "platform/io.h"
#include "src/exception.h"
#include "src/log.h"
#include "src/mp4util.h"

namespace mp4::impl {

using mp4::platform::io::File;
using mp4::platform::io::FileMode;

class MP4Atom;
class MP4Property;
class MP4RootAtom;

class MP4File {
public:
    MP4File();
    virtual ~MP4File();
    MP4File(const MP4File&) = delete;
    MP4File& operator=(const MP4File&) = delete;

    // ---- Opening and reading the tree -------------------------------------------

    // Makes m_file (over the caller's callbacks when given) and opens it;
    // "open(<name>) failed" when the file cannot be opened.
    void Open(const char* name, FileMode mode, const MP4ProviderCallbacks* callbacks = nullptr);
    // Reads the whole box tree from offset 0.
    void ReadFromFile();

    // The name of m_file; "assert failure: (m_file)" without one.
    const std::string& GetFilename();
    bool IsWriteMode();
    // The write guard: "operation not permitted in read mode", located at the
    // caller's source file, line and function, when no File is set or it is
    // open for reading.
    void CheckWriteAccess(const char* file, int line, const char* function);

    // The 64-bit settings (m_createFlags): "mdat" and "stbl" follow the
    // 64-bit-data flag, "mvhd", "tkhd" and "mdhd" the 64-bit-time flag.
    bool Wants64Bit(const char* atomType);
    // A box read with a 64-bit header sets the flag its type belongs to.
    void Record64BitAtom(const char* atomType);

    // ---- Atoms in the tree ---------------------------------------------------------

    // The root for null or "", else the atom at the path from the root, or null.
    MP4Atom* FindAtom(const char* name);
    // A new atom from the factory, placed at `index` among the parent's
    // children and then generated.
    MP4Atom* InsertChildAtom(MP4Atom* pParentAtom, const char* childName, uint32_t index);
    MP4Atom* AddChildAtom(const char* parentName, const char* childName);
    // The atom the path names below the ancestor, creating the missing ones.
    MP4Atom* AddDescendantAtoms(MP4Atom* pAncestorAtom, const char* descendantNames);
    MP4Atom* AddDescendantAtomsAt(const char* ancestorName, const char* descendantNames);

    // ---- Properties by dotted path from the root ("moov.mvhd.timeScale") -------------

    bool FindProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex = nullptr);
    // Found and of the kind asked for, else "no such property - <name>" or
    // "type mismatch - property <name> type <kind>".
    void FindIntegerProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex = nullptr);
    void FindFloatProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex = nullptr);
    void FindStringProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex = nullptr);
    void FindBytesProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex = nullptr);

    uint64_t GetIntegerProperty(const char* name);
    float GetFloatProperty(const char* name);
    const char* GetStringProperty(const char* name);  // owned by the property
    // A new copy from MP4Malloc (none and 0 for an empty value).
    void GetBytesProperty(const char* name, uint8_t** ppValue, uint32_t* pValueSize);
    void SetIntegerProperty(const char* name, uint64_t value);
    void SetFloatProperty(const char* name, float value);
    void SetStringProperty(const char* name, const char* value);
    void SetBytesProperty(const char* name, const uint8_t* pValue, uint32_t valueSize);

    // ---- Bounded reading ---------------------------------------------------------------
    // While a box or descriptor is read, reading is bounded by the end of the
    // innermost box: sizes and counts read from the file are checked against
    // the bytes left before it, and nesting is limited, so that a damaged
    // file fails with a clear error instead of a huge allocation or a deep
    // recursion. MP4ReadScope sets and restores the bound.

    // Bytes from the current position to the read limit (or to the end of
    // the file or memory buffer, whichever comes first).
    uint64_t GetBytesLeftToRead();
    uint32_t GetReadDepth() const { return m_readDepth; }

    // Reads bytes at a file position straight from m_file, whether or not a
    // memory buffer is enabled, and returns to where the file was.
    void ReadFileRange(uint64_t position, uint8_t* buf, uint32_t bufsiz);

    // The file name for log lines: never throws ("" without a File).
    const char* GetLogName() const;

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
    friend class MP4ReadScope;

    File* m_file = nullptr;
    uint32_t m_createFlags = 0;  // bit 0: 64-bit data, bit 1: 64-bit time
    MP4RootAtom* m_pRootAtom = nullptr;

    uint64_t m_readLimit = UINT64_MAX;
    uint32_t m_readDepth = 0;

    uint8_t* m_memoryBuffer = nullptr;
    uint64_t m_memoryBufferPosition = 0;
    uint64_t m_memoryBufferSize = 0;

    uint8_t m_numReadBits = 0;
    uint8_t m_readBitsByte = 0;
    uint8_t m_numWriteBits = 0;
    uint8_t m_writeBitsByte = 0;
};

// Bounds reading to the box that ends at `end` (UINT64_MAX keeps the outer
// bound) for its lifetime and counts one level of nesting; a level beyond
// MP4Atom::kMaxReadDepth throws. The outer bound comes back on destruction,
// also when an exception unwinds.
class MP4ReadScope {
public:
    MP4ReadScope(MP4File& file, uint64_t end, uint64_t position);
    ~MP4ReadScope();
    MP4ReadScope(const MP4ReadScope&) = delete;
    MP4ReadScope& operator=(const MP4ReadScope&) = delete;

private:
    MP4File& m_file;
    uint64_t m_savedLimit;
};

}  // namespace mp4::impl
