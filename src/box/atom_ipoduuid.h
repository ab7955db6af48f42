// The "uuid" box that portable players look for in an H.264 sample entry: a
// fixed 16-byte extended type and one 32-bit value, 1. 28 bytes on file.
// The factory never makes it (a "uuid" box read from a file stays opaque);
// the library's interface makes one on request and places it under "avc1".
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

class IPodUUIDAtom : public MP4Atom {
public:
    explicit IPodUUIDAtom(MP4File& file);

    static const uint8_t kExtendedType[16];
};

}  // namespace mp4::impl
