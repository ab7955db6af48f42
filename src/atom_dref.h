// MP4DrefAtom: "dref", the data reference table: a count and one "url ",
// "urn " or "alis" entry box per data location of the track's media.
#pragma once

#include "src/mp4atom.h"

namespace mp4::impl {

class MP4DrefAtom : public MP4Atom {
public:
    explicit MP4DrefAtom(MP4File& file);

    // A count that disagrees with the entry boxes read is set to their number.
    void Read() override;

protected:
    MP4Integer32Property* m_pEntryCount;
};

}  // namespace mp4::impl
