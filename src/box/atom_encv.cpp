// MP4EncvAtom: "encv", the protected visual sample entry.
#include "src/box/atom_encv.h"

namespace mp4::impl {

MP4EncvAtom::MP4EncvAtom(MP4File& file) : MP4VisualEntryAtom(file, "encv", "")
{
    DeclareChild("esds", true, true);
    DeclareChild("sinf", true, true);
    DeclareChild("avcC", false, true);
}

}  // namespace mp4::impl
