// MP4RootAtom: the file itself, and the layout of the files the library writes.
#include "src/box/atom_root.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/util/array.h"
#include "src/util/exception.h"

namespace mp4::impl {

MP4RootAtom::MP4RootAtom(MP4File& file) : MP4Atom(file, nullptr)
{
    DeclareChild("moov", true, true);
    DeclareChild("ftyp", false, true);
    DeclareChild("mdat");
    DeclareChild("free");
    DeclareChild("skip");
    DeclareChild("udta");
    DeclareChild("moof");
}

uint32_t MP4RootAtom::GetLastMdatIndex()
{
    for (uint32_t i = m_pChildAtoms.Size(); i > 0; i--) {
        if (std::strncmp(m_pChildAtoms[i - 1]->GetType(), "mdat", 4) == 0)
            return i - 1;
    }
    ASSERT(false);
    return 0;
}

void MP4RootAtom::StartWrite(bool use64)
{
    m_pFtypAtom = FindChild("ftyp");
    if (m_pFtypAtom) {
        MP4Atom* pPadding = CreateAtom(m_file, this, "free");
        pPadding->SetSize(128);
        pPadding->SetParentAtom(this);
        AddOwned(m_pChildAtoms, pPadding);
        m_pPaddingAtom = pPadding;

        m_ftypStart = m_file.GetPosition();
        m_pFtypAtom->Write();
        m_paddingStart = m_file.GetPosition();
        m_pPaddingAtom->Write();
    }
    m_pChildAtoms[GetLastMdatIndex()]->StartWrite(m_file.Wants64Bit("mdat"));
}

void MP4RootAtom::FinishWrite(bool use64)
{
    if (m_pFtypAtom && m_pPaddingAtom) {
        // The padding absorbs a change of the file-type box's size, so that
        // nothing behind it moves; a growth beyond it is refused before
        // anything is written.
        uint64_t ftypExtent = m_pFtypAtom->MeasureWrite();
        uint64_t room = m_paddingStart + 8 + m_pPaddingAtom->GetSize() - m_ftypStart;
        if (ftypExtent + 8 > room)
            THROW_EXCEPTION("the file type box grew to " + std::to_string(ftypExtent) +
                            " bytes, more than the padding after it can absorb");
        uint64_t position = m_file.GetPosition();
        m_file.SetPosition(m_ftypStart);
        m_pFtypAtom->Write();
        uint64_t newEnd = m_file.GetPosition();
        m_pPaddingAtom->SetSize(room - (newEnd - m_ftypStart) - 8);
        m_pPaddingAtom->Write();
        m_file.SetPosition(position);
    }

    uint32_t lastMdat = GetLastMdatIndex();
    m_pChildAtoms[lastMdat]->FinishWrite(m_file.Wants64Bit("mdat"));

    for (uint32_t i = lastMdat + 1; i < m_pChildAtoms.Size(); i++)
        m_pChildAtoms[i]->Write();

    RewriteInvalidSizes();
}

void MP4RootAtom::RewriteInvalidSizes(const MP4Atom* pExcept1, const MP4Atom* pExcept2)
{
    for (uint32_t i = 0; i < m_pChildAtoms.Size(); i++) {
        MP4Atom* pAtom = m_pChildAtoms[i];
        if (pAtom != pExcept1 && pAtom != pExcept2 && pAtom->HasInvalidSize()) {
            std::printf("Atom name: %s ", pAtom->GetType());
            std::printf("rewritting invalid size\n");
            pAtom->RewriteInPlace();
        }
    }
}

void MP4RootAtom::WriteAtomType(const char* type, bool onlyFirst)
{
    for (uint32_t i = 0; i < m_pChildAtoms.Size(); i++) {
        MP4Atom* pAtom = m_pChildAtoms[i];
        if (std::strncmp(pAtom->GetType(), type, 4) == 0) {
            pAtom->Write();
            if (onlyFirst)
                break;
        }
    }
}

void MP4RootAtom::StartOptimalWrite()
{
    // The file type and the movie box lead, so that a reader has the movie
    // before any media data. Every other top-level box follows in its order
    // in the source, where the user-data boxes always stood: metadata,
    // "uuid", progressive download information and boxes this library does
    // not know are the user's, and an optimized file must not lose them.
    // Dropped are only what the layout replaces: free space ("free",
    // "skip"), the media data boxes (their chunks go into the one "mdat"
    // opened here) and second copies of the file type or movie box, which
    // readers ignore in favour of the first.
    if (m_pChildAtoms.Size() > 0) {
        WriteAtomType("ftyp", true);
        WriteAtomType("moov", true);
        // Room for the movie box to grow in place when the file is edited
        // later (see kOptimizedPadding).
        for (uint32_t i = 0; i < m_pChildAtoms.Size(); i++) {
            if (std::strncmp(m_pChildAtoms[i]->GetType(), "moov", 4) == 0) {
                std::unique_ptr<MP4Atom> padding(CreateAtom(m_file, this, "free"));
                padding->SetParentAtom(this);
                padding->SetSize(kOptimizedPadding - 8);
                m_pChildAtoms.Insert(padding.get(), i + 1);
                MP4Atom* pPadding = padding.release();  // the root's now
                pPadding->Write();
                break;
            }
        }
        for (uint32_t i = 0; i < m_pChildAtoms.Size(); i++) {
            MP4Atom* pAtom = m_pChildAtoms[i];
            bool replaced = false;
            for (const char* type : {"ftyp", "moov", "mdat", "free", "skip"})
                replaced = replaced || std::strncmp(pAtom->GetType(), type, 4) == 0;
            if (!replaced)
                pAtom->Write();
        }
    }
    m_pChildAtoms[GetLastMdatIndex()]->StartWrite(m_file.Wants64Bit("mdat"));
}

void MP4RootAtom::FinishOptimalWrite()
{
    m_pChildAtoms[GetLastMdatIndex()]->FinishWrite(m_file.Wants64Bit("mdat"));

    uint32_t size = m_pChildAtoms.Size();
    uint32_t i;
    for (i = 0; i < size; i++) {
        if (std::strncmp(m_pChildAtoms[i]->GetType(), "moov", 4) == 0)
            break;
    }
    ASSERT(i < size);

    // The chunk offsets changed their values, not their widths: the movie box
    // must fit its old place exactly, which is checked before it is written.
    MP4Atom* pMoovAtom = m_pChildAtoms[i];
    uint64_t oldSize = pMoovAtom->GetSize();
    uint64_t headerSize = pMoovAtom->GetEnd() - pMoovAtom->GetStart() - oldSize;
    uint64_t newExtent = pMoovAtom->MeasureWrite();
    uint64_t newSize = newExtent >= headerSize ? newExtent - headerSize : UINT64_MAX;
    ASSERT(oldSize == newSize);
    m_file.SetPosition(pMoovAtom->GetStart());
    pMoovAtom->Write();
}

}  // namespace mp4::impl
