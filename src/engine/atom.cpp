// MP4Atom: the box tree node. Reading of box headers with every structural
// check, generating, writing with size patching, rewriting in place, the
// dump, and lookup by dotted path. The factory is in src/box/atom_factory.cpp.
#include "src/engine/atom.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mp4/mp4.h"
#include "src/engine/file.h"
#include "src/engine/memory_buffer.h"
#include "src/util/exception.h"
#include "src/util/log.h"
#include "src/util/owned.h"
#include "src/util/utilities.h"

namespace mp4::impl {

namespace {

// The "%llu" and "%llx" formats need exactly unsigned long long, which uint64_t is not on every
// platform.
unsigned long long ull(uint64_t value)
{
    return static_cast<unsigned long long>(value);
}

// Compares four bytes at most and stops at a shared zero, so two empty types are equal, while the
// empty type of the root matches no real one.
bool SameType(const char* a, const char* b)
{
    return std::strncmp(a, b, 4) == 0;
}

// A type as text for error messages: unprintable bytes as '?'.
std::string PrintableType(const char* type)
{
    std::string text;
    // The cast to uint8_t matters: isprint is undefined for the negative values that bytes from
    // 0x80 up have where char is signed.
    for (int i = 0; i < 4 && type[i]; i++)
        text.push_back(std::isprint(uint8_t(type[i])) ? type[i] : '?');
    return text;
}

std::string Hex(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof(text), "0x%llx", ull(value));
    return text;
}

}  // namespace

MP4Atom::MP4Atom(MP4File& file, const char* type) : m_file(file)
{
    // Without a type m_type is left as it is. An empty type is how the other methods recognize the
    // root, so a box in the tree needs a type.
    if (type) {
        for (int i = 0; i < 4 && type[i]; i++)
            m_type[i] = type[i];
    }
}

MP4Atom::~MP4Atom()
{
    // The atom owns its properties, child declarations and child atoms; deleting the root
    // therefore deletes the whole tree.
    DeleteOwned(m_pProperties);
    DeleteOwned(m_pChildDecls);
    DeleteOwned(m_pChildAtoms);
}

const char* MP4Atom::LogFileName()
{
    return m_file.GetLogName();
}

void MP4Atom::SetExtendedType(const uint8_t* pExtendedType)
{
    // The caller must supply as many bytes as m_extendedType has; there is no length to check.
    std::memcpy(m_extendedType, pExtendedType, sizeof(m_extendedType));
}

// ---- Declarations -----------------------------------------------------------------

void MP4Atom::AddProperty(MP4Property* pProperty)
{
    ASSERT(pProperty);
    AddOwned(m_pProperties, pProperty);
}

void MP4Atom::DeclareReserved(const char* name, uint32_t size)
{
    MP4BytesProperty* pReserved = new MP4BytesProperty(*this, name, size);
    pReserved->MakeReadOnly();
    AddProperty(pReserved);
}

void MP4Atom::DeclareChild(const char* type, bool mandatory, bool onlyOne)
{
    // The final 0 is the number of children of this type found so far, which ReadChildAtoms raises
    // and checks.
    AddOwned(m_pChildDecls, new MP4ChildDecl{type, mandatory, onlyOne, 0});
}

MP4ChildDecl* MP4Atom::FindChildDecl(const char* type)
{
    for (uint32_t i = 0; i < m_pChildDecls.Size(); i++) {
        if (SameType(m_pChildDecls[i]->type, type))
            return m_pChildDecls[i];
    }
    return nullptr;
}

namespace {

// The integer field at `index` when it is the one named (the version or the
// flags of a full box), else null.
MP4IntegerProperty* HeaderField(MP4PropertyArray& properties, uint32_t index, const char* name)
{
    // The name and the kind are both checked, because a box without version and flags may have
    // something else at this index. The kind test is what makes the cast to an integer property
    // valid.
    if (properties.Size() <= index)
        return nullptr;
    MP4Property* pProperty = properties[index];
    if (pProperty->GetName() && std::strcmp(pProperty->GetName(), name) == 0 && pProperty->GetType() <= KindInteger64)
        return static_cast<MP4IntegerProperty*>(pProperty);
    return nullptr;
}

}  // namespace

