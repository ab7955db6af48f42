// MP4VideoAtom: the generic visual sample entry.
#include "src/box/atom_video.h"

#include "src/box/sample_entry_fields.h"
#include "src/engine/property.h"

namespace mp4::impl {

MP4VideoAtom::MP4VideoAtom(MP4File& file, const char* type) : MP4Atom(file, type)
{
    DeclareVisualHead(*this, "");
    // The visual head already fills indexes 0 to 6, so depth becomes 7 and colorTableId 8, the
    // positions Generate writes to.
    AddProperty(new MP4Integer16Property(*this, "depth"));
    AddProperty(new MP4Integer16Property(*this, "colorTableId"));

    DeclareChild("SMI ", false, true);
}

void MP4VideoAtom::Generate()
{
    MP4Atom::Generate();
    GenerateVisualHead(*this);
    SetIntegerAt(*this, 7, 24);
    // All 16 bits set, which is -1 as a signed value.
    SetIntegerAt(*this, 8, 0xFFFF);
}

}  // namespace mp4::impl
