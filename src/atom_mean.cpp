/*
 * Sizes the value from the box's payload before the base read, which needs the length to know how
 * many bytes to take.
 */
#include "src/atom_mean.h"

#include "src/atoms_text_meta_support.h"

namespace mp4::impl {

MP4MeanAtom::MP4MeanAtom(MP4File& file)
    : MP4FullAtom(file, "mean"), value(DeclareField<MP4BytesProperty>(*this, "value"))
{
}

void MP4MeanAtom::Read()
{
    SizeValueToPayload(*this, &value, 4);
    MP4Atom::Read();
}

}  // namespace mp4::impl