uint8_t MP4Atom::CurrentVersion()
{
    MP4IntegerProperty* pVersion = HeaderField(m_pProperties, 0, "version");
    // A box without a version field reports 0, the same as one whose version is 0.
    return pVersion ? uint8_t(pVersion->GetValue()) : 0;
}

void MP4Atom::AssignVersion(uint8_t version)
{
    // On a box without the field the call does nothing and reports nothing; AssignFlags behaves
    // the same way.
    if (MP4IntegerProperty* pVersion = HeaderField(m_pProperties, 0, "version"))
        pVersion->SetValue(version);
}

uint32_t MP4Atom::CurrentFlags()
{
    MP4IntegerProperty* pFlags = HeaderField(m_pProperties, 1, "flags");
    return pFlags ? uint32_t(pFlags->GetValue()) : 0;
}

void MP4Atom::AssignFlags(uint32_t flags)
{
    if (MP4IntegerProperty* pFlags = HeaderField(m_pProperties, 1, "flags"))
        pFlags->SetValue(flags);
}

// ---- Reading ---------------------------------------------------------------------------

bool MP4Atom::LooksLikeType(const char* type)
{
    // Compares ASCII ranges, so the result does not depend on the locale. A space is accepted only
    // in the last place: "url " passes, " url" does not.
    auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    return alnum(type[0]) && alnum(type[1]) && alnum(type[2]) && (alnum(type[3]) || type[3] == ' ');
}

