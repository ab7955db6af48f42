// MP4Track: the engine's object for one "trak" box. At construction it finds
// the track's header fields and sample-table fields by dotted path and keeps
// direct references to them; reading, writing, finishing and edit-list work
// use those references without looking anything up again.
//
// The members are grouped by role, each group implemented in its own source:
//   construction, bindings and accessors       track.cpp
//   sample reading and time lookup              track_read.cpp
//   writing the open chunk into the media data  track_chunk.cpp
//   writing samples and their tables, finishing the track, edit lists: the
//   sections marked below, in sources of their own.
//
// Units: sample ids and chunk ids count from 1, table rows from 0; times are
// unsigned 64-bit values in the media time scale ("mdhd" timeScale); sizes
// are unsigned 32-bit byte counts, file positions unsigned 64-bit.
//
// The track refers into the file's atom tree and owns nothing of it: the
// properties below belong to their atoms. It owns its chunk buffer, the held
// fragment sample, the dependency-flag bytes and the external files it opened.
#pragma once

#include <cstdint>
#include <vector>

#include "mp4/mp4.h"

namespace mp4::platform::io {
class File;
}

namespace mp4::impl {

using mp4::platform::io::File;

class MP4Atom;
class MP4File;
class MP4Integer32Property;
class MP4IntegerProperty;
class MP4StringProperty;

class MP4Track {
public:
    // Binds the track's fields below the trak atom; "invalid track" when a
    // mandatory header or table field is missing.
    MP4Track(MP4File& file, MP4Atom& trakAtom);
    // Releases what the track owns. Writes nothing: a track being written is
    // finished (FinishWrite) before it is destroyed.
    virtual ~MP4Track();
    MP4Track(const MP4Track&) = delete;
    MP4Track& operator=(const MP4Track&) = delete;

    // ---- Finish (virtual, after the destructor in slot order) -------------------
    // (track_finish.cpp)

    // Completes the track when its file is finished: the "sdtp" box, the last
    // chunk, the buffer size and (unless bit 0 of options is set) the two bit
    // rates of an "esds" decoder configuration; drops an empty track name.
    virtual void FinishWrite(uint32_t options = 0);

    // Statistics over the size and time tables as they stand.
    uint32_t GetMaxSampleSize();       // bytes
    uint64_t GetTotalOfSampleSizes();  // bytes
    uint32_t GetMaxBitrate();          // bits per second over a one-second window
    uint32_t GetAvgBitrate();          // bits per second, rounded up
    // The largest sample and the total of all, bytes, in one pass.
    struct SizeStatistics {
        uint32_t largest = 0;
        uint64_t total = 0;
    };
    SizeStatistics GetSizeStatistics();

    // ---- Accessors (track.cpp) ---------------------------------------------------

    MP4File& GetFile() { return *m_pFile; }
    MP4Atom* GetTrakAtom() { return m_pTrakAtom; }
    uint32_t GetId() const { return m_trackId; }

    // The four-character handler type, owned by its property.
    const char* GetType();
    void SetType(const char* type);  // stores the canonical form of `type`
    uint32_t GetMediaTimeScale();
    uint64_t GetDuration();  // media duration
    uint32_t GetNumberOfSamples();
    // The delta of a one-row "stts", m_fixedSampleDuration while "stts" is
    // empty, else MP4_INVALID_DURATION.
    uint64_t GetFixedSampleDuration();
    // Takes effect only while no sample is in "stts".
    void SetFixedSampleDuration(uint64_t duration);
    // Binds the five edit-list fields when "trak.edts.elst" exists; true when
    // all five were found.
    bool BindEditListProperties();
    uint32_t GetBytesPerSample() const { return m_bytesPerSample; }

    // ---- Reading samples and looking up times (track_read.cpp) ---------------------

    // One sample into the caller's buffer (*ppBytes set, *pNumBytes its
    // capacity) or into a new MP4Malloc block (*ppBytes null) that the caller
    // releases. Every out argument after pNumBytes may be null.
    void ReadSample(uint32_t sampleId, uint8_t** ppBytes, uint32_t* pNumBytes, uint64_t* pStartTime = nullptr,
                    uint64_t* pDuration = nullptr, uint64_t* pRenderingOffset = nullptr, bool* pIsSyncSample = nullptr,
                    bool* pHasDependencyFlags = nullptr, uint32_t* pDependencyFlags = nullptr);
    // length bytes of a sample from `offset`; the sample is read once and held
    // while fragments of it are asked for in a row.
    void ReadSampleFragment(uint32_t sampleId, uint32_t offset, uint16_t length, uint8_t* pDest);

