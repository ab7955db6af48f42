// MP4Avc1Atom: "avc1", the H.264 visual sample entry.
#pragma once

#include "src/box/atom_visualentry.h"

namespace mp4::impl {

// The visual head with the compressor name "H.264", then the decoder
// configuration "avcC" and optional bit-rate and picture boxes.
class MP4Avc1Atom : public MP4VisualEntryAtom {
public:
    explicit MP4Avc1Atom(MP4File& file);
};

}  // namespace mp4::impl
