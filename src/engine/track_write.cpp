// MP4Track: writing samples. Each sample is copied into the open chunk and
// every sample table of the track is extended at once: sizes ("stsz" or
// "stz2"), decoding times ("stts"), composition offsets ("ctts", created when
// the first non-zero offset comes), sync samples ("stss", created with the
// first non-sync sample) and the dependency bytes of "sdtp". A chunk goes to
// the open media data box in one write once it holds a second of media (or
// the duration per chunk), and is recorded in "stsc" and the chunk offsets.
//
// The tables only grow at their ends: a row is appended, the last row of
// "stts" or "ctts" is lengthened, the fixed size turns into a size table, or
// (SetSampleRenderingOffset) one "ctts" row is split. Rows before the changed
// one keep their values, so the reading cursors stay true.
//
// A value that a table column cannot hold is refused before anything
// changes: the file never holds a wrapped size, duration, offset or chunk
// position.
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mp4/mp4.h"
#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/engine/track.h"
#include "src/util/exception.h"
#include "src/util/log.h"
#include "src/util/utilities.h"

namespace mp4::impl {

namespace {

// The largest value an integer column of that kind holds.
uint64_t ColumnMax(MP4IntegerProperty* pProperty)
{
    switch (pProperty->GetType()) {
    case KindInteger8:
        return 0xFF;
    case KindInteger16:
        return 0xFFFF;
    case KindInteger24:
        return 0xFFFFFF;
    case KindInteger32:
        return 0xFFFFFFFF;
    default:
        return UINT64_MAX;
    }
}

// A composition offset fits the 32-bit "ctts" column when it is below 2^32,
// or when it is a negative offset of 32 bits given in its 64-bit two's
// complement form, which the column keeps as the 32-bit two's complement
// (as readers of signed "ctts" offsets take it).
bool OffsetFits(uint64_t renderingOffset)
{
    int64_t signedOffset = int64_t(renderingOffset);
    return renderingOffset <= UINT32_MAX || (signedOffset < 0 && signedOffset >= int64_t(INT32_MIN));
}

// Appends a value at the end of a column.
void AppendValue(MP4IntegerProperty* pColumn, uint64_t value)
{
    pColumn->InsertValue(value, pColumn->GetCount());
}

// The number of samples the rows of a (sampleCount, ...) table describe.
uint64_t SamplesInRows(MP4IntegerProperty* pCountProperty, MP4IntegerProperty* pSampleCountColumn)
{
    uint64_t total = 0;
    uint32_t rows = uint32_t(pCountProperty->GetValue(0));
    for (uint32_t row = 0; row < rows; row++)
        total += pSampleCountColumn->GetValue(row);
    return total;
}

}  // namespace

// ---- Samples --------------------------------------------------------------------------------

void MP4Track::WriteSample(const uint8_t* pBytes, uint32_t numBytes, uint64_t duration, uint64_t renderingOffset,
                           bool isSyncSample)
{
    globalLog.printVerbose3("\"%s\": WriteSample: track %u id %u size %u (0x%x) ", m_pFile->GetLogName(), m_trackId,
                            m_writeSampleId, numBytes, numBytes);

    if (!pBytes && numBytes)
        THROW_EXCEPTION("no sample data");

    if (GetNumberOfSamples() == UINT32_MAX)
        THROW_EXCEPTION("track " + std::to_string(m_trackId) + " cannot hold more samples");
    // A track read with samples numbers its new samples after them.
    if (m_writeSampleId != uint64_t(GetNumberOfSamples()) + 1)
        PrepareAppend();

    // AMR frames: a chunk holds frames of one type only. The frame type is
    // the FT field of the storage-format frame header (RFC 4867, 5.3); a
    // sample without bytes keeps the type of the open chunk.
    if (m_isAmr == -1) {
        bool amr = m_pTrakAtom->FindAtom("trak.mdia.minf.stbl.stsd.samr") ||
                   m_pTrakAtom->FindAtom("trak.mdia.minf.stbl.stsd.sawb");
        m_isAmr = amr ? 0 : 1;
        if (amr && numBytes)
            m_amrMode = (pBytes[0] >> 3) & 0x0F;
    }
    uint8_t amrMode = m_amrMode;
    if (m_isAmr == 0 && numBytes)
        amrMode = (pBytes[0] >> 3) & 0x0F;

    if (duration == MP4_INVALID_DURATION) {
        duration = GetFixedSampleDuration();
        // With two or more "stts" rows and no duration given, nothing says
        // how long the sample lasts.
        if (duration == MP4_INVALID_DURATION)
            THROW_EXCEPTION("no sample duration given and track " + std::to_string(m_trackId) +
                            " has no fixed sample duration");
    }
    globalLog.printVerbose3("\"%s\": duration %" PRIu64, m_pFile->GetLogName(), duration);

    CheckSampleFits(numBytes, duration, renderingOffset);

    if (m_isAmr == 0 && amrMode != m_amrMode) {
        WriteChunk();
        m_amrMode = amrMode;
    }

    // A chunk is counted in 32 bits: a sample that would carry it past that
    // starts a new one.
    if (uint64_t(m_chunkBufferUsed) + numBytes > UINT32_MAX)
        WriteChunk();

    if (uint64_t(m_chunkBufferUsed) + numBytes > m_chunkBufferSize) {
        uint64_t grown = std::min<uint64_t>(uint64_t(m_chunkBufferSize) + numBytes, UINT32_MAX);
        m_pChunkBuffer = static_cast<uint8_t*>(MP4Realloc(m_pChunkBuffer, size_t(grown)));
        m_chunkBufferSize = uint32_t(grown);
    }
    if (numBytes)
        std::memcpy(m_pChunkBuffer + m_chunkBufferUsed, pBytes, numBytes);
    m_chunkBufferUsed += numBytes;
    m_chunkSamples++;
    m_chunkDuration += duration;

    UpdateSampleSizes(m_writeSampleId, numBytes);
    UpdateSampleTimes(duration);
    UpdateRenderingOffsets(m_writeSampleId, renderingOffset);
    UpdateSyncSamples(m_writeSampleId, isSyncSample);

    // The sample is in every table now; the next one takes the next id, so
    // a chunk written from here on starts at the right sample.
    m_writeSampleId++;

    if (IsChunkFull())
        WriteChunk();

    UpdateDurations(duration);
    UpdateModificationTimes();
}

void MP4Track::WriteSampleDependency(const uint8_t* pBytes, uint32_t numBytes, uint64_t duration,
                                     uint64_t renderingOffset, bool isSyncSample, uint32_t dependencyFlags)
{
    AlignDependencyFlags();
    m_dependencyFlags.push_back(uint8_t(dependencyFlags));
    WriteSample(pBytes, numBytes, duration, renderingOffset, isSyncSample);
}

void MP4Track::AlignDependencyFlags()
{
    // Each byte belongs to the sample of its position: samples written
    // without flags get 0 ("unknown"), and a byte left by a write that
    // failed, or stored beyond the samples of a file read, goes.
    size_t samples = GetNumberOfSamples();
    if (m_dependencyFlags.size() != samples)
        m_dependencyFlags.resize(samples, 0);
}

void MP4Track::CheckSampleFits(uint32_t numBytes, uint64_t duration, uint64_t renderingOffset)
{
    const std::string track = "track " + std::to_string(m_trackId);

    // Uncompressed PCM counts its sizes in sample frames.
    if (numBytes % m_bytesPerSample != 0)
        THROW_EXCEPTION("sample of " + std::to_string(numBytes) + " bytes on " + track + " is not a whole number of " +
                        std::to_string(m_bytesPerSample) + "-byte sample frames");
    uint32_t size = numBytes / m_bytesPerSample;

    // "stsz" holds any 32-bit size; the entries of "stz2" are narrower.
    if (!m_pStszFixedSizeProperty) {
        uint64_t maxSize = m_stszSampleBits == 4 ? 0x0F : ColumnMax(m_pStszSampleSizeProperty);
        if (size > maxSize)
            THROW_EXCEPTION("sample size " + std::to_string(size) + " does not fit the " +
                            std::to_string(m_stszSampleBits) + "-bit size table of " + track);
    }

    if (duration > UINT32_MAX)
        THROW_EXCEPTION("sample duration " + std::to_string(duration) + " does not fit the time-to-sample table of " +
                        track);

    // The offset is recorded once the track has "ctts" or when it is not 0.
    if ((m_pCttsCountProperty || renderingOffset != 0) && !OffsetFits(renderingOffset))
        THROW_EXCEPTION("rendering offset " + std::to_string(renderingOffset) +
                        " does not fit the composition offset table of " + track);

    if (m_durationPerChunk == 0)
        throw new Exception("assert failure: (m_durationPerChunk)", __FILE__, __LINE__, "IsChunkFull");

    // The durations that the sample lengthens must keep fitting their
    // header fields (32 bits unless the file has 64-bit times).
    uint32_t mediaTimeScale = GetMediaTimeScale();
    if (mediaTimeScale == 0)
        THROW_EXCEPTION("media time scale of " + track + " is 0");
    uint64_t mediaDuration = m_pMediaDurationProperty->GetValue(0);
    if (duration > ColumnMax(m_pMediaDurationProperty) - std::min(mediaDuration, ColumnMax(m_pMediaDurationProperty)))
        THROW_EXCEPTION("media duration of " + track + " would exceed its media header; use 64-bit times");
    unsigned __int128 trackDuration =
        (unsigned __int128)(mediaDuration + duration) * m_pFile->GetMovieTimeScale() / mediaTimeScale;
    uint64_t trackMax = ColumnMax(m_pTrackDurationProperty);
    if (trackDuration > trackMax)
        THROW_EXCEPTION("duration of " + track + " would exceed its track header; use 64-bit times");
    if (trackDuration > UINT32_MAX && trackDuration > m_pFile->GetDuration()) {
        MP4Property* pMovieDuration = nullptr;
        if (m_pFile->FindProperty("moov.mvhd.duration", &pMovieDuration) && pMovieDuration &&
            pMovieDuration->GetType() <= KindInteger64 &&
            trackDuration > ColumnMax(static_cast<MP4IntegerProperty*>(pMovieDuration)))
            THROW_EXCEPTION("duration of " + track + " would exceed the movie header; use 64-bit times");
    }
}

void MP4Track::PrepareAppend()
{
    const std::string refusal = "cannot append samples to track " + std::to_string(m_trackId) + ": ";
    uint32_t count = GetNumberOfSamples();

    // Only a track whose tables were read, and no sample written through
    // this object yet, gets here; anything else means a write failed half
    // way and the tables no longer follow the samples.
    if (m_writeSampleId != 1 || m_chunkSamples != 0)
        THROW_EXCEPTION(refusal + "its sample tables are out of step after a failed write");

    // Every table must describe the same samples, or the new ones would be
    // numbered, timed or placed against the wrong rows.
    if (SamplesInRows(m_pSttsCountProperty, m_pSttsSampleCountProperty) != count)
        THROW_EXCEPTION(refusal + "its time-to-sample table does not describe its " + std::to_string(count) +
                        " samples");
    if (m_pCttsCountProperty && m_pCttsCountProperty->GetValue(0) != 0 &&
        SamplesInRows(m_pCttsCountProperty, m_pCttsSampleCountProperty) != count)
        THROW_EXCEPTION(refusal + "its composition offset table does not describe its " + std::to_string(count) +
                        " samples");
    if (m_pStssCountProperty) {
        uint32_t syncs = m_pStssCountProperty->GetValue(0);
        if (syncs && m_pStssSampleProperty->GetValue(syncs - 1) > count)
            THROW_EXCEPTION(refusal + "its sync sample table names samples it does not have");
    }

    bool fixedForm = m_pStszFixedSizeProperty && m_pStszFixedSizeProperty->GetValue(0) != 0;
    if (!fixedForm) {
        uint64_t entries = m_stszSampleBits == 4 && !m_pStszFixedSizeProperty ? (uint64_t(count) + 1) / 2 : count;
        if (m_pStszSampleSizeProperty->GetCount() != entries)
            THROW_EXCEPTION(refusal + "its size table does not describe its " + std::to_string(count) + " samples");
    }

    // The chunks: each "stsc" row covers the chunks up to the next row's
    // first chunk, the last one up to the chunk count.
    uint32_t chunks = m_pChunkCountProperty->GetValue(0);
    uint32_t rows = m_pStscCountProperty->GetValue(0);
    uint64_t chunked = 0;
    for (uint32_t row = 0; row < rows; row++) {
        uint64_t firstChunk = m_pStscFirstChunkProperty->GetValue(row);
        uint64_t endChunk = row + 1 < rows ? m_pStscFirstChunkProperty->GetValue(row + 1) : uint64_t(chunks) + 1;
        if (firstChunk == 0 || endChunk < firstChunk)
            THROW_EXCEPTION(refusal + "its sample-to-chunk table is out of order");
        chunked += (endChunk - firstChunk) * m_pStscSamplesPerChunkProperty->GetValue(row);
    }
    if (chunked != count || m_pChunkOffsetProperty->GetCount() != chunks)
        THROW_EXCEPTION(refusal + "its chunks do not hold its " + std::to_string(count) + " samples");

    // A 4-bit size table read with an odd count has its last size in the
    // high half of its last byte: the next size fills the low half.
    if (m_stszSampleBits == 4 && !m_pStszFixedSizeProperty) {
        m_haveStz2PendingNibble = (count & 1) != 0;
        if (m_haveStz2PendingNibble) {
            uint32_t last = m_pStszSampleSizeProperty->GetCount() - 1;
            m_stz2PendingByte = uint8_t(m_pStszSampleSizeProperty->GetValue(last) & 0xF0);
        }
    }

    m_writeSampleId = count + 1;
}

// ---- Sizes ----------------------------------------------------------------------------------

void MP4Track::UpdateSampleSizes(uint32_t /*sampleId*/, uint32_t numBytes)
{
    // The tables hold sizes in sample frames; CheckSampleFits refused a
    // size that is not whole frames.
    uint32_t size = numBytes / m_bytesPerSample;
    // Samples are numbered after those in the table (PrepareAppend), so the
    // count tells the first sample.
    uint32_t count = m_pStszSampleCountProperty->GetValue(0);

    if (m_pStszFixedSizeProperty) {
        // The shared size means what the reader takes it for (for PCM,
        // one frame's bytes stand for one frame).
        uint32_t fixedSize = SharedSizeFrames(m_pStszFixedSizeProperty->GetValue(0));
        if (count == 0) {
            // The first sample sets the shared size, whatever a builder left
            // there. A first size of 0, or one that would read back as
            // another (PCM samples of as many frames as a frame has bytes),
            // starts the table at once.
            bool shared = size != 0 && SharedSizeFrames(size) == size;
            m_pStszFixedSizeProperty->SetValue(shared ? size : 0, 0);
            if (!shared)
                AddSampleSizeValue(size);
        } else if (fixedSize != 0) {
            if (size != fixedSize) {
                // The first different size ends the shared form for good.
                m_pStszFixedSizeProperty->SetValue(0, 0);
                for (uint32_t i = 0; i < count; i++)
                    AddSampleSizeValue(fixedSize);
                AddSampleSizeValue(size);
            }
        } else {
            AddSampleSizeValue(size);
        }
    } else {
        AddSampleSizeValue(size);
    }
    AdjustCount(m_pStszSampleCountProperty);
}

void MP4Track::AddSampleSizeValue(uint32_t size)
{
    switch (m_pStszSampleSizeProperty->GetType()) {
    case KindInteger8:
        if (m_stszSampleBits == 4) {
            // Two sizes per byte, the first in the high half. The byte goes
            // into the table with its first size, so that the table always
            // covers every sample; its partner fills the low half, and an
            // odd last size keeps 0 there as the pad.
            if (!m_haveStz2PendingNibble) {
                m_stz2PendingByte = uint8_t(size << 4);
                AppendValue(m_pStszSampleSizeProperty, m_stz2PendingByte);
                m_haveStz2PendingNibble = true;
            } else {
                uint32_t last = m_pStszSampleSizeProperty->GetCount() - 1;
                m_pStszSampleSizeProperty->SetValue(uint8_t((size & 0x0F) | m_stz2PendingByte), last);
                m_haveStz2PendingNibble = false;
            }
        } else {
            AppendValue(m_pStszSampleSizeProperty, uint8_t(size));
        }
        break;
    case KindInteger16:
    case KindInteger32:
        AppendValue(m_pStszSampleSizeProperty, size);
        break;
    default:
        break;
    }
}

// ---- Times and composition offsets ----------------------------------------------------------

void MP4Track::UpdateSampleTimes(uint64_t duration)
{
    // CheckSampleFits keeps the duration below 2^32.
    uint32_t rows = m_pSttsCountProperty->GetValue(0);
    if (rows && m_pSttsSampleDeltaProperty->GetValue(rows - 1) == duration) {
        m_pSttsSampleCountProperty->SetValue(m_pSttsSampleCountProperty->GetValue(rows - 1) + 1, rows - 1);
        return;
    }
    AppendValue(m_pSttsSampleCountProperty, 1);
    AppendValue(m_pSttsSampleDeltaProperty, uint32_t(duration));
    AdjustCount(m_pSttsCountProperty);
}

void MP4Track::UpdateRenderingOffsets(uint32_t sampleId, uint64_t renderingOffset)
{
    if (!m_pCttsCountProperty) {
        // A track whose offsets are all 0 never gets the box.
        if (renderingOffset == 0)
            return;
        MP4Atom* pCttsAtom = AddAtom("trak.mdia.minf.stbl", "ctts");
        m_pCttsCountProperty = FindInteger32Field(pCttsAtom, "ctts.entryCount");
        if (!m_pCttsCountProperty)
            throw new Exception(
                "assert failure: (pCttsAtom->FindProperty( \"ctts.entryCount\", (MP4Property**)&m_pCttsCountProperty))",
                __FILE__, __LINE__, __FUNCTION__);
        m_pCttsSampleCountProperty = FindIntegerField(pCttsAtom, "ctts.entries.sampleCount");
        m_pCttsSampleOffsetProperty = FindIntegerField(pCttsAtom, "ctts.entries.sampleOffset");
        if (!m_pCttsSampleCountProperty || !m_pCttsSampleOffsetProperty) {
            const char* text = !m_pCttsSampleCountProperty
                                   ? "assert failure: (pCttsAtom->FindProperty( \"ctts.entries.sampleCount\", "
                                     "(MP4Property**)&m_pCttsSampleCountProperty))"
                                   : "assert failure: (pCttsAtom->FindProperty( \"ctts.entries.sampleOffset\", "
                                     "(MP4Property**)&m_pCttsSampleOffsetProperty))";
            m_pCttsCountProperty = nullptr;
            m_pCttsSampleCountProperty = nullptr;
            m_pCttsSampleOffsetProperty = nullptr;
            throw new Exception(text, __FILE__, __LINE__, __FUNCTION__);
        }
    }

    // Every earlier sample has offset 0: a new box (or an empty one read
    // from a file) starts with one row for them.
    if (m_pCttsCountProperty->GetValue(0) == 0 && sampleId >= 2) {
        AppendValue(m_pCttsSampleCountProperty, sampleId - 1);
        AppendValue(m_pCttsSampleOffsetProperty, 0);
        AdjustCount(m_pCttsCountProperty);
    }

    uint32_t offset = uint32_t(renderingOffset);  // CheckSampleFits kept it to 32 bits
    uint32_t rows = m_pCttsCountProperty->GetValue(0);
    if (rows && m_pCttsSampleOffsetProperty->GetValue(rows - 1) == offset) {
        m_pCttsSampleCountProperty->SetValue(m_pCttsSampleCountProperty->GetValue(rows - 1) + 1, rows - 1);
        return;
    }
    AppendValue(m_pCttsSampleCountProperty, 1);
    AppendValue(m_pCttsSampleOffsetProperty, offset);
    AdjustCount(m_pCttsCountProperty);
}

void MP4Track::SetSampleRenderingOffset(uint32_t sampleId, uint64_t renderingOffset)
{
    uint32_t count = GetNumberOfSamples();
    if (sampleId == 0 || sampleId > count)
        THROW_EXCEPTION("sample id out of range");
    if (!OffsetFits(renderingOffset))
        THROW_EXCEPTION("rendering offset " + std::to_string(renderingOffset) +
                        " does not fit the composition offset table of track " + std::to_string(m_trackId));
    uint32_t offset = uint32_t(renderingOffset);

    if (!m_pCttsCountProperty || m_pCttsCountProperty->GetValue(0) == 0) {
        // Without rows every sample has offset 0.
        if (renderingOffset == 0)
            return;
        UpdateRenderingOffsets(sampleId, renderingOffset);
        if (count != sampleId) {
            AppendValue(m_pCttsSampleCountProperty, count - sampleId);
            AppendValue(m_pCttsSampleOffsetProperty, 0);
            AdjustCount(m_pCttsCountProperty);
        }
        return;
    }

    uint32_t firstId = 0;
    uint32_t row = GetSampleCttsIndex(sampleId, &firstId);
    uint32_t oldOffset = uint32_t(m_pCttsSampleOffsetProperty->GetValue(row));
    if (oldOffset == offset)
        return;
    uint32_t runLength = uint32_t(m_pCttsSampleCountProperty->GetValue(row));

    // The row keeps its index and first sample id, so the composition
    // cursor stays true; rows are not merged with their neighbours.
    if (runLength == 1) {
        m_pCttsSampleOffsetProperty->SetValue(offset, row);
    } else if (sampleId == firstId) {
        m_pCttsSampleCountProperty->InsertValue(1, row);
        m_pCttsSampleOffsetProperty->InsertValue(offset, row);
        m_pCttsSampleCountProperty->SetValue(runLength - 1, row + 1);
        AdjustCount(m_pCttsCountProperty);
    } else if (sampleId == firstId + runLength - 1) {
        m_pCttsSampleCountProperty->SetValue(runLength - 1, row);
        m_pCttsSampleCountProperty->InsertValue(1, row + 1);
        m_pCttsSampleOffsetProperty->InsertValue(offset, row + 1);
        AdjustCount(m_pCttsCountProperty);
    } else {
        m_pCttsSampleCountProperty->SetValue(sampleId - firstId, row);
        m_pCttsSampleCountProperty->InsertValue(1, row + 1);
        m_pCttsSampleOffsetProperty->InsertValue(offset, row + 1);
        m_pCttsSampleCountProperty->InsertValue(firstId + runLength - 1 - sampleId, row + 2);
        m_pCttsSampleOffsetProperty->InsertValue(oldOffset, row + 2);
        AdjustCount(m_pCttsCountProperty, 2);
    }
}

// ---- Sync samples ---------------------------------------------------------------------------

void MP4Track::UpdateSyncSamples(uint32_t sampleId, bool isSyncSample)
{
    if (isSyncSample) {
        // Without "stss" every sample is a sync sample.
        if (m_pStssCountProperty) {
            AppendValue(m_pStssSampleProperty, sampleId);
            AdjustCount(m_pStssCountProperty);
        }
        return;
    }
    if (m_pStssCountProperty)
        return;

    MP4Atom* pStssAtom = AddAtom("trak.mdia.minf.stbl", "stss");
    m_pStssCountProperty = FindInteger32Field(pStssAtom, "stss.entryCount");
    if (!m_pStssCountProperty)
        throw new Exception(
            "assert failure: (pStssAtom->FindProperty( \"stss.entryCount\", (MP4Property**)&m_pStssCountProperty))",
            __FILE__, __LINE__, __FUNCTION__);
    m_pStssSampleProperty = FindIntegerField(pStssAtom, "stss.entries.sampleNumber");
    if (!m_pStssSampleProperty) {
        m_pStssCountProperty = nullptr;
        throw new Exception(
            "assert failure: (pStssAtom->FindProperty( \"stss.entries.sampleNumber\", "
            "(MP4Property**)&m_pStssSampleProperty))",
            __FILE__, __LINE__, __FUNCTION__);
    }

    // Every earlier sample was a sync sample. The sample count already
    // counts this one.
    uint32_t count = GetNumberOfSamples();
    for (uint32_t id = 1; id < count; id++)
        AppendValue(m_pStssSampleProperty, id);
    AdjustCount(m_pStssCountProperty, count - 1);
}

// ---- Chunks ---------------------------------------------------------------------------------

bool MP4Track::IsChunkFull()
{
    ASSERT(m_durationPerChunk);
    return m_chunkDuration >= m_durationPerChunk;
}

// ---- Durations ------------------------------------------------------------------------------

void MP4Track::UpdateDurations(uint64_t duration)
{
    // CheckSampleFits made sure that both durations fit their fields.
    m_pMediaDurationProperty->SetValue(m_pMediaDurationProperty->GetValue(0) + duration, 0);
    unsigned __int128 trackDuration =
        (unsigned __int128)m_pMediaDurationProperty->GetValue(0) * m_pFile->GetMovieTimeScale() / GetMediaTimeScale();
    m_pTrackDurationProperty->SetValue(uint64_t(trackDuration), 0);
    m_pFile->UpdateMovieDuration(m_pTrackDurationProperty->GetValue(0));
}

void MP4Track::UpdateModificationTimes()
{
    MP4Timestamp now = MP4TimestampNow();
    m_pMediaModificationProperty->SetValue(now, 0);
    m_pTrackModificationProperty->SetValue(now, 0);
}

// ---- Boxes ----------------------------------------------------------------------------------

MP4Atom* MP4Track::AddAtom(const char* parentName, const char* childName)
{
    MP4Atom* pParentAtom = m_pTrakAtom->FindAtom(parentName);
    ASSERT(pParentAtom);
    return m_pFile->InsertChildAtom(pParentAtom, childName, pParentAtom->GetNumberOfChildAtoms());
}

}  // namespace mp4::impl
