// MP4VisualEntryAtom: the base of the visual sample entries "avc1", "mp4v"
// and "encv": the visual head, then depth and pre-defined kept as one
// reserved run "reserved4", then the children each type declares.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

class MP4VisualEntryAtom : public MP4Atom {
public:
    MP4VisualEntryAtom(MP4File& file, const char* type, const char* compressorName);

    // The head's values; in "reserved4" depth 24 and pre-defined -1.
    void Generate() override;
};

}  // namespace mp4::impl
