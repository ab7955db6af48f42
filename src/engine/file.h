// MP4File: the file object, one per handle of the C interface. It owns the
// platform File, the box tree (m_pRootAtom) and the track objects.
//
// The byte and bit I/O members (file_io.cpp) read and write the library's
// field encodings at the current position of the File, or of an in-memory
// buffer that stands in for the file while descriptors and hint samples are
// built or parsed. The tree members (file.cpp) open a file, read its box
// tree, place new atoms and find atoms and properties by dotted path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "mp4/mp4.h"
#include "platform/io.h"
#include "src/util/array.h"
#include "src/util/owned.h"

namespace mp4::impl {

using mp4::platform::io::File;
using mp4::platform::io::FileMode;

// The text of a failed file operation: "<what>: <the system's reason>".
std::string FileFailureText(const char* what, int code);

class MP4Atom;
class MP4DescriptorProperty;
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

    // ---- Reading a whole file (file_read.cpp) --------------------------------------

    // Opens the file read-only, reads its tree, builds its tracks and caches
    // the movie header fields.
    void Read(const char* name, const MP4ProviderCallbacks* callbacks = nullptr);
    // One entry per "moov.trak" in the trak-id list, one track object per
    // trak that makes a valid track.
    void GenerateTracks();
    // Finds moov.mvhd modificationTime, timeScale and duration.
    void CacheProperties();

    // ---- Creating, modifying, finishing and optimizing -------------------------------------
    // (file_create.cpp: Create, SetFtypBrands; file_modify.cpp: Modify;
    //  file_finish.cpp: Close, FinishWrite, Optimize, Dump)

    // Creates (or truncates) the file and starts writing it: "ftyp" when
    // asked (with SetFtypBrands), a 128-byte padding "free", the open "mdat";
    // the movie box is written at Close. flags: 1 64-bit data ("mdat" header,
    // "co64"), 2 64-bit times (version-1 headers).
    void Create(const char* name, uint32_t flags, bool addFtyp, bool addIods, const char* majorBrand,
                uint32_t minorVersion, const char* const* compatibleBrands, uint32_t compatibleBrandsCount);
    // Create with "ftyp" (default brands) and "iods".
    void CreateWithDefaults(const char* name, uint32_t flags = 0);
    // Makes sure "ftyp" exists; with a major brand sets all three of its fields.
    void SetFtypBrands(const char* majorBrand, uint32_t minorVersion, const char* const* compatibleBrands,
                       uint32_t count);
    // Opens an existing file for reading and writing; false (nothing written)
    // when it has no "moov". What an interrupted edit left is repaired first.
    // New samples go into media data at the end of the file, opened with the
    // first of them; Close writes the new movie box by the in-place protocol
    // of file_modify.cpp, which never leaves the file without a complete
    // movie box and does not grow it when no sample was added.
    // One editor at a time: from the open to the close the file holds the
    // editors' lock, and a file another editor holds is refused at once
    // ("... is being changed by another program", IsHeldByAnotherEditor).
    bool Modify(const char* name);
    // Whether the last Modify was refused because another editor holds the file.
    bool IsHeldByAnotherEditor() const { return m_heldByAnotherEditor; }
    // Opens this edit's media data at the end of the file, once; tracks call
    // it before they write a chunk. Nothing for a file not being modified.
    void BeginMediaData();

    // Finishes a file open for writing (flags go to every track's
    // FinishWrite; bit 0 keeps the decoder bit rates) and closes it.
    void Close(uint32_t flags = 0);
    // Rewrites the source with the movie box first (and 64 KiB of free space
    // after it) and the chunks of all tracks interleaved by time, into the
    // destination or, without one, in place. The result is written beside
    // the file it replaces and renamed over it only after success
    // (ReplacementFile). A destination that is the source file (by device
    // and inode) and a fragmented source are refused before anything is
    // written. On failure the source is untouched and nothing is left.
    void Optimize(const char* srcFileName, const char* dstFileName = nullptr);
    static void Rename(const char* oldFileName, const char* newFileName);
    // Logs the box tree at level 4.
    void Dump(bool dumpImplicits = false);

    // ---- Atoms in the tree ---------------------------------------------------------

