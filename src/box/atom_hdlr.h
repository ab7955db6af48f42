// MP4HdlrAtom: "hdlr", the handler reference of a track's media: the
// handler type ("vide", "soun", ...) and a human-readable name. The name is
// read as a NUL-terminated or, as QuickTime writes it, a counted string, and
// always written NUL-terminated.
#pragma once

#include "src/box/atom_full.h"

namespace mp4::impl {

class MP4HdlrAtom : public MP4FullAtom {
public:
    explicit MP4HdlrAtom(MP4File& file);

    void Read() override;

protected:
    MP4StringProperty* m_pName;
};

}  // namespace mp4::impl
