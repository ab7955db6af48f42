// MP4EncaAtom: "enca", the protected audio sample entry.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

// The fields of the AMR entry, with the "esds" and "sinf" children.
class MP4EncaAtom : public MP4Atom {
public:
    explicit MP4EncaAtom(MP4File& file);
    void Generate() override;
};

}  // namespace mp4::impl
