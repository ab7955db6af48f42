// MP4ElstAtom: "elst", the edit list.
#include "src/atom_elst.h"

#include "src/atom_mvhd.h"
#include "src/impl.h"

namespace mp4::impl {

MP4ElstAtom::MP4ElstAtom(MP4File& file) : MP4Atom(file, "elst")
{
    DeclareVersionFlags();
    MP4Integer32Property* pCount = new MP4Integer32Property(*this, "entryCount");
    AddProperty(pCount);
    // The table stays without columns here, because their width depends on a version not yet
    // known.
    m_pEntries = new MP4TableProperty(*this, "entries", pCount);
    AddProperty(m_pEntries);
}

void MP4ElstAtom::AddProperties(uint8_t version)
{
    // A row takes 4 + 4 + 2 + 2 = 12 bytes in version 0 and 8 + 8 + 2 + 2 = 20 bytes in version 1.
    m_pEntries->AddProperty(NewVersionedIntegerProperty(*this, "segmentDuration", version));
    m_pEntries->AddProperty(NewVersionedIntegerProperty(*this, "mediaTime", version));
    m_pEntries->AddProperty(new MP4Integer16Property(*this, "mediaRate"));
    m_pEntries->AddProperty(new MP4Integer16Property(*this, "reserved"));
}

void MP4ElstAtom::Generate()
{
    AssignVersion(0);
    AddProperties(CurrentVersion());
    MP4Atom::Generate();
}

void MP4ElstAtom::Read()
{
    // Reads the first property alone, so that CurrentVersion is valid before the columns are added
    // and the rest is read.
    ReadProperties(0, 1);
    AddProperties(CurrentVersion());
    ReadProperties(1);
    Skip();
}

}  // namespace mp4::impl