// Reads one box and hands it to the caller, who owns it, with the file placed at the end of the
// box. Null means that the rest of the parent is no box and has been passed over. The caller makes
// sure that at least 8 bytes remain.
MP4Atom* MP4Atom::ReadAtom(MP4File& file, MP4Atom* pParentAtom)
{
    ASSERT(pParentAtom);
    const char* fileName = file.GetLogName();
    uint64_t pos = file.GetPosition();
    uint64_t parentEnd = pParentAtom->GetEnd();
    globalLog.printVerbose1("\"%s\": pos = 0x%llx", fileName, ull(pos));

    uint64_t total = file.ReadBE32();
    char type[5] = {0, 0, 0, 0, 0};
    file.ReadBytes(reinterpret_cast<uint8_t*>(type), 4);
    uint32_t hdrSize = 8;
    bool largesizeMode = false;
    // A size of 1 announces a 64-bit size behind the type, which makes the header 16 bytes long.
    if (total == 1) {
        total = file.ReadBE64();
        hdrSize += 8;
        largesizeMode = true;
        file.Record64BitAtom(type);
    }

    bool invalidSize = false;
    uint8_t extendedType[16] = {};
    bool isUuid = SameType(type, "uuid");
    if (isUuid) {
        // The extended type is read only if it fits, but the header grows either way. With 20
        // bytes left in the parent a 24-byte header is not read here and is refused by the check
        // below.
        if (parentEnd - pos >= hdrSize + 16)
            file.ReadBytes(extendedType, 16);
        hdrSize += 16;
    } else if (total == 0 && !type[0] && !type[1] && !type[2] && !type[3]) {
        // Eight zero bytes are no box: zeros (a file of them, a preallocated
        // or crashed tail) or bytes that were never written as boxes. (A
        // zero type with a size is QuickTime's terminator and stays a box.)
        if (!pParentAtom->GetParentAtom() && pParentAtom->GetNumberOfChildAtoms() == 0)
            THROW_EXCEPTION("not an MP4 file: \"" + std::string(fileName) +
                            "\" does not begin with a box (its first eight bytes are zeros)");
        globalLog.printWarning(
            "%s: \"%s\": no box at offset 0x%llx (eight zero bytes): the %llu bytes to the end of %s "
            "are passed over",
            "ReadAtom", fileName, ull(pos), ull(parentEnd - pos),
            pParentAtom->GetParentAtom() ? pParentAtom->GetType() : "the file");
        // Moving to the end of the parent leaves the file where a fully read parent would, and the
        // null makes ReadChildAtoms stop.
        file.SetPosition(parentEnd);
        return nullptr;
    } else if (total == 0) {
        // Up to the end of the file; a box inside another is cut below.
        total = file.GetSize() - pos;
    }

    // A header that does not fit its own size or its parent cannot be
    // repaired: reading would have to go backwards.
    if (hdrSize > parentEnd - pos)
        THROW_EXCEPTION("atom '" + PrintableType(type) + "' at offset " + Hex(pos) +
                        ": its header runs past the end of its parent");
    // This check keeps the subtraction below from wrapping: a size of 4 with an 8-byte header
    // would give a huge payload.
    if (total < hdrSize)
        THROW_EXCEPTION("atom '" + PrintableType(type) + "' at offset " + Hex(pos) + " has an invalid size " +
                        std::to_string(total) + ", smaller than its " + std::to_string(hdrSize) + "-byte header");

    uint64_t dataSize = total - hdrSize;
    globalLog.printVerbose1("\"%s\": type = \"%s\" data-size = %llu (0x%llx) hdr %u", fileName, type, ull(dataSize),
                            ull(dataSize), hdrSize);

    // The sizes are compared as distances from pos, because pos + total could overflow with a
    // 64-bit size. The sum for the messages is capped for the same reason.
    if (total > parentEnd - pos) {
        uint64_t end = total > UINT64_MAX - pos ? UINT64_MAX : pos + total;
        globalLog.printError(
            "%s: \"%s\": invalid atom size, extends outside parent atom - skipping to end of \"%s\" \"%s\" %llu vs "
            "%llu",
            "ReadAtom", fileName, pParentAtom->GetType(), type, ull(end), ull(parentEnd));
        globalLog.printVerbose1("\"%s\": parent %s (%llu) pos %llu hdr %d data %llu sum %llu", fileName,
                                pParentAtom->GetType(), ull(parentEnd), ull(pos), int(hdrSize), ull(dataSize),
                                ull(end));
        // The box is cut at the end of its parent and reading goes on. At offset 100, with a
        // header of 8, a stated size of 80 and a parent ending at 150, the payload becomes 42
        // bytes.
        dataSize = parentEnd - (pos + hdrSize);
        invalidSize = true;
    }
    uint64_t end = pos + hdrSize + dataSize;

    // Bounds everything below to this box and counts the nesting.
    MP4ReadScope scope(file, end, pos);
    file.CountBoxRead();

    // The pointer owns the atom until the release at the end, so an exception from any check or
    // read below deletes it.
    std::unique_ptr<MP4Atom> atom(CreateAtom(file, pParentAtom, type));
    MP4Atom* pAtom = atom.get();
    // The extent has to be in place before Read runs, since Read, ReadProperties and Skip all work
    // against m_end or m_size.
    pAtom->m_start = pos;
    pAtom->m_end = end;
    pAtom->m_largesizeMode = largesizeMode;
    pAtom->m_size = dataSize;
    pAtom->m_invalidSize = invalidSize;
    if (isUuid)
        pAtom->SetExtendedType(extendedType);

    if (pAtom->IsUnknownType()) {
        if (LooksLikeType(pAtom->GetType()))
            globalLog.printVerbose1("\"%s\": Info: atom type %s is unknown", fileName, pAtom->GetType());
        else
            globalLog.printWarning("%s: \"%s\": atom type %s is suspect", "ReadAtom", fileName, pAtom->GetType());
        // An unknown box gets its payload as one "data" field, so that it can be written out
        // again. An empty one gets no field.
        if (dataSize > 0) {
            MP4BytesProperty* pData = new MP4BytesProperty(*pAtom, "data");
            pAtom->AddProperty(pData);
            // A large payload stays in the file unless it lies where the
            // engine may write over it before it is written out again.
            bool mayBeOverwritten = pParentAtom->InsideAtomOfType("moov") || pParentAtom->InsideAtomOfType("udta");
            // Three outcomes: a large payload outside moov and udta stays in the file; one over
            // UINT32_MAX that may not stay there is refused, because the size of a bytes field has
            // 32 bits; any other is held in memory.
            if (dataSize > kMaxUnknownPayloadInMemory && !mayBeOverwritten)
                pData->KeepInFile(dataSize);
            else if (dataSize > UINT32_MAX)
                THROW_EXCEPTION("atom '" + PrintableType(type) + "' at offset " + Hex(pos) + " of " +
                                std::to_string(dataSize) + " bytes is too large to hold in memory");
            else
                pData->SetValueSize(uint32_t(dataSize));
        }
    }

    // The parent must be set before Read: ReadChildAtoms takes an atom without a parent for the
    // root and would apply the limit on top-level boxes to it.
    pAtom->SetParentAtom(pParentAtom);
    pAtom->Read();

    // Whatever a class read, the next box starts at this one's end.
    uint64_t after = file.GetPosition();
    if (after > end)
        THROW_EXCEPTION("atom '" + PrintableType(pAtom->GetType()) + "' at offset " + Hex(pos) +
                        " was read past its end");
    if (after < end)
        pAtom->Skip();
    return atom.release();
}