    // The root for null or "", else the atom at the path from the root, or null.
    MP4Atom* FindAtom(const char* name);
    // For a path "moov.trak[<index>]" or "moov.trak[<index>].<rest>" whose
    // trak is listed: that trak, and the path as the trak's own lookups
    // take it ("trak[<index>]..."); null for any other path.
    const char* ListedTrakPath(const char* name, MP4Atom** ppTrakAtom) const;
    // A new atom from the factory, placed at `index` among the parent's
    // children and then generated.
    MP4Atom* InsertChildAtom(MP4Atom* pParentAtom, const char* childName, uint32_t index);
    MP4Atom* AddChildAtom(const char* parentName, const char* childName);
    // The atom the path names below the ancestor, creating the missing ones.
    MP4Atom* AddDescendantAtoms(MP4Atom* pAncestorAtom, const char* descendantNames);
    MP4Atom* AddDescendantAtomsAt(const char* ancestorName, const char* descendantNames);
    // Takes the child out of the parent's children (its first entry) and
    // deletes it with its subtree; false, with nothing deleted, when the
    // parent does not hold it.
    static bool DestroyChildAtom(MP4Atom* pParentAtom, MP4Atom* pChildAtom);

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

    // ---- Tracks and the movie header (file_read.cpp) ------------------------------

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

    // ---- Per-track paths and their values (file_accessors.cpp, file_tracks.cpp) ----------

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
    // Format the track path, pass the write guard (as SetIntegerProperty and
    // its siblings) and set the property there.
    void SetTrackIntegerValue(uint32_t trackId, const char* name, uint64_t value);
    void SetTrackFloatValue(uint32_t trackId, const char* name, float value);
    void SetTrackStringValue(uint32_t trackId, const char* name, const char* value);
    void SetTrackBytesValue(uint32_t trackId, const char* name, const uint8_t* pValue, uint32_t valueSize);

    // ---- Track and movie readers (file_accessors.cpp) ------------------------------------

    uint32_t CountTracks(const char* type = nullptr, uint8_t subType = 0);
    uint32_t FindTrackId(uint16_t index, const char* type = nullptr, uint8_t subType = 0);
    // Whether the track's ES object type is subType (false without an ES description).
    bool TrackHasObjectType(uint32_t trackId, uint8_t subType);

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
    // The audio object type of an AudioSpecificConfig (0 for none or a cut
    // escape).
    static uint8_t AudioObjectTypeOf(const uint8_t* pConfig, uint32_t configSize);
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
    // The largest sample of the track, in bytes.
    uint32_t GetTrackMaxSampleSize(uint32_t trackId);
    uint32_t GetSampleIdFromTime(uint32_t trackId, uint64_t when, bool wantSyncSample = false);
    uint64_t GetSampleTime(uint32_t trackId, uint32_t sampleId);
    uint64_t GetSampleDuration(uint32_t trackId, uint32_t sampleId);
    uint64_t GetSampleRenderingOffset(uint32_t trackId, uint32_t sampleId);
    bool GetSampleSync(uint32_t trackId, uint32_t sampleId);
    void ReadSample(uint32_t trackId, uint32_t sampleId, uint8_t** ppBytes, uint32_t* pNumBytes,
                    uint64_t* pStartTime = nullptr, uint64_t* pDuration = nullptr, uint64_t* pRenderingOffset = nullptr,
                    bool* pIsSyncSample = nullptr, bool* pHasDependencyFlags = nullptr,
                    uint32_t* pDependencyFlags = nullptr);

    uint8_t GetODProfileLevel();
    uint8_t GetSceneProfileLevel();
    uint8_t GetVideoProfileLevel();
    // The level an MPEG-4 Visual configuration names: the byte after the
    // visual object sequence start code 00 00 01 B0; 0 when there is none.
    static uint8_t VisualProfileLevelInConfig(const uint8_t* pConfig, uint32_t configSize);
    uint8_t GetAudioProfileLevel();
    uint8_t GetGraphicsProfileLevel();
    const char* GetSessionSdp();  // owned by the property

    // ---- Track and movie setters (file_setters.cpp) --------------------------------------

    // value not 0 ("invalid value").
    void SetTrackTimeScale(uint32_t trackId, uint32_t value);
    // Three letters; false when the track has no language field.
    bool SetTrackLanguage(uint32_t trackId, const char* code);
    // Creates "udta.name" when missing; an empty name stores zero bytes.
    bool SetTrackName(uint32_t trackId, const char* name);
    // The decoder-specific bytes of the track's "esds"; no write guard.
    void SetTrackESConfiguration(uint32_t trackId, const uint8_t* pConfig, uint32_t configSize);

    void WriteSample(uint32_t trackId, const uint8_t* pBytes, uint32_t numBytes,
                     uint64_t duration = MP4_INVALID_DURATION, uint64_t renderingOffset = 0, bool isSyncSample = true);
    void WriteSampleDependency(uint32_t trackId, const uint8_t* pBytes, uint32_t numBytes, uint64_t duration,
                               uint64_t renderingOffset, bool isSyncSample, uint32_t dependencyFlags);
    void SetSampleRenderingOffset(uint32_t trackId, uint32_t sampleId, uint64_t renderingOffset);