    // The file a sample lies in: null for the movie file itself, an external
    // file named by a "url " data reference, or InaccessibleFile().
    File* GetSampleFile(uint32_t sampleId);
    static File* InaccessibleFile();

    uint64_t GetSampleFileOffset(uint32_t sampleId);
    uint32_t GetSampleSize(uint32_t sampleId);
    void GetSampleTimes(uint32_t sampleId, uint64_t* pStartTime, uint64_t* pDuration);
    // The sample playing at `time`, or with wantSyncSample the first sync
    // sample at or after it (0 when there is none).
    uint32_t GetSampleIdFromTime(uint64_t time, bool wantSyncSample = false);
    uint64_t GetSampleRenderingOffset(uint32_t sampleId);
    bool IsSyncSample(uint32_t sampleId);
    uint32_t GetNextSyncSample(uint32_t sampleId);

    uint32_t GetSampleStscIndex(uint32_t sampleId);
    uint32_t GetSampleCttsIndex(uint32_t sampleId, uint32_t* pFirstSampleId = nullptr);

    uint32_t GetNumberOfChunks();
    uint32_t GetChunkStscIndex(uint32_t chunkId);
    uint64_t GetChunkTime(uint32_t chunkId);
    uint32_t GetChunkSize(uint32_t chunkId);
    // The whole chunk from the file's current File into a new MP4Malloc block.
    void ReadChunk(uint32_t chunkId, uint8_t** ppChunk, uint32_t* pChunkSize);
    // Writes a chunk at the current position and records that as its offset.
    void RewriteChunk(uint32_t chunkId, const uint8_t* pChunk, uint32_t chunkSize);

    uint64_t ToMovieDuration(uint64_t duration);

    // ---- The open chunk (track_chunk.cpp) -------------------------------------------

    // Writes the samples collected in the open chunk at the current position
    // and records the chunk in "stsc" and the chunk offsets, also a chunk
    // whose samples hold no bytes; nothing when the chunk holds no samples.
    // A position that the chunk offset table cannot hold is refused before
    // anything changes.
    void WriteChunk();

    // ---- Writing samples (track_write.cpp) -------------------------------------------

    // Appends one sample to the open chunk and extends the size, time,
    // composition-offset and sync tables; a full chunk goes to the file.
    // MP4_INVALID_DURATION asks for the fixed sample duration. A sample that
    // its tables cannot hold (size, duration or offset too large for the
    // column, a size that is not whole PCM frames) is refused before
    // anything changes. On a track read with samples the new ones follow
    // the stored ones.
    void WriteSample(const uint8_t* pBytes, uint32_t numBytes, uint64_t duration = MP4_INVALID_DURATION,
                     uint64_t renderingOffset = 0, bool isSyncSample = true);
    // The same with the sample's "sdtp" byte (the low 8 bits of the flags).
    void WriteSampleDependency(const uint8_t* pBytes, uint32_t numBytes, uint64_t duration, uint64_t renderingOffset,
                               bool isSyncSample, uint32_t dependencyFlags);
    // Changes the composition offset of a sample already written.
    void SetSampleRenderingOffset(uint32_t sampleId, uint64_t renderingOffset);
    // A new generated box of `childName`, the last child of the box the
    // path names below the trak ("trak.mdia.minf.stbl").
    MP4Atom* AddAtom(const char* parentName, const char* childName);

    // ==== Edit lists and duration per chunk (track_edit_lists.cpp) =========================
    // Owned by the edit-list side. Edit ids count from 1; segment durations
    // are in the movie time scale, media times in the media time scale.

    // Whether the track has an edit list (all five of its fields bound).
    bool HasEditList();
    // Inserts an edit (media time 0, duration 0, rate 1) before editId, or
    // appends it for 0, creating "edts.elst" when missing; the id used, or 0
    // when the list could not be bound.
    uint32_t AddEdit(uint32_t editId = 0);
    // Removes an edit; removing the last one removes "edts" too.
    void DeleteEdit(uint32_t editId);
    // Start of an edit on the edited timeline (count + 1 gives the end of
    // the last); all ones when out of range.
    uint64_t GetEditStart(uint32_t editId);
    // Sum of the durations of edits 1 to editId (0 = all); all ones when out of range.
    uint64_t GetEditTotalDuration(uint32_t editId);
    // The sample that plays at `when` on the edited timeline, with the part
    // of it that lies inside its edit (without a list: the sample at that
    // media time, with its own times). With a list the duration handed out
    // is never 0, so a caller that advances by it always moves on.
    uint32_t GetSampleIdFromEditTime(uint64_t when, uint64_t* pStartTime = nullptr, uint64_t* pDuration = nullptr);
    // Whether the list keeps 64-bit durations and media times (version 1).
    bool EditListIsWide();
    // Moves a version-0 list to version 1, keeping every edit; an empty
    // edit (media time 0xFFFFFFFF) stays empty (all ones).
    void WidenEditList();
    // Converts every segment duration between movie time scales, widening
    // the list when a result needs more than 32 bits.
    void RescaleEditDurations(uint32_t oldTimeScale, uint32_t newTimeScale);

