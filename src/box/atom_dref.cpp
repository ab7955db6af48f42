// MP4DrefAtom: "dref", the data reference table.
#include "src/box/atom_dref.h"

namespace mp4::impl {

MP4DrefAtom::MP4DrefAtom(MP4File& file) : MP4EntryListAtom(file, "dref")
{
    DeclareChild("url ");
    DeclareChild("urn ");
    DeclareChild("alis");
}

}  // namespace mp4::impl
