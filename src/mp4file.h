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
#include "src/mp4array.h"
#include "src/mp4util.h"

namespace mp4::impl {

using mp4::platform::io::File;
using mp4::platform::io::FileMode;

class MP4Atom;
class MP4IntegerProperty;
class MP4Property;
class MP4RootAtom;
class MP4Track;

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
    // Reads the whole box tree from offset 0 and builds the track objects.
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

    // ---- Reading a whole file (mp4file_read.cpp) --------------------------------------

    // Opens the file read-only, reads its tree, builds its tracks and caches
    // the movie header fields.
    void Read(const char* name, const MP4ProviderCallbacks* callbacks = nullptr);
    // One entry per "moov.trak" in the trak-id list, one track object per
    // trak that makes a valid track.
    void GenerateTracks();
    // Finds moov.mvhd modificationTime, timeScale and duration.
    void CacheProperties();

    // ---- Tracks and the movie header (mp4file_read.cpp) ------------------------------

    // Position in the track list of the track with that id; "Track id <id>
    // doesn't exist" when there is none.
    uint16_t FindTrackIndex(uint32_t trackId);
    MP4Track* GetTrack(uint32_t trackId);
    uint32_t GetNumberOfTracks() { return m_pTracks.Size(); }
    MP4Track* GetTrackAt(uint32_t index) { return m_pTracks[index]; }
    uint32_t GetMovieTimeScale();
    uint64_t GetDuration();
    // Raises the movie duration to `duration` when that is greater.
    void UpdateMovieDuration(uint64_t duration);

    // ---- Per-track paths and their readers (mp4file_accessors.cpp) ---------------------

    // Position of the track's trak among the "moov.trak" boxes.
    uint16_t FindTrakAtomIndex(uint32_t trackId);
    // "moov.trak[<index>]" or "moov.trak[<index>].<name>" in the shared path
    // buffer, valid until the next path is formatted.
    char* MakeTrackName(uint32_t trackId, const char* name);
    MP4Atom* FindTrackAtom(uint32_t trackId, const char* name);
    uint64_t GetTrackIntegerValue(uint32_t trackId, const char* name);
    float GetTrackFloatValue(uint32_t trackId, const char* name);
    const char* GetTrackStringValue(uint32_t trackId, const char* name);
    void GetTrackBytesValue(uint32_t trackId, const char* name, uint8_t** ppValue, uint32_t* pValueSize);
    // (The per-track setters are declared here by the track-creation side.)

    // ---- Track and movie accessors: the readers (mp4file_accessors.cpp) ---------------

    uint32_t CountTracks(const char* type = nullptr, uint8_t subType = 0);
    uint32_t FindTrackId(uint16_t index, const char* type = nullptr, uint8_t subType = 0);

    const char* GetTrackType(uint32_t trackId);
    uint32_t GetTrackTimeScale(uint32_t trackId);
    uint64_t GetTrackDuration(uint32_t trackId);
    uint32_t GetTrackNumberOfSamples(uint32_t trackId);
    uint64_t GetTrackFixedSampleDuration(uint32_t trackId);
    double GetTrackVideoFrameRate(uint32_t trackId);
    uint64_t ConvertFromTrackDuration(uint32_t trackId, uint64_t duration, uint32_t timeScale);
    int GetTrackAudioChannels(uint32_t trackId);
    // Three letters and a NUL into `code` (4 bytes).
    bool GetTrackLanguage(uint32_t trackId, char* code);
    // A new NUL-terminated text the caller releases with MP4ReleaseMemory.
    bool GetTrackName(uint32_t trackId, char** name);

    uint8_t GetTrackEsdsObjectTypeId(uint32_t trackId);
    uint8_t GetTrackAudioMpeg4Type(uint32_t trackId);
    // New copies the caller releases.
    void GetTrackESConfiguration(uint32_t trackId, uint8_t** ppConfig, uint32_t* pConfigSize);
    void GetTrackVideoMetadata(uint32_t trackId, uint8_t** ppConfig, uint32_t* pConfigSize);
    // Null-terminated arrays of new copies of the parameter sets and their
    // sizes; the caller releases every copy and every array.
    void GetTrackH264SeqPictHeaders(uint32_t trackId, uint8_t*** pppSeqHeader, uint32_t** ppSeqHeaderSize,
                                    uint8_t*** pppPictHeader, uint32_t** ppPictHeaderSize);
    // The type of the track's single sample entry, owned by that box; null
    // (after an error line) when "stsd" holds other than one entry.
    const char* GetTrackMediaDataName(uint32_t trackId);
    bool GetTrackMediaDataOriginalFormat(uint32_t trackId, char* originalFormat, uint32_t buflen);
    bool IsIsmaCrypMediaTrack(uint32_t trackId);

    uint32_t GetSampleSize(uint32_t trackId, uint32_t sampleId);
    uint32_t GetSampleIdFromTime(uint32_t trackId, uint64_t when, bool wantSyncSample = false);
    uint64_t GetSampleTime(uint32_t trackId, uint32_t sampleId);
    uint64_t GetSampleDuration(uint32_t trackId, uint32_t sampleId);
    uint64_t GetSampleRenderingOffset(uint32_t trackId, uint32_t sampleId);
    bool GetSampleSync(uint32_t trackId, uint32_t sampleId);
    void ReadSample(uint32_t trackId, uint32_t sampleId, uint8_t** ppBytes, uint32_t* pNumBytes,
                    uint64_t* pStartTime = nullptr, uint64_t* pDuration = nullptr,
                    uint64_t* pRenderingOffset = nullptr, bool* pIsSyncSample = nullptr,
                    bool* pHasDependencyFlags = nullptr, uint32_t* pDependencyFlags = nullptr);

    uint8_t GetODProfileLevel();
    uint8_t GetSceneProfileLevel();
    uint8_t GetVideoProfileLevel();
    uint8_t GetAudioProfileLevel();
    uint8_t GetGraphicsProfileLevel();
    const char* GetSessionSdp();  // owned by the property
    // (The setters are declared here by the writing side.)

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

    // Whether m_memoryBuffer was allocated here (and is released with the
    // object) rather than handed in by a caller who keeps it.
    bool m_memoryBufferOwned = false;

    // The trak-id list: one id per "moov.trak" in file order (0 for a trak
    // without one); the track list: the track objects, owned, in the order
    // they were made.
    MP4DynArray<uint32_t> m_trakIdList;
    MP4DynArray<MP4Track*> m_pTracks;
    uint32_t m_odTrackId = 0;
    bool m_useIsma = false;

    // The cached movie header fields (owned by the tree).
    MP4IntegerProperty* m_pModificationProperty = nullptr;
    MP4IntegerProperty* m_pTimeScaleProperty = nullptr;
    MP4IntegerProperty* m_pDurationProperty = nullptr;

    // The shared path buffer of the track paths, and the edit path buffer
    // (allocated on first use).
    char m_pathBuffer[1024] = {};
    char* m_editPathBuffer = nullptr;

    // ---- Fields of the writing, hint and compliance sides -----------------------------
    // (declared here by those sides)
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
