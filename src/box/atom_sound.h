// MP4SoundAtom: the generic sound sample entry of "mp4a", "alac", "alaw",
// "ulaw", "ima4", "sowt" and "twos".
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

// The sound description of versions 0, 1 and 2: the version-0 fields, then,
// as the version read from the file asks, the four packet words of
// versions 1 and 2 and the 20 further bytes of version 2.
class MP4SoundAtom : public MP4Atom {
public:
    MP4SoundAtom(MP4File& file, const char* type);
    void Generate() override;
    void Read() override;

protected:
    // Appends the fields that the version's low 8 bits call for.
    void AddVersionProperties(uint32_t version);
};

}  // namespace mp4::impl
