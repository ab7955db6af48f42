// MP4DrefAtom: "dref", the data reference table: a count and one "url ",
// "urn " or "alis" entry box per data location of the track's media.
#pragma once

#include "src/box/atom_entrylist.h"

namespace mp4::impl {

class MP4DrefAtom : public MP4EntryListAtom {
public:
    explicit MP4DrefAtom(MP4File& file);
};

}  // namespace mp4::impl
