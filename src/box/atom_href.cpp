/*
 * Lays out the hyperlink entry as six reserved bytes, a 16-bit index and one optional child.
 */
#include "src/box/atom_href.h"

#include "src/box/atoms_text_meta_support.h"
#include "src/engine/property.h"

namespace mp4::impl {

MP4HrefAtom::MP4HrefAtom(MP4File& file) : MP4Atom(file, "href")
{
    DeclareReserved("reserved1", 6);
    AddProperty(new MP4Integer16Property(*this, "dataReferenceIndex"));
    DeclareChild("burl", false, true);
}

void MP4HrefAtom::Generate()
{
    MP4Atom::Generate();
    ZeroReservedRuns(*this);
    // Property 0 is the reserved run, so the index is property 1.
    static_cast<MP4Integer16Property*>(m_pProperties[1])->SetValue(1);
}

}  // namespace mp4::impl
