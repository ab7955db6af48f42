// MP4StsdAtom: "stsd", the sample descriptions of a track: a count and one
// sample entry box per description.
#pragma once

#include "src/mp4atom.h"

namespace mp4::impl {

class MP4StsdAtom : public MP4Atom {
public:
    explicit MP4StsdAtom(MP4File& file);

    // A count that disagrees with the entries read is set to their number.
    void Read() override;

protected:
    MP4Integer32Property* m_pEntryCount;
};

}  // namespace mp4::impl
