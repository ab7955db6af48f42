// The plain box catalogue (MP4StandardAtom, MP4StandardFullAtom) and the
// catch-all of unknown types.
#pragma once

#include "src/box/atom_full.h"

namespace mp4::impl {

// Every type without a class of its own: declares the fields and expected
// children of its catalogue row, or marks the type unknown so that reading
// keeps the payload as bytes.
class MP4StandardAtom : public MP4Atom {
public:
    MP4StandardAtom(MP4File& file, const char* type);
};

// The catalogue's full boxes: version and flags, then the fields of the
// type's catalogue row. Each type has a row in the tree registry.
class MP4StandardFullAtom : public MP4FullAtom {
public:
    MP4StandardFullAtom(MP4File& file, const char* type);
};

}  // namespace mp4::impl