void MP4Atom::Read()
{
    if (m_type[0] && m_size > 10000000)
        globalLog.printVerbose1("%s: \"%s\": %s atom size %llu is suspect", "Read", LogFileName(), m_type, ull(m_size));
    ReadProperties();
    // Children are looked for only if the class declared some. In other boxes the bytes behind the
    // properties are passed over by Skip.
    if (m_pChildDecls.Size() > 0)
        ReadChildAtoms();
    Skip();
}

void MP4Atom::ReadProperties(uint32_t startIndex, uint32_t count)
{
    // The range lets a class read its properties in parts and act in between, for example once a
    // version is known.
    uint32_t end = PropertyRunEnd(m_pProperties.Size(), startIndex, count);
    for (uint32_t i = startIndex; i < end; i++) {
        MP4Property* pProperty = m_pProperties[i];
        pProperty->Read(m_file, 0);
        uint64_t position = m_file.GetPosition();
        // The check follows every property, so the exception names the first one that ran past the
        // box.
        if (position > m_end) {
            globalLog.printVerbose1("ReadProperties: insufficient data for property: %s pos 0x%llx atom end 0x%llx",
                                    pProperty->GetName(), ull(position), ull(m_end));
            throw new Exception(PropertyOverrunText(*this, pProperty->GetName()), __FILE__, __LINE__, "ReadProperties");
        }
        if (globalLog.verbosity >= TraceLevel(*pProperty))
            pProperty->Dump(0, true, 0);
    }
}

