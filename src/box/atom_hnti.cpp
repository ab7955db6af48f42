// MP4HntiAtom: "hnti", the hint information.
#include "src/box/atom_hnti.h"

#include <cstring>

#include "src/util/exception.h"

namespace mp4::impl {

MP4HntiAtom::MP4HntiAtom(MP4File& file) : MP4Atom(file, "hnti") {}

void MP4HntiAtom::Read()
{
    // The box must already hang in the tree: without two levels above it the read fails here. In
    // "trak" > "udta" > "hnti" the grandparent is "trak", which selects "sdp ".
    MP4Atom* grandParent = m_pParentAtom ? m_pParentAtom->GetParentAtom() : nullptr;
    ASSERT(grandParent);
    if (std::strncmp(grandParent->GetType(), "trak", 4) == 0)
        DeclareChild("sdp ", false, true);
    else
        DeclareChild("rtp ", false, true);
    MP4Atom::Read();
}

}  // namespace mp4::impl
