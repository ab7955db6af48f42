// MP4Mp4vAtom: "mp4v", the MPEG-4 visual sample entry.
#include "src/box/atom_mp4v.h"

namespace mp4::impl {

MP4Mp4vAtom::MP4Mp4vAtom(MP4File& file) : MP4VisualEntryAtom(file, "mp4v", "")
{
    DeclareChild("colr", false, true);
    DeclareChild("esds", true, true);
    DeclareChild("pasp", false, true);
    DeclareChild("clap", false, true);
}

}  // namespace mp4::impl
