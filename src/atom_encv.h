// MP4EncvAtom: "encv", the protected visual sample entry.
#pragma once

#include "src/mp4atom.h"

namespace mp4::impl {

// The visual head with an empty compressor name, the "esds" and "sinf"
// children and, for protected H.264, an "avcC".
class MP4EncvAtom : public MP4Atom {
public:
    explicit MP4EncvAtom(MP4File& file);
    void Generate() override;
};

}  // namespace mp4::impl
