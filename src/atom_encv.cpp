// MP4EncvAtom: "encv", the protected visual sample entry.
#include "src/atom_encv.h"

#include "src/impl.h"
#include "src/sample_entry_fields.h"

namespace mp4::impl {

MP4EncvAtom::MP4EncvAtom(MP4File& file) : MP4Atom(file, "encv")
{
    DeclareVisualHead(*this, "");
    DeclareReserved("reserved4", 4);

    DeclareChild("esds", true, true);
    DeclareChild("sinf", true, true);
    DeclareChild("avcC", false, true);
}

void MP4EncvAtom::Generate()
{
    // Runs before the two calls that follow, so their values are the ones that remain.
    MP4Atom::Generate();
    GenerateVisualHead(*this);
    static const uint8_t kReserved4[4] = {0x00, 0x18, 0xFF, 0xFF};
    // Position 7 is reserved4, the field after the visual head; 0x0018 is depth 24 and 0xFFFF is
    // -1.
    SetReservedBytes(*this, 7, kReserved4, sizeof(kReserved4));
}

}  // namespace mp4::impl
