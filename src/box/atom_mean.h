// "mean" inside a free-form "----" item of the item list: a version and flags
// word, then the domain of the item's key, such as "com.apple.iTunes", filling the rest of the box.
#pragma once

#include "src/box/atom_fullvalue.h"

namespace mp4::impl {

class MP4MeanAtom : public MP4FullValueAtom {
public:
    explicit MP4MeanAtom(MP4File& file);
};

}  // namespace mp4::impl
