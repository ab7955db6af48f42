// MP4EncvAtom: "encv", the protected visual sample entry.
#pragma once

#include "src/box/atom_visualentry.h"

namespace mp4::impl {

// The visual head with an empty compressor name, the "esds" and "sinf"
// children and, for protected H.264, an "avcC".
class MP4EncvAtom : public MP4VisualEntryAtom {
public:
    explicit MP4EncvAtom(MP4File& file);
};

}  // namespace mp4::impl
