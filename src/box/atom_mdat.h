// MP4MdatAtom: "mdat", the media data. Its payload is sample data, which the
// engine writes itself between StartWrite and FinishWrite; the box has no
// fields and is never written as a whole.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

class MP4MdatAtom : public MP4Atom {
public:
    explicit MP4MdatAtom(MP4File& file);

    // The samples stay in the file: moves to the box end.
    void Read() override;
    // Always fails: media data is written by the engine, not by the tree.
    void Write() override;
};

}  // namespace mp4::impl
