// MP4VmhdAtom: "vmhd", the video media header: graphics mode and colour,
// kept as reserved bytes; its flags are 1.
#pragma once

#include "src/box/atom_full.h"

namespace mp4::impl {

class MP4VmhdAtom : public MP4FullAtom {
public:
    explicit MP4VmhdAtom(MP4File& file);

    // Flags 1, the rest zero.
    void Generate() override;
};

}  // namespace mp4::impl
