// MP4FullAtom: the base of boxes that begin with an 8-bit version and 24-bit
// flags and want both at hand. The subclass gives the type; the factory never
// makes a plain MP4FullAtom.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

class MP4FullAtom : public MP4Atom {
public:
    // Declares "version" and "flags", both 0, as the first two fields.
    MP4FullAtom(MP4File& file, const char* type);

    MP4Integer8Property& version;
    MP4Integer24Property& flags;
};

}  // namespace mp4::impl
