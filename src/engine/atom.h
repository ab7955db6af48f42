// MP4Atom: one box of an MP4 file and the node type of the in-memory box tree.
//
// An atom knows where it lies in the file, its four-character type, its
// parent and children, its fields (properties) in file order and the child
// boxes it expects. Box classes derive from it: their constructors declare
// fields and children with the Declare and Add operations below, and some
// override the virtual operations. MP4Atom::CreateAtom (the atom factory)
// decides which class a type becomes.
//
// Box header on file (big-endian): size (4 bytes; 1 = a 64-bit size follows
// the type, 0 = to the end of the file), type (4 bytes), the 64-bit size when
// the size field is 1, and a 16-byte extended type for "uuid".
//
// Reading is bounded by the box's own bytes: a child never reads past its
// parent, a box smaller than its header is refused, nesting is limited, and a
// large payload of unknown type is kept as a file range instead of in memory.
#pragma once

#include <cstdint>

#include "src/engine/property.h"
#include "src/util/array.h"

namespace mp4::impl {

class MP4File;

// One expected child: its type, whether it must appear, whether it may appear
// only once, and how many such children reading met.
struct MP4ChildDecl {
    const char* type;  // four characters; the text is not owned
    bool mandatory;
    bool onlyOne;
    uint32_t count;
};

class MP4Atom {
public:
    // The type is the first four characters of `type`, or empty for none.
    explicit MP4Atom(MP4File& file, const char* type = nullptr);
    virtual ~MP4Atom();  // deletes the properties, the declarations, then the children
    MP4Atom(const MP4Atom&) = delete;
    MP4Atom& operator=(const MP4Atom&) = delete;

    // ---- Factory and reading entry points ------------------------------------

    // A new atom of the class that fits the type and the parent; the caller
    // owns it, sets its parent and places it. A null type gives the root.
    static MP4Atom* CreateAtom(MP4File& file, MP4Atom* pParentAtom, const char* type);
    // The choice itself, without the check that it yielded an object.
    static MP4Atom* ConstructByType(MP4File& file, MP4Atom* pParentAtom, const char* type);

    // Reads one box header at the current position, creates the atom and
    // reads it; the caller appends the returned atom to the parent. Eight
    // zero bytes (size 0 and a zero type) are no box: reading a file that
    // begins with them fails ("not an MP4 file"); elsewhere the rest of the
    // parent is passed over and the result is none.
    static MP4Atom* ReadAtom(MP4File& file, MP4Atom* pParentAtom);

    // Whether a type is plausible: three ASCII letters or digits and a
    // fourth letter, digit or blank.
    static bool LooksLikeType(const char* type);

    // Deepest nesting of boxes (and descriptors inside them) that reading accepts.
    static constexpr uint32_t kMaxReadDepth = 100;
    // Most top-level boxes a file may have (a fragmented file has two per
    // fragment); beyond, reading fails rather than keep a box per few bytes.
    static constexpr uint32_t kMaxTopLevelBoxes = 100000;
    // Most boxes one reading of a file makes (a movie has a few hundred), so
    // that no file of tiny boxes holds memory without bound.
    static constexpr uint32_t kMaxBoxesRead = 1000000;
    // Payloads of unknown type larger than this stay in the file until needed
    // (outside "moov", whose old place in the file is reused when it is written).
    static constexpr uint64_t kMaxUnknownPayloadInMemory = 1u << 20;

    // ---- Accessors -------------------------------------------------------------

    MP4File& GetFile() { return m_file; }

    uint64_t GetStart() const { return m_start; }
    void SetStart(uint64_t pos) { m_start = pos; }
    uint64_t GetEnd() const { return m_end; }
    void SetEnd(uint64_t pos) { m_end = pos; }
    // Data size: the bytes after the header.
    uint64_t GetSize() const { return m_size; }
    void SetSize(uint64_t size) { m_size = size; }

    // Four characters and a NUL; empty for the root.
    const char* GetType() const { return m_type; }
    const uint8_t* GetExtendedType() const { return m_extendedType; }
    void SetExtendedType(const uint8_t* pExtendedType);  // 16 bytes

    MP4Atom* GetParentAtom() { return m_pParentAtom; }
    void SetParentAtom(MP4Atom* pParentAtom) { m_pParentAtom = pParentAtom; }

    bool GetLargesizeMode() const { return m_largesizeMode; }
    void SetLargesizeMode(bool mode) { m_largesizeMode = mode; }
    bool IsUnknownType() const { return m_unknownType; }
    void SetUnknownType(bool unknownType) { m_unknownType = unknownType; }
    // The size read from the header was wrong and was repaired; the root
    // rewrites such a box in place when the file is finished.
    bool HasInvalidSize() const { return m_invalidSize; }

    // ---- Fields and expected children -------------------------------------------

    void AddProperty(MP4Property* pProperty);
    uint32_t GetNumberOfProperties() { return m_pProperties.Size(); }
    MP4Property* GetProperty(uint32_t index) { return m_pProperties[index]; }