    // value not 0 ("invalid value"); no write guard.
    void SetTimeScale(uint32_t value);
    // Converts the movie duration, every track header duration and every
    // edit duration (all in movie time) to the new scale.
    void RescaleMovieTimeScale(uint32_t newTimeScale);

    void SetODProfileLevel(uint8_t value);
    void SetSceneProfileLevel(uint8_t value);
    void SetVideoProfileLevel(uint8_t value);
    void SetAudioProfileLevel(uint8_t value);
    void SetGraphicsProfileLevel(uint8_t value);

    // "moov.udta.hnti.rtp .sdpText", created when missing.
    void SetSessionSdp(const char* sdpString);
    void AppendSessionSdp(const char* sdpFragment);

    // ---- Track creation, ids and references (file_tracks.cpp) ----------------------------

    // A new empty trak with its id, handler type, media time scale (0 gives
    // 1000) and self-contained data reference, and its track object.
    uint32_t AddTrack(const char* type, uint32_t timeScale = 1000);
    // "moov.mvhd.nextTrackId" when it is free, else the smallest free id in
    // 1..65535; "too many existing tracks" when none is.
    uint32_t AllocTrackId();
    // Appends a "url " entry: self-contained for a null or empty url.
    void AddDataReference(uint32_t trackId, const char* url);

    // The ES_ID_Inc entries of "moov.iods" and the object-descriptor track's
    // "tref.mpod" table (nothing without such a track).
    void AddTrackToIod(uint32_t trackId);
    void RemoveTrackFromIod(uint32_t trackId);
    void AddTrackToOdTrack(uint32_t trackId);
    void RemoveTrackFromOdTrack(uint32_t trackId);

    // Reference tables by their full path from the root ("moov.trak[0].tref.mpod").
    void AddTrackReferenceEntry(const char* refPath, uint32_t refTrackId);
    void RemoveTrackReferenceEntry(const char* refPath, uint32_t refTrackId);
    // 1-based position of the first entry equal to refTrackId, 0 for none.
    uint32_t FindTrackReferenceEntry(const char* refPath, uint32_t refTrackId);
    // The table's count and id column, each null when missing.
    void FindTrackReferenceProperties(const char* refPath, MP4Property** ppCountProperty,
                                      MP4Property** ppTrackIdProperty);
    // Track trackId references refTrackId under refName ("tref.chap").
    void LinkTrackReference(const char* refName, uint32_t refTrackId, uint32_t trackId);
    // Takes the refName box out of the track's "tref"; the track's other
    // reference types stay, and a "tref" left empty goes too.
    void RemoveAllTrackReferences(const char* refName, uint32_t trackId);

    // An "mp4s" track of an MPEG-4 systems stream.
    uint32_t AddMpeg4SystemsTrack(const char* type, uint32_t timeScale = 1000);
    uint8_t GetSystemsStreamType(const char* type);
    uint32_t AddODTrack();
    uint32_t AddSceneDescriptionTrack();
    // Removes the track, its box tree and every reference to it.
    void DeleteTrack(uint32_t trackId);
    uint32_t GetODTrackId() const { return m_odTrackId; }

    // ---- Codec track builders (file_builders.cpp) ----------------------------------------
    // Each returns the new track id.

    uint32_t AddAudioTrack(uint32_t timeScale, uint64_t sampleDuration, uint8_t audioType);
    uint32_t AddAC3AudioTrack(uint32_t samplingRate, uint8_t fscod, uint8_t bsid, uint8_t bsmod, uint8_t acmod,
                              uint8_t lfeon, uint8_t bit_rate_code);
    uint32_t AddALACAudioTrack(uint32_t timeScale);
    uint32_t AddULawAudioTrack(uint32_t timeScale);
    uint32_t AddALawAudioTrack(uint32_t timeScale);
    uint32_t AddAmrTrack(uint32_t timeScale, uint16_t modeSet, uint8_t modeChangePeriod, uint8_t framesPerSample,
                         bool isAmrWideband);
    uint32_t AddEncAudioTrack(uint32_t timeScale, uint64_t sampleDuration, uint8_t audioType, uint32_t schemeType,
                              uint16_t schemeVersion, uint8_t keyIndicatorLength, uint8_t ivLength,
                              bool selectiveEncryption, const char* kmsUri, bool useIsmaCryp);
    void SetAmrVendor(uint32_t trackId, uint32_t vendor);
    void SetAmrDecoderVersion(uint32_t trackId, uint8_t decoderVersion);
    void SetAmrModeSet(uint32_t trackId, uint16_t modeSet);
    uint16_t GetAmrModeSet(uint32_t trackId);

