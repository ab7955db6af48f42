// MP4FullValueAtom: the base of the "mean" and "name" boxes of a free-form
// item: a version and flags word, then a value filling the rest of the box.
#pragma once

#include "src/box/atom_full.h"

namespace mp4::impl {

class MP4FullValueAtom : public MP4FullAtom {
public:
    MP4FullValueAtom(MP4File& file, const char* type);
    // Sizes the value to the payload less the 4 bytes before it.
    void Read() override;

    MP4BytesProperty& value;
};

}  // namespace mp4::impl
