// MP4File: creating a new file and its file-type brands. Opening an
// existing file for modification is in file_modify.cpp.
#include <cstdint>

#include "platform/io.h"
#include "src/box/atom_root.h"
#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/util/exception.h"

namespace mp4::impl {

using mp4::platform::io::MODE_CREATE;

// ---- Creating ----------------------------------------------------------------------------

void MP4File::Create(const char* name, uint32_t flags, bool addFtyp, bool addIods, const char* majorBrand,
                     uint32_t minorVersion, const char* const* compatibleBrands, uint32_t compatibleBrandsCount)
{
    m_createFlags = flags;
    Open(name, MODE_CREATE, nullptr);
    ASSERT(m_pRootAtom == nullptr);

    // The root's generation makes "moov", whose generation makes "mvhd"
    // (version 1 with the 64-bit-time flag).
    m_pRootAtom = static_cast<MP4RootAtom*>(MP4Atom::CreateAtom(*this, nullptr, nullptr));
    m_pRootAtom->Generate();

    if (addFtyp)
        SetFtypBrands(majorBrand, minorVersion, compatibleBrands, compatibleBrandsCount);

    CacheProperties();

    // Top level: "ftyp", "mdat", "moov" or "mdat", "moov".
    InsertChildAtom(m_pRootAtom, "mdat", addFtyp ? 1 : 0);

    // Writes "ftyp" and its padding, then opens the media data box; samples
    // go after its header.
    m_pRootAtom->StartWrite();

    if (addIods) {
        MP4Atom* pMoovAtom = m_pRootAtom->FindAtom("moov");
        ASSERT(pMoovAtom);
        InsertChildAtom(pMoovAtom, "iods", pMoovAtom->GetNumberOfChildAtoms());
    }
}

void MP4File::CreateWithDefaults(const char* name, uint32_t flags)
{
    Create(name, flags, true, true, nullptr, 0, nullptr, 0);
}

void MP4File::SetFtypBrands(const char* majorBrand, uint32_t minorVersion, const char* const* compatibleBrands,
                            uint32_t count)
{
    ASSERT(m_pRootAtom);
    MP4Atom* pFtypAtom = m_pRootAtom->FindAtom("ftyp");
    if (!pFtypAtom)
        pFtypAtom = InsertChildAtom(m_pRootAtom, "ftyp", 0);  // the default brands
    if (!majorBrand)
        return;

    MP4Property* pMajor = nullptr;
    MP4Property* pMinor = nullptr;
    MP4Property* pBrands = nullptr;
    ASSERT(pFtypAtom->FindProperty("ftyp.majorBrand", &pMajor) && pMajor->GetType() == KindString);
    ASSERT(pFtypAtom->FindProperty("ftyp.minorVersion", &pMinor) && pMinor->GetType() == KindInteger32);
    ASSERT(pFtypAtom->FindProperty("ftyp.compatibleBrands", &pBrands) && pBrands->GetType() == KindString);
    if (count)
        ASSERT(compatibleBrands);

    // Brands are 4 characters: a longer text keeps its first four, a shorter
    // one is filled up with zero bytes (the fixed length of the fields).
    static_cast<MP4StringProperty*>(pMajor)->SetValue(majorBrand);
    static_cast<MP4Integer32Property*>(pMinor)->SetValue(minorVersion);
    MP4StringProperty* pBrandList = static_cast<MP4StringProperty*>(pBrands);
    pBrandList->SetCount(count);
    for (uint32_t i = 0; i < count; i++)
        pBrandList->SetValue(compatibleBrands[i] ? compatibleBrands[i] : "", i);
}

}  // namespace mp4::impl
