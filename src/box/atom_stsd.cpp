// MP4StsdAtom: "stsd", the sample descriptions.
#include "src/box/atom_stsd.h"

namespace mp4::impl {

MP4StsdAtom::MP4StsdAtom(MP4File& file) : MP4EntryListAtom(file, "stsd")
{
    // A box type is exactly four characters, so "rtp " needs its trailing space to match the type
    // on disk.
    for (const char* type : {"mp4a", "enca", "mp4s", "mp4v", "encv", "rtp ", "samr", "sawb", "s263", "avc1", "alac",
                             "text", "tx3g", "ac-3", "jpeg"})
        DeclareChild(type);
}

}  // namespace mp4::impl
