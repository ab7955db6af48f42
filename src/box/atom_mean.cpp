/*
 * Gives the shared full-value box layout the type "mean".
 */
#include "src/box/atom_mean.h"

namespace mp4::impl {

MP4MeanAtom::MP4MeanAtom(MP4File& file) : MP4FullValueAtom(file, "mean") {}

}  // namespace mp4::impl