    uint64_t GetDurationPerChunk() const { return m_durationPerChunk; }
    // Stored as given; 0 makes the next chunk-fullness test fail.
    void SetDurationPerChunk(uint64_t duration) { m_durationPerChunk = duration; }
    // ==== (end of the edit-list side) ====================================================

protected:
    // The average bit rate of a total of sample bytes over the track.
    uint32_t AvgBitrateOf(uint64_t total);
    // ---- Steps of the construction (track.cpp) ---------------------------------------
    void ComputeBytesPerSample();

    // ---- Steps of reading (track_read.cpp) -------------------------------------------
    // The "stsc" row of a sample or a chunk, from the cursor when the id lies
    // at or after its row, checking each row it passes.
    uint32_t FindStscRow(uint32_t id, bool byChunk, const char* function);
    void CheckStscRow(uint32_t row);
    // The size in bytes shared by every sample, 0 when the sizes are in the table.
    uint32_t FixedSampleBytes();
    // The sample frames that a shared size in "stsz" stands for: the value
    // itself, except that for PCM one frame's bytes mean that one frame.
    uint32_t SharedSizeFrames(uint32_t sharedSize) const;
    // "sample id out of range" for id 0 (every lookup refuses it).
    static void CheckSampleId(uint32_t sampleId, const char* function);
    // Refuses a range that does not lie within the file it is read from.
    void CheckReadRange(File* file, uint64_t offset, uint64_t size, const char* what);

    // ---- Steps of the open chunk (track_chunk.cpp) -----------------------------------
    void UpdateSampleToChunk(uint32_t firstSampleId, uint32_t chunkId, uint32_t samplesPerChunk);
    void UpdateChunkOffsets(uint64_t chunkOffset);
    // Refuses a chunk position too large for the chunk offset column (a
    // 32-bit "stco" past 4 GB): the file needs 64-bit chunk offsets.
    void CheckChunkOffset(uint64_t chunkOffset);

    // Fields in declaration order. Property references are found at
    // construction and owned by their atoms; null means "not in this track".

    MP4File* m_pFile;
    MP4Atom* m_pTrakAtom;
    uint32_t m_trackId = 0;
    MP4StringProperty* m_pTypeProperty = nullptr;

    // Sample-file cache: the result of the last lookup by description index
    // (0 = empty). A File here was opened by the track and is owned by it.
    uint32_t m_sampleFileStsdIndex = 0;
    File* m_sampleFile = nullptr;

    // Fragment cache: the whole bytes of one sample (0 = empty), owned.
    uint32_t m_fragmentSampleId = 0;
    uint8_t* m_fragmentSample = nullptr;
    uint32_t m_fragmentSampleSize = 0;

    // Writing state: the next sample id, the fixed duration while "stts" is
    // empty, and the open chunk (bytes owned).
    uint32_t m_writeSampleId = 1;
    uint64_t m_fixedSampleDuration = 0;
    uint8_t* m_pChunkBuffer = nullptr;
    uint32_t m_chunkBufferSize = 0;
    uint32_t m_chunkBufferUsed = 0;
    uint32_t m_chunkSamples = 0;
    uint64_t m_chunkDuration = 0;
    uint64_t m_durationPerChunk = 0;  // a chunk is full once its duration reaches this

    // Bytes per sample frame of uncompressed PCM ("twos", "sowt"); sizes in
    // the tables count in these units.
    uint32_t m_bytesPerSample = 1;
    int32_t m_isAmr = -1;  // -1 not yet known, 0 AMR, 1 not AMR
    uint8_t m_amrMode = 0;

    MP4Integer32Property* m_pTimeScaleProperty = nullptr;
    MP4IntegerProperty* m_pTrackDurationProperty = nullptr;
    MP4IntegerProperty* m_pMediaDurationProperty = nullptr;
    MP4IntegerProperty* m_pTrackModificationProperty = nullptr;
    MP4IntegerProperty* m_pMediaModificationProperty = nullptr;

