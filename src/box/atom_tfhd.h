// MP4TfhdAtom: the track fragment header box.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

// "tfhd", track fragment header: optional fields by its flags.
class MP4TfhdAtom : public MP4Atom {
public:
    explicit MP4TfhdAtom(MP4File& file);
    void Read() override;

protected:
    void AddProperties(uint32_t flags);
};

}  // namespace mp4::impl