    uint32_t AddVideoTrack(uint32_t timeScale, uint64_t sampleDuration, uint16_t width, uint16_t height,
                           uint8_t videoType);
    uint32_t AddJpegVideoTrack(uint32_t timeScale, uint64_t sampleDuration, uint16_t width, uint16_t height);
    uint32_t AddH264VideoTrack(uint32_t timeScale, uint64_t sampleDuration, uint16_t width, uint16_t height,
                               uint8_t AVCProfileIndication, uint8_t profile_compatibility, uint8_t AVCLevelIndication,
                               uint8_t lengthSizeMinusOne);
    uint32_t AddH263VideoTrack(uint32_t timeScale, uint64_t sampleDuration, uint16_t width, uint16_t height,
                               uint8_t h263Level, uint8_t h263Profile, uint32_t avgBitrate, uint32_t maxBitrate);
    // params is required; dataFormat is the entry type of the clear stream.
    uint32_t AddEncVideoTrack(uint32_t timeScale, uint64_t sampleDuration, uint16_t width, uint16_t height,
                              uint8_t videoType, const MP4IsmaCrypParams* params, const char* dataFormat);
    // sourceAvcC: the "avcC" box of an H.264 track of this or another file.
    uint32_t AddEncH264VideoTrack(uint32_t timeScale, uint64_t sampleDuration, uint16_t width, uint16_t height,
                                  MP4Atom* sourceAvcC, const MP4IsmaCrypParams* params);
    void SetH263Vendor(uint32_t trackId, uint32_t vendor);
    void SetH263DecoderVersion(uint32_t trackId, uint8_t decoderVersion);
    void SetH263Bitrates(uint32_t trackId, uint32_t avgBitrate, uint32_t maxBitrate);
    // A set already stored (same length and bytes) is not stored again.
    void AddH264SequenceParameterSet(uint32_t trackId, const uint8_t* pSequence, uint16_t sequenceLength);
    void AddH264PictureParameterSet(uint32_t trackId, const uint8_t* pPicture, uint16_t pictureLength);
    // On "avc1" and "mp4v" entries only; each returns trackId.
    uint32_t AddPixelAspectRatio(uint32_t trackId, uint32_t hSpacing, uint32_t vSpacing);
    uint32_t AddCleanAperture(uint32_t trackId, uint32_t cleanApertureWidthN, uint32_t cleanApertureWidthD,
                              uint32_t cleanApertureHeightN, uint32_t cleanApertureHeightD, uint32_t horizOffN,
                              uint32_t horizOffD, uint32_t vertOffN, uint32_t vertOffD);
    uint32_t AddColr(uint32_t trackId, uint16_t primariesIndex, uint16_t transferFunctionIndex, uint16_t matrixIndex);

    uint32_t AddSubtitleTrack(uint32_t timeScale, uint16_t width, uint16_t height);
    uint32_t AddCCTrack(uint32_t timeScale, uint16_t width, uint16_t height);
    uint32_t AddSubpicTrack(uint32_t timeScale, uint16_t width, uint16_t height);
    // Both take the media time scale of refTrackId.
    uint32_t AddTextTrack(uint32_t refTrackId);
    uint32_t AddHintTrack(uint32_t refTrackId);
    uint32_t AddHrefTrack(uint32_t timeScale, uint64_t sampleDuration, const char* baseUrl);

    // ---- Edit lists, time conversion, sample copies (file_edit_lists.cpp) ----------------
    // Edit ids count from 1.

    uint64_t ConvertFromMovieDuration(uint64_t duration, uint32_t timeScale);
    uint64_t ConvertFromTrackTimestamp(uint32_t trackId, uint64_t timestamp, uint32_t timeScale);
    uint64_t ConvertToTrackTimestamp(uint32_t trackId, uint64_t timestamp, uint32_t timeScale);
    uint64_t ConvertToTrackDuration(uint32_t trackId, uint64_t duration, uint32_t timeScale);

    // The edit id used (0 appends), 0 when no edit was added.
    uint32_t AddTrackEdit(uint32_t trackId, uint32_t editId = 0);
    void DeleteTrackEdit(uint32_t trackId, uint32_t editId);
    uint64_t GetTrackNumberOfEdits(uint32_t trackId);
    // editId 0 means all edits; all ones when out of range.
    uint64_t GetTrackEditTotalDuration(uint32_t trackId, uint32_t editId = 0);
    uint64_t GetTrackEditStart(uint32_t trackId, uint32_t editId);
    // The fields of one edit. A value too large for a version-0 list moves
    // the list to version 1 rather than losing its high bits.
    uint64_t GetTrackEditMediaStart(uint32_t trackId, uint32_t editId);
    void SetTrackEditMediaStart(uint32_t trackId, uint32_t editId, uint64_t startTime);
    uint64_t GetTrackEditDuration(uint32_t trackId, uint32_t editId);
    void SetTrackEditDuration(uint32_t trackId, uint32_t editId, uint64_t duration);
    bool GetTrackEditDwell(uint32_t trackId, uint32_t editId);
    void SetTrackEditDwell(uint32_t trackId, uint32_t editId, bool dwell);
    // "moov.trak[<index>].edts.elst.entries[<editId - 1>].<name>" in the edit
    // path buffer (allocated on first use); null when it cannot be allocated.
    char* MakeTrackEditName(uint32_t trackId, uint32_t editId, const char* name);
    uint32_t GetSampleIdFromEditTime(uint32_t trackId, uint64_t when, uint64_t* pStartTime = nullptr,
                                     uint64_t* pDuration = nullptr);

