/*
 * Declares version and flags ahead of the fields a subclass adds in its own constructor, which
 * runs later.
 */
#include "src/box/atom_full.h"

#include "src/box/atoms_text_meta_support.h"
#include "src/engine/property.h"

namespace mp4::impl {

MP4FullAtom::MP4FullAtom(MP4File& file, const char* type)
    : MP4Atom(file, type),
      version(DeclareField<MP4Integer8Property>(*this, "version")),
      flags(DeclareField<MP4Integer24Property>(*this, "flags"))
{
}

}  // namespace mp4::impl
