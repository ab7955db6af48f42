// "c608": the CEA-608 closed-caption sample entry.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

class MP4C608Atom : public MP4Atom {
public:
    explicit MP4C608Atom(MP4File& file);
    // Data reference 1.
    void Generate() override;
};

}  // namespace mp4::impl
