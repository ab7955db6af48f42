#include "src/box/atom_full.h"

namespace mp4::impl {

namespace {

// Declares version and flags on the box and hands back the version field.
MP4Integer8Property& DeclareVersionFlagsOf(MP4Atom& atom)
{
    atom.DeclareVersionFlags();
    return static_cast<MP4Integer8Property&>(*atom.GetProperty(atom.GetNumberOfProperties() - 2));
}

}  // namespace

MP4FullAtom::MP4FullAtom(MP4File& file, const char* type)
    : MP4Atom(file, type),
      version(DeclareVersionFlagsOf(*this)),
      flags(static_cast<MP4Integer24Property&>(*GetProperty(GetNumberOfProperties() - 1)))
{
}

}  // namespace mp4::impl
