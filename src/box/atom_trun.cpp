// MP4TrunAtom: "trun", the track fragment run, whose optional fields and
// per-sample columns follow from its flags.
#include "src/box/atom_trun.h"

#include "src/engine/property.h"

namespace mp4::impl {

MP4TrunAtom::MP4TrunAtom(MP4File& file) : MP4FullAtom(file, "trun")
{
    AddProperty(new MP4Integer32Property(*this, "sampleCount"));
}

void MP4TrunAtom::AddProperties(uint32_t flags)
{
    if (flags & 0x000001)
        AddProperty(new MP4Integer32Property(*this, "dataOffset"));
    if (flags & 0x000004)
        AddProperty(new MP4Integer32Property(*this, "firstSampleFlags"));

    // The table takes its row count from property 2, which is sampleCount after version and flags.
    // A property added ahead of it in the constructor would shift that index.
    MP4TableProperty* pTable =
        new MP4TableProperty(*this, "samples", static_cast<MP4IntegerProperty*>(m_pProperties[2]));
    AddProperty(pTable);
    // Each flag adds one column, so a row holds just the flagged values. Flags 0x000301 give
    // dataOffset, then 8 bytes per sample: sampleDuration and sampleSize.
    if (flags & 0x000100)
        pTable->AddProperty(new MP4Integer32Property(*this, "sampleDuration"));
    if (flags & 0x000200)
        pTable->AddProperty(new MP4Integer32Property(*this, "sampleSize"));
    if (flags & 0x000400)
        pTable->AddProperty(new MP4Integer32Property(*this, "sampleFlags"));
    if (flags & 0x000800)
        pTable->AddProperty(new MP4Integer32Property(*this, "sampleCompositionTimeOffset"));
}

void MP4TrunAtom::Read()
{
    ReadProperties(0, 3);
    // Needs the flags from the step before, and must come before the next one, which reads the
    // fields added here.
    AddProperties(CurrentFlags());
    ReadProperties(3);
    Skip();
}

}  // namespace mp4::impl
