// MP4StdpAtom: "stdp", the degradation priority of every sample; the
// number of rows follows from the box size and is not stored.
#pragma once

#include "src/box/atom_full.h"

namespace mp4::impl {

class MP4StdpAtom : public MP4FullAtom {
public:
    explicit MP4StdpAtom(MP4File& file);

    void Read() override;

protected:
    MP4Integer32Property* m_pEntryCount;
};

}  // namespace mp4::impl
