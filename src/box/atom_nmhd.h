// MP4NmhdAtom: "nmhd", the null media header of tracks that are neither
// video nor sound (subtitles, captions, chapters, object descriptors).
#pragma once

#include "src/box/atom_full.h"

namespace mp4::impl {

class MP4NmhdAtom : public MP4FullAtom {
public:
    explicit MP4NmhdAtom(MP4File& file);
};

}  // namespace mp4::impl
