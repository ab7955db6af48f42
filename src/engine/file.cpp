// MP4File: construction and destruction, opening a file and reading its box
// tree, placing new atoms, and atoms and properties by dotted path. The rest
// of the file object lives in the file_*.cpp sources by role.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "mp4/mp4.h"
#include "platform/io.h"
#include "src/box/atom_root.h"
#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/engine/track.h"
#include "src/util/array.h"
#include "src/util/exception.h"
#include "src/util/owned.h"
#include "src/util/utilities.h"

namespace mp4::impl {

using mp4::platform::io::CustomFileProvider;
using mp4::platform::io::lastErrorCode;
using mp4::platform::io::MODE_READ;

// Reading sets up one box tree under m_pRootAtom, and the lookups then walk that tree by dotted
// path. Paths into a listed trak skip the walk through m_trakAtoms. The typed getters and setters
// find a property, check its kind and only then cast it, so a wrong path or kind ends in an
// exception and not in a bad cast. While boxes are read, nested MP4ReadScope objects narrow
// m_readLimit and count m_readDepth, which GetBytesLeftToRead and the depth check depend on. Open
// has to succeed before ReadFromFile can read from a file, and each of the two works once per
// object.
MP4File::MP4File() = default;

MP4File::~MP4File()
{
    // The tree and the tracks go before m_file, so the File still exists while their destructors
    // run. The pointers in m_trakAtoms are borrowed from the tree and need no release.
    delete m_pRootAtom;
    for (uint32_t i = 0; i < m_pTracks.Size(); i++)
        delete m_pTracks[i];
    // A caller's block handed in for reading stays the caller's.
    if (m_memoryBufferOwned)
        MP4ReleaseMemory(m_memoryBuffer);
    // Still null when no edit path was ever formatted, which free accepts.
    std::free(m_editPathBuffer);
    delete m_file;
}

// ---- Opening and reading the tree -------------------------------------------------

void MP4File::Open(const char* name, FileMode mode, const MP4ProviderCallbacks* callbacks)
{
    // One File per object: m_file stays set even when the open below fails, so a failed object
    // cannot be opened again and its File is released by the destructor.
    ASSERT(!m_file);
    // A std::string must not be built from a null pointer, so a null name becomes the empty one.
    std::string fileName = name ? name : "";
    m_file = new File(fileName, mode, callbacks ? new CustomFileProvider(*callbacks) : nullptr);
    // The File calls report failure with true, here as well as in seek and read further down.
    if (m_file->open()) {
        // The system's reason, where the system opened it; a caller's
        // callbacks give none.
        int code = lastErrorCode();
        // ESPIPE gets its own words because the system's text for it speaks of a seek, not of the
        // kind of file that was named.
        std::string reason = callbacks || code == 0 ? ""
                             : code == ESPIPE       ? ": not a regular file"
                                                    : ": " + mp4::platform::io::errorText(code);
        THROW_EXCEPTION("open(" + fileName + ") failed" + reason);
    }
}

// Builds the tree under a temporary owner and hands it to the file only when the whole read has
// succeeded. On an exception the locals unwind in reverse order: the lock is released, m_pRootAtom
// is cleared, and only then is the partial tree deleted, so the member never points at freed
// atoms.
void MP4File::ReadFromFile()
{
    SetPosition(0);
    if (m_pRootAtom)
        THROW_EXCEPTION("assert failure: (m_pRootAtom == __null)");

    // A null type asks the factory for the root, which the cast to MP4RootAtom depends on.
    std::unique_ptr<MP4RootAtom> root(static_cast<MP4RootAtom*>(MP4Atom::CreateAtom(*this, nullptr, nullptr)));
    // Set before Read, so that lookups through FindAtom and FindProperty already reach the part of
    // the tree read so far.
    m_pRootAtom = root.get();
    // No half-read tree stays behind.
    ScopeGuard forget([this] { m_pRootAtom = nullptr; });
    // CountBoxRead adds to this for every box it is told of, so the limit applies to one reading
    // of the tree.
    m_boxesRead = 0;
    // Never in the middle of a step of an edit that another process makes,
    // and with the size the file has then: an edit that committed between
    // the open and the lock has grown or cut the file, and the size of the
    // open would cut its new boxes off or run past the end.
    MP4FileLock lock(m_file, false);
    if (m_file)
        m_file->refreshSize();
    // Must follow refreshSize, since the root's end is taken from it.
    uint64_t size = GetSize();
    // The root stands for the whole file and has no header to take its bounds from: for a file of
    // 1000 bytes it starts at 0, and both its end and its size are 1000.
    root->SetStart(0);
    root->SetEnd(size);
    root->SetSize(size);
    root->Read();
    // From here the tree stays, even if GenerateTracks throws; the destructor then deletes it.
    forget.Dismiss();
    (void)root.release();  // the file's now
    GenerateTracks();
}

const std::string& MP4File::GetFilename()
{
    // Needs a File and throws without one; GetLogName is the variant for messages that must not
    // fail themselves.
    ASSERT(m_file);
    return m_file->name();
}

const char* MP4File::GetLogName() const
{
    return m_file ? m_file->name().c_str() : "";
}

bool MP4File::IsWriteMode()
{
    return m_file && m_file->mode() != MODE_READ;
}

// The setters call this before they look up the path, so a file open for reading reports its mode
// even when the property does not exist either.
void MP4File::CheckWriteAccess(const char* file, int line, const char* function)
{
    if (!m_file || m_file->mode() == MODE_READ)
        throw new Exception("operation not permitted in read mode", file, line, function);
}

// With m_createFlags 2, "mvhd" gives true (2 & 2) and "mdat" false (2 & 1). A type in neither
// group, such as "moov", is always false.
bool MP4File::Wants64Bit(const char* atomType)
{
    uint32_t code = MP4FourCCToInt(atomType);
    if (code == MP4FourCCToInt("mdat") || code == MP4FourCCToInt("stbl"))
        return (m_createFlags & 0x1) != 0;
    if (code == MP4FourCCToInt("mvhd") || code == MP4FourCCToInt("tkhd") || code == MP4FourCCToInt("mdhd"))
        return (m_createFlags & 0x2) != 0;
    return false;
}

// Only ever adds bits. Flags 0 become 1 after a 64-bit "mdat", and Wants64Bit then answers true
// for "stbl" too. The two groups of types must stay the same in both methods.
void MP4File::Record64BitAtom(const char* atomType)
{
    uint32_t code = MP4FourCCToInt(atomType);
    if (code == MP4FourCCToInt("mdat") || code == MP4FourCCToInt("stbl"))
        m_createFlags |= 0x1;
    else if (code == MP4FourCCToInt("mvhd") || code == MP4FourCCToInt("tkhd") || code == MP4FourCCToInt("mdhd"))
        m_createFlags |= 0x2;
}

// ---- Atoms in the tree ---------------------------------------------------------------

const char* MP4File::ListedTrakPath(const char* name, MP4Atom** ppTrakAtom) const
{
    // The array size counts the closing NUL, so the prefix is compared over its 10 characters
    // without it.
    static const char prefix[] = "moov.trak[";
    if (!name || std::strncmp(name, prefix, sizeof prefix - 1) != 0)
        return nullptr;
    const char* digits = name + sizeof prefix - 1;
    const char* p = digits;
    uint64_t index = 0;
    // Ten digits at most keep the index far below the 64-bit limit. An eleventh digit is left
    // standing at p and fails the test for ']' below.
    while (*p >= '0' && *p <= '9' && p - digits < 10)
        index = index * 10 + uint64_t(*p++ - '0');
    // p[1] is looked at only once *p is known to be ']', so the test never reads past the end of
    // the text. An index outside the list also gives null, and the callers then search from the
    // root.
    if (p == digits || *p != ']' || (p[1] != '\0' && p[1] != '.') || index >= m_trakAtoms.size())
        return nullptr;
    *ppTrakAtom = m_trakAtoms[size_t(index)];
    // Skips "moov." only: "moov.trak[12].tkhd" gives the thirteenth listed trak and the rest
    // "trak[12].tkhd".
    return name + 5;
}

MP4Atom* MP4File::FindAtom(const char* name)
{
    if (!name || !*name)
        return m_pRootAtom;
    MP4Atom* pTrakAtom = nullptr;
    // The answer of a listed trak is final: when it finds nothing, null is returned without a
    // second search from the root.
    if (const char* inTrak = ListedTrakPath(name, &pTrakAtom))
        return pTrakAtom->FindAtom(inTrak);
    return m_pRootAtom ? m_pRootAtom->FindAtom(name) : nullptr;
}

MP4Atom* MP4File::InsertChildAtom(MP4Atom* pParentAtom, const char* childName, uint32_t index)
{
    std::unique_ptr<MP4Atom> child(MP4Atom::CreateAtom(*this, pParentAtom, childName));
    ASSERT(pParentAtom);
    // The parent is set and the child listed before Generate runs, so the new atom fills itself in
    // with its place in the tree known.
    child->SetParentAtom(pParentAtom);
    // The unique_ptr lets go only after this call, so a child whose insertion throws is deleted
    // here.
    pParentAtom->InsertChildAtom(child.get(), index);
    MP4Atom* pChildAtom = child.release();  // the parent's now
    // If this throws, the atom stays among the parent's children and is deleted with the parent.
    pChildAtom->Generate();
    return pChildAtom;
}

MP4Atom* MP4File::AddChildAtom(const char* parentName, const char* childName)
{
    MP4Atom* pParentAtom = FindAtom(parentName);
    ASSERT(pParentAtom);
    // The current number of children as index puts the new atom last.
    return InsertChildAtom(pParentAtom, childName, pParentAtom->GetNumberOfChildAtoms());
}

// Goes down one name at a time and reuses a child that exists. For "udta.name" below "moov" with a
// "udta" already there, only "name" is created. Returns the last atom of the path, or null when
// the path is null or yields no first name.
MP4Atom* MP4File::AddDescendantAtoms(MP4Atom* pAncestorAtom, const char* descendantNames)
{
    ASSERT(pAncestorAtom);
    MP4Atom* pParentAtom = pAncestorAtom;
    MP4Atom* pChildAtom = nullptr;
    for (const char* names = descendantNames; names; names = MP4NameRest(names)) {
        MP4Block<char> childName(MP4NameFirstCopy(names));
        if (!childName)
            break;
        pChildAtom = pParentAtom->FindChild(childName.get());
        if (!pChildAtom)
            pChildAtom = InsertChildAtom(pParentAtom, childName.get(), pParentAtom->GetNumberOfChildAtoms());
        pParentAtom = pChildAtom;
    }
    return pChildAtom;
}

MP4Atom* MP4File::AddDescendantAtomsAt(const char* ancestorName, const char* descendantNames)
{
    // An ancestor that is not found comes back as null and is caught by the assertion in
    // AddDescendantAtoms.
    return AddDescendantAtoms(FindAtom(ancestorName), descendantNames);
}

// Only compares pointers until the child is found. It does not touch m_trakAtoms, so a trak
// destroyed this way has to be taken off that list separately.
bool MP4File::DestroyChildAtom(MP4Atom* pParentAtom, MP4Atom* pChildAtom)
{
    for (uint32_t i = 0; i < pParentAtom->GetNumberOfChildAtoms(); i++) {
        if (pParentAtom->GetChildAtom(i) == pChildAtom) {
            // Takes the entry out of the list without deleting the atom, so the delete that
            // follows is the only one.
            pParentAtom->DeleteChildAtom(i);
            delete pChildAtom;
            return true;
        }
    }
    return false;
}

// ---- Properties by dotted path ---------------------------------------------------------

bool MP4File::FindProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex)
{
    // Cleared before the search, so a property found without an index in its path is read at entry
    // 0.
    if (pIndex)
        *pIndex = 0;
    MP4Atom* pTrakAtom = nullptr;
    if (const char* inTrak = ListedTrakPath(name, &pTrakAtom))
        return pTrakAtom->FindProperty(inTrak, ppProperty, pIndex);
    return m_pRootAtom && m_pRootAtom->FindProperty(name, ppProperty, pIndex);
}

