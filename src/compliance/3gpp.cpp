// 3GPP compliance: the file type brands that 3GPP players look for, and a
// file without the initial object descriptor box they do not expect.
//
// A file being modified is finished in place (file_modify.cpp) by writing
// its movie box, its new media data and free space; the file type box is not
// among them. So the file type box, the first box of the file, is rewritten
// here in its old place as soon as its brands change.
// It may shrink or grow into a free box right behind it; room it no longer
// needs becomes a free box. A new box that fits neither way is refused before
// anything changes, in the tree or on disk.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/io.h"
#include "src/box/atom_free.h"
#include "src/box/atom_root.h"
#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/util/exception.h"

namespace mp4::impl {

namespace {

constexpr const char* k3gpBrand = "3gp5";
constexpr uint32_t k3gpMinorVersion = 1;

// The smallest box there is: a header without payload.
constexpr uint64_t kMinBoxSize = 8;

// The brands of a file type box, to put back when its new form is refused.
struct FtypBrands {
    std::string major;
    uint32_t minor = 0;
    std::vector<std::string> compatible;

    static FtypBrands Of(MP4Atom& ftyp)
    {
        FtypBrands brands;
        MP4Property* pMajor = nullptr;
        MP4Property* pMinor = nullptr;
        MP4Property* pCompatible = nullptr;
        ASSERT(ftyp.FindProperty("ftyp.majorBrand", &pMajor) && pMajor->GetType() == KindString);
        ASSERT(ftyp.FindProperty("ftyp.minorVersion", &pMinor) && pMinor->GetType() == KindInteger32);
        ASSERT(ftyp.FindProperty("ftyp.compatibleBrands", &pCompatible) && pCompatible->GetType() == KindString);
        auto* pMajorText = static_cast<MP4StringProperty*>(pMajor);
        brands.major = pMajorText->GetValue() ? pMajorText->GetValue() : "";
        brands.minor = uint32_t(static_cast<MP4IntegerProperty*>(pMinor)->GetValue());
        auto* pList = static_cast<MP4StringProperty*>(pCompatible);
        for (uint32_t i = 0; i < pList->GetCount(); i++)
            brands.compatible.emplace_back(pList->GetValue(i) ? pList->GetValue(i) : "");
        return brands;
    }
};

}  // namespace

void MP4File::Check3GPBrands(const char* majorBrand, const char* const* compatibleBrands,
                             uint32_t compatibleBrandsCount)
{
    // A major brand comes with the compatible brands that go with it.
    if (majorBrand && (!compatibleBrands || compatibleBrandsCount == 0))
        throw new Exception("Invalid parameters", __FILE__, __LINE__, "Make3GPCompliant");
}

void MP4File::Make3GPCompliant(const char* fileName, const char* majorBrand, uint32_t minorVersion,
                               const char* const* compatibleBrands, uint32_t compatibleBrandsCount, bool deleteIodsAtom)
{
    (void)fileName;  // the file is the one this object has open

    Check3GPBrands(majorBrand, compatibleBrands, compatibleBrandsCount);

    const char* const defaultBrands[] = {k3gpBrand};
    if (!majorBrand) {
        majorBrand = k3gpBrand;
        minorVersion = k3gpMinorVersion;
        compatibleBrands = defaultBrands;
        compatibleBrandsCount = 1;
    }

    ASSERT(m_pRootAtom);
    MP4Atom* pFtypAtom = m_pRootAtom->FindAtom("ftyp");
    bool writing = m_file && m_file->mode() != mp4::platform::io::MODE_READ;
    if (writing && !pFtypAtom) {
        // A box added to the tree now would never reach the disk: the file
        // already begins with its other boxes.
        THROW_EXCEPTION("\"" + GetFilename() + "\" has no file type box whose brands could be set");
    }

    if (writing && m_file->mode() == mp4::platform::io::MODE_MODIFY) {
        FtypBrands old = FtypBrands::Of(*pFtypAtom);
        SetFtypBrands(majorBrand, minorVersion, compatibleBrands, compatibleBrandsCount);
        try {
            RewriteFtypInPlace(pFtypAtom);
        } catch (...) {
            std::vector<const char*> list;
            for (const std::string& brand : old.compatible)
                list.push_back(brand.c_str());
            SetFtypBrands(old.major.c_str(), old.minor, list.data(), uint32_t(list.size()));
            throw;
        }
    } else {
        // A file being created has its file type box written again, with the
        // padding behind it, when it is finished.
        SetFtypBrands(majorBrand, minorVersion, compatibleBrands, compatibleBrandsCount);
    }

    if (deleteIodsAtom) {
        if (MP4Atom* pIodsAtom = FindAtom("moov.iods")) {
            MP4Atom* moovAtom = FindAtom("moov");
            ASSERT(moovAtom);
            for (uint32_t i = 0; i < moovAtom->GetNumberOfChildAtoms(); i++) {
                if (moovAtom->GetChildAtom(i) == pIodsAtom) {
                    moovAtom->DeleteChildAtom(i);
                    delete pIodsAtom;
                    break;
                }
            }
        }
    }
}

void MP4File::RewriteFtypInPlace(MP4Atom* pFtypAtom)
{
    uint32_t ftypIndex = 0;
    while (ftypIndex < m_pRootAtom->GetNumberOfChildAtoms() && m_pRootAtom->GetChildAtom(ftypIndex) != pFtypAtom)
        ftypIndex++;
    ASSERT(ftypIndex < m_pRootAtom->GetNumberOfChildAtoms());

    uint64_t start = pFtypAtom->GetStart();
    uint64_t oldExtent = pFtypAtom->GetEnd() - start;
    uint64_t newExtent = pFtypAtom->MeasureWrite();

    // A free box right behind it can give or take room.
    MP4Atom* pNextFree = nullptr;
    if (ftypIndex + 1 < m_pRootAtom->GetNumberOfChildAtoms()) {
        MP4Atom* pNext = m_pRootAtom->GetChildAtom(ftypIndex + 1);
        if (IsFreeSpace(pNext) && pNext->GetStart() == start + oldExtent)
            pNextFree = pNext;
    }

    // What is left over after the new box must be nothing or a box of its own.
    auto fits = [newExtent](uint64_t room) {
        return room >= newExtent &&
               (room - newExtent == 0 || (room - newExtent >= kMinBoxSize && room - newExtent <= UINT32_MAX));
    };
    bool useNextFree = false;
    uint64_t room = oldExtent;
    if (!fits(room)) {
        if (pNextFree && fits(oldExtent + (pNextFree->GetEnd() - pNextFree->GetStart()))) {
            useNextFree = true;
            room = oldExtent + (pNextFree->GetEnd() - pNextFree->GetStart());
        } else {
            THROW_EXCEPTION("the file type box of \"" + GetFilename() + "\" would take " + std::to_string(newExtent) +
                            " bytes, its place holds " + std::to_string(oldExtent));
        }
    }
    uint64_t leftover = room - newExtent;

    uint64_t position = GetPosition();
    SetPosition(start);
    pFtypAtom->Write();
    if (leftover >= kMinBoxSize) {
        WriteBE32(uint32_t(leftover));
        WriteBytes(reinterpret_cast<const uint8_t*>("free"), 4);
        // Cleared are the old box's bytes and the old free box's header;
        // what lay in the old free box stays as it was.
        uint64_t clearEnd = std::min(start + room, start + oldExtent + (useNextFree ? kMinBoxSize : 0));
        static const uint8_t kZeros[256] = {};
        for (uint64_t at = start + newExtent + kMinBoxSize; at < clearEnd;) {
            uint32_t n = uint32_t(std::min<uint64_t>(sizeof kZeros, clearEnd - at));
            WriteBytes(kZeros, n);
            at += n;
        }
    }
    SetPosition(position);

    // The tree tells the same layout as the disk.
    if (useNextFree) {
        if (leftover == 0) {
            m_pRootAtom->DeleteChildAtom(ftypIndex + 1);
            delete pNextFree;
        } else {
            pNextFree->SetStart(start + newExtent);
            pNextFree->SetEnd(start + room);
            pNextFree->SetSize(leftover - kMinBoxSize);
        }
    } else if (leftover > 0) {
        std::unique_ptr<MP4Atom> freeAtom(MP4Atom::CreateAtom(*this, m_pRootAtom, "free"));
        freeAtom->SetParentAtom(m_pRootAtom);
        freeAtom->SetStart(start + newExtent);
        freeAtom->SetEnd(start + room);
        freeAtom->SetSize(leftover - kMinBoxSize);
        m_pRootAtom->InsertChildAtom(freeAtom.get(), ftypIndex + 1);
        (void)freeAtom.release();  // the root's now
    }
}

}  // namespace mp4::impl
