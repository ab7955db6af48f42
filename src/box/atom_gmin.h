// MP4GminAtom: "gmin", QuickTime's generic media information inside "gmhd":
// graphics mode, operation colour and sound balance.
#pragma once

#include "src/box/atom_full.h"

namespace mp4::impl {

class MP4GminAtom : public MP4FullAtom {
public:
    explicit MP4GminAtom(MP4File& file);

    // Graphics mode 0x0040 (dither copy), operation colour 0x8000 grey.
    void Generate() override;

protected:
    MP4Integer16Property* m_pGraphicsMode;
    MP4Integer16Property* m_pOpColorRed;
    MP4Integer16Property* m_pOpColorGreen;
    MP4Integer16Property* m_pOpColorBlue;
};

}  // namespace mp4::impl
