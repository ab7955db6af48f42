// "chpl": the Nero chapter list in the movie's user data. Each chapter is a
// start time in units of 100 nanoseconds and a title of at most 255 bytes.
#pragma once

#include "src/box/atom_full.h"

namespace mp4::impl {

class MP4ChplAtom : public MP4FullAtom {
public:
    explicit MP4ChplAtom(MP4File& file);
    // Version 1; no chapters.
    void Generate() override;
};

}  // namespace mp4::impl
