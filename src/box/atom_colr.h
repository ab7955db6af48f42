// MP4ColrAtom: "colr", the colour parameters of a video entry.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

// Parameter type ("nclc") and the primaries, transfer function and matrix
// indexes. Bytes after them (the range flag of "nclx", an ICC profile) are
// kept as they were read.
class MP4ColrAtom : public MP4Atom {
public:
    explicit MP4ColrAtom(MP4File& file);
    void Generate() override;
    void Read() override;
};

}  // namespace mp4::impl
