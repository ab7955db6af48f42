// MP4File: changing a file in place.
//
// The write protocol keeps exactly one complete box typed "moov" that
// readers take at every moment of an edit (where there are two, both are
// complete and readers take the first), and keeps the file's size:
// - New media data goes at the end of the file under a "free" header that
//   reaches to the end of the file, so that until the close names it
//   "mdat" it is free space to every reader and to the repair below.
// - The new movie box is written where it overlaps no live box: into free
//   space that it fits (exactly, or with room for a free box after it), or
//   at the end. Its bytes are written hidden inside free space, pushed to
//   storage, and only then is it typed "moov" (one write of its header);
//   after another sync the old movie box is retyped "free" (a reader that
//   already found it still reads a valid box); free space at the end of
//   the file is cut off last.
// - When the lowest place the new movie box can have overlaps the old one
//   (a movie-last file whose movie box stays last, or a movie-first file
//   whose movie box fits its place and the free space after it), it is
//   written twice: first as a copy elsewhere, which makes the old place
//   free, then at that place, after which the copy is cut off or left as
//   free space. So repeated edits never grow a file, and a movie-first file
//   stays movie-first. Where the copy fits hidden after the old box (no
//   media data of this edit), one header at the old place takes the old
//   box out and the copy in, and one more there makes the new box live and
//   hides the copy (see FinishModifiedWrite); a sync comes before each of
//   the two headers and after each, and back home only the pieces of the
//   box that changed are written.
// Opening for modification repairs what an interrupted edit left: a later
// second movie box is retired, an unfinished tail (free space reaching to
// the end, media data no track refers to, bytes that are no box) is cut.
// An edit holds the editors' lock of the file from the open to the close,
// so only one edit runs at a time and the repair never meets a live one.
// Readers of this library and the steps that write take another lock of
// the file, shared and exclusive, so a reader never meets a step half done
// and waits no longer than one step.
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/io.h"
#include "src/box/atoms.h"
#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/memory_buffer.h"
#include "src/engine/property.h"
#include "src/engine/track.h"
#include "src/util/exception.h"
#include "src/util/log.h"
#include "src/util/owned.h"

namespace mp4::impl {

using mp4::platform::io::lastErrorCode;
using mp4::platform::io::MODE_MODIFY;

namespace {

unsigned long long ull(uint64_t value)
{
    return static_cast<unsigned long long>(value);
}

bool IsType(const MP4Atom* pAtom, const char* type)
{
    return std::strncmp(pAtom->GetType(), type, 4) == 0;
}

// Whether the movie box says media data lies in [start, end): a chunk
// offset of any of its traks there (read from the tables themselves, so
// traks without a track object count too). One pass over the offsets: the
// repair asks this of the few boxes after the movie box only.
bool AnyChunkWithin(MP4Atom& moov, uint64_t start, uint64_t end)
{
    for (uint32_t i = 0; i < moov.GetNumberOfChildAtoms(); i++) {
        MP4Atom* pTrak = moov.GetChildAtom(i);
        if (!IsType(pTrak, "trak"))
            continue;
        for (const char* path :
             {"trak.mdia.minf.stbl.stco.entries.chunkOffset", "trak.mdia.minf.stbl.co64.entries.chunkOffset"}) {
            if (MP4IntegerProperty* pOffsets = FindIntegerField(pTrak, path)) {
                for (uint32_t c = 0; c < pOffsets->GetCount(); c++) {
                    uint64_t offset = pOffsets->GetValue(c);
                    if (offset >= start && offset < end)
                        return true;
                }
            }
        }
    }
    return false;
}

// Takes the children from index `first` on out of the box and deletes them.
void DestroyChildrenFrom(MP4Atom& parent, uint32_t first)
{
    while (parent.GetNumberOfChildAtoms() > first) {
        uint32_t last = parent.GetNumberOfChildAtoms() - 1;
        MP4Atom* pAtom = parent.GetChildAtom(last);
        parent.DeleteChildAtom(last);
        delete pAtom;
    }
}

// Moves the recorded places of a box and everything in it.
void ShiftPositions(MP4Atom& atom, uint64_t by)
{
    atom.SetStart(atom.GetStart() + by);
    atom.SetEnd(atom.GetEnd() + by);
    for (uint32_t i = 0; i < atom.GetNumberOfChildAtoms(); i++)
        ShiftPositions(*atom.GetChildAtom(i), by);
}

// The top-level boxes of the file as they stand on disk while the edit is
// finished: live boxes keep their atom, free space is counted box by box.
struct DiskBox {
    uint64_t start = 0;
    uint64_t end = 0;
    bool free = false;
    bool header64 = false;    // a 16-byte header
    MP4Atom* atom = nullptr;  // a live box's atom
};

// Free space between live boxes, or the tail: from the end of the last live
// box on, without an end.
struct Region {
    uint64_t start = 0;
    uint64_t end = 0;  // UINT64_MAX for the tail
    size_t first = 0;  // its boxes in the layout, [first, last)
    size_t last = 0;
    bool tail() const { return end == UINT64_MAX; }
};

// Whether n bytes fit a region so that what is left is nothing or one free
// box (with an 8-byte header).
bool Fits(const Region& r, uint64_t n)
{
    if (r.tail())
        return true;
    uint64_t size = r.end - r.start;
    return size <= UINT32_MAX && (size == n || size >= n + 8);
}

class Layout {
public:
    std::vector<DiskBox> boxes;