    uint64_t GetTrackDurationPerChunk(uint32_t trackId);
    // No write guard: the value only steers the chunking of later writes.
    void AssignTrackDurationPerChunk(uint32_t trackId, uint64_t duration);

    // Appends a copy of one sample to a track of dstFile (null: this file;
    // dstTrackId 0: srcTrackId); a duration of all ones keeps the sample's.
    void CopyTrackSample(uint32_t srcTrackId, uint32_t srcSampleId, MP4File* dstFile = nullptr, uint32_t dstTrackId = 0,
                         uint64_t duration = MP4_INVALID_DURATION);
    // (value, size, bytes, out size, out bytes) -> 0 for success; the output
    // block is released with free() once written.
    using EncryptSampleCallback = uint32_t (*)(uint32_t value, uint32_t size, const uint8_t* bytes, uint32_t* pOutSize,
                                               uint8_t** ppOutBytes);
    // The same copy through the caller's encryption callback.
    static void EncAndCopySample(MP4File* srcFile, uint32_t srcTrackId, uint32_t srcSampleId,
                                 EncryptSampleCallback callback, uint32_t callbackValue, MP4File* dstFile,
                                 uint32_t dstTrackId, uint64_t duration);

    // ---- Chapters (file_chapters.cpp) ----------------------------------------------------
    // Kinds: MP4ChapterKind of mp4/mp4.h.

    // A disabled text track whose samples are chapter titles, referenced from
    // refTrackId through "tref.chap"; timeScale 0 takes the reference track's.
    uint32_t AddChapterTrack(uint32_t refTrackId, uint32_t timeScale = 0);
    // One chapter sample; a null title becomes "Chapter %03d".
    void AddChapter(uint32_t chapterTrackId, uint64_t duration, const char* title = nullptr);
    // One Nero entry, start in units of 100 ns; a null title becomes "Chapter %03d".
    void AppendNeroChapter(uint64_t startTime, const char* title = nullptr);
    // A new array (released with MP4ReleaseMemory) and its length; the kind read.
    MP4ChapterKind GetChapters(MP4ChapterRecord** chapterList, uint32_t* chapterCount,
                               MP4ChapterKind fromKind = MP4ChapterKindQuickTime);
    // Replaces the chapters of that kind; the kind written.
    MP4ChapterKind StoreChapters(const MP4ChapterRecord* chapterList, uint32_t chapterCount, MP4ChapterKind toKind);
    // chapterTrackId 0: the chapter track found in the file; the kind removed.
    MP4ChapterKind RemoveChapters(MP4ChapterKind kind, uint32_t chapterTrackId = 0);
    // Builds one form from the other; the kind built or none.
    MP4ChapterKind ConvertChapters(MP4ChapterKind toKind);
    // The same with the records written by `store` instead of StoreChapters
    // (the C interface cuts the titles to each form's limit on the way).
    using ChapterStore = MP4ChapterKind (*)(MP4File& file, const MP4ChapterRecord* chapterList, uint32_t chapterCount,
                                            MP4ChapterKind toKind);
    MP4ChapterKind ConvertChapters(MP4ChapterKind toKind, ChapterStore store);
    // The chapter track's id, 0 for none; the referencing track's "tref.chap"
    // path goes to the buffer (size + 1 bytes) when one is given.
    uint32_t FindChapterTrack(char* trackName = nullptr, size_t trackNameSize = 0);
    uint32_t FindChapterReferenceTrack(uint32_t chapterTrackId, char* trackName = nullptr, size_t trackNameSize = 0);

    // ---- RTP hint tracks (rtp/file_hint.cpp) ---------------------------------------------
    // Each takes a hint track id; all but the SDP getter and appender and
    // AllocRtpPayloadNumber refuse a track whose handler type is not "hint"
    // ("track is not a hint track"). Those that add to or write a hint pass
    // the write guard first.

