/*
 * Declares the fields of a "data" box as reference members and sizes the trailing value before the
 * base class reads them.
 */
#include "src/box/atom_data.h"

#include <cstdint>

#include "mp4/mp4.h"
#include "src/box/atoms_text_meta_support.h"
#include "src/engine/property.h"

namespace mp4::impl {

// Members initialise in the order the class declares them, so that order decides the field order
// in the file.
MP4DataAtom::MP4DataAtom(MP4File& file)
    : MP4Atom(file, "data"),
      typeReserved(DeclareField<MP4Integer16Property>(*this, "typeReserved")),
      typeSetIdentifier(DeclareField<MP4Integer8Property>(*this, "typeSetIdentifier")),
      typeCode(DeclareField<MP4BasicTypeProperty>(*this, "typeCode", int32_t(MP4_ITMF_BT_UNDEFINED))),
      locale(DeclareField<MP4Integer32Property>(*this, "locale")),
      metadata(DeclareField<MP4BytesProperty>(*this, "metadata"))
{
}

void MP4DataAtom::Read()
{
    SizeValueToPayload(*this, &metadata, 8);
    MP4Atom::Read();
}

}  // namespace mp4::impl