    uint64_t tailStart() const
    {
        for (size_t i = boxes.size(); i > 0; i--)
            if (!boxes[i - 1].free)
                return boxes[i - 1].end;
        return 0;
    }

    size_t indexOf(MP4Atom* atom) const
    {
        for (size_t i = 0; i < boxes.size(); i++)
            if (boxes[i].atom == atom)
                return i;
        ASSERT(false);
        return 0;
    }

    // Runs of free boxes between live ones (file order), then the tail.
    std::vector<Region> regions() const
    {
        std::vector<Region> out;
        size_t i = 0;
        while (i < boxes.size()) {
            if (!boxes[i].free) {
                i++;
                continue;
            }
            size_t j = i;
            while (j < boxes.size() && boxes[j].free)
                j++;
            if (j < boxes.size())
                out.push_back({boxes[i].start, boxes[j - 1].end, i, j});
            i = j;
        }
        size_t trailing = boxes.size();
        while (trailing > 0 && boxes[trailing - 1].free)
            trailing--;
        out.push_back({tailStart(), UINT64_MAX, trailing, boxes.size()});
        return out;
    }

    // The region a live box's place joins once it is free: it and the free
    // boxes around it (the tail when nothing live follows).
    Region around(size_t index) const
    {
        size_t first = index;
        while (first > 0 && boxes[first - 1].free)
            first--;
        size_t last = index + 1;
        while (last < boxes.size() && boxes[last].free)
            last++;
        return Region{boxes[first].start, last == boxes.size() ? UINT64_MAX : boxes[last - 1].end, first, last};
    }
};

}  // namespace

// ---- Locks ---------------------------------------------------------------------------------

MP4FileLock::MP4FileLock(File* file, bool exclusive) : m_file(file)
{
    if (!m_file || !m_file->isOpen())
        return;
    // A step of an edit or a reading of the tree takes milliseconds; a lock
    // held much longer belongs to something stuck, and then the work goes
    // on without it.
    for (int waited = 0; waited < 10000; waited += 2) {
        if (!m_file->tryLock(exclusive)) {
            m_locked = true;
            return;
        }
        if (lastErrorCode() != EWOULDBLOCK)
            return;  // a file system without locks
        struct timespec pause = {0, 2000000};
        nanosleep(&pause, nullptr);
    }
}

MP4FileLock::~MP4FileLock()
{
    if (m_locked && m_file->isOpen())
        m_file->unlock();
}

// ---- Opening ---------------------------------------------------------------------------------

void MP4File::LockForEditing()
{
    if (!m_file->tryLockForEditing())
        return;
    // A file system without such locks: the edit goes on unguarded, as it
    // would on any file system before.
    if (lastErrorCode() != EWOULDBLOCK)
        return;
    m_heldByAnotherEditor = true;
    THROW_PLATFORM_EXCEPTION("\"" + GetFilename() + "\" is being changed by another program", EBUSY);
}

bool MP4File::Modify(const char* name)
{
    Open(name, MODE_MODIFY, nullptr);
    // From here until the file is closed no other editor may start: the
    // tree read below, the repair of what an interrupted edit left (which
    // would cut off another editor's unfinished media data) and every step
    // of writing belong to this edit alone. Readers take no part in it.
    LockForEditing();
    ReadFromFile();

    if (!m_pRootAtom->FindAtom("moov")) {
        globalLog.printWarning("%s: \"%s\": no moov atom, can't modify", "Modify", GetLogName());
        return false;
    }
    // The movie box readers take: the first one, by its exact type.
    int64_t i = 0;
    int64_t numAtoms = m_pRootAtom->GetNumberOfChildAtoms();
    while (i < numAtoms && std::strcmp(m_pRootAtom->GetChildAtom(uint32_t(i))->GetType(), "moov") != 0)
        i++;
    if (i == numAtoms)
        i = -1;
    ASSERT(i != -1);
    m_pMoovAtom = m_pRootAtom->GetChildAtom(uint32_t(i));

    RepairInterruptedEdit();
    CacheProperties();
    m_modifying = true;
    return true;
}

void MP4File::RepairInterruptedEdit()
{
    MP4FileLock lock(m_file, true);
    bool wrote = false;

    // Whether a box reaches to the end of the file because its header's
    // size field says so (0), rather than by its length.
    auto sizeSaysToEnd = [this](MP4Atom* pAtom) {
        if (pAtom->GetLargesizeMode() || pAtom->GetEnd() != GetSize())
            return false;
        uint8_t size[4];
        ReadFileRange(pAtom->GetStart(), size, 4);
        return size[0] == 0 && size[1] == 0 && size[2] == 0 && size[3] == 0;
    };

    // A second complete movie box: an edit stopped between naming its new
    // movie box and retiring the old one. Readers take the first, so the
    // second is retired.
    for (uint32_t i = 0; i < m_pRootAtom->GetNumberOfChildAtoms(); i++) {
        MP4Atom* pAtom = m_pRootAtom->GetChildAtom(i);
        if (pAtom == m_pMoovAtom || std::strcmp(pAtom->GetType(), "moov") != 0 || pAtom->HasInvalidSize())
            continue;
        globalLog.printWarning(
            "%s: \"%s\": a second movie box at offset 0x%llx, left by an interrupted edit, is made "
            "free space",
            "Modify", GetLogName(), ull(pAtom->GetStart()));
        SetPosition(pAtom->GetStart() + 4);
        WriteBytes(reinterpret_cast<const uint8_t*>("free"), 4);
        MP4Atom* pFree = MP4Atom::CreateAtom(*this, m_pRootAtom, "free");
        pFree->SetParentAtom(m_pRootAtom);
        pFree->SetStart(pAtom->GetStart());
        pFree->SetEnd(pAtom->GetEnd());
        pFree->SetSize(pAtom->GetSize());
        pFree->SetLargesizeMode(pAtom->GetLargesizeMode());
        m_pRootAtom->DeleteChildAtom(i);
        delete pAtom;
        m_pRootAtom->InsertChildAtom(pFree, i);
        wrote = true;
    }

    // The dead tail: the run of boxes at the end that hold nothing a track
    // refers to. It is cut off when it shows an unfinished edit (free space
    // or media data reaching to the end, media data no track refers to, a
    // box the file ends inside, bytes after the last box); plain free boxes
    // alone are padding and stay.
    bool fragmented = m_pRootAtom->FindChild("moof") != nullptr;
    uint32_t count = m_pRootAtom->GetNumberOfChildAtoms();
    uint64_t fileSize = GetSize();
    uint64_t lastEnd = count ? m_pRootAtom->GetChildAtom(count - 1)->GetEnd() : 0;
    bool unfinished = lastEnd < fileSize;
    uint32_t cut = count;
    while (cut > 0) {
        MP4Atom* pAtom = m_pRootAtom->GetChildAtom(cut - 1);
        if (pAtom == m_pMoovAtom)
            break;
        bool referred = AnyChunkWithin(*m_pMoovAtom, pAtom->GetStart(), pAtom->GetEnd());
        bool last = cut == count;
        bool reachesEnd = last && sizeSaysToEnd(pAtom);
        if (IsFreeSpace(pAtom) && !referred) {
            unfinished = unfinished || reachesEnd || pAtom->HasInvalidSize();
        } else if (IsType(pAtom, "mdat") && !referred && !fragmented) {
            unfinished = true;
        } else if (last && pAtom->HasInvalidSize() && !referred && !fragmented) {
            unfinished = true;
        } else {
            break;
        }
        cut--;
    }
    if (unfinished) {
        uint64_t cutAt = cut < count ? m_pRootAtom->GetChildAtom(cut)->GetStart() : lastEnd;
        globalLog.printWarning(
            "%s: \"%s\": the %llu bytes from offset 0x%llx on, left by an interrupted edit, are "
            "cut off",
            "Modify", GetLogName(), ull(fileSize - cutAt), ull(cutAt));
        TruncateFile(cutAt);
        DestroyChildrenFrom(*m_pRootAtom, cut);
        wrote = true;
    }

    // A last box whose size says "to the end of the file" (media data as
    // some recorders leave it) would take in whatever is written after it:
    // it is given its size first.
    count = m_pRootAtom->GetNumberOfChildAtoms();
    if (count > 0 && sizeSaysToEnd(m_pRootAtom->GetChildAtom(count - 1))) {
        MP4Atom* pLast = m_pRootAtom->GetChildAtom(count - 1);
        uint64_t total = pLast->GetEnd() - pLast->GetStart();
        if (total > UINT32_MAX)
            THROW_EXCEPTION("\"" + GetFilename() + "\" ends with a box of " + std::to_string(total) +
                            " bytes whose size says \"to the end of the file\"; nothing can be added after "
                            "it, so the file cannot be changed in place");
        SetPosition(pLast->GetStart());
        WriteBE32(uint32_t(total));
        wrote = true;
    }
    if (wrote)
        SyncToStorage();
}

// ---- Writing -----------------------------------------------------------------------------

void MP4File::BeginMediaData()
{
    if (!m_modifying || m_pMediaAtom)
        return;
    // After the last box that is not free space; free space at the end is
    // written over.
    uint32_t count = m_pRootAtom->GetNumberOfChildAtoms();
    uint32_t trailing = count;
    while (trailing > 0 && IsFreeSpace(m_pRootAtom->GetChildAtom(trailing - 1)))
        trailing--;
    uint64_t at = trailing > 0 ? m_pRootAtom->GetChildAtom(trailing - 1)->GetEnd() : 0;
    DestroyChildrenFrom(*m_pRootAtom, trailing);
    m_media64 = Wants64Bit("mdat");
    MP4Atom* pMdat = InsertChildAtom(m_pRootAtom, "mdat", m_pRootAtom->GetNumberOfChildAtoms());
    pMdat->SetStart(at);
    pMdat->SetLargesizeMode(m_media64);
    m_pMediaAtom = pMdat;

    // Free space to the end of the file until the close names it.
    SetPosition(at);
    WriteBE32(0);
    WriteBytes(reinterpret_cast<const uint8_t*>("free"), 4);
    if (m_media64)
        WriteBE64(0);
}

void MP4File::SyncToStorage()
{
    if (m_file->sync()) {
        int code = lastErrorCode();
        THROW_PLATFORM_EXCEPTION(FileFailureText(("sync of \"" + GetFilename() + "\" failed").c_str(), code), code);
    }
}

void MP4File::TruncateFile(uint64_t size)
{
    if (m_file->truncate(size)) {
        int code = lastErrorCode();
        THROW_PLATFORM_EXCEPTION(FileFailureText(("cutting \"" + GetFilename() + "\" failed").c_str(), code), code);
    }
}

MP4File::WrittenBox MP4File::WriteAtomToMemory(MP4Atom& atom)
{
    uint8_t* pBytes = nullptr;
    uint64_t numBytes = 0;
    {
        // Room for the box as it was read and some more, so that a large
        // movie box is not copied over and over while it grows.
        uint64_t room = std::min<uint64_t>(atom.GetEnd() - atom.GetStart(), uint64_t(1) << 30) + 65536;
        MemoryBufferScope buffer(*this, nullptr, room);
        atom.Write();
        buffer.Finish(&pBytes, &numBytes);
    }
    WrittenBox box;
    box.bytes.reset(pBytes);
    box.size = numBytes;
    return box;
}

namespace {

void WriteHeaderAt(MP4File& file, uint64_t at, uint32_t size, const char* type)
{
    file.SetPosition(at);
    file.WriteBE32(size);
    file.WriteBytes(reinterpret_cast<const uint8_t*>(type), 4);
}

}  // namespace

void MP4File::FinishModifiedWrite()
{
    MP4FileLock lock(m_file, true);
    MP4Atom* pMoov = m_pMoovAtom;
    ASSERT(pMoov);

    // This edit's media data: its place and, once it is named, its header.
    uint64_t mediaStart = 0, mediaEnd = 0;
    if (m_pMediaAtom) {
        mediaStart = m_pMediaAtom->GetStart();
        mediaEnd = GetPosition();
        if (!m_media64 && mediaEnd - mediaStart > UINT32_MAX)
            throw new PlatformException("32bit data chunk overflow  - 0", EOVERFLOW, __FILE__, __LINE__, "FinishWrite");
    }
    bool mediaNamed = !m_pMediaAtom;

    // Boxes whose size reading had to repair are written again in place.
    m_pRootAtom->RewriteInvalidSizes(pMoov, m_pMediaAtom);

    Layout layout;
    for (uint32_t i = 0; i < m_pRootAtom->GetNumberOfChildAtoms(); i++) {
        MP4Atom* pAtom = m_pRootAtom->GetChildAtom(i);
        DiskBox b;
        b.start = pAtom->GetStart();
        b.end = pAtom == m_pMediaAtom ? mediaEnd : pAtom->GetEnd();
        b.free = IsFreeSpace(pAtom);
        b.header64 = pAtom->GetLargesizeMode();
        b.atom = b.free ? nullptr : pAtom;
        layout.boxes.push_back(b);
    }

    // The new movie box, whole, before anything of it reaches the file (its
    // atoms' places are then those in these bytes).
    WrittenBox movie = WriteAtomToMemory(*pMoov);
    const uint64_t n = movie.size;

    // Gives this edit's media data its name and size; done with a commit,
    // so that it is free space until a movie box refers to it.
    auto nameMediaData = [&] {
        if (mediaNamed)
            return;
        if (m_media64) {
            WriteHeaderAt(*this, mediaStart, 1, "mdat");
        } else {
            WriteHeaderAt(*this, mediaStart, uint32_t(mediaEnd - mediaStart), "mdat");
        }
        mediaNamed = true;
    };
    auto prepareMediaSize = [&] {
        if (!mediaNamed && m_media64) {
            SetPosition(mediaStart + 8);
            WriteBE64(mediaEnd - mediaStart);
        }
    };

    // Writes the movie box into a region and types it "moov"; returns its
    // place in the layout. `at` is the region's start, or for the tail a
    // place at or after it (the bytes between become a free box).
    auto place = [&](const Region& r, uint64_t at) -> size_t {
        prepareMediaSize();
        uint64_t fileSize = GetSize();
        if (!r.tail()) {
            // One free box over the whole region, so that the bytes written
            // below lie inside it; stored first when boxes are joined.
            uint64_t size = r.end - r.start;
            bool single = r.last == r.first + 1 && !layout.boxes[r.first].header64;
            if (!single) {
                WriteHeaderAt(*this, r.start, uint32_t(size), "free");
                SyncToStorage();
            }
            SetPosition(r.start + 8);
            WriteBytes(movie.data() + 8, uint32_t(n - 8));
            if (size > n)
                WriteHeaderAt(*this, r.start + n, uint32_t(size - n), "free");
            SyncToStorage();
            WriteHeaderAt(*this, r.start, uint32_t(n), "moov");
            nameMediaData();
            SyncToStorage();

            std::vector<DiskBox> made;
            DiskBox m;
            m.start = r.start;
            m.end = r.start + n;
            m.atom = pMoov;
            made.push_back(m);
            if (size > n) {
                DiskBox f;
                f.start = r.start + n;
                f.end = r.end;
                f.free = true;
                made.push_back(f);
            }
            layout.boxes.erase(layout.boxes.begin() + long(r.first), layout.boxes.begin() + long(r.last));
            layout.boxes.insert(layout.boxes.begin() + long(r.first), made.begin(), made.end());
            return r.first;
        }

        // At the end. Media data opened by this edit covers what follows it
        // already; otherwise a free box reaching to the end of the file
        // does, stored first when it covers free boxes that are there.
        uint64_t ts = r.start;
        bool covered = !mediaNamed && ts == mediaEnd;
        if (!covered) {
            if (ts < fileSize) {
                WriteHeaderAt(*this, ts, 0, "free");
                SyncToStorage();
            } else if (at > ts) {
                WriteHeaderAt(*this, ts, 0, "free");
            }
        }
        SetPosition(at);
        WriteBE32(covered || at > ts ? uint32_t(n) : 0);
        WriteBytes(reinterpret_cast<const uint8_t*>("free"), 4);
        WriteBytes(movie.data() + 8, uint32_t(n - 8));
        if (GetSize() > at + n)
            TruncateFile(at + n);
        SyncToStorage();
        if (at > ts)
            WriteHeaderAt(*this, ts, uint32_t(at - ts), "free");
        WriteHeaderAt(*this, at, uint32_t(n), "moov");
        nameMediaData();
        SyncToStorage();

        layout.boxes.erase(layout.boxes.begin() + long(r.first), layout.boxes.end());
        if (at > ts) {
            DiskBox gap;
            gap.start = ts;
            gap.end = at;
            gap.free = true;
            layout.boxes.push_back(gap);
        }
        DiskBox m;
        m.start = at;
        m.end = at + n;
        m.atom = pMoov;
        layout.boxes.push_back(m);
        return layout.boxes.size() - 1;
    };

    // Makes a movie box free space (its header's type only).
    auto retire = [&](size_t index) {
        DiskBox& b = layout.boxes[index];
        SetPosition(b.start + 4);
        WriteBytes(reinterpret_cast<const uint8_t*>("free"), 4);
        SyncToStorage();
        b.free = true;
        b.atom = nullptr;
    };

    // The lowest place the new movie box fits: free space, the old movie
    // box's place with the free space around it, or the end.
    Region home = layout.around(layout.indexOf(pMoov));
    std::vector<Region> regions = layout.regions();
    const Region* single = nullptr;
    for (const Region& r : regions) {
        if (Fits(r, n)) {
            single = &r;
            break;
        }
    }
    ASSERT(single);  // the tail always fits
    bool twice = home.start < single->start && Fits(home, n);

    // Back home through a copy that two single header writes bring in and
    // take out again (no media data of this edit to name on the way): the
    // copy goes into the free space after the old movie box, hidden there,
    // at the end of the home region (or of the file), so that one free box
    // from the home's start reaches exactly to it.
    //   1. The free space after the old movie box becomes one free box (at
    //      the end of the file: free space to the end), the copy is written
    //      inside it; sync. Readers still take the old movie box.
    //   2. One header at the home's start: a free box over the old movie
    //      box and everything up to the copy. Readers now take the copy;
    //      sync, before any byte of the old movie box is written over.
    //   3. Behind the new movie box's future end a free header over the
    //      copy, and the new movie box's bytes where they differ from what
    //      the home holds (for a change of tags, little at the end); sync.
    //   4. One header at the home's start: the new movie box, whose free
    //      box after it hides the copy; sync, before the copy is cut off
    //      with the tail (or stays as free space inside the home region).
    // Each sync orders what must reach storage before the next header
    // makes it the movie box, or before a byte of a movie box that storage
    // may still hold as the live one is overwritten.
    auto backHomeByTwoCommits = [&]() -> bool {
        if (!mediaNamed)
            return false;
        size_t oldIndex = layout.indexOf(pMoov);
        const uint64_t homeStart = home.start;
        const uint64_t oldEnd = layout.boxes[oldIndex].end;
        const uint64_t fileSize = GetSize();
        const uint64_t lowest = std::max(oldEnd, homeStart + n) + 8;  // room for a free header before the copy
        uint64_t at = 0;
        if (home.tail()) {
            at = std::max(lowest, fileSize > n ? fileSize - n : 0);
        } else {
            if (home.end < n || home.end - n < lowest)
                return false;
            at = home.end - n;
        }
        const uint64_t regionEnd = home.tail() ? std::max(fileSize, at + n) : home.end;
        if (at - homeStart > UINT32_MAX || regionEnd - oldEnd > UINT32_MAX || regionEnd - (homeStart + n) > UINT32_MAX)
            return false;

        // 1.
        WriteHeaderAt(*this, oldEnd, home.tail() ? 0 : uint32_t(regionEnd - oldEnd), "free");
        SetPosition(at);
        WriteBytes(movie.data(), uint32_t(n));
        SyncToStorage();
        // 2.
        WriteHeaderAt(*this, homeStart, uint32_t(at - homeStart), "free");
        SyncToStorage();
        // 3.
        WriteHeaderAt(*this, homeStart + n, home.tail() ? 0 : uint32_t(regionEnd - (homeStart + n)), "free");
        // Runs of 4 KiB pieces that differ from what the home holds, each
        // written in one go.
        const uint8_t* want = movie.data() + 8;
        const size_t length = size_t(n - 8), piece = 4096, batch = 16 * piece;
        std::unique_ptr<uint8_t[]> held(new uint8_t[std::min(length, batch)]);
        size_t heldFrom = 0, heldTo = 0;  // the home's bytes [heldFrom, heldTo) in `held`
        auto differs = [&](size_t at) {
            if (at < heldFrom || at >= heldTo) {
                heldFrom = at;
                heldTo = std::min(length, at + batch);
                ReadFileRange(homeStart + 8 + heldFrom, held.get(), uint32_t(heldTo - heldFrom));
            }
            return std::memcmp(want + at, held.get() + (at - heldFrom), std::min(piece, length - at)) != 0;
        };
        size_t runStart = 0;
        bool inRun = false;
        for (size_t i = 0;; i += piece) {
            bool different = i < length && differs(i);
            if (different && !inRun) {
                runStart = i;
                inRun = true;
            } else if (!different && inRun) {
                size_t end = std::min(i, length);
                SetPosition(homeStart + 8 + runStart);
                WriteBytes(want + runStart, uint32_t(end - runStart));
                inRun = false;
            }
            if (i >= length)
                break;
        }
        SyncToStorage();
        // 4.
        WriteHeaderAt(*this, homeStart, uint32_t(n), "moov");
        SyncToStorage();

        // The layout: the home region is the new movie box and, within
        // bounds, one free box after it (at the end of the file the free
        // space goes with the tail).
        DiskBox m;
        m.start = homeStart;
        m.end = homeStart + n;
        m.atom = pMoov;
        std::vector<DiskBox> made = {m};
        if (!home.tail()) {
            DiskBox f;
            f.start = homeStart + n;
            f.end = home.end;
            f.free = true;
            made.push_back(f);
        }
        size_t last = home.tail() ? layout.boxes.size() : home.last;
        layout.boxes.erase(layout.boxes.begin() + long(home.first), layout.boxes.begin() + long(last));
        layout.boxes.insert(layout.boxes.begin() + long(home.first), made.begin(), made.end());
        return true;
    };

    if (twice && backHomeByTwoCommits()) {
        // done
    } else if (!twice) {
        size_t placed = place(*single, single->start);
        // The old movie box is the other box of the layout with its atom.
        for (size_t i = 0; i < layout.boxes.size(); i++) {
            if (i != placed && !layout.boxes[i].free && layout.boxes[i].atom == pMoov)
                retire(i);
        }
    } else {
        // First at a place that the final one does not reach, then home.
        uint64_t finalEnd = home.start + n;
        const Region* temp = nullptr;
        uint64_t tempAt = 0;
        for (const Region& r : regions) {
            if (r.tail()) {
                tempAt = std::max(r.start, finalEnd);
                // Both the free box after the final place and the one before
                // the copy must be nothing or at least a header.
                auto odd = [](uint64_t gap) { return gap > 0 && gap < 8; };
                if (odd(tempAt - finalEnd) || odd(tempAt - r.start))
                    tempAt += 8;
                temp = &r;
                break;
            }
            // A copy in free space after the final place, with nothing or
            // a free box between the two.
            if ((r.start == finalEnd || r.start >= finalEnd + 8) && Fits(r, n)) {
                temp = &r;
                tempAt = r.start;
                break;
            }
        }
        ASSERT(temp);
        bool tempAtEnd = temp->tail();
        size_t copy = place(*temp, tempAt);
        for (size_t i = 0; i < layout.boxes.size(); i++) {
            if (i != copy && !layout.boxes[i].free && layout.boxes[i].atom == pMoov) {
                retire(i);
                break;
            }
        }
        // Home: the old place and the free space around it, now one run of
        // free boxes up to the next live box (the copy, when that stands
        // right after it or at the end).
        size_t homeFirst = 0;
        while (homeFirst < layout.boxes.size() && layout.boxes[homeFirst].start != home.start)
            homeFirst++;
        ASSERT(homeFirst < layout.boxes.size());
        size_t homeLast = homeFirst;
        while (homeLast < layout.boxes.size() && layout.boxes[homeLast].free)
            homeLast++;
        Region again{home.start, layout.boxes[homeLast - 1].end, homeFirst, homeLast};
        ASSERT(Fits(again, n));
        size_t placed = place(again, again.start);
        // The copy is no longer needed: cut off with the tail, or retired.
        for (size_t i = 0; i < layout.boxes.size(); i++) {
            if (i != placed && !layout.boxes[i].free && layout.boxes[i].atom == pMoov) {
                if (tempAtEnd) {
                    layout.boxes[i].free = true;
                    layout.boxes[i].atom = nullptr;
                } else {
                    retire(i);
                }
            }
        }
    }

    // Free space at the end of the file goes.
    uint64_t end = layout.tailStart();
    if (GetSize() > end)
        TruncateFile(end);
    while (!layout.boxes.empty() && layout.boxes.back().free)
        layout.boxes.pop_back();

    // The tree tells the layout that was written.
    uint64_t moovAt = 0;
    for (const DiskBox& b : layout.boxes)
        if (b.atom == pMoov)
            moovAt = b.start;
    ShiftPositions(*pMoov, moovAt);
    if (m_pMediaAtom) {
        uint64_t header = m_media64 ? 16 : 8;
        m_pMediaAtom->SetEnd(mediaEnd);
        m_pMediaAtom->SetSize(mediaEnd - mediaStart - header);
    }
    for (uint32_t i = m_pRootAtom->GetNumberOfChildAtoms(); i > 0; i--) {
        MP4Atom* pAtom = m_pRootAtom->GetChildAtom(i - 1);
        m_pRootAtom->DeleteChildAtom(i - 1);
        if (IsFreeSpace(pAtom))
            delete pAtom;
    }
    for (const DiskBox& b : layout.boxes) {
        MP4Atom* pAtom = b.atom;
        if (b.free) {
            pAtom = MP4Atom::CreateAtom(*this, m_pRootAtom, "free");
            pAtom->SetParentAtom(m_pRootAtom);
            pAtom->SetStart(b.start);
            pAtom->SetEnd(b.end);
            pAtom->SetSize(b.end - b.start - (b.header64 ? 16 : 8));
            pAtom->SetLargesizeMode(b.header64);
        }
        m_pRootAtom->AddChildAtom(pAtom);
    }
    SetPosition(end);
    m_modifying = false;
}

}  // namespace mp4::impl
