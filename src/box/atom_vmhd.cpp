// MP4VmhdAtom: "vmhd", the video media header.
#include "src/box/atom_vmhd.h"

#include "src/engine/atom.h"

namespace mp4::impl {

MP4VmhdAtom::MP4VmhdAtom(MP4File& file) : MP4FullAtom(file, "vmhd")
{
    DeclareReserved("reserved", 8);
}

void MP4VmhdAtom::Generate()
{
    MP4Atom::Generate();
    AssignFlags(1);
}

}  // namespace mp4::impl
