// MP4VideoAtom: the generic visual sample entry of "SVQ3", "h263", "jpeg",
// "raw " and "yuv2".
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

// The visual head with an empty compressor name, then depth and colour
// table id; an SVQ3 entry may carry its "SMI " extension.
class MP4VideoAtom : public MP4Atom {
public:
    MP4VideoAtom(MP4File& file, const char* type);
    void Generate() override;
};

}  // namespace mp4::impl
