// MP4Avc1Atom: "avc1", the H.264 visual sample entry.
#include "src/atom_avc1.h"

#include "src/impl.h"
#include "src/sample_entry_fields.h"

namespace mp4::impl {

MP4Avc1Atom::MP4Avc1Atom(MP4File& file) : MP4Atom(file, "avc1")
{
    DeclareVisualHead(*this, "H.264");
    DeclareReserved("reserved4", 4);

    // avcC is the one child declared as required; the four after it are optional.
    DeclareChild("avcC", true, true);
    DeclareChild("btrt", false, true);
    DeclareChild("colr", false, true);
    DeclareChild("pasp", false, true);
    DeclareChild("clap", false, true);
}

void MP4Avc1Atom::Generate()
{
    MP4Atom::Generate();
    GenerateVisualHead(*this);
    // Depth 24, pre-defined -1.
    static const uint8_t kReserved4[4] = {0x00, 0x18, 0xFF, 0xFF};
    // The 7 is a position, not a length: reserved4 follows the visual head's fields, so a field
    // added to that head moves it.
    SetReservedBytes(*this, 7, kReserved4, sizeof(kReserved4));
}

}  // namespace mp4::impl