    // A null pointer, or one to 0xFF, takes AllocRtpPayloadNumber (stored back).
    void SetHintTrackRtpPayload(uint32_t hintTrackId, const char* payloadName, uint8_t* pPayloadNumber,
                                uint16_t maxPayloadSize, const char* encodingParams, bool includeRtpMap,
                                bool includeMpeg4EsId);
    // Texts are new MP4Malloc blocks the caller releases; each pointer may be null.
    void GetHintTrackRtpPayload(uint32_t hintTrackId, char** ppPayloadName, uint8_t* pPayloadNumber,
                                uint16_t* pMaxPayloadSize, char** ppEncodingParams);
    // The lowest of 96 to 127 that no hint track uses.
    uint8_t AllocRtpPayloadNumber();
    const char* GetHintTrackSdp(uint32_t hintTrackId);  // owned by the property
    void SetHintTrackSdp(uint32_t hintTrackId, const char* sdpString);
    void AppendHintTrackSdp(uint32_t hintTrackId, const char* sdpString);
    uint32_t GetHintTrackReferenceTrackId(uint32_t hintTrackId);
    uint64_t GetRtpTimestampStart(uint32_t hintTrackId);
    void SetRtpTimestampStart(uint32_t hintTrackId, uint64_t rtpStart);  // the low 32 bits

    void AddRtpHint(uint32_t hintTrackId, bool isBframe, uint32_t timestampOffset);
    void AddRtpPacket(uint32_t hintTrackId, bool setMbit, int32_t transmitOffset);
    void AddRtpImmediateData(uint32_t hintTrackId, const uint8_t* pBytes, uint32_t numBytes);
    // length above 65535 (more than an entry can say) is refused.
    void AddRtpSampleData(uint32_t hintTrackId, uint32_t sampleId, uint32_t dataOffset, uint32_t dataLength);
    void AddRtpESConfigurationPacket(uint32_t hintTrackId);
    void WriteRtpHint(uint32_t hintTrackId, uint64_t duration, bool isSyncSample);

    void ReadRtpHint(uint32_t hintTrackId, uint32_t hintSampleId, uint16_t* pNumPackets = nullptr);
    uint16_t GetRtpHintNumberOfPackets(uint32_t hintTrackId);
    int8_t GetRtpPacketBFrame(uint32_t hintTrackId, uint16_t packetIndex);
    uint16_t GetRtpPacketTransmitOffset(uint32_t hintTrackId, uint16_t packetIndex);
    // Into *ppBytes, or a new MP4Malloc block when *ppBytes is null.
    void ReadRtpPacket(uint32_t hintTrackId, uint16_t packetIndex, uint8_t** ppBytes, uint32_t* pNumBytes,
                       uint32_t ssrc = 0, bool includeHeader = true, bool includePayload = true);

    // ---- ISMA and 3GPP compliance (compliance/) ------------------------------------------

    // Gives a file whose first audio track is MPEG-4 audio and/or whose first
    // video track is MPEG-4 video fresh object-descriptor and scene tracks, a
    // new initial object descriptor and a session SDP text announcing it;
    // once per file object. Other media is refused with a log line and left
    // as it is.
    void MakeIsmaCompliant(bool addIsmaComplianceSdp = true);
    // The ISMA initial object descriptor from profile levels (0xFF: that
    // stream is absent), bit rates and decoder configurations alone; needs no
    // open file. *ppBytes is a new MP4Malloc block the caller releases.
    void BuildIsmaIodFromParams(uint8_t videoProfile, uint32_t videoBitrate, const uint8_t* videoConfig,
                                uint32_t videoConfigLength, uint8_t audioProfile, uint32_t audioBitrate,
                                const uint8_t* audioConfig, uint32_t audioConfigLength, uint8_t** ppBytes,
                                uint64_t* pNumBytes);
    // The scene access unit for the streams present (none for neither): a
    // new MP4Malloc block, or null and 0.
    void MakeIsmaSceneUnit(bool hasAudio, bool hasVideo, uint8_t** ppBytes, uint64_t* pNumBytes);
    // The file type brands for 3GPP players ("3gp5", 1, ["3gp5"] without a
    // major brand) and, when asked, no initial object descriptor box. A file
    // being modified gets its file type box rewritten in place at once; one
    // that cannot hold the new box there is refused before anything changes.
    void Make3GPCompliant(const char* fileName, const char* majorBrand = nullptr, uint32_t minorVersion = 0,
                          const char* const* compatibleBrands = nullptr, uint32_t compatibleBrandsCount = 0,
                          bool deleteIodsAtom = true);
    // "Invalid parameters" for a major brand without compatible brands.
    static void Check3GPBrands(const char* majorBrand, const char* const* compatibleBrands,
                               uint32_t compatibleBrandsCount);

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
    // Counts one more box of the tree read; beyond MP4Atom::kMaxBoxesRead it throws.
    void CountBoxRead();

