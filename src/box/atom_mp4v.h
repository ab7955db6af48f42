// MP4Mp4vAtom: "mp4v", the MPEG-4 visual sample entry.
#pragma once

#include "src/box/atom_visualentry.h"

namespace mp4::impl {

// The visual head with an empty compressor name; the decoder configuration
// travels in the "esds" child.
class MP4Mp4vAtom : public MP4VisualEntryAtom {
public:
    explicit MP4Mp4vAtom(MP4File& file);
};

}  // namespace mp4::impl
