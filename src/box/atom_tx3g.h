// "tx3g": the timed-text (subtitle) sample entry, followed by its font
// tables ("ftab").
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

class MP4Tx3gAtom : public MP4Atom {
public:
    explicit MP4Tx3gAtom(MP4File& file);
    // Data reference 1; every other field 0.
    void Generate() override;
};

}  // namespace mp4::impl
