// MP4File: creating a new file, its file-type brands, and opening an
// existing file for modification.
//
// A modified file keeps its old movie box where it is until Close has
// written the new one after the new media data and pushed it to storage;
// only then does the old box become free space (mp4file_finish.cpp). A
// failure or a crash at any point before that leaves the file as it was,
// with all its tracks.
#include "src/atoms.h"
#include "src/impl.h"

namespace mp4::impl {

using mp4::platform::io::MODE_CREATE;
using mp4::platform::io::MODE_MODIFY;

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

// ---- Modifying ---------------------------------------------------------------------------

bool MP4File::Modify(const char* name)
{
    Open(name, MODE_MODIFY, nullptr);
    ReadFromFile();

    MP4Atom* pMoovAtom = m_pRootAtom->FindAtom("moov");
    if (!pMoovAtom) {
        globalLog.printWarning("%s: \"%s\": no moov atom, can't modify", "Modify", GetLogName());
        return false;
    }

    // The movie box by its exact type, searching from the end; a second one
    // means a file we cannot safely rewrite.
    uint32_t numAtoms = m_pRootAtom->GetNumberOfChildAtoms();
    int64_t i = int64_t(numAtoms) - 1;
    for (; i >= 0; i--) {
        if (std::strcmp(m_pRootAtom->GetChildAtom(uint32_t(i))->GetType(), "moov") == 0)
            break;
    }
    ASSERT(i != -1);
    if (m_pRootAtom->GetChildAtom(uint32_t(i)) != pMoovAtom)
        THROW_EXCEPTION("Badly formed mp4 file, multiple moov atoms");

    CacheProperties();

    // Nothing is written over anything the file holds: the new media data
    // and, at Close, the new movie box go after the last top-level box.
    uint64_t appendAt = m_pRootAtom->GetChildAtom(numAtoms - 1)->GetEnd();

    // In the tree a free box takes the old movie box's place and the movie
    // box moves to the end. On disk the old box stays a movie box until
    // Close has stored the new one.
    uint64_t oldStart = pMoovAtom->GetStart();
    uint64_t oldEnd = pMoovAtom->GetEnd();
    ASSERT(oldEnd >= oldStart + 8);
    MP4Atom* pFreeAtom = MP4Atom::CreateAtom(*this, nullptr, "free");
    pFreeAtom->SetParentAtom(m_pRootAtom);
    try {
        m_pRootAtom->InsertChildAtom(pFreeAtom, uint32_t(i));
    } catch (...) {
        delete pFreeAtom;
        throw;
    }
    m_pRootAtom->DeleteChildAtom(uint32_t(i) + 1);
    m_pRootAtom->AddChildAtom(pMoovAtom);
    // The free box will cover the whole old extent, also when the movie box
    // had a 16-byte header.
    uint64_t extent = oldEnd - oldStart;
    uint64_t freeHeader = extent > UINT32_MAX ? 16 : 8;
    pFreeAtom->SetStart(oldStart);
    pFreeAtom->SetEnd(oldEnd);
    pFreeAtom->SetSize(extent - freeHeader);
    m_oldMoovStart = oldStart;
    m_oldMoovEnd = oldEnd;
    m_pOldMoovFreeAtom = pFreeAtom;
    m_retireOldMoov = true;

    // The new media data box, just before the movie box in the tree. Its
    // size field says "to the end of the file" until Close has written the
    // new movie box, so that a reader meeting a half-written movie box
    // takes it for media data and keeps to the old one.
    SetPosition(appendAt);
    MP4Atom* pMdatAtom = InsertChildAtom(m_pRootAtom, "mdat", m_pRootAtom->GetNumberOfChildAtoms() - 1);
    bool use64 = Wants64Bit("mdat");
    pMdatAtom->StartWrite(use64);
    if (use64) {
        // The 16-byte form with a size of 0 would be invalid; until it is
        // patched, the header reads as an 8-byte "to the end" one.
        uint64_t dataStart = GetPosition();
        SetPosition(pMdatAtom->GetStart());
        WriteBE32(0);
        SetPosition(dataStart);
    }
    return true;
}

}  // namespace mp4::impl
