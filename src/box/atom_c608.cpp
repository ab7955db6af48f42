/*
 * Lays out two reserved runs and a data reference index, then on generation zeroes the runs and
 * sets the index, at position 2, to 1.
 */
#include "src/box/atom_c608.h"

#include "src/box/atoms_text_meta_support.h"
#include "src/engine/property.h"

namespace mp4::impl {

MP4C608Atom::MP4C608Atom(MP4File& file) : MP4Atom(file, "c608")
{
    DeclareReserved("reserved1", 4);
    DeclareReserved("reserved2", 2);
    AddProperty(new MP4Integer16Property(*this, "dataReferenceIndex"));
}

void MP4C608Atom::Generate()
{
    MP4Atom::Generate();
    ZeroReservedRuns(*this);
    static_cast<MP4Integer16Property*>(m_pProperties[2])->SetValue(1);
}

}  // namespace mp4::impl
