// Box classes of this family, as the factory finds them.
#include "src/box/atom_registry.h"
#include "src/box/atoms.h"

namespace mp4::impl {

const AtomClassEntry kTreeAtomClasses[] = {
    {"tfhd", CreateOwnType<MP4TfhdAtom>},
    {"trun", CreateOwnType<MP4TrunAtom>},
    {nullptr, nullptr},
};

}  // namespace mp4::impl
