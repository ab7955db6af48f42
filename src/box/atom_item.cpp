#include "src/box/atom_item.h"

namespace mp4::impl {

MP4ItemAtom::MP4ItemAtom(MP4File& file, const char* type) : MP4Atom(file, type)
{
    DeclareChild("mean", false, true);
    DeclareChild("name", false, true);
    // Mandatory but repeatable: generating an item makes no value box; the
    // metadata code adds them.
    DeclareChild("data", true, false);
}

}  // namespace mp4::impl
