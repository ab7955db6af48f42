// MP4Stz2Atom: "stz2", the compact sample sizes, and the half-size table of
// its 4-bit form.
#include "src/box/atom_stz2.h"

namespace mp4::impl {

MP4HalfSizeTableProperty::MP4HalfSizeTableProperty(MP4Atom& parentAtom, const char* name,
                                                   MP4IntegerProperty* pCountProperty)
    : MP4TableProperty(parentAtom, name, pCountProperty)
{
}

uint32_t MP4HalfSizeTableProperty::GetCount()
{
    // Rounds up so that an odd last sample still gets a row: 5 samples take 3 rows, 0 samples take
    // none.
    return uint32_t((m_pCountProperty->GetValue(0) + 1) / 2);
}

void MP4HalfSizeTableProperty::SetCount(uint32_t count)
{
    // Widened before doubling so that a large row count does not wrap at 32 bits. The result is
    // always even: 3 rows store a count of 6.
    m_pCountProperty->SetValue(uint64_t(count) * 2, 0);
}

MP4Stz2Atom::MP4Stz2Atom(MP4File& file) : MP4FullAtom(file, "stz2")
{
    DeclareReserved("reserved", 3);
    m_pFieldSize = new MP4Integer8Property(*this, "fieldSize");
    AddProperty(m_pFieldSize);
    m_pSampleCount = new MP4Integer32Property(*this, "sampleCount");
    AddProperty(m_pSampleCount);
}

void MP4Stz2Atom::Read()
{
    // version, flags, reserved, fieldSize
    ReadProperties(0, 4);

    uint8_t fieldSize = m_pFieldSize->GetValue();
    MP4TableProperty* pEntries;
    if (fieldSize == 4)
        pEntries = new MP4HalfSizeTableProperty(*this, "entries", m_pSampleCount);
    else
        pEntries = new MP4TableProperty(*this, "entries", m_pSampleCount);
    // Appended after sampleCount, the table becomes property 5, so the read from property 4 below
    // knows the count before it reaches the rows.
    AddProperty(pEntries);
    // With 4-bit sizes the 8-bit column holds two samples in one value, still packed together.
    if (fieldSize == 16)
        pEntries->AddProperty(new MP4Integer16Property(*this, "entrySize"));
    else
        pEntries->AddProperty(new MP4Integer8Property(*this, "entrySize"));

    // sampleCount, then the table
    ReadProperties(4);
    Skip();
}

}  // namespace mp4::impl