namespace {

// The search of the Find...Property calls, for a property of a kind from
// `first` to `last`: a failure carries the path and the name of the call
// that was made.
void FindOfKind(MP4File& file, const char* name, MP4Property** ppProperty, uint32_t* pIndex, MP4PropertyKind first,
                MP4PropertyKind last, const char* function)
{
    if (!file.FindProperty(name, ppProperty, pIndex))
        throw new Exception(std::string("no such property - ") + (name ? name : ""), __FILE__, __LINE__, function);
    MP4PropertyKind kind = (*ppProperty)->GetType();
    // A range test, which needs the kinds from first to last to stand together in the enumeration
    // with no foreign kind between them. The float and string searches pass the same kind twice.
    if (kind < first || kind > last)
        throw new Exception(std::string("type mismatch - property ") + name + " type " + std::to_string(int(kind)),
                            __FILE__, __LINE__, function);
}

}  // namespace

void MP4File::FindIntegerProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex)
{
    FindOfKind(*this, name, ppProperty, pIndex, KindInteger8, KindInteger64, "FindIntegerProperty");
}

void MP4File::FindFloatProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex)
{
    FindOfKind(*this, name, ppProperty, pIndex, KindFloat32, KindFloat32, "FindFloatProperty");
}

void MP4File::FindStringProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex)
{
    FindOfKind(*this, name, ppProperty, pIndex, KindString, KindString, "FindStringProperty");
}

