// "mp4s": the MPEG-4 systems sample entry, with its "esds".
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

class MP4Mp4sAtom : public MP4Atom {
public:
    explicit MP4Mp4sAtom(MP4File& file);
    // Data reference 1 and a new "esds".
    void Generate() override;
};

}  // namespace mp4::impl
