// MP4File: changing a file in place.
//
// The close of an edit commits it by the protocol described at
// FinishModifiedWrite: one complete movie box that readers take at every
// moment, new boxes hidden in free space until one header write makes them
// live, a sync before each such header.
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

#include "platform/file_ops.h"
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

using mp4::platform::io::isOwnReplacement;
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
    // Table rows that stayed in the file are read from the new box now.
    for (uint32_t i = 0; i < atom.GetNumberOfProperties(); i++)
        if (MP4Property* pProperty = atom.GetProperty(i); pProperty->GetType() == TableProperty)
            static_cast<MP4TableProperty*>(pProperty)->MoveHeldRows(by);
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
    // A replacement file this process writes has no name another program
    // could open it by until its maker syncs it whole and puts it in place:
    // the order of its steps on storage protects nobody, and the syncs of
    // a save to a new file would only wait for its media data twice (and
    // before the chapter pictures, which can be decoded meanwhile).
    if (isOwnReplacement(GetFilename()))
        return;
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

MP4File::WrittenBox MP4File::WriteAtomToMemory(MP4Atom& atom, bool withHoles)
{
    WrittenBox box;
    uint8_t* pBytes = nullptr;
    uint64_t numBytes = 0;
    {
        // Room for the box as it was read and some more, so that a large
        // movie box is not copied over and over while it grows.
        uint64_t room = std::min<uint64_t>(atom.GetEnd() - atom.GetStart(), uint64_t(1) << 30) + 65536;
        MemoryBufferScope buffer(*this, nullptr, room);
        m_memoryHoles = withHoles ? &box.holes : nullptr;
        ScopeGuard noHoles([this] { m_memoryHoles = nullptr; });
        atom.Write();
        buffer.Finish(&pBytes, &numBytes);
    }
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

// ---- The commit of an in-place edit ----------------------------------------------------------

// The steps of FinishModifiedWrite and what they share: the top-level boxes
// as they stand on disk while the steps write (kept up to date by every
// step that writes), the new movie box's bytes, and this edit's media data.
class MP4File::InPlaceCommit {
public:
    // How the new movie box reaches its place.
    enum class Route {
        // The lowest place it fits is not the old movie box's: written
        // there, then the old movie box is retired.
        Elsewhere,
        // Back to the old place through a copy hidden after the old box,
        // which four header writes bring in and take out again.
        HomeThroughHiddenCopy,
        // Back to the old place through a copy written elsewhere first.
        HomeThroughCopy,
    };
    struct Plan {
        Route route = Route::Elsewhere;
        // Elsewhere: the region it goes to; HomeThroughCopy: the copy's.
        // `at` is the region's start, or in the tail a place at or after it.
        Region target;
        uint64_t at = 0;
        // HomeThroughHiddenCopy: the end of the old movie box, the copy's
        // place and the end of the free space that hides it.
        uint64_t oldEnd = 0, copyAt = 0, regionEnd = 0;
    };

    // Takes this edit's media data as written so far; throws when it
    // outgrew its header.
    explicit InPlaceCommit(MP4File& file);

    // ---- Plan (writes nothing to the file)
    Plan plan();

    // ---- Write the new
    // Writes the movie box hidden into a region and makes it live (and
    // names this edit's media data); its place in the layout.
    size_t writeLive(const Region& r, uint64_t at);
    // The old place and the free space around it once the copy is live.
    Region homeAgain() const;
    // Steps 1 to 4 of the route through a hidden copy, in their order.
    void writeHiddenCopy(const Plan& p);
    void exposeCopy(const Plan& p);
    void writeChangedPiecesHome(const Plan& p);
    void makeHomeLive();

    // ---- Retire the old
    // Makes the one other box of the movie atom free space: the old movie
    // box, or the copy that `live` replaces.
    void retireOld(size_t live);
    // The copy after the movie box went home: left to the tail's cut when
    // it stands at the end of the file, else retired.
    void retireCopy(size_t live, bool atEnd);
    // Free space at the end of the file goes.
    void cutFreeTail();

    // The tree tells the layout that was written.
    void recordLayout();

private:
    // Parts of the plan: the layout as the tree has it, the route through
    // a hidden copy when there is room for one (false: none), else the
    // place of a copy that the box's final place does not reach.
    void readLayout();
    bool planHiddenCopy(Plan& p);
    void planCopy(const std::vector<Region>& regions, Plan& p) const;
    // Writes the new box's bytes from `from` on (0, or 8 to leave its
    // header to the caller) at `at`; the first time from memory and the
    // file, then from that first place.
    void writeMovie(uint64_t at, uint64_t from);
    // Copies bytes of the file to another place that they do not overlap.
    void copyRange(uint64_t source, uint64_t target, uint64_t size);
    // Whether the new box's bytes [from, to) are rows that stayed in the
    // file and stand in the home at the same place already.
    bool standsAtHome(uint64_t from, uint64_t to) const;
    // The two places writeLive writes to.
    size_t writeLiveInFreeSpace(const Region& r);
    size_t writeLiveAtEnd(const Region& r, uint64_t at);
    // Gives this edit's media data its name and size, with a commit, so
    // that it is free space until a movie box refers to it.
    void nameMediaData();
    void prepareMediaSize();
    // Retypes a box of the layout "free" (its header's type only).
    void retire(size_t index);

    MP4File& m_file;
    MP4Atom* m_pMoov;
    uint64_t m_mediaStart = 0, m_mediaEnd = 0;
    bool m_mediaNamed;
    Layout m_layout;
    WrittenBox m_movie;
    uint64_t m_n = 0;  // the new movie box's size
    // Where the new box stands whole in the file once written (its header
    // aside), from which it is copied to a second place.
    uint64_t m_placedAt = UINT64_MAX;
    Region m_home;     // the old movie box's place with the free space around it
};

MP4File::InPlaceCommit::InPlaceCommit(MP4File& file)
    : m_file(file), m_pMoov(file.m_pMoovAtom), m_mediaNamed(!file.m_pMediaAtom)
{
    ASSERT(m_pMoov);
    if (MP4Atom* pMedia = m_file.m_pMediaAtom) {
        m_mediaStart = pMedia->GetStart();
        m_mediaEnd = m_file.GetPosition();
        if (!m_file.m_media64 && m_mediaEnd - m_mediaStart > UINT32_MAX)
            throw new PlatformException("32bit data chunk overflow  - 0", EOVERFLOW, __FILE__, __LINE__, "FinishWrite");
    }
}

void MP4File::InPlaceCommit::readLayout()
{
    MP4Atom* pRoot = m_file.m_pRootAtom;
    for (uint32_t i = 0; i < pRoot->GetNumberOfChildAtoms(); i++) {
        MP4Atom* pAtom = pRoot->GetChildAtom(i);
        DiskBox b;
        b.start = pAtom->GetStart();
        b.end = pAtom == m_file.m_pMediaAtom ? m_mediaEnd : pAtom->GetEnd();
        b.free = IsFreeSpace(pAtom);
        b.header64 = pAtom->GetLargesizeMode();
        b.atom = b.free ? nullptr : pAtom;
        m_layout.boxes.push_back(b);
    }
}

MP4File::InPlaceCommit::Plan MP4File::InPlaceCommit::plan()
{
    readLayout();

    // The new movie box, whole, before anything of it reaches the file (its
    // atoms' places are then those in these bytes).
    m_movie = m_file.WriteAtomToMemory(*m_pMoov, true);
    m_n = m_movie.size;
    const uint64_t n = m_n;

    // The lowest place the new movie box fits: free space, the old movie
    // box's place with the free space around it, or the end.
    m_home = m_layout.around(m_layout.indexOf(m_pMoov));
    std::vector<Region> regions = m_layout.regions();
    const Region* single = nullptr;
    for (const Region& r : regions) {
        if (Fits(r, n)) {
            single = &r;
            break;
        }
    }
    ASSERT(single);  // the tail always fits
    Plan p;
    if (!(m_home.start < single->start && Fits(m_home, n))) {
        p.target = *single;
        p.at = single->start;
    } else if (planHiddenCopy(p)) {
        p.route = Route::HomeThroughHiddenCopy;
    } else {
        planCopy(regions, p);
        p.route = Route::HomeThroughCopy;
    }
    return p;
}

bool MP4File::InPlaceCommit::planHiddenCopy(Plan& p)
{
    // It needs no media data of this edit to name on the way, and room for
    // the copy at the end of the home region (or of the file) with a free
    // header before it.
    if (!m_mediaNamed)
        return false;
    const uint64_t n = m_n;
    const uint64_t homeStart = m_home.start;
    const uint64_t oldEnd = m_layout.boxes[m_layout.indexOf(m_pMoov)].end;
    const uint64_t fileSize = m_file.GetSize();
    const uint64_t lowest = std::max(oldEnd, homeStart + n) + 8;
    uint64_t at = 0;
    if (m_home.tail()) {
        at = std::max(lowest, fileSize > n ? fileSize - n : 0);
    } else {
        if (m_home.end < n || m_home.end - n < lowest)
            return false;
        at = m_home.end - n;
    }
    const uint64_t regionEnd = m_home.tail() ? std::max(fileSize, at + n) : m_home.end;
    if (at - homeStart > UINT32_MAX || regionEnd - oldEnd > UINT32_MAX || regionEnd - (homeStart + n) > UINT32_MAX)
        return false;
    p.oldEnd = oldEnd;
    p.copyAt = at;
    p.regionEnd = regionEnd;
    return true;
}

void MP4File::InPlaceCommit::planCopy(const std::vector<Region>& regions, Plan& p) const
{
    const uint64_t finalEnd = m_home.start + m_n;
    bool found = false;
    for (const Region& r : regions) {
        if (r.tail()) {
            p.at = std::max(r.start, finalEnd);
            // Both the free box after the final place and the one before
            // the copy must be nothing or at least a header.
            auto odd = [](uint64_t gap) { return gap > 0 && gap < 8; };
            if (odd(p.at - finalEnd) || odd(p.at - r.start))
                p.at += 8;
            p.target = r;
            found = true;
            break;
        }
        // A copy in free space after the final place, with nothing or a
        // free box between the two.
        if ((r.start == finalEnd || r.start >= finalEnd + 8) && Fits(r, m_n)) {
            p.target = r;
            p.at = r.start;
            found = true;
            break;
        }
    }
    ASSERT(found);
}

void MP4File::InPlaceCommit::nameMediaData()
{
    if (m_mediaNamed)
        return;
    if (m_file.m_media64) {
        WriteHeaderAt(m_file, m_mediaStart, 1, "mdat");
    } else {
        WriteHeaderAt(m_file, m_mediaStart, uint32_t(m_mediaEnd - m_mediaStart), "mdat");
    }
    m_mediaNamed = true;
}

void MP4File::InPlaceCommit::prepareMediaSize()
{
    if (!m_mediaNamed && m_file.m_media64) {
        m_file.SetPosition(m_mediaStart + 8);
        m_file.WriteBE64(m_mediaEnd - m_mediaStart);
    }
}

size_t MP4File::InPlaceCommit::writeLive(const Region& r, uint64_t at)
{
    prepareMediaSize();
    return r.tail() ? writeLiveAtEnd(r, at) : writeLiveInFreeSpace(r);
}

size_t MP4File::InPlaceCommit::writeLiveInFreeSpace(const Region& r)
{
    const uint64_t n = m_n;
    std::vector<DiskBox>& boxes = m_layout.boxes;
    // One free box over the whole region, so that the bytes written
    // below lie inside it; stored first when boxes are joined.
    uint64_t size = r.end - r.start;
    bool single = r.last == r.first + 1 && !boxes[r.first].header64;
    if (!single) {
        WriteHeaderAt(m_file, r.start, uint32_t(size), "free");
        m_file.SyncToStorage();
    }
    writeMovie(r.start, 8);
    if (size > n)
        WriteHeaderAt(m_file, r.start + n, uint32_t(size - n), "free");
    m_file.SyncToStorage();
    WriteHeaderAt(m_file, r.start, uint32_t(n), "moov");
    nameMediaData();
    m_file.SyncToStorage();

    std::vector<DiskBox> made;
    DiskBox m;
    m.start = r.start;
    m.end = r.start + n;
    m.atom = m_pMoov;
    made.push_back(m);
    if (size > n) {
        DiskBox f;
        f.start = r.start + n;
        f.end = r.end;
        f.free = true;
        made.push_back(f);
    }
    boxes.erase(boxes.begin() + long(r.first), boxes.begin() + long(r.last));
    boxes.insert(boxes.begin() + long(r.first), made.begin(), made.end());
    return r.first;
}

size_t MP4File::InPlaceCommit::writeLiveAtEnd(const Region& r, uint64_t at)
{
    const uint64_t n = m_n;
    std::vector<DiskBox>& boxes = m_layout.boxes;
    uint64_t fileSize = m_file.GetSize();
    // Media data opened by this edit covers what follows the tail's start
    // already; otherwise a free box reaching to the end of the file does,
    // stored first when it covers free boxes that are there.
    uint64_t ts = r.start;
    bool covered = !m_mediaNamed && ts == m_mediaEnd;
    if (!covered) {
        if (ts < fileSize) {
            WriteHeaderAt(m_file, ts, 0, "free");
            m_file.SyncToStorage();
        } else if (at > ts) {
            WriteHeaderAt(m_file, ts, 0, "free");
        }
    }
    m_file.SetPosition(at);
    m_file.WriteBE32(covered || at > ts ? uint32_t(n) : 0);
    m_file.WriteBytes(reinterpret_cast<const uint8_t*>("free"), 4);
    writeMovie(at, 8);
    if (m_file.GetSize() > at + n)
        m_file.TruncateFile(at + n);
    m_file.SyncToStorage();
    if (at > ts)
        WriteHeaderAt(m_file, ts, uint32_t(at - ts), "free");
    WriteHeaderAt(m_file, at, uint32_t(n), "moov");
    nameMediaData();
    m_file.SyncToStorage();

    boxes.erase(boxes.begin() + long(r.first), boxes.end());
    if (at > ts) {
        DiskBox gap;
        gap.start = ts;
        gap.end = at;
        gap.free = true;
        boxes.push_back(gap);
    }
    DiskBox m;
    m.start = at;
    m.end = at + n;
    m.atom = m_pMoov;
    boxes.push_back(m);
    return boxes.size() - 1;
}

Region MP4File::InPlaceCommit::homeAgain() const
{
    // Now one run of free boxes up to the next live box (the copy, when
    // that stands right after it or at the end).
    const std::vector<DiskBox>& boxes = m_layout.boxes;
    size_t first = 0;
    while (first < boxes.size() && boxes[first].start != m_home.start)
        first++;
    ASSERT(first < boxes.size());
    size_t last = first;
    while (last < boxes.size() && boxes[last].free)
        last++;
    Region again{m_home.start, boxes[last - 1].end, first, last};
    ASSERT(Fits(again, m_n));
    return again;
}

void MP4File::InPlaceCommit::writeHiddenCopy(const Plan& p)
{
    WriteHeaderAt(m_file, p.oldEnd, m_home.tail() ? 0 : uint32_t(p.regionEnd - p.oldEnd), "free");
    writeMovie(p.copyAt, 0);
    m_file.SyncToStorage();
}

void MP4File::InPlaceCommit::exposeCopy(const Plan& p)
{
    WriteHeaderAt(m_file, m_home.start, uint32_t(p.copyAt - m_home.start), "free");
    m_file.SyncToStorage();
}

void MP4File::InPlaceCommit::writeMovie(uint64_t at, uint64_t from)
{
    if (m_placedAt != UINT64_MAX) {
        // Its second place may overlap the old box, where the rows that
        // stayed in the file lie: the copy is the source now.
        ASSERT(from >= 8);
        copyRange(m_placedAt + from, at + from, m_n - from);
        return;
    }
    uint64_t pos = from;
    auto bytesUpTo = [&](uint64_t end) {
        if (end <= pos)
            return;
        m_file.SetPosition(at + pos);
        for (; pos < end;) {
            uint32_t piece = uint32_t(std::min<uint64_t>(end - pos, uint64_t(1) << 30));
            m_file.WriteBytes(m_movie.data() + pos, piece);
            pos += piece;
        }
    };
    for (const BoxHole& h : m_movie.holes) {
        // The first place is never the old box, from which the rows come.
        ASSERT(at + m_n <= h.source || h.source + h.size <= at);
        if (h.at + h.size <= pos)
            continue;
        bytesUpTo(h.at);
        uint64_t skip = pos - h.at;
        copyRange(h.source + skip, at + pos, h.size - skip);
        pos = h.at + h.size;
    }
    bytesUpTo(m_n);
    m_placedAt = at;
}

void MP4File::InPlaceCommit::copyRange(uint64_t source, uint64_t target, uint64_t size)
{
    m_file.SetPosition(target);
    m_file.WriteFileRange(source, size);
}

bool MP4File::InPlaceCommit::standsAtHome(uint64_t from, uint64_t to) const
{
    for (const BoxHole& h : m_movie.holes) {
        if (h.at > from)
            return false;
        if (to <= h.at + h.size)
            return h.source == m_home.start + h.at;
    }
    return false;
}

void MP4File::InPlaceCommit::writeChangedPiecesHome(const Plan& p)
{
    const uint64_t homeStart = m_home.start;
    WriteHeaderAt(m_file, homeStart + m_n, m_home.tail() ? 0 : uint32_t(p.regionEnd - (homeStart + m_n)), "free");
    // Runs of 4 KiB pieces that differ from what the home holds, each
    // written in one go. The new bytes come from the copy, which holds them
    // whole (a change of tags leaves the rows of the sample tables where
    // they were, and those pieces are not even compared).
    ASSERT(m_placedAt == p.copyAt);
    const uint64_t length = m_n - 8, piece = 4096, batch = 16 * piece;
    std::unique_ptr<uint8_t[]> want(new uint8_t[std::min(length, batch)]);
    std::unique_ptr<uint8_t[]> held(new uint8_t[std::min(length, batch)]);
    uint64_t heldFrom = 0, heldTo = 0;  // bytes [heldFrom, heldTo) of both in `want` and `held`
    auto differs = [&](uint64_t at) {
        const uint64_t end = std::min(length, at + piece);
        if (standsAtHome(8 + at, 8 + end))
            return false;
        if (at < heldFrom || at >= heldTo) {
            heldFrom = at;
            heldTo = std::min(length, at + batch);
            m_file.ReadFileRange(p.copyAt + 8 + heldFrom, want.get(), uint32_t(heldTo - heldFrom));
            m_file.ReadFileRange(homeStart + 8 + heldFrom, held.get(), uint32_t(heldTo - heldFrom));
        }
        return std::memcmp(want.get() + (at - heldFrom), held.get() + (at - heldFrom), size_t(end - at)) != 0;
    };
    // A run is written from the copy as it ends.
    uint64_t runStart = 0;
    bool inRun = false;
    for (uint64_t i = 0;; i += piece) {
        bool different = i < length && differs(i);
        if (different && !inRun) {
            runStart = i;
            inRun = true;
        } else if (!different && inRun) {
            copyRange(p.copyAt + 8 + runStart, homeStart + 8 + runStart, std::min(i, length) - runStart);
            inRun = false;
        }
        if (i >= length)
            break;
    }
    m_file.SyncToStorage();
}

void MP4File::InPlaceCommit::makeHomeLive()
{
    const uint64_t homeStart = m_home.start;
    WriteHeaderAt(m_file, homeStart, uint32_t(m_n), "moov");
    m_file.SyncToStorage();

    // The home region is the new movie box and, within bounds, one free box
    // after it (at the end of the file the free space goes with the tail).
    std::vector<DiskBox>& boxes = m_layout.boxes;
    DiskBox m;
    m.start = homeStart;
    m.end = homeStart + m_n;
    m.atom = m_pMoov;
    std::vector<DiskBox> made = {m};
    if (!m_home.tail()) {
        DiskBox f;
        f.start = homeStart + m_n;
        f.end = m_home.end;
        f.free = true;
        made.push_back(f);
    }
    size_t last = m_home.tail() ? boxes.size() : m_home.last;
    boxes.erase(boxes.begin() + long(m_home.first), boxes.begin() + long(last));
    boxes.insert(boxes.begin() + long(m_home.first), made.begin(), made.end());
}

void MP4File::InPlaceCommit::retire(size_t index)
{
    DiskBox& b = m_layout.boxes[index];
    m_file.SetPosition(b.start + 4);
    m_file.WriteBytes(reinterpret_cast<const uint8_t*>("free"), 4);
    m_file.SyncToStorage();
    b.free = true;
    b.atom = nullptr;
}

void MP4File::InPlaceCommit::retireOld(size_t live)
{
    std::vector<DiskBox>& boxes = m_layout.boxes;
    for (size_t i = 0; i < boxes.size(); i++) {
        if (i != live && !boxes[i].free && boxes[i].atom == m_pMoov) {
            retire(i);
            return;
        }
    }
}

void MP4File::InPlaceCommit::retireCopy(size_t live, bool atEnd)
{
    std::vector<DiskBox>& boxes = m_layout.boxes;
    for (size_t i = 0; i < boxes.size(); i++) {
        if (i != live && !boxes[i].free && boxes[i].atom == m_pMoov) {
            if (atEnd) {
                boxes[i].free = true;
                boxes[i].atom = nullptr;
            } else {
                retire(i);
            }
            return;
        }
    }
}

void MP4File::InPlaceCommit::cutFreeTail()
{
    uint64_t end = m_layout.tailStart();
    if (m_file.GetSize() > end)
        m_file.TruncateFile(end);
    while (!m_layout.boxes.empty() && m_layout.boxes.back().free)
        m_layout.boxes.pop_back();
}

void MP4File::InPlaceCommit::recordLayout()
{
    uint64_t moovAt = 0;
    for (const DiskBox& b : m_layout.boxes)
        if (b.atom == m_pMoov)
            moovAt = b.start;
    ShiftPositions(*m_pMoov, moovAt);
    if (MP4Atom* pMedia = m_file.m_pMediaAtom) {
        uint64_t header = m_file.m_media64 ? 16 : 8;
        pMedia->SetEnd(m_mediaEnd);
        pMedia->SetSize(m_mediaEnd - m_mediaStart - header);
    }
    MP4Atom* pRoot = m_file.m_pRootAtom;
    for (uint32_t i = pRoot->GetNumberOfChildAtoms(); i > 0; i--) {
        MP4Atom* pAtom = pRoot->GetChildAtom(i - 1);
        pRoot->DeleteChildAtom(i - 1);
        if (IsFreeSpace(pAtom))
            delete pAtom;
    }
    for (const DiskBox& b : m_layout.boxes) {
        MP4Atom* pAtom = b.atom;
        if (b.free) {
            pAtom = MP4Atom::CreateAtom(m_file, pRoot, "free");
            pAtom->SetParentAtom(pRoot);
            pAtom->SetStart(b.start);
            pAtom->SetEnd(b.end);
            pAtom->SetSize(b.end - b.start - (b.header64 ? 16 : 8));
            pAtom->SetLargesizeMode(b.header64);
        }
        pRoot->AddChildAtom(pAtom);
    }
    m_file.SetPosition(m_layout.tailStart());
}

// The protocol of an in-place commit. The file keeps exactly one complete
// box typed "moov" that readers take at every moment (where there are two,
// both are complete and readers take the first), and keeps its size:
// - This edit's new media data stands at the end of the file under a
//   "free" header that reaches to the end (BeginMediaData), so that until
//   a commit names it "mdat" it is free space to every reader and to the
//   repair at the next open.
// - Plan (nothing is written): the new movie box is serialized into
//   memory, but for the rows of large tables that stayed in the file (a
//   change of tags reads none of them), which the bytes leave out as
//   holes; and its place is chosen: the lowest one where it overlaps no
//   live box, in free space that it fits (exactly, or with room for a free
//   box after it), or at the end. The first place the box is written to
//   never overlaps the old box, so the holes are copied from there; a
//   second place (home again) is copied from the first.
// - Write the new: its bytes are written hidden inside free space, pushed
//   to storage, and only then is it typed "moov" by one header write (the
//   media data is named in the same step); sync.
// - Retire the old: the old movie box is retyped "free", which a reader
//   that already found it still reads as a valid box; sync. Free space at
//   the end of the file is cut off last.
// When the lowest place overlaps the old movie box (a movie-last file whose
// movie box stays last, a movie-first file whose movie box fits its place
// and the free space after it), the box goes there twice: first as a copy
// elsewhere, which makes the old place free, then home, after which the
// copy is cut off or left as free space. So repeated edits never grow a
// file, and a movie-first file stays movie-first. Where the copy fits
// hidden after the old box (no media data of this edit), the two commits
// share their headers:
//   1. The free space after the old box becomes one free box (at the end
//      of the file: free space to the end), the copy is written inside it,
//      at the end of the home region or of the file; sync. Readers still
//      take the old box.
//   2. One header at the home's start: a free box over the old box and
//      everything up to the copy. Readers now take the copy; sync, before
//      any byte of the old box is written over.
//   3. A free header behind the new box's future end, over the copy, and
//      the copy's bytes where they differ from what the home holds (for a
//      change of tags, little at the start and the end); sync.
//   4. One header at the home's start: the new box, whose free box after
//      it hides the copy; sync, before the copy is cut off with the tail
//      (or stays as free space inside the home region).
// Each sync orders what must reach storage before the next header makes a
// box the movie box, or before a byte of a movie box that storage may still
// hold as the live one is overwritten. At the next open the repair retires
// a second movie box and cuts an unfinished tail (RepairInterruptedEdit),
// so an edit stopped between any two writes never harms the next.
void MP4File::FinishModifiedWrite()
{
    MP4FileLock lock(m_file, true);
    InPlaceCommit commit(*this);
    // Boxes whose size reading had to repair are written again in place.
    m_pRootAtom->RewriteInvalidSizes(m_pMoovAtom, m_pMediaAtom);

    const InPlaceCommit::Plan plan = commit.plan();
    switch (plan.route) {
    case InPlaceCommit::Route::Elsewhere:
        commit.retireOld(commit.writeLive(plan.target, plan.at));
        break;
    case InPlaceCommit::Route::HomeThroughCopy: {
        size_t copy = commit.writeLive(plan.target, plan.at);
        commit.retireOld(copy);
        Region home = commit.homeAgain();
        commit.retireCopy(commit.writeLive(home, home.start), plan.target.tail());
        break;
    }
    case InPlaceCommit::Route::HomeThroughHiddenCopy:
        commit.writeHiddenCopy(plan);
        commit.exposeCopy(plan);
        commit.writeChangedPiecesHome(plan);
        commit.makeHomeLive();
        break;
    }
    commit.cutFreeTail();
    commit.recordLayout();
    m_modifying = false;
}

}  // namespace mp4::impl