// Kept apart from FindOfKind because its texts differ: "no such property x" here, "no such
// property - x" there.
void MP4File::FindBytesProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex)
{
    // Its failures have words of their own.
    if (!FindProperty(name, ppProperty, pIndex))
        throw new Exception(std::string("no such property ") + (name ? name : ""), __FILE__, __LINE__,
                            "FindBytesProperty");
    MP4PropertyKind kind = (*ppProperty)->GetType();
    if (kind != KindBytes)
        throw new Exception(std::string("type mismatch - property ") + name + " - type " + std::to_string(int(kind)),
                            __FILE__, __LINE__, "FindBytesProperty");
}

uint64_t MP4File::GetIntegerProperty(const char* name)
{
    MP4Property* pProperty;
    uint32_t index;
    FindIntegerProperty(name, &pProperty, &index);
    // The cast has no check of its own; it relies on FindIntegerProperty having thrown for any
    // other kind. The index picks the row when the path names an entry of a table.
    return static_cast<MP4IntegerProperty*>(pProperty)->GetValue(index);
}

float MP4File::GetFloatProperty(const char* name)
{
    MP4Property* pProperty;
    uint32_t index;
    FindFloatProperty(name, &pProperty, &index);
    return static_cast<MP4Float32Property*>(pProperty)->GetValue(index);
}