    // A read-only bytes field of `size` zero bytes ("reserved1", "reserved2", ...).
    void DeclareReserved(const char* name, uint32_t size);
    void DeclareChild(const char* type, bool mandatory = false, bool onlyOne = false);
    // The first declaration of that type, or null.
    MP4ChildDecl* FindChildDecl(const char* type);

    // "version" and "flags" when they are the first two fields (a box with
    // both derives from MP4FullAtom, which declares them); else 0 and no change.
    uint8_t CurrentVersion();
    void AssignVersion(uint8_t version);
    uint32_t CurrentFlags();
    void AssignFlags(uint32_t flags);

    // ---- Children ---------------------------------------------------------------
    // These do not touch the child's parent: whoever places an atom sets it,
    // and DeleteChildAtom only removes the entry, leaving the atom to the caller.

    uint32_t GetNumberOfChildAtoms() { return m_pChildAtoms.Size(); }
    MP4Atom* GetChildAtom(uint32_t index) { return m_pChildAtoms[index]; }
    void AddChildAtom(MP4Atom* pChildAtom) { m_pChildAtoms.Add(pChildAtom); }
    void InsertChildAtom(MP4Atom* pChildAtom, uint32_t index) { m_pChildAtoms.Insert(pChildAtom, index); }
    void DeleteChildAtom(uint32_t index) { m_pChildAtoms.Delete(index); }

    // ---- Lookup by dotted path ("moov.trak[1].mdia", "*" matches any type) --------

    // The atom the path names at or below this one (its first component names
    // this atom; from the root, a top-level type), or null.
    MP4Atom* FindAtom(const char* name);
    // The path's first component among the children ("[n]" = the n-th match).
    MP4Atom* FindChild(const char* name);
    // True when the path names a property (and a table row through pIndex).
    bool FindProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex = nullptr);
    bool FindPropertyInside(const char* name, MP4Property** ppProperty, uint32_t* pIndex = nullptr);

    // False for null, true for the root, else whether the first component matches.
    bool MatchesType(const char* name);
    // Whether this atom or an ancestor has the type.
    bool InsideAtomOfType(const char* type);

    // Ancestors up to the root (the root is 0), computed once.
    uint8_t GetDepth();

    // ---- Reading, generating and writing -------------------------------------------

    // Property defaults, then every child declared mandatory and only one.
    virtual void Generate();
    // Fields, then the children when any are declared, then to the box end.
    virtual void Read();
    // The header with a size placeholder (64-bit form with use64).
    virtual void StartWrite(bool use64 = false);
    virtual void Write();
    // Writes the box again at its old place. The new size must equal the old
    // extent: a box of another size is refused and nothing is written.
    virtual void RewriteInPlace();
    // Patches the size of a box begun with StartWrite.
    virtual void FinishWrite(bool use64 = false);
    virtual void Dump(uint8_t indent, bool dumpImplicits);

    // The number of bytes Write would produce now, found by writing into a
    // memory buffer; the recorded positions of the subtree stay as they were.
    uint64_t MeasureWrite();

    // count all ones = to the last property.
    void ReadProperties(uint32_t startIndex = 0, uint32_t count = 0xFFFFFFFF);
    void ReadChildAtoms();
    // Moves to the box end.
    void Skip();
    void WritePropertyList(uint32_t startIndex = 0, uint32_t count = 0xFFFFFFFF);
    void WriteChildList();

protected:
    // A new child of the type, placed last and generated.
    MP4Atom* AddGeneratedChild(const char* type);

    // The file name for log lines.
    const char* LogFileName();

    MP4File& m_file;
    uint64_t m_start = 0;
    uint64_t m_end = 0;
    bool m_largesizeMode = false;
    uint64_t m_size = 0;
    char m_type[5] = {0, 0, 0, 0, 0};
    bool m_unknownType = false;
    bool m_invalidSize = false;
    uint8_t m_extendedType[16] = {};

    MP4Atom* m_pParentAtom = nullptr;
    uint8_t m_depth = 0xFF;

    MP4PropertyArray m_pProperties;
    MP4DynArray<MP4ChildDecl*> m_pChildDecls;
    MP4DynArray<MP4Atom*> m_pChildAtoms;

private:
    // The child the path's first component names ("[n]" = the n-th match).
    MP4Atom* PickChild(const char* name);
};

// ---- Typed fields by path: the non-throwing lookups --------------------------------
// The field at `path` below the atom when its kind lies from `first` to
// `last`; null for a null atom, a path that names nothing or a field of
// another kind, so that a damaged tree never has a field used as something
// it is not.
MP4Property* FindFieldOfKind(MP4Atom* pAtom, const char* path, MP4PropertyKind first, MP4PropertyKind last);
// Of any integer width.
MP4IntegerProperty* FindIntegerField(MP4Atom* pAtom, const char* path);
MP4Integer32Property* FindInteger32Field(MP4Atom* pAtom, const char* path);
MP4StringProperty* FindStringField(MP4Atom* pAtom, const char* path);

}  // namespace mp4::impl
