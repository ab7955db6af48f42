// MP4PaspAtom: "pasp", the pixel aspect ratio of a video entry.
#include "src/box/atom_pasp.h"

#include "src/box/sample_entry_fields.h"
#include "src/engine/property.h"

namespace mp4::impl {

MP4PaspAtom::MP4PaspAtom(MP4File& file) : MP4Atom(file, "pasp")
{
    AddProperty(new MP4Integer32Property(*this, "hSpacing"));
    AddProperty(new MP4Integer32Property(*this, "vSpacing"));
}

void MP4PaspAtom::Generate()
{
    MP4Atom::Generate();
    SetIntegerAt(*this, 0, 1);
    SetIntegerAt(*this, 1, 1);
}

void MP4PaspAtom::Read()
{
    ReadFieldsKeepingRest(*this);
}

}  // namespace mp4::impl
