/*
 * Gives the shared full-value box layout the type "name".
 */
#include "src/box/atom_name.h"

namespace mp4::impl {

MP4NameAtom::MP4NameAtom(MP4File& file) : MP4FullValueAtom(file, "name") {}

}  // namespace mp4::impl
