// MP4StsdAtom: "stsd", the sample descriptions of a track: a count and one
// sample entry box per description.
#pragma once

#include "src/box/atom_entrylist.h"

namespace mp4::impl {

class MP4StsdAtom : public MP4EntryListAtom {
public:
    explicit MP4StsdAtom(MP4File& file);
};

}  // namespace mp4::impl
