/*
 * Lays out the systems entry as six reserved bytes, a 16-bit index and a mandatory "esds".
 */
#include "src/box/atom_mp4s.h"

#include "src/box/atoms_text_meta_support.h"
#include "src/engine/property.h"

namespace mp4::impl {

MP4Mp4sAtom::MP4Mp4sAtom(MP4File& file) : MP4Atom(file, "mp4s")
{
    DeclareReserved("reserved1", 6);
    AddProperty(new MP4Integer16Property(*this, "dataReferenceIndex"));
    DeclareChild("esds", true, true);
}

void MP4Mp4sAtom::Generate()
{
    MP4Atom::Generate();
    ZeroReservedRuns(*this);
    // Property 0 is the reserved run; the index follows it.
    static_cast<MP4Integer16Property*>(m_pProperties[1])->SetValue(1);
}

}  // namespace mp4::impl
