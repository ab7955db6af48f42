// Registries of box classes, one per family of boxes, each defined in its own
// source (atom_registry_<family>.cpp) beside the classes it names. The factory
// (atom_factory.cpp) consults them: a class plugs in with one line in its
// family's table, and a type no registry names stays an MP4StandardAtom.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

using AtomCreator = MP4Atom* (*)(MP4File& file, const char* type);

// A class that sets its own type.
template <class T>
MP4Atom* CreateOwnType(MP4File& file, const char*)
{
    return new T(file);
}

// A class that keeps the type given to the factory.
template <class T>
MP4Atom* CreateGivenType(MP4File& file, const char* type)
{
    return new T(file, type);
}

// One registry row. `key` is either a four-character box type, chosen by the
// type table, or one of the context keys below, chosen by the context rules.
struct AtomClassEntry {
    const char* key;
    AtomCreator create;
};

// Context keys (longer than four characters, so they never equal a type).
#define MP4_CONTEXT_ILST_ITEM "context:ilst-item"        // any box directly in "ilst"
#define MP4_CONTEXT_ITEM_DATA "context:item-data"        // "data" below an item
#define MP4_CONTEXT_FREEFORM_MEAN "context:----mean"     // "mean" in a "----" item
#define MP4_CONTEXT_FREEFORM_NAME "context:----name"     // "name" in a "----" item
#define MP4_CONTEXT_META_HDLR "context:meta-hdlr"        // "hdlr" in "meta"
#define MP4_CONTEXT_UDTA_HNTI "context:udta-hnti"        // "hnti" in "udta"
#define MP4_CONTEXT_UDTA_HINF "context:udta-hinf"        // "hinf" in "udta"
#define MP4_CONTEXT_UDTA_ELEMENT "context:udta-element"  // the user-data element types in "udta"
#define MP4_CONTEXT_ALAC_ALAC "context:alac-alac"        // "alac" in an "alac" sample entry

// Each table ends with a row whose key is null.
extern const AtomClassEntry kHeaderAtomClasses[];       // movie, track and media headers; sample tables
extern const AtomClassEntry kSampleEntryAtomClasses[];  // video and audio sample entries
extern const AtomClassEntry kTextMetaAtomClasses[];     // text/system/hint entries; metadata boxes
extern const AtomClassEntry kTreeAtomClasses[];         // root, catalogue and fragment boxes

}  // namespace mp4::impl
