#include "src/box/atom_full.h"

namespace mp4::impl {

namespace {

// Appends the field to the box's own fields and hands it back.
template <class T>
T& Added(MP4Atom& atom, T* pProperty)
{
    atom.AddProperty(pProperty);
    return *pProperty;
}

}  // namespace

MP4FullAtom::MP4FullAtom(MP4File& file, const char* type)
    : MP4Atom(file, type),
      version(Added(*this, new MP4Integer8Property(*this, "version"))),
      flags(Added(*this, new MP4Integer24Property(*this, "flags")))
{
}

}  // namespace mp4::impl
