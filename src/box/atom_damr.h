// MP4DamrAtom: "damr", the AMR decoder configuration.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

// Vendor, decoder version, the modes in use, the mode change period and
// the frames per sample.
class MP4DamrAtom : public MP4Atom {
public:
    explicit MP4DamrAtom(MP4File& file);
    void Generate() override;
    void Read() override;
};

}  // namespace mp4::impl
