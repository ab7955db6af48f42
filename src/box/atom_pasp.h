// MP4PaspAtom: "pasp", the pixel aspect ratio of a video entry.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

// Horizontal and vertical spacing; their ratio is the pixel's shape.
class MP4PaspAtom : public MP4Atom {
public:
    explicit MP4PaspAtom(MP4File& file);
    void Generate() override;
    void Read() override;
};

}  // namespace mp4::impl
