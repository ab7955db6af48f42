// MP4GminAtom: "gmin", the generic media information.
#include "src/box/atom_gmin.h"

#include "src/engine/atom.h"
#include "src/engine/property.h"

namespace mp4::impl {

// After the 4 bytes of version and flags come five 16-bit fields and 2 reserved bytes, 16 bytes in
// all.
MP4GminAtom::MP4GminAtom(MP4File& file) : MP4FullAtom(file, "gmin")
{
    m_pGraphicsMode = new MP4Integer16Property(*this, "graphicsMode");
    AddProperty(m_pGraphicsMode);
    m_pOpColorRed = new MP4Integer16Property(*this, "opColorRed");
    AddProperty(m_pOpColorRed);
    m_pOpColorGreen = new MP4Integer16Property(*this, "opColorGreen");
    AddProperty(m_pOpColorGreen);
    m_pOpColorBlue = new MP4Integer16Property(*this, "opColorBlue");
    AddProperty(m_pOpColorBlue);
    AddProperty(new MP4Integer16Property(*this, "balance"));
    DeclareReserved("reserved", 2);
}

void MP4GminAtom::Generate()
{
    // The base call comes first so that the values set below are the ones that remain. "balance"
    // is not set here and keeps what the base gave it.
    MP4Atom::Generate();
    m_pGraphicsMode->SetValue(0x0040);
    // Equal red, green and blue at the middle of the 16-bit range make the grey.
    m_pOpColorRed->SetValue(0x8000);
    m_pOpColorGreen->SetValue(0x8000);
    m_pOpColorBlue->SetValue(0x8000);
}

}  // namespace mp4::impl
