// MP4UrnAtom: "urn ", a data reference entry by name, with an optional
// location after the name.
#pragma once

#include "src/box/atom_full.h"

namespace mp4::impl {

class MP4UrnAtom : public MP4FullAtom {
public:
    explicit MP4UrnAtom(MP4File& file);

    // The location only when bytes remain after the name.
    void Read() override;
};

}  // namespace mp4::impl
