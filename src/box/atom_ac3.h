// MP4Ac3Atom: "ac-3", the AC-3 audio sample entry.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

// Channel count, sample size and the sample rate's integer part; the
// bit-stream fields are in the "dac3" child.
class MP4Ac3Atom : public MP4Atom {
public:
    explicit MP4Ac3Atom(MP4File& file);
    void Generate() override;
};

}  // namespace mp4::impl