    // Reads bytes at a file position straight from m_file, whether or not a
    // memory buffer is enabled, and returns to where the file was. While an
    // optimized copy is written, the ranges are read from its source (the
    // payloads that reading left in the file lie there, not in the copy).
    void ReadFileRange(uint64_t position, uint8_t* buf, uint32_t bufsiz);
    // Writes at the current position `size` bytes that ReadFileRange reads
    // at `position`: straight into the memory buffer when one is enabled
    // (no copy in between), else through a bounded piece.
    void WriteFileRange(uint64_t position, uint64_t size);
    // Whether large tables that are read may stay in the file until one of
    // their values is used: while this object edits the file it reads
    // from. The editors' lock keeps every other editor away until the
    // close, and an edit writes nothing over the movie box it read before
    // its commit has the new one in memory.
    bool KeepsTablesInFile() const;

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
    // Writes at the target's position the bytes the source holds at
    // sourceOffset (inside the kernel where the file layer can).
    void CopyFileRange(File* source, uint64_t sourceOffset, uint64_t size, File* target);

    void EnableMemoryBuffer(uint8_t* pBytes = nullptr, uint64_t numBytes = 0);
    void DisableMemoryBuffer(uint8_t** ppBytes = nullptr, uint64_t* pNumBytes = nullptr);
    bool IsMemoryBufferEnabled() const { return m_memoryBuffer != nullptr; }
    // Grows the memory buffer, when needed, to take `size` more bytes at
    // its position.
    void MakeMemoryRoom(uint64_t size);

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

    // Walks the tracks of a type (any name MP4CanonicalTrackType knows) in
    // list order, with a subtype only the audio or video tracks of that ES
    // object type, until visit(track) answers true; whether one did.
    template <typename Visit>
    bool VisitTracksOfType(const char* type, uint8_t subType, Visit&& visit);

    // ---- Steps of creating, finishing and optimizing (file_create.cpp, file_finish.cpp) ---

    // Completes the file on disk; called by Close.
    void FinishWrite(uint32_t flags);
    // Copies every chunk of every track from source to target in order of
    // chunk start time and records the new chunk offsets.
    void CopyChunksInterleaved(File* pSrcFile, File* pDstFile);
    // Optimize with the source and target opened through callbacks when given.
    void OptimizeThrough(const char* srcFileName, const char* dstFileName, const MP4ProviderCallbacks* srcCallbacks,
                         const MP4ProviderCallbacks* dstCallbacks);

    // ---- Steps of modifying in place (file_modify.cpp) -----------------------------------
    // Takes the editors' lock of the open file, or throws when another
    // editor holds it.
    void LockForEditing();
    // Retires a second movie box and cuts an unfinished tail that an
    // interrupted edit left; called by Modify before anything else is written.
    void RepairInterruptedEdit();
    // Writes the new movie box by the in-place protocol (described at its
    // definition) and names this edit's media data; called by FinishWrite
    // of a modified file.
    void FinishModifiedWrite();
    // Its steps (plan, write the new, retire the old) and their state.
    class InPlaceCommit;
    // Hands buffered bytes to storage, and cuts the file; a failure throws.
    void SyncToStorage();
    void TruncateFile(uint64_t size);
    // A run of a written box that is not in its bytes: the file holds it at
    // `source` (rows and payloads that stayed in the file, WriteFileRange).
    struct BoxHole {
        uint64_t at = 0;  // in the box
        uint64_t source = 0;
        uint64_t size = 0;
    };
    // A box written into memory (an MP4Malloc block of `size` bytes); its
    // recorded places are then those in the bytes. With `holes`, what
    // stayed in the file is left out of the bytes (the block's pages there
    // are never touched) and listed in order instead.
    struct WrittenBox {
        MP4Block<> bytes;
        uint64_t size = 0;
        std::vector<BoxHole> holes;
        const uint8_t* data() const { return bytes.get(); }
    };
    WrittenBox WriteAtomToMemory(MP4Atom& atom, bool withHoles = false);

    // ---- Steps of track creation and deletion (file_tracks.cpp, file_builders.cpp) -------

    // A "vide" track with a "vmhd" and one sample entry of entryType.
    uint32_t AddVideoTrackSkeleton(uint32_t timeScale, uint64_t sampleDuration, uint16_t width, uint16_t height,
                                   const char* entryType);
    // A "cntl" track with an "nmhd" and one sample entry of entryType.
    uint32_t AddControlTrackSkeleton(uint32_t timeScale, uint64_t sampleDuration, const char* entryType);
    // Takes trackId out of the reference tables of every other trak.
    void RemoveTrackFromAllReferences(uint32_t trackId);

    // ---- Steps of the ISMA and the 3GPP rewritings (compliance/) -------------------------
    // Each builds new bytes (an MP4Malloc block the caller releases, null for
    // none) of one descriptor or command; an absent stream has track id 0 or
    // a null descriptor list.