    // Sizes: "stsz" (fixed size, 32-bit entries) or "stz2" (4, 8 or 16 bits).
    MP4Integer32Property* m_pStszFixedSizeProperty = nullptr;
    MP4Integer32Property* m_pStszSampleCountProperty = nullptr;
    uint8_t m_stszSampleBits = 32;
    bool m_haveStz2PendingNibble = false;
    uint8_t m_stz2PendingByte = 0;
    MP4IntegerProperty* m_pStszSampleSizeProperty = nullptr;

    MP4Integer32Property* m_pStscCountProperty = nullptr;
    MP4IntegerProperty* m_pStscFirstChunkProperty = nullptr;
    MP4IntegerProperty* m_pStscSamplesPerChunkProperty = nullptr;
    MP4IntegerProperty* m_pStscDescriptionIndexProperty = nullptr;
    MP4IntegerProperty* m_pStscFirstSampleProperty = nullptr;

    MP4Integer32Property* m_pChunkCountProperty = nullptr;
    MP4IntegerProperty* m_pChunkOffsetProperty = nullptr;  // "stco" (32-bit) or "co64"

    MP4Integer32Property* m_pSttsCountProperty = nullptr;
    MP4IntegerProperty* m_pSttsSampleCountProperty = nullptr;
    MP4IntegerProperty* m_pSttsSampleDeltaProperty = nullptr;

    // Time cursor: the "stts" row of the last sample looked up, that row's
    // first sample id (0 = empty) and start time.
    uint32_t m_sttsCacheIndex = 0;
    uint32_t m_sttsCacheFirstSample = 0;
    uint64_t m_sttsCacheStart = 0;

    // Composition cursor: the same for "ctts".
    uint32_t m_cttsCacheIndex = 0;
    uint32_t m_cttsCacheFirstSample = 0;

    MP4Integer32Property* m_pCttsCountProperty = nullptr;
    MP4IntegerProperty* m_pCttsSampleCountProperty = nullptr;
    MP4IntegerProperty* m_pCttsSampleOffsetProperty = nullptr;

    MP4Integer32Property* m_pStssCountProperty = nullptr;
    MP4IntegerProperty* m_pStssSampleProperty = nullptr;

    MP4Integer32Property* m_pElstCountProperty = nullptr;
    MP4IntegerProperty* m_pElstMediaTimeProperty = nullptr;
    MP4IntegerProperty* m_pElstSegmentDurationProperty = nullptr;
    MP4IntegerProperty* m_pElstMediaRateProperty = nullptr;
    MP4IntegerProperty* m_pElstReservedProperty = nullptr;

    // One dependency-flags byte per sample ("sdtp"), in sample order.
    std::vector<uint8_t> m_dependencyFlags;

    // Sample-to-chunk cursor: the "stsc" row of the last lookup. Rows up to
    // it have been checked (samples per chunk not 0, rows in order).
    uint32_t m_stscCacheIndex = 0;
    uint32_t m_stscCheckedRows = 0;

    // Offset cursor: the last sample whose file offset was computed (0 =
    // empty), its chunk and its offset, so that the next sample of the same
    // chunk costs one size lookup instead of a sum over the chunk.
    uint32_t m_offsetCacheSampleId = 0;
    uint32_t m_offsetCacheChunkId = 0;
    uint64_t m_offsetCacheChunkOffset = 0;
    uint64_t m_offsetCacheOffset = 0;

    // ---- Fields of the writing, finishing and edit-list sides ---------------------------
    // (declared here by those sides)

    // ---- Steps of writing (track_write.cpp) ----------------------------------------
    // Refuses a sample the tables cannot hold; nothing has changed yet.
    void CheckSampleFits(uint32_t numBytes, uint64_t duration, uint64_t renderingOffset);
    // Before the first sample appended to a track that was read with
    // samples: checks that its tables agree and numbers on after them.
    void PrepareAppend();
    void UpdateSampleSizes(uint32_t sampleId, uint32_t numBytes);
    void AddSampleSizeValue(uint32_t size);
    void UpdateSampleTimes(uint64_t duration);
    void UpdateRenderingOffsets(uint32_t sampleId, uint64_t renderingOffset);
    void UpdateSyncSamples(uint32_t sampleId, bool isSyncSample);
    bool IsChunkFull();
    void UpdateDurations(uint64_t duration);
    void UpdateModificationTimes();
    // Keeps one dependency byte per sample written so far.
    void AlignDependencyFlags();

    // ---- Steps of the finish (track_finish.cpp) --------------------------------------
    void FinishSdtp();
};

}  // namespace mp4::impl