void MP4Atom::ReadChildAtoms()
{
    const char* fileName = LogFileName();
    bool isUdta = SameType(m_type, "udta");
    globalLog.printVerbose1("\"%s\": of %s", fileName, m_type[0] ? m_type : "root");

    // ReadAtom leaves the file at the end of the child, so the position is simply taken anew each
    // round. A box takes up at least its 8-byte header, so the loop moves forward.
    for (uint64_t position = m_file.GetPosition(); position < m_end; position = m_file.GetPosition()) {
        uint64_t remaining = m_end - position;
        if (remaining >= 8) {
            // Only the root has no parent, so the limit applies to the top level of the file
            // alone.
            if (!m_pParentAtom && m_pChildAtoms.Size() >= kMaxTopLevelBoxes)
                THROW_EXCEPTION("\"" + std::string(fileName) + "\" has more than " + std::to_string(kMaxTopLevelBoxes) +
                                " top-level boxes");
            MP4Atom* pChildAtom = ReadAtom(m_file, this);
            if (!pChildAtom)
                break;  // what is left is no box
            AddOwned(m_pChildAtoms, pChildAtom);
            MP4ChildDecl* pDecl = FindChildDecl(pChildAtom->GetType());
            if (pDecl) {
                // A second child of a type declared as single is reported but kept, so lookups by
                // index can still reach it.
                pDecl->count++;
                if (pDecl->onlyOne && pDecl->count >= 2)
                    globalLog.printWarning("%s: \"%s\": In atom %s multiple child atoms %s", "ReadChildAtoms", fileName,
                                           m_type, pChildAtom->GetType());
            } else if (!pChildAtom->IsUnknownType()) {
                globalLog.printVerbose1("%s: \"%s\": In atom %s unexpected child atom %s", "ReadChildAtoms", fileName,
                                        m_type, pChildAtom->GetType());
            }
        } else if (isUdta && remaining == 4) {
            // A udta box may end in a 32-bit zero in place of another box. Any other value there
            // is reported and passed over.
            uint32_t value = m_file.ReadBE32();
            if (value != 0)
                globalLog.printWarning("%s: \"%s\": In udta atom, end value is not zero %x", "ReadChildAtoms", fileName,
                                       value);
        } else {
            globalLog.printWarning("%s: \"%s\": In %s atom, extra %lld bytes at end of atom", "ReadChildAtoms",
                                   fileName, m_type, static_cast<long long>(remaining));
            // Fewer than 8 bytes cannot hold a header. Reading them brings the position to m_end,
            // which ends the loop.
            for (uint64_t i = 0; i < remaining; i++)
                m_file.ReadBE8();
        }
    }

    for (uint32_t i = 0; i < m_pChildDecls.Size(); i++) {
        MP4ChildDecl* pDecl = m_pChildDecls[i];
        // A missing mandatory child is only a warning, so an incomplete file can still be opened.
        if (pDecl->mandatory && pDecl->count == 0)
            globalLog.printWarning("%s: \"%s\": In atom %s missing child atom %s", "ReadChildAtoms", fileName, m_type,
                                   pDecl->type);
    }
    globalLog.printVerbose1("\"%s\": finished %s", fileName, m_type);
}

void MP4Atom::Skip()
{
    uint64_t position = m_file.GetPosition();
    if (position != m_end)
        globalLog.printVerbose1("\"%s\": Skip: %llu bytes", LogFileName(), ull(m_end - position));
    // Sets the position outright, whatever part of the box was read, so that the next box is found
    // at its start.
    m_file.SetPosition(m_end);
}

// ---- Generating and writing ----------------------------------------------------------

void MP4Atom::Generate()
{
    for (uint32_t i = 0; i < m_pProperties.Size(); i++)
        m_pProperties[i]->Generate();

    for (uint32_t i = 0; i < m_pChildDecls.Size(); i++) {
        MP4ChildDecl* pDecl = m_pChildDecls[i];
        // Only children declared both mandatory and single are created. For a type that may occur
        // several times the number is not known here, so such children are left to whoever builds
        // the box.
        if (pDecl->mandatory && pDecl->onlyOne)
            AddGeneratedChild(pDecl->type);
    }
}

MP4Atom* MP4Atom::AddGeneratedChild(const char* type)
{
    MP4Atom* pChildAtom = CreateAtom(m_file, this, type);
    // The parent is set before Generate so that the child can look up the tree while it fills
    // itself. The returned pointer stays owned by this atom.
    pChildAtom->SetParentAtom(this);
    AddOwned(m_pChildAtoms, pChildAtom);
    pChildAtom->Generate();
    return pChildAtom;
}

// Writes the header with a placeholder for the size, which FinishWrite fills in through m_start.
// Both calls must get the same use64, because it decides where the size lies and how wide it is.
void MP4Atom::StartWrite(bool use64)
{
    m_start = m_file.GetPosition();
    if (use64) {
        m_file.WriteBE32(1);
        m_file.WriteBytes(reinterpret_cast<const uint8_t*>(m_type), 4);
        m_file.WriteBE64(0);
    } else {
        m_file.WriteBE32(0);
        m_file.WriteBytes(reinterpret_cast<const uint8_t*>(m_type), 4);
    }
    if (SameType(m_type, "uuid"))
        m_file.WriteBytes(m_extendedType, sizeof(m_extendedType));
}

