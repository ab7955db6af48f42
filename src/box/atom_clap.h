// MP4ClapAtom: "clap", the clean aperture of a video entry.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

// Numerator and denominator pairs of the clean aperture's width and height
// and of its horizontal and vertical offsets.
class MP4ClapAtom : public MP4Atom {
public:
    explicit MP4ClapAtom(MP4File& file);
    void Generate() override;
    void Read() override;
};

}  // namespace mp4::impl
