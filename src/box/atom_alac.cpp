// MP4ALACAtom: the Apple Lossless decoder configuration.
#include "src/box/atom_alac.h"

#include <string>

#include "src/engine/property.h"
#include "src/util/exception.h"

namespace mp4::impl {

MP4ALACAtom::MP4ALACAtom(MP4File& file) : MP4Atom(file, "alac")
{
    AddProperty(new MP4Integer32Property(*this, "VersionFlags"));
}

void MP4ALACAtom::AddCookie(uint32_t size)
{
    // A second call resizes the existing field, so the box never gets two cookies.
    if (!m_pCookie) {
        m_pCookie = new MP4BytesProperty(*this, "AppleLosslessMagicCookie", size);
        AddProperty(m_pCookie);
    } else {
        m_pCookie->SetValueSize(size);
    }
}

void MP4ALACAtom::Generate()
{
    // The field must exist before the base call, so that it is generated with the rest.
    AddCookie(48);
    MP4Atom::Generate();
}

void MP4ALACAtom::Read()
{
    // Checked before the subtraction, which for a size of 2 would wrap to a huge cookie length.
    if (m_size < 4)
        THROW_EXCEPTION("atom 'alac' is too small; " + std::to_string(m_size) +
                        " bytes cannot hold its version and flags");
    if (m_size - 4 > UINT32_MAX)
        THROW_EXCEPTION("atom 'alac' of " + std::to_string(m_size) + " bytes is too large to hold in memory");
    // The field's size is 32-bit, hence the check above; a payload of 40 bytes leaves a cookie of
    // 36.
    AddCookie(uint32_t(m_size - 4));
    MP4Atom::Read();
}

}  // namespace mp4::impl