void MP4Atom::Write()
{
    // The size is not known until the properties and children are written, so the header is opened
    // first and patched last. Nested boxes do the same in turn, each finished before its parent.
    StartWrite(false);
    WritePropertyList();
    WriteChildList();
    FinishWrite(false);
}

void MP4Atom::WritePropertyList(uint32_t startIndex, uint32_t count)
{
    globalLog.printVerbose1("Write: \"%s\": type %s", LogFileName(), m_type);
    // As in reading, a class can write a part of its properties and put something of its own
    // between two runs.
    uint32_t end = PropertyRunEnd(m_pProperties.Size(), startIndex, count);
    for (uint32_t i = startIndex; i < end; i++) {
        MP4Property* pProperty = m_pProperties[i];
        pProperty->Write(m_file, 0);
        MP4LogLevel threshold = TraceLevel(*pProperty);
        if (globalLog.verbosity >= threshold) {
            globalLog.printAtLevel(threshold, "Write: ");
            pProperty->Dump(0, false, 0);
        }
    }
}

void MP4Atom::WriteChildList()
{
    for (uint32_t i = 0; i < m_pChildAtoms.Size(); i++)
        m_pChildAtoms[i]->Write();
    globalLog.printVerbose1("Write: \"%s\": finished %s", LogFileName(), m_type);
}

void MP4Atom::FinishWrite(bool use64)
{
    // The end is taken from the current position, so the file must stand right behind the contents
    // of the box when this is called.
    m_end = m_file.GetPosition();
    uint64_t size = m_end - m_start;
    globalLog.printVerbose1("end: type %s %llu %llu size %llu", m_type, ull(m_start), ull(m_end), ull(size));
    if (use64) {
        // The 64-bit size lies behind the 32-bit marker 1 and the type, at offset 8; the marker
        // itself stays as StartWrite wrote it.
        m_file.SetPosition(m_start + 8);
        m_file.WriteBE64(size);
    } else {
        // A box that was started with a 32-bit size cannot be widened now, since its contents
        // already follow the short header.
        if (size > UINT32_MAX)
            throw new PlatformException("32bit data chunk overflow  - 0", EOVERFLOW, __FILE__, __LINE__, "FinishWrite");
        m_file.SetPosition(m_start);
        m_file.WriteBE32(uint32_t(size));
    }
    // Patching moved the file back into the header. Without this step the next box would overwrite
    // this one.
    m_file.SetPosition(m_end);

    // m_size counts the payload only, as it does after reading: a uuid box of 100 bytes with a
    // 32-bit size gets 100 - 24 = 76.
    uint64_t hdrSize = use64 ? 16 : 8;
    if (SameType(m_type, "uuid"))
        hdrSize += 16;
    m_size = size - hdrSize;
}

uint64_t MP4Atom::MeasureWrite()
{
    // The recorded positions describe the box in the file; a write into
    // memory must not change them.
    struct Saved {
        MP4Atom* atom;
        uint64_t start, end, size;
    };
    std::vector<Saved> saved;
    std::vector<MP4Atom*> pending{this};
    // Collects this atom and everything below it with a list instead of recursion, because Write
    // changes the positions of the children too.
    while (!pending.empty()) {
        MP4Atom* pAtom = pending.back();
        pending.pop_back();
        saved.push_back({pAtom, pAtom->m_start, pAtom->m_end, pAtom->m_size});
        for (uint32_t i = 0; i < pAtom->m_pChildAtoms.Size(); i++)
            pending.push_back(pAtom->m_pChildAtoms[i]);
    }
    // The guard is set up before the write, so the positions come back even when Write throws.
    ScopeGuard restore([&saved] {
        for (const Saved& s : saved) {
            s.atom->m_start = s.start;
            s.atom->m_end = s.end;
            s.atom->m_size = s.size;
        }
    });

    uint64_t numBytes = 0;
    MemoryBufferScope buffer(m_file);
    Write();
    // Only the number of bytes is wanted, so no buffer is asked for.
    buffer.Finish(nullptr, &numBytes);
    return numBytes;
}

