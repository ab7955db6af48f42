// MP4Track: writing the open chunk. The samples collected since the last
// chunk go into the open media data box in one write, and the chunk is
// recorded in "stsc" and the chunk offsets. Writing samples calls this when
// a chunk is full and at the finish; reading calls it before it reads a
// sample that still waits in the open chunk.
#include <cerrno>
#include <cinttypes>
#include <string>

#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/engine/track.h"
#include "src/util/exception.h"
#include "src/util/log.h"

namespace mp4::impl {

void MP4Track::CheckChunkOffset(uint64_t chunkOffset)
{
    // A 32-bit "stco" would keep only the low bits: the chunk would be
    // recorded somewhere it is not.
    uint64_t maxOffset = UINT64_MAX;
    switch (m_pChunkOffsetProperty->GetType()) {
    case KindInteger8:
        maxOffset = 0xFF;
        break;
    case KindInteger16:
        maxOffset = 0xFFFF;
        break;
    case KindInteger24:
        maxOffset = 0xFFFFFF;
        break;
    case KindInteger32:
        maxOffset = 0xFFFFFFFF;
        break;
    default:
        break;
    }
    if (chunkOffset > maxOffset)
        THROW_PLATFORM_EXCEPTION("chunk of track " + std::to_string(m_trackId) + " at offset " +
                                     std::to_string(chunkOffset) +
                                     " does not fit the 32-bit chunk offset table; the file needs 64-bit chunk offsets",
                                 EOVERFLOW);
}

void MP4Track::WriteChunk()
{
    // A chunk whose samples all hold 0 bytes is still a chunk: without its
    // "stsc" row and offset its samples would belong to no chunk at all.
    if (m_chunkSamples == 0)
        return;

    // Refused before anything is written, so the tables and the open chunk
    // stay as they were.
    m_pFile->BeginMediaData();
    uint64_t chunkOffset = m_pFile->GetPosition();
    CheckChunkOffset(chunkOffset);
    if (m_chunkBufferUsed)
        m_pFile->WriteBytes(m_pChunkBuffer, m_chunkBufferUsed);

    globalLog.printVerbose3("\"%s\": WriteChunk: track %u offset 0x%" PRIx64 " size %u (0x%x) numSamples %u",
                            m_pFile->GetLogName(), m_trackId, chunkOffset, m_chunkBufferUsed, m_chunkBufferUsed,
                            m_chunkSamples);

    UpdateSampleToChunk(m_writeSampleId - m_chunkSamples, m_pChunkCountProperty->GetValue(0) + 1, m_chunkSamples);
    UpdateChunkOffsets(chunkOffset);

    m_chunkBufferUsed = 0;
    m_chunkSamples = 0;
    m_chunkDuration = 0;
}

void MP4Track::UpdateSampleToChunk(uint32_t firstSampleId, uint32_t chunkId, uint32_t samplesPerChunk)
{
    // The chunks written here all refer to the first sample description.
    const uint32_t descriptionIndex = 1;

    uint32_t numStscs = m_pStscCountProperty->GetValue(0);
    // A chunk of as many samples of the same description as the last row's
    // continues that row's run. A stored track whose last row names another
    // description gets a row of its own for the new chunks.
    if (numStscs && m_pStscSamplesPerChunkProperty->GetValue(numStscs - 1) == samplesPerChunk &&
        m_pStscDescriptionIndexProperty->GetValue(numStscs - 1) == descriptionIndex)
        return;

    m_pStscFirstChunkProperty->InsertValue(chunkId, m_pStscFirstChunkProperty->GetCount());
    m_pStscSamplesPerChunkProperty->InsertValue(samplesPerChunk, m_pStscSamplesPerChunkProperty->GetCount());
    m_pStscDescriptionIndexProperty->InsertValue(descriptionIndex, m_pStscDescriptionIndexProperty->GetCount());
    m_pStscFirstSampleProperty->InsertValue(firstSampleId, m_pStscFirstSampleProperty->GetCount());
    AdjustCount(m_pStscCountProperty);
}

void MP4Track::UpdateChunkOffsets(uint64_t chunkOffset)
{
    m_pChunkOffsetProperty->InsertValue(chunkOffset, m_pChunkOffsetProperty->GetCount());
    AdjustCount(m_pChunkCountProperty);
}

}  // namespace mp4::impl
