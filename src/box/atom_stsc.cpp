// MP4StscAtom: "stsc", sample to chunk.
#include "src/box/atom_stsc.h"

#include <cstdint>

#include "src/engine/atom.h"
#include "src/engine/property.h"

namespace mp4::impl {

MP4StscAtom::MP4StscAtom(MP4File& file) : MP4FullAtom(file, "stsc")
{
    MP4Integer32Property* pCount = new MP4Integer32Property(*this, "entryCount");
    AddProperty(pCount);
    MP4TableProperty* pEntries = new MP4TableProperty(*this, "entries", pCount);
    AddProperty(pEntries);

    m_pFirstChunk = new MP4Integer32Property(*this, "firstChunk");
    pEntries->AddProperty(m_pFirstChunk);
    m_pSamplesPerChunk = new MP4Integer32Property(*this, "samplesPerChunk");
    pEntries->AddProperty(m_pSamplesPerChunk);
    pEntries->AddProperty(new MP4Integer32Property(*this, "sampleDescriptionIndex"));
    m_pFirstSample = new MP4Integer32Property(*this, "firstSample");
    m_pFirstSample->MakeImplicit();
    pEntries->AddProperty(m_pFirstSample);
}

void MP4StscAtom::Read()
{
    MP4Atom::Read();

    uint32_t count = m_pFirstChunk->GetCount();
    if (count == 0)
        return;
    // Sample ids count from 1; 32-bit arithmetic, as the ids themselves.
    uint32_t sampleId = 1;
    // A long movie holds tens of thousands of rows: one pass over the
    // columns as stored, where they hold every row.
    if (m_pSamplesPerChunk->GetCount() >= count && m_pFirstSample->GetCount() >= count &&
        !m_pFirstSample->IsReadOnly()) {
        // Read without taking rows that are still held as bytes apart: a
        // change of tags uses no other value of this table.
        MP4ColumnReader<MP4Integer32Property> firstChunk(*m_pFirstChunk), samplesPerChunk(*m_pSamplesPerChunk);
        uint32_t* firstSample = m_pFirstSample->ValuesToSet();
        uint32_t next = firstChunk.At(0);
        for (uint32_t i = 0; i < count; i++) {
            firstSample[i] = sampleId;
            if (i + 1 < count) {
                uint32_t chunk = next;
                next = firstChunk.At(i + 1);
                sampleId += (next - chunk) * samplesPerChunk.At(i);
            }
        }
        return;
    }
    for (uint32_t i = 0; i < count; i++) {
        m_pFirstSample->SetValue(sampleId, i);
        if (i + 1 < count)
            sampleId += (m_pFirstChunk->GetValue(i + 1) - m_pFirstChunk->GetValue(i)) * m_pSamplesPerChunk->GetValue(i);
    }
}

}  // namespace mp4::impl
