// MP4D263Atom: "d263", the H.263 decoder information.
#include "src/box/atom_d263.h"

#include <cstdint>

#include "src/box/sample_entry_fields.h"
#include "src/engine/property.h"
#include "src/util/exception.h"

namespace mp4::impl {

MP4D263Atom::MP4D263Atom(MP4File& file) : MP4Atom(file, "d263")
{
    AddProperty(new MP4Integer32Property(*this, "vendor"));
    AddProperty(new MP4Integer8Property(*this, "decoderVersion"));
    AddProperty(new MP4Integer8Property(*this, "h263Level"));
    AddProperty(new MP4Integer8Property(*this, "h263Profile"));

    DeclareChild("bitr", false, true);
}

// DeleteChildAtom has taken the dropped box out of the tree, so this pointer is what frees it. It
// is null when no box was dropped, which delete accepts.
MP4D263Atom::~MP4D263Atom()
{
    delete m_pDroppedBitrAtom;
}

void MP4D263Atom::Generate()
{
    MP4Atom::Generate();
    // Indexes follow the order of the AddProperty calls in the constructor: 0 is "vendor", 1 is
    // "decoderVersion". A field inserted before them would shift both.
    SetIntegerAt(*this, 0, FourCharCode("vntr"));
    SetIntegerAt(*this, 1, 1);
}

void MP4D263Atom::Write()
{
    // A "bitr" that says nothing (both rates 0) is not worth its bytes: it
    // leaves the tree before the box is written.
    MP4Atom* pBitrAtom = FindAtom("d263.bitr");
    if (pBitrAtom) {
        MP4Property* pProp = nullptr;
        pBitrAtom->FindProperty("bitr.avgBitrate", &pProp);
        ASSERT(pProp);
        uint64_t avgBitrate = static_cast<MP4IntegerProperty*>(pProp)->GetValue();
        // Cleared so that the next ASSERT tests this lookup and not the pointer left by the first.
        pProp = nullptr;
        pBitrAtom->FindProperty("bitr.maxBitrate", &pProp);
        ASSERT(pProp);
        uint64_t maxBitrate = static_cast<MP4IntegerProperty*>(pProp)->GetValue();

        // Both rates must be 0: an average of 0 with a maximum of 64000 keeps the box.
        if (avgBitrate == 0 && maxBitrate == 0) {
            for (uint32_t i = 0; i < GetNumberOfChildAtoms(); i++) {
                if (GetChildAtom(i) == pBitrAtom) {
                    DeleteChildAtom(i);
                    // A later write may drop another "bitr"; the earlier one is freed here, so at
                    // most one is held.
                    delete m_pDroppedBitrAtom;
                    m_pDroppedBitrAtom = pBitrAtom;
                    break;
                }
            }
        }
    }
    MP4Atom::Write();
}

}  // namespace mp4::impl
