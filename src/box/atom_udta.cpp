// MP4UdtaAtom: "udta", the user data.
#include "src/box/atom_udta.h"

#include <cstring>

namespace mp4::impl {

MP4UdtaAtom::MP4UdtaAtom(MP4File& file) : MP4Atom(file, "udta")
{
    DeclareChild("chpl", false, true);
    DeclareChild("cprt");
    DeclareChild("hnti", false, true);
    DeclareChild("meta", false, true);
    // "\xA9" is the byte that begins the QuickTime text item types.
    // clang-format off
    DeclareChild("\xA9" "cpy", false, true);
    DeclareChild("\xA9" "des", false, true);
    DeclareChild("\xA9" "nam", false, true);
    DeclareChild("\xA9" "cmt", false, true);
    DeclareChild("\xA9" "prd", false, true);
    // clang-format on
}

void MP4UdtaAtom::Read()
{
    if (m_pParentAtom && std::strncmp(m_pParentAtom->GetType(), "trak", 4) == 0) {
        DeclareChild("hinf", false, true);
        DeclareChild("name", false, true);
    }
    MP4Atom::Read();
}

}  // namespace mp4::impl
