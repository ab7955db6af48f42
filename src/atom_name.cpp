/*
 * Reads a full box whose value takes the payload left after the 4-byte version and flags word,
 * sized before the base read.
 */
#include "src/atom_name.h"

#include "src/atoms_text_meta_support.h"

namespace mp4::impl {

MP4NameAtom::MP4NameAtom(MP4File& file)
    : MP4FullAtom(file, "name"), value(DeclareField<MP4BytesProperty>(*this, "value"))
{
}

void MP4NameAtom::Read()
{
    SizeValueToPayload(*this, &value, 4);
    MP4Atom::Read();
}

}  // namespace mp4::impl
