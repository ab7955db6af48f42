// MP4Avc1Atom: "avc1", the H.264 visual sample entry.
#include "src/box/atom_avc1.h"

namespace mp4::impl {

MP4Avc1Atom::MP4Avc1Atom(MP4File& file) : MP4VisualEntryAtom(file, "avc1", "H.264")
{
    DeclareChild("avcC", true, true);
    DeclareChild("btrt", false, true);
    DeclareChild("colr", false, true);
    DeclareChild("pasp", false, true);
    DeclareChild("clap", false, true);
}

}  // namespace mp4::impl
