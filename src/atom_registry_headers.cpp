// Box classes of this family, as the factory finds them.
#include "src/atom_registry.h"
#include "src/atoms.h"

namespace mp4::impl {

const AtomClassEntry kHeaderAtomClasses[] = {
    {nullptr, nullptr},
};

}  // namespace mp4::impl
