// MP4S263Atom: "s263", the 3GPP H.263 visual sample entry.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

// Data reference, width and height between reserved runs; resolution,
// frame count, compressor name, depth and pre-defined value are one
// 50-byte reserved run. The decoder information is the "d263" child.
class MP4S263Atom : public MP4Atom {
public:
    explicit MP4S263Atom(MP4File& file);
    void Generate() override;
};

}  // namespace mp4::impl
