// MP4ALACAtom: the Apple Lossless decoder configuration, the "alac" box
// directly inside an "alac" sample entry.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

class MP4BytesProperty;

// A version and flags word, then the decoder's configuration bytes
// ("AppleLosslessMagicCookie"), added when the box is generated (48 zero
// bytes) or read (the rest of the payload).
class MP4ALACAtom : public MP4Atom {
public:
    explicit MP4ALACAtom(MP4File& file);
    void Generate() override;
    void Read() override;

protected:
    // The cookie field, added once, sized `size`.
    void AddCookie(uint32_t size);

    MP4BytesProperty* m_pCookie = nullptr;
};

}  // namespace mp4::impl
