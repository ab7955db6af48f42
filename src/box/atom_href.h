// "href": the hyperlink sample entry, with an optional base address ("burl").
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

class MP4HrefAtom : public MP4Atom {
public:
    explicit MP4HrefAtom(MP4File& file);
    // Data reference 1.
    void Generate() override;
};

}  // namespace mp4::impl
