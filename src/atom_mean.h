// "mean" inside a free-form "----" item of the item list: a version and flags
// word, then the domain of the item's key, such as "com.apple.iTunes", filling the rest of the box.
#pragma once

#include "src/atom_full.h"

namespace mp4::impl {

class MP4MeanAtom : public MP4FullAtom {
public:
    explicit MP4MeanAtom(MP4File& file);
    // Sizes the value to the payload less the 4 bytes before it.
    void Read() override;

    MP4BytesProperty& value;
};

}  // namespace mp4::impl
