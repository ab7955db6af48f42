// MP4SmiAtom: "SMI ", the image-description extension of an SVQ3 entry.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

// The whole payload as one bytes field, "metadata".
class MP4SmiAtom : public MP4Atom {
public:
    explicit MP4SmiAtom(MP4File& file);
    void Read() override;
};

}  // namespace mp4::impl