void MP4Atom::RewriteInPlace()
{
    // An end of 0 means that the box has neither been read nor written, so it has no place in the
    // file.
    if (m_end == 0)
        return;
    // The box must fit its old place exactly: a longer one would overwrite
    // the box after it, a shorter one leave bytes that read as a header.
    uint64_t oldExtent = m_end - m_start;
    // MeasureWrite puts m_start and m_end back, so they still describe the old place below. If the
    // box took 120 bytes and now takes 124, nothing has been written when the exception is thrown.
    uint64_t newExtent = MeasureWrite();
    if (newExtent != oldExtent)
        THROW_EXCEPTION("atom '" + PrintableType(m_type) + "' at offset " + Hex(m_start) +
                        " cannot be rewritten in place: it takes " + std::to_string(newExtent) +
                        " bytes, its place holds " + std::to_string(oldExtent));
    // The current position is kept and set again afterwards, so a caller in the middle of other
    // work in the file can carry on.
    uint64_t position = m_file.GetPosition();
    m_file.SetPosition(m_start);
    Write();
    m_file.SetPosition(position);
}

// ---- Dump, depth, lookup ------------------------------------------------------------------

void MP4Atom::Dump(uint8_t indent, bool dumpImplicits)
{
    // The root has no type and prints no line of its own. For other atoms the path is built
    // upwards by putting each parent in front, as in "moov.trak.tkhd".
    if (m_type[0]) {
        std::string path = m_type;
        for (MP4Atom* pAtom = m_pParentAtom; pAtom; pAtom = pAtom->m_pParentAtom) {
            if (pAtom->m_type[0])
                path = std::string(pAtom->m_type) + "." + path;
        }
        globalLog.dump(indent, MP4_LOG_VERBOSE1, "type %s (%s)", m_type, path.c_str());
    }
    for (uint32_t i = 0; i < m_pProperties.Size(); i++) {
        MP4Property* pProperty = m_pProperties[i];
        // Tables can be very long, so their rows appear only above the first verbose level.
        if (pProperty->GetType() == TableProperty && globalLog.verbosity <= MP4_LOG_VERBOSE1)
            globalLog.dump(uint8_t(indent + 1), MP4_LOG_VERBOSE1, "<table entries suppressed>");
        else
            pProperty->Dump(uint8_t(indent + 1), dumpImplicits, 0);
    }
    for (uint32_t i = 0; i < m_pChildAtoms.Size(); i++)
        m_pChildAtoms[i]->Dump(uint8_t(indent + 1), dumpImplicits);
}

uint8_t MP4Atom::GetDepth()
{
    // 0xFF marks a depth that is not worked out yet. The result is kept, so the first call should
    // come only when the atom is in its final place in the tree.
    if (m_depth != 0xFF)
        return m_depth;
    uint32_t depth = 0;
    for (MP4Atom* pAtom = m_pParentAtom; pAtom && depth < 255; pAtom = pAtom->m_pParentAtom)
        depth++;
    m_depth = uint8_t(depth);
    // A depth of 255 would look like the marker, so 254 is the deepest level allowed; the loop
    // above stops at 255 to keep the cast exact.
    ASSERT(m_depth < 255);
    return m_depth;
}

bool MP4Atom::MatchesType(const char* name)
{
    if (!name)
        return false;
    // The root stands for any name, since it has no part of its own in a path.
    if (!m_type[0])
        return true;
    return MP4NameFirstCompare(m_type, name);
}

bool MP4Atom::InsideAtomOfType(const char* type)
{
    // The search starts with the atom itself, so a moov box counts as being inside moov.
    for (MP4Atom* pAtom = this; pAtom; pAtom = pAtom->m_pParentAtom) {
        if (SameType(pAtom->m_type, type))
            return true;
    }
    return false;
}

