// MP4HntiAtom: "hnti" in a "udta", the hint information: the track's SDP
// text ("sdp ") under a track, the movie's session SDP ("rtp ") elsewhere.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

class MP4HntiAtom : public MP4Atom {
public:
    explicit MP4HntiAtom(MP4File& file);

    // The expected child follows from the box two levels up.
    void Read() override;
};

}  // namespace mp4::impl
