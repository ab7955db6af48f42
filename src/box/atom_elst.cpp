// MP4ElstAtom: "elst", the edit list.
#include "src/box/atom_elst.h"

#include "src/engine/property.h"

namespace mp4::impl {

MP4ElstAtom::MP4ElstAtom(MP4File& file) : MP4VersionedAtom(file, "elst")
{
    MP4Integer32Property* pCount = new MP4Integer32Property(*this, "entryCount");
    AddProperty(pCount);
    m_pEntries = new MP4TableProperty(*this, "entries", pCount);
    AddProperty(m_pEntries);
}

// The columns are added here because their width depends on the version: a row takes 4 + 4 + 2 + 2
// = 12 bytes in version 0 and 8 + 8 + 2 + 2 = 20 in version 1. The order of the calls is the order
// within a row.
void MP4ElstAtom::AddProperties(uint8_t version)
{
    m_pEntries->AddProperty(NewVersionedIntegerProperty(*this, "segmentDuration", version));
    m_pEntries->AddProperty(NewVersionedIntegerProperty(*this, "mediaTime", version));
    m_pEntries->AddProperty(new MP4Integer16Property(*this, "mediaRate"));
    m_pEntries->AddProperty(new MP4Integer16Property(*this, "reserved"));
}

void MP4ElstAtom::Generate()
{
    GenerateVersion(0);
}

}  // namespace mp4::impl
