// MP4StblAtom: "stbl", the sample table of a track: descriptions, times,
// sizes, chunks and chunk offsets, sync samples and dependency flags.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

class MP4StblAtom : public MP4Atom {
public:
    explicit MP4StblAtom(MP4File& file);

    // The mandatory tables, then "co64" when the file writes 64-bit chunk
    // offsets, else "stco".
    void Generate() override;
};

}  // namespace mp4::impl
