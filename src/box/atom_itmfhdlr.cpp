/*
 * Builds and reads a handler box whose name has no stored length.
 */
#include "src/box/atom_itmfhdlr.h"

#include <cstdint>

#include "src/box/atoms_text_meta_support.h"
#include "src/engine/atom.h"
#include "src/engine/property.h"

namespace mp4::impl {

MP4ItmfHdlrAtom::MP4ItmfHdlrAtom(MP4File& file)
    : MP4FullAtom(file, "hdlr"),
      reserved1(DeclareField<MP4Integer32Property>(*this, "reserved1")),
      handlerType(DeclareField<MP4BytesProperty>(*this, "handlerType", 4u)),
      reserved2(DeclareField<MP4BytesProperty>(*this, "reserved2", 12u)),
      name(DeclareField<MP4BytesProperty>(*this, "name", 1u))
{
    handlerType.SetValue(reinterpret_cast<const uint8_t*>("mdir"), 4);
}

void MP4ItmfHdlrAtom::Read()
{
    // Must precede the base read. The 24 bytes are 4 + 4 + 4 + 12, so a payload of 33 leaves 9 for
    // the name.
    SizeValueToPayload(*this, &name, 24);
    MP4Atom::Read();
}

}  // namespace mp4::impl