    // The OD update of the object-descriptor track's sample: one object
    // descriptor per stream (id 10 audio, 20 video) naming it by its position
    // in the object-descriptor track's "tref.mpod".
    void CreateIsmaODUpdateCommandFromFileForFile(uint32_t odTrackId, uint32_t audioTrackId, uint32_t videoTrackId,
                                                  uint8_t** ppBytes, uint64_t* pNumBytes);
    // The OD update carried inline in the initial object descriptor: the
    // streams' own ES descriptors, adjusted for the write and given back
    // unchanged but for ESID 0 and predefined sync layer 2.
    void CreateIsmaODUpdateCommandFromFileForStream(uint32_t audioTrackId, uint32_t videoTrackId, uint8_t** ppBytes,
                                                    uint64_t* pNumBytes);
    // The initial object descriptor of the SDP: both systems streams' first
    // access units inline as data URLs.
    void CreateIsmaIodFromFile(uint32_t odTrackId, uint32_t sceneTrackId, uint32_t audioTrackId, uint32_t videoTrackId,
                               uint8_t** ppBytes, uint64_t* pNumBytes);
    // An OD update whose object descriptors carry the given ES descriptor
    // lists (borrowed for the write only).
    void CreateStreamODUpdateCommand(MP4DescriptorProperty* pAudioEsdProperty, MP4DescriptorProperty* pVideoEsdProperty,
                                     uint8_t** ppBytes, uint64_t* pNumBytes);
    // Appends a generated ES descriptor with these settings (url may be null).
    void AddIsmaESDescriptor(MP4DescriptorProperty* pEsProperty, uint32_t esId, uint8_t objectType, uint8_t streamType,
                             uint32_t bufferSize, uint32_t bitrate, const uint8_t* pConfig, uint32_t configLength,
                             const char* url);
    // Stores the file type box of a file being modified at its old place.
    void RewriteFtypInPlace(MP4Atom* pFtypAtom);

    // ---- Fields -------------------------------------------------------------------------

    File* m_file = nullptr;
    File* m_rangeSource = nullptr;  // the file ReadFileRange reads from, when not m_file
    uint32_t m_createFlags = 0;     // bit 0: 64-bit data, bit 1: 64-bit time
    MP4RootAtom* m_pRootAtom = nullptr;

    uint64_t m_readLimit = UINT64_MAX;
    uint32_t m_readDepth = 0;
    uint32_t m_boxesRead = 0;  // boxes of the tree read, against MP4Atom::kMaxBoxesRead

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
    // While set, WriteFileRange into the memory buffer lists the range here
    // and skips its bytes instead of reading them.
    std::vector<BoxHole>* m_memoryHoles = nullptr;

    // The trak-id list: one id per "moov.trak" in file order (0 for a trak
    // without one); the track list: the track objects, owned, in the order
    // they were made.
    MP4DynArray<uint32_t> m_trakIdList;
    // The "moov.trak" boxes themselves, in the same order (owned by the
    // tree): a path "moov.trak[<index>]..." goes straight to its box, where
    // walking the movie's children on every lookup made a file of many
    // tracks take time by the square of their number.
    std::vector<MP4Atom*> m_trakAtoms;
    MP4DynArray<MP4Track*> m_pTracks;
    // Where each id first stands in the trak-id list and in the track list:
    // finding a track by its id costs the same in a file of thousands.
    std::unordered_map<uint32_t, uint32_t> m_trakIndexById;
    std::unordered_map<uint32_t, uint32_t> m_trackIndexById;
    // Keep the lists and their indexes in step.
    void ListTrak(uint32_t trackId, MP4Atom* pTrakAtom);
    void ListTrack(MP4Track* pTrack);
    void UnlistTrack(uint16_t trakIndex, uint16_t trackIndex, MP4Atom* pTrakAtom);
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

    // While modifying: the movie box readers take, and the media data box
    // this edit opened (none until a sample comes; on disk it is free space
    // reaching to the end of the file until the close names it).
    bool m_modifying = false;
    bool m_heldByAnotherEditor = false;
    MP4Atom* m_pMoovAtom = nullptr;
    MP4Atom* m_pMediaAtom = nullptr;
    bool m_media64 = false;
};

// An advisory lock of the open file for its lifetime: shared while a tree
// is read, exclusive while a step of an edit writes, so that a reader never
// meets a step half done. It waits a while for another holder and then goes
// on without (as it does where the file system has no locks).
class MP4FileLock {
public:
    MP4FileLock(File* file, bool exclusive);
    ~MP4FileLock();
    MP4FileLock(const MP4FileLock&) = delete;
    MP4FileLock& operator=(const MP4FileLock&) = delete;

private:
    File* m_file;
    bool m_locked = false;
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
