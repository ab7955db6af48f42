// MP4AmrAtom: the AMR audio sample entries.
#include "src/box/atom_amr.h"

#include "src/box/sample_entry_fields.h"

namespace mp4::impl {

MP4AmrAtom::MP4AmrAtom(MP4File& file, const char* type) : MP4Atom(file, type)
{
    DeclareAmrFields(*this);
    DeclareChild("damr", true, true);
}

void MP4AmrAtom::Generate()
{
    MP4Atom::Generate();
    GenerateAmrFields(*this);
}

}  // namespace mp4::impl
