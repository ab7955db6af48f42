// MP4TfhdAtom: the track fragment header box.
#pragma once

#include "src/box/atom_full.h"

namespace mp4::impl {

// "tfhd", track fragment header: optional fields by its flags.
class MP4TfhdAtom : public MP4FullAtom {
public:
    explicit MP4TfhdAtom(MP4File& file);
    void Read() override;

protected:
    void AddProperties(uint32_t flags);
};

}  // namespace mp4::impl
