// MP4EncaAtom: "enca", the protected audio sample entry.
#include "src/box/atom_enca.h"

#include "src/box/sample_entry_fields.h"

namespace mp4::impl {

MP4EncaAtom::MP4EncaAtom(MP4File& file) : MP4Atom(file, "enca")
{
    DeclareAmrFields(*this);
    DeclareChild("esds", true, true);
    DeclareChild("sinf", true, true);
}

void MP4EncaAtom::Generate()
{
    MP4Atom::Generate();
    GenerateAmrFields(*this);
}

}  // namespace mp4::impl
