// MP4FreeAtom: "free" and "skip", padding. The payload is as many zero bytes
// as the box's data size says: read from the file, or set by the box's owner
// (the root's padding after the file type box).
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

class MP4FreeAtom : public MP4Atom {
public:
    // The type the factory was given, "free" when none.
    explicit MP4FreeAtom(MP4File& file, const char* type = nullptr);

    // Nothing to keep: moves to the box end.
    void Read() override;
    // The header (64-bit when the payload needs it) and the payload size in
    // zero bytes.
    void Write() override;
};

// Whether a box is free space ("free" or "skip"), which an edit may write over.
bool IsFreeSpace(const MP4Atom* pAtom);

}  // namespace mp4::impl
