/*
 * Holds the payload as one bytes field, whose length is set from the box size just before the base
 * class reads it.
 */
#include "src/box/atom_udtaelement.h"

#include "src/box/atoms_text_meta_support.h"
#include "src/engine/property.h"

namespace mp4::impl {

MP4UdtaElementAtom::MP4UdtaElementAtom(MP4File& file, const char* type)
    : MP4Atom(file, type), value(DeclareField<MP4BytesProperty>(*this, "value"))
{
}

void MP4UdtaElementAtom::Read()
{
    SizeValueToPayload(*this, &value, 0);
    MP4Atom::Read();
}

}  // namespace mp4::impl
