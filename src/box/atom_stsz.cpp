// MP4StszAtom: "stsz", the sample sizes.
#include "src/box/atom_stsz.h"

#include "src/engine/atom.h"
#include "src/engine/property.h"

namespace mp4::impl {

MP4StszAtom::MP4StszAtom(MP4File& file) : MP4FullAtom(file, "stsz")
{
    m_pSampleSize = new MP4Integer32Property(*this, "sampleSize");
    AddProperty(m_pSampleSize);
    MP4Integer32Property* pCount = new MP4Integer32Property(*this, "sampleCount");
    AddProperty(pCount);
    m_pEntries = new MP4TableProperty(*this, "entries", pCount);
    AddProperty(m_pEntries);
    m_pEntries->AddProperty(new MP4Integer32Property(*this, "entrySize"));
}

void MP4StszAtom::Read()
{
    // version, flags, sampleSize, sampleCount
    ReadProperties(0, 4);
    // This has to be settled before the second read step: with sampleSize 512 and sampleCount 100
    // no sizes follow, and reading 100 rows would run past the box.
    m_pEntries->MakeImplicit(m_pSampleSize->GetValue() != 0);
    ReadProperties(4);
    Skip();
}

void MP4StszAtom::Write()
{
    // Decided again here because sampleSize can be set after Read, or on a box that was never
    // read.
    m_pEntries->MakeImplicit(m_pSampleSize->GetValue() != 0);
    MP4Atom::Write();
}

}  // namespace mp4::impl
