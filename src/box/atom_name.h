// "name" inside a free-form "----" item of the item list: a version and flags
// word, then the key of the item within its domain, filling the rest of the box.
#pragma once

#include "src/box/atom_fullvalue.h"

namespace mp4::impl {

class MP4NameAtom : public MP4FullValueAtom {
public:
    explicit MP4NameAtom(MP4File& file);
};

}  // namespace mp4::impl
