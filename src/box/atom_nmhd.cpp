// MP4NmhdAtom: "nmhd", the null media header: version and flags only.
#include "src/box/atom_nmhd.h"

namespace mp4::impl {

MP4NmhdAtom::MP4NmhdAtom(MP4File& file) : MP4FullAtom(file, "nmhd") {}

}  // namespace mp4::impl