MP4Atom* MP4Atom::FindAtom(const char* name)
{
    if (!name)
        return nullptr;
    // Each atom takes its own name off the front of the path and passes on the rest. The root
    // takes nothing: for "moov.trak" it hands over the whole path, moov takes "moov", and trak
    // finds nothing left and returns itself.
    if (m_type[0]) {
        if (!MP4NameFirstCompare(m_type, name))
            return nullptr;
        globalLog.printVerbose1("\"%s\": FindAtom: matched %s", LogFileName(), name);
        name = MP4NameRest(name);
        if (!name)
            return this;
    }
    return FindChild(name);
}

MP4Atom* MP4Atom::PickChild(const char* name)
{
    // Stays 0 when the path part has no index, which picks the first match.
    uint32_t atomIndex = 0;
    MP4NameFirstIndex(name, &atomIndex);
    uint32_t matches = 0;
    for (uint32_t i = 0; i < m_pChildAtoms.Size(); i++) {
        MP4Atom* pChildAtom = m_pChildAtoms[i];
        if (MP4NameFirstCompare(pChildAtom->m_type, name)) {
            // The index counts matching children only: with the children trak, udta, trak and
            // index 1 the third child is returned.
            if (matches == atomIndex)
                return pChildAtom;
            matches++;
        }
    }
    return nullptr;
}

MP4Atom* MP4Atom::FindChild(const char* name)
{
    MP4Atom* pChildAtom = PickChild(name);
    // The name goes on unshortened, because FindAtom in the child removes the part that belongs to
    // it.
    return pChildAtom ? pChildAtom->FindAtom(name) : nullptr;
}

bool MP4Atom::FindProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex)
{
    if (!name)
        return false;
    if (m_type[0]) {
        if (!MP4NameFirstCompare(m_type, name))
            return false;
        globalLog.printVerbose1("\"%s\": FindProperty: matched %s", LogFileName(), name);
        name = MP4NameRest(name);
        // A path that ends at an atom names no property, so this is a failure here, whereas
        // FindAtom succeeds.
        if (!name)
            return false;
    }
    return FindPropertyInside(name, ppProperty, pIndex);
}

bool MP4Atom::FindPropertyInside(const char* name, MP4Property** ppProperty, uint32_t* pIndex)
{
    // The atom's own properties come first, so a property hides a child atom of the same name.
    if (FindInEach(m_pProperties, name, ppProperty, pIndex))
        return true;
    MP4Atom* pChildAtom = PickChild(name);
    // The answer of the picked child is final; siblings of the same type are not tried when it
    // lacks the property.
    if (pChildAtom)
        return pChildAtom->FindProperty(name, ppProperty, pIndex);
    globalLog.printVerbose1("\"%s\": FindProperty: no match for %s", LogFileName(), name);
    return false;
}

// ---- Typed fields by path ----------------------------------------------------------

MP4Property* FindFieldOfKind(MP4Atom* pAtom, const char* path, MP4PropertyKind first, MP4PropertyKind last)
{
    MP4Property* pProperty = nullptr;
    if (!pAtom || !pAtom->FindProperty(path, &pProperty) || !pProperty)
        return nullptr;
    MP4PropertyKind kind = pProperty->GetType();
    // The kind must lie between first and last in the order of the enumeration. This test is what
    // entitles the three functions below to their casts, so a field of another kind gives null,
    // just as a missing one does.
    return kind >= first && kind <= last ? pProperty : nullptr;
}

MP4IntegerProperty* FindIntegerField(MP4Atom* pAtom, const char* path)
{
    // The range spans the integer kinds, so callers can use the field without knowing its width.
    return static_cast<MP4IntegerProperty*>(FindFieldOfKind(pAtom, path, KindInteger8, KindInteger64));
}

MP4Integer32Property* FindInteger32Field(MP4Atom* pAtom, const char* path)
{
    // First and last are the same, so an integer field of another width is not accepted here.
    return static_cast<MP4Integer32Property*>(FindFieldOfKind(pAtom, path, KindInteger32, KindInteger32));
}

MP4StringProperty* FindStringField(MP4Atom* pAtom, const char* path)
{
    return static_cast<MP4StringProperty*>(FindFieldOfKind(pAtom, path, KindString, KindString));
}

}  // namespace mp4::impl
