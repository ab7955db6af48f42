// MP4Atom::CreateAtom: the one place where a box type becomes an object.
//
// The choice depends on the type and, for a few types, on the parent and the
// ancestors: the same four characters become different classes inside the
// iTunes-style item list, inside "meta", inside "udta" and inside an "alac"
// sample entry. A type without a class of its own becomes MP4StandardAtom,
// which knows the plain boxes and keeps the bytes of every other type, so no
// box of a file is ever lost.
//
// A box class plugs in with one line in its family's registry
// (atom_registry.h): under its type for the type table, or under a context
// key for the context rules. A type no registry names reads as
// MP4StandardAtom (kept whole as bytes when the catalogue does not know it).
#include <cstring>

#include "src/box/atom_registry.h"
#include "src/box/atom_root.h"
#include "src/box/atom_standard.h"
#include "src/engine/atom.h"
#include "src/util/exception.h"

namespace mp4::impl {

namespace {

MP4Atom* Standard(MP4File& file, const char* type)
{
    return new MP4StandardAtom(file, type);
}

const AtomClassEntry* const kRegistries[] = {
    kTreeAtomClasses,
    kHeaderAtomClasses,
    kSampleEntryAtomClasses,
    kTextMetaAtomClasses,
};

// The creator of the first row, in registry order, whose key matches.
template <typename Matches>
AtomCreator FindClass(Matches matches)
{
    for (const AtomClassEntry* table : kRegistries) {
        for (const AtomClassEntry* entry = table; entry->key; entry++) {
            if (matches(entry->key))
                return entry->create;
        }
    }
    return nullptr;
}

// The creator registered under a context key, or null while none is.
AtomCreator FindContextClass(const char* key)
{
    return FindClass([key](const char* entryKey) { return std::strcmp(entryKey, key) == 0; });
}

// The creator registered for a box type (compared by its first four bytes,
// exactly), or null when the type has no class of its own.
AtomCreator FindTypeClass(const char* type)
{
    return FindClass(
        [type](const char* entryKey) { return std::strlen(entryKey) == 4 && std::strncmp(entryKey, type, 4) == 0; });
}

// The type's own class, or the standard one.
MP4Atom* MakeByType(MP4File& file, const char* type)
{
    AtomCreator create = FindTypeClass(type);
    return create ? create(file, type) : Standard(file, type);
}

// User-data element types: boxes that become MP4UdtaElementAtom in "udta".
// "\xA9" is the byte 0xA9 that begins the type on file.
// clang-format off
const char* const kUdtaElements[] = {
    "\xA9" "arg", "\xA9" "ark", "\xA9" "cok", "\xA9" "com", "\xA9" "cpy", "\xA9" "day", "\xA9" "dir",
    "\xA9" "ed1", "\xA9" "ed2", "\xA9" "ed3", "\xA9" "ed4", "\xA9" "ed5", "\xA9" "ed6", "\xA9" "ed7",
    "\xA9" "ed8", "\xA9" "ed9", "\xA9" "fmt", "\xA9" "inf", "\xA9" "isr", "\xA9" "lab", "\xA9" "lal",
    "\xA9" "mak", "\xA9" "nak", "\xA9" "nam", "\xA9" "pdk", "\xA9" "phg", "\xA9" "prd", "\xA9" "prf",
    "\xA9" "prk", "\xA9" "prl", "\xA9" "req", "\xA9" "snk", "\xA9" "snm", "\xA9" "src", "\xA9" "swf",
    "\xA9" "swk", "\xA9" "swr", "\xA9" "wrt", "Allf",         "name",         "LOOP",         "ptv ",
    "SelO",       "WLOC",
};
// clang-format on

// Types compare by their first four bytes, exactly; a shorter text never
// equals a four-character type.
bool Is(const char* type, const char* four)
{
    return std::strncmp(type, four, 4) == 0;
}

// A context class while it is registered; otherwise the type's own rule.
MP4Atom* MakeInContext(const char* key, MP4File& file, const char* type)
{
    if (AtomCreator create = FindContextClass(key))
        return create(file, type);
    return MakeByType(file, type);
}

}  // namespace

MP4Atom* MP4Atom::ConstructByType(MP4File& file, MP4Atom* pParentAtom, const char* type)
{
    if (!type)
        return new MP4RootAtom(file);

    if (pParentAtom) {
        const char* parentType = pParentAtom->GetType();

        MP4Atom* pIlst = nullptr;
        for (MP4Atom* pAtom = pParentAtom; pAtom; pAtom = pAtom->GetParentAtom()) {
            if (Is(pAtom->GetType(), "ilst")) {
                pIlst = pAtom;
                break;
            }
        }

        if (pIlst) {
            if (pIlst == pParentAtom)
                return MakeInContext(MP4_CONTEXT_ILST_ITEM, file, type);
            if (Is(type, "data"))
                return MakeInContext(MP4_CONTEXT_ITEM_DATA, file, type);
            if (Is(parentType, "----") && Is(type, "mean"))
                return MakeInContext(MP4_CONTEXT_FREEFORM_MEAN, file, type);
            if (Is(parentType, "----") && Is(type, "name"))
                return MakeInContext(MP4_CONTEXT_FREEFORM_NAME, file, type);
        } else {
            if (Is(parentType, "meta") && Is(type, "hdlr"))
                return MakeInContext(MP4_CONTEXT_META_HDLR, file, type);
            if (Is(parentType, "udta")) {
                if (Is(type, "hnti"))
                    return MakeInContext(MP4_CONTEXT_UDTA_HNTI, file, type);
                if (Is(type, "hinf"))
                    return MakeInContext(MP4_CONTEXT_UDTA_HINF, file, type);
                for (const char* element : kUdtaElements) {
                    if (std::strcmp(type, element) == 0)
                        return MakeInContext(MP4_CONTEXT_UDTA_ELEMENT, file, type);
                }
            }
        }

        if (Is(parentType, "alac") && Is(type, "alac"))
            return MakeInContext(MP4_CONTEXT_ALAC_ALAC, file, type);
    }

    return MakeByType(file, type);
}

MP4Atom* MP4Atom::CreateAtom(MP4File& file, MP4Atom* pParentAtom, const char* type)
{
    MP4Atom* atom = ConstructByType(file, pParentAtom, type);
    ASSERT(atom);
    return atom;
}

}  // namespace mp4::impl
