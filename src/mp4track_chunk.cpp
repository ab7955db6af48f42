// MP4Track: writing the open chunk. The samples collected since the last
// chunk go into the open media data box in one write, and the chunk is
// recorded in "stsc" and the chunk offsets. Writing samples calls this when
// a chunk is full and at the finish; reading calls it before it reads a
// sample that still waits in the open chunk.
#include "src/impl.h"
#include "src/mp4track.h"

namespace mp4::impl {

void MP4Track::RaiseCount(MP4IntegerProperty* pCountProperty, uint32_t increment)
{
    bool readOnly = pCountProperty->IsReadOnly();
    pCountProperty->MakeReadOnly(false);
    pCountProperty->SetValue(pCountProperty->GetValue(0) + increment, 0);
    pCountProperty->MakeReadOnly(readOnly);
}

void MP4Track::WriteChunk()
{
    if (m_chunkBufferUsed == 0)
        return;

    uint64_t chunkOffset = m_pFile->GetPosition();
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
    uint32_t numStscs = m_pStscCountProperty->GetValue(0);
    // A chunk of as many samples as the last row's continues that row's run.
    if (numStscs && m_pStscSamplesPerChunkProperty->GetValue(numStscs - 1) == samplesPerChunk)
        return;

    m_pStscFirstChunkProperty->InsertValue(chunkId, m_pStscFirstChunkProperty->GetCount());
    m_pStscSamplesPerChunkProperty->InsertValue(samplesPerChunk, m_pStscSamplesPerChunkProperty->GetCount());
    m_pStscDescriptionIndexProperty->InsertValue(1, m_pStscDescriptionIndexProperty->GetCount());
    m_pStscFirstSampleProperty->InsertValue(firstSampleId, m_pStscFirstSampleProperty->GetCount());
    RaiseCount(m_pStscCountProperty);
}

void MP4Track::UpdateChunkOffsets(uint64_t chunkOffset)
{
    m_pChunkOffsetProperty->InsertValue(chunkOffset, m_pChunkOffsetProperty->GetCount());
    RaiseCount(m_pChunkCountProperty);
}

}  // namespace mp4::impl
