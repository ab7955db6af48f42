// MP4UrnAtom: "urn ", a data reference entry by name.
#include "src/box/atom_urn.h"

#include "src/engine/file.h"
#include "src/engine/property.h"

namespace mp4::impl {

MP4UrnAtom::MP4UrnAtom(MP4File& file) : MP4FullAtom(file, "urn ")
{
    AddProperty(new MP4StringProperty(*this, "name"));
    AddProperty(new MP4StringProperty(*this, "location"));
}

void MP4UrnAtom::Read()
{
    ReadProperties(0, 3);
    if (m_file.GetPosition() < m_end)
        ReadProperties(3);
    Skip();
}

}  // namespace mp4::impl
