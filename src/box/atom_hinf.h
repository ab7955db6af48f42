// MP4HinfAtom: "hinf" in a track's "udta", the hint statistics of an RTP
// hint track: one plain box per statistic and the payload type "payt".
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

class MP4HinfAtom : public MP4Atom {
public:
    explicit MP4HinfAtom(MP4File& file);

    // One of each statistic box, generated, in declaration order.
    void Generate() override;
};

}  // namespace mp4::impl
