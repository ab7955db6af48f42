// MP4FtypAtom: "ftyp", the file type box.
#include "src/box/atom_ftyp.h"

#include <cstdint>

#include "src/engine/property.h"

namespace mp4::impl {

namespace {

// The MP4 version-2 brand of ISO/IEC 14496-14.
constexpr const char* kMp42Brand = "mp42";

}  // namespace

MP4FtypAtom::MP4FtypAtom(MP4File& file) : MP4Atom(file, "ftyp")
{
    m_pMajorBrand = new MP4StringProperty(*this, "majorBrand");
    m_pMajorBrand->FixLength(4);
    AddProperty(m_pMajorBrand);

    m_pMinorVersion = new MP4Integer32Property(*this, "minorVersion");
    AddProperty(m_pMinorVersion);

    m_pCompatibleBrands = new MP4StringProperty(*this, "compatibleBrands", false, false, true);
    m_pCompatibleBrands->FixLength(4);
    AddProperty(m_pCompatibleBrands);
}

void MP4FtypAtom::Generate()
{
    MP4Atom::Generate();
    m_pMajorBrand->SetValue(kMp42Brand);
    m_pMinorVersion->SetValue(0);
    m_pCompatibleBrands->SetCount(2);
    m_pCompatibleBrands->SetValue(kMp42Brand, 0);
    m_pCompatibleBrands->SetValue("isom", 1);
}

void MP4FtypAtom::Read()
{
    // Major brand and minor version take 8 bytes; every further 4 bytes are
    // one compatible brand, and a shorter tail is skipped.
    if (m_size < 8) {
        // Too short for its own fixed fields: the box holds no compatible
        // brands, what fits is read, and the fields that are missing stay
        // out of the file while they keep the values they read as.
        m_pCompatibleBrands->SetCount(0);
        m_pMinorVersion->MakeImplicit();
        if (m_size >= 4)
            ReadProperties(0, 1);
        else
            m_pMajorBrand->MakeImplicit();
        Skip();
        return;
    }
    uint64_t brands = m_size / 4 - 2;
    m_pCompatibleBrands->SetCount(brands > UINT32_MAX ? UINT32_MAX : uint32_t(brands));
    MP4Atom::Read();
}

void MP4FtypAtom::Write()
{
    // A box read too short is written as it was until one of the fields it
    // lacked is given a value.
    if (m_pCompatibleBrands->GetCount() > 0 || m_pMinorVersion->GetValue() != 0)
        m_pMinorVersion->MakeImplicit(false);
    if (!m_pMinorVersion->IsImplicit() || m_pMajorBrand->GetValue())
        m_pMajorBrand->MakeImplicit(false);
    MP4Atom::Write();
}

}  // namespace mp4::impl
