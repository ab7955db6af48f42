// MP4UdtaAtom: "udta", the user data of the movie or of a track: chapters,
// copyright, hint information, metadata and QuickTime text items.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

class MP4UdtaAtom : public MP4Atom {
public:
    explicit MP4UdtaAtom(MP4File& file);

    // The user data of a track also expects hint statistics and a name.
    void Read() override;
};

}  // namespace mp4::impl
