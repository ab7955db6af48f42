// MP4StandardAtom: the plain box catalogue and the catch-all of unknown types.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

// Every type without a class of its own: declares the fields and expected
// children of its catalogue row, or marks the type unknown so that reading
// keeps the payload as bytes.
class MP4StandardAtom : public MP4Atom {
public:
    MP4StandardAtom(MP4File& file, const char* type);
};

}  // namespace mp4::impl
