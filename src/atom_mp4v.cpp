// MP4Mp4vAtom: "mp4v", the MPEG-4 visual sample entry.
#include "src/atom_mp4v.h"

#include "src/impl.h"
#include "src/sample_entry_fields.h"

namespace mp4::impl {

MP4Mp4vAtom::MP4Mp4vAtom(MP4File& file) : MP4Atom(file, "mp4v")
{
    DeclareVisualHead(*this, "");
    DeclareReserved("reserved4", 4);

    DeclareChild("colr", false, true);
    // The one required child; the picture boxes around it may be absent.
    DeclareChild("esds", true, true);
    DeclareChild("pasp", false, true);
    DeclareChild("clap", false, true);
}

void MP4Mp4vAtom::Generate()
{
    MP4Atom::Generate();
    GenerateVisualHead(*this);
    // Two big-endian 16-bit values, depth 24 (0x0018) and -1 (0xFFFF), stored in reserved4 at
    // position 7, straight after the head's fields.
    static const uint8_t kReserved4[4] = {0x00, 0x18, 0xFF, 0xFF};
    SetReservedBytes(*this, 7, kReserved4, sizeof(kReserved4));
}

}  // namespace mp4::impl