const char* MP4File::GetStringProperty(const char* name)
{
    MP4Property* pProperty;
    uint32_t index;
    FindStringProperty(name, &pProperty, &index);
    return static_cast<MP4StringProperty*>(pProperty)->GetValue(index);
}

void MP4File::GetBytesProperty(const char* name, uint8_t** ppValue, uint32_t* pValueSize)
{
    MP4Property* pProperty;
    uint32_t index;
    FindBytesProperty(name, &pProperty, &index);
    uint8_t* value;
    uint32_t size;
    static_cast<MP4BytesProperty*>(pProperty)->GetValue(&value, &size, index);
    *ppValue = nullptr;
    *pValueSize = 0;
    // An empty value leaves null and 0. The outputs are written only after the search has
    // succeeded, so a failed search leaves the caller's variables as they were.
    if (value && size) {
        *ppValue = static_cast<uint8_t*>(MP4Malloc(size));
        std::memcpy(*ppValue, value, size);
        *pValueSize = size;
    }
}

void MP4File::SetIntegerProperty(const char* name, uint64_t value)
{
    // Called directly in each setter, because the location macros have to expand here for the
    // exception to name this setter.
    CheckWriteAccess(__FILE__, __LINE__, __FUNCTION__);
    MP4Property* pProperty;
    uint32_t index;
    FindIntegerProperty(name, &pProperty, &index);
    static_cast<MP4IntegerProperty*>(pProperty)->SetValue(value, index);
}

void MP4File::SetFloatProperty(const char* name, float value)
{
    CheckWriteAccess(__FILE__, __LINE__, __FUNCTION__);
    MP4Property* pProperty;
    uint32_t index;
    FindFloatProperty(name, &pProperty, &index);
    static_cast<MP4Float32Property*>(pProperty)->SetValue(value, index);
}

