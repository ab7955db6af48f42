/*
 * Adds a value after version and flags, and sizes it from the payload before the base class reads
 * the fields.
 */
#include "src/box/atom_fullvalue.h"

#include "src/box/atoms_text_meta_support.h"
#include "src/engine/atom.h"
#include "src/engine/property.h"

namespace mp4::impl {

MP4FullValueAtom::MP4FullValueAtom(MP4File& file, const char* type)
    : MP4FullAtom(file, type), value(DeclareField<MP4BytesProperty>(*this, "value"))
{
}

void MP4FullValueAtom::Read()
{
    SizeValueToPayload(*this, &value, 4);
    MP4Atom::Read();
}

}  // namespace mp4::impl
