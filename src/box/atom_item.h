// An item of the iTunes-style item list: any box directly inside "ilst"
// ("©nam", "covr", "trkn", "----" and every other type). It holds one or more
// value boxes ("data") and, for free-form "----" items, the "mean" and
// "name" boxes that give the item's domain and key.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

class MP4ItemAtom : public MP4Atom {
public:
    MP4ItemAtom(MP4File& file, const char* type);
};

}  // namespace mp4::impl
