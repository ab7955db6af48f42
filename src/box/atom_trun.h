// MP4TrunAtom: the track fragment run box.
#pragma once

#include "src/box/atom_full.h"

namespace mp4::impl {

// "trun", track fragment run: optional fields and table columns by its flags.
class MP4TrunAtom : public MP4FullAtom {
public:
    explicit MP4TrunAtom(MP4File& file);
    void Read() override;

protected:
    void AddProperties(uint32_t flags);
};

}  // namespace mp4::impl
