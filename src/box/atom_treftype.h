// MP4TrefTypeAtom: one kind of track reference inside "tref" ("chap",
// "hint", "sync", ...): a list of track ids that fills the box. The count
// is kept in memory only.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

class MP4TrefTypeAtom : public MP4Atom {
public:
    // The type is the one the factory was given.
    MP4TrefTypeAtom(MP4File& file, const char* type);

    // The number of track ids follows from the payload size.
    void Read() override;

protected:
    MP4Integer32Property* m_pEntryCount;
};

}  // namespace mp4::impl