void MP4File::SetStringProperty(const char* name, const char* value)
{
    CheckWriteAccess(__FILE__, __LINE__, __FUNCTION__);
    MP4Property* pProperty;
    uint32_t index;
    FindStringProperty(name, &pProperty, &index);
    static_cast<MP4StringProperty*>(pProperty)->SetValue(value, index);
}

void MP4File::SetBytesProperty(const char* name, const uint8_t* pValue, uint32_t valueSize)
{
    CheckWriteAccess(__FILE__, __LINE__, __FUNCTION__);
    MP4Property* pProperty;
    uint32_t index;
    FindBytesProperty(name, &pProperty, &index);
    static_cast<MP4BytesProperty*>(pProperty)->SetValue(pValue, valueSize, index);
}

// ---- Bounded reading -------------------------------------------------------------------

uint64_t MP4File::GetBytesLeftToRead()
{
    // The memory buffer stands in for the file with positions of its own, so
    // a bound set in file positions does not apply to it.
    uint64_t end = IsMemoryBufferEnabled() ? m_memoryBufferSize : std::min(m_readLimit, GetSize());
    uint64_t position = GetPosition();
    // The subtraction is unsigned, so a position at or past the end has to give 0: with end 400
    // and position 450 it would otherwise wrap to a huge count.
    return end > position ? end - position : 0;
}

void MP4File::CountBoxRead()
{
    // Exactly kMaxBoxesRead boxes pass; the next one throws.
    if (++m_boxesRead > MP4Atom::kMaxBoxesRead)
        THROW_EXCEPTION("\"" + std::string(GetLogName()) + "\" has more than " +
                        std::to_string(MP4Atom::kMaxBoxesRead) + " boxes");
}

void MP4File::ReadFileRange(uint64_t position, uint8_t* buf, uint32_t bufsiz)
{
    ASSERT(m_file);
    // The position is saved from and restored to the same File that is read, so with m_rangeSource
    // set, m_file does not move.
    File* from = m_rangeSource ? m_rangeSource : m_file;
    uint64_t saved = from->position();
    if (from->seek(position)) {
        int code = lastErrorCode();
        THROW_PLATFORM_EXCEPTION(FileFailureText("seek failed", code), code);
    }
    uint64_t transferred = 0;
    bool failed = from->read(buf, bufsiz, transferred);
    // Taken before the seek back, which could replace the code of the read.
    int error = lastErrorCode();
    // Done after a failed read too, so that the caller finds the position unchanged before any
    // exception is raised.
    bool restoreFailed = from->seek(saved);
    int restoreError = lastErrorCode();
    // End of file shows in two ways: a failure with error code 0, or a success that is short, such
    // as 60 of 100 bytes.
    if ((failed && error == 0) || (!failed && transferred != bufsiz))
        THROW_EXCEPTION("not enough bytes, reached end-of-file");
    if (failed)
        THROW_PLATFORM_EXCEPTION(FileFailureText("read failed", error), error);
    // Reported last, so an error of the read itself takes precedence.
    if (restoreFailed)
        THROW_PLATFORM_EXCEPTION(FileFailureText("seek failed", restoreError), restoreError);
}

MP4ReadScope::MP4ReadScope(MP4File& file, uint64_t end, uint64_t position)
    : m_file(file), m_savedLimit(file.m_readLimit)
{
    // Checked before the limit or depth changes: a constructor that throws gets no destructor
    // call, so nothing would undo them.
    if (file.m_readDepth >= MP4Atom::kMaxReadDepth) {
        char where[32];
        std::snprintf(where, sizeof(where), "0x%llx", static_cast<unsigned long long>(position));
        THROW_EXCEPTION("boxes nested deeper than " + std::to_string(MP4Atom::kMaxReadDepth) + " levels at offset " +
                        where);
    }
    // The bound can only get tighter. Inside an outer limit of 1000, a box claiming to end at 1200
    // leaves 1000, and one ending at 400 sets 400 until its scope ends.
    if (end < file.m_readLimit)
        file.m_readLimit = end;
    file.m_readDepth++;
}

MP4ReadScope::~MP4ReadScope()
{
    // Puts back the limit seen at construction, so scopes on one file must end in the reverse
    // order of their start, as nested locals do.
    m_file.m_readLimit = m_savedLimit;
    m_file.m_readDepth--;
}

}  // namespace mp4::impl
