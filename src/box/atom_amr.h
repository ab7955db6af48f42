// MP4AmrAtom: the AMR audio sample entries "samr" (narrow band) and "sawb"
// (wide band).
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

// Data reference and time scale between reserved runs; the codec's own
// parameters are in the "damr" child.
class MP4AmrAtom : public MP4Atom {
public:
    MP4AmrAtom(MP4File& file, const char* type);
    void Generate() override;
};

}  // namespace mp4::impl
