// MP4Atom::CreateAtom: the one place where a box type becomes an object.
//
// The choice depends on the type and, for a few types, on the parent and the
// ancestors: the same four characters become different classes inside the
// iTunes-style item list, inside "meta", inside "udta" and inside an "alac"
// sample entry. A type without a class of its own becomes MP4StandardAtom,
// which knows the plain boxes and keeps the bytes of every other type, so no
// box of a file is ever lost.
//
// A box class plugs in with one line: its creator in kTypeTable or in one of
// the context slots below. An entry whose creator is still null reads as
// MP4StandardAtom (kept whole as bytes when the catalogue does not know it).
#include <cstring>

#include "src/atoms.h"
#include "src/impl.h"

namespace mp4::impl {

namespace {

using AtomCreator = MP4Atom* (*)(MP4File& file, const char* type);

// A class that sets its own type.
template <class T>
MP4Atom* Own(MP4File& file, const char*)
{
    return new T(file);
}

// A class that keeps the type given to the factory.
template <class T>
MP4Atom* Given(MP4File& file, const char* type)
{
    return new T(file, type);
}

MP4Atom* Standard(MP4File& file, const char* type)
{
    return new MP4StandardAtom(file, type);
}

struct TypeEntry {
    const char* type;
    AtomCreator create;  // null: not built yet, read as MP4StandardAtom
};

// Types with a class of their own. Still to come (null), with the class each
// will get: every entry below except "tfhd" and "trun".
const TypeEntry kTypeTable[] = {
    {"ac-3", nullptr},  // MP4Ac3Atom (own type)
    {"samr", nullptr},  // MP4AmrAtom (given)
    {"sawb", nullptr},  // MP4AmrAtom (given)
    {"avc1", nullptr},  // MP4Avc1Atom
    {"avcC", nullptr},  // MP4AvcCAtom
    {"c608", nullptr},  // MP4C608Atom
    {"chpl", nullptr},  // MP4ChplAtom
    {"clap", nullptr},  // MP4ClapAtom
    {"colr", nullptr},  // MP4ColrAtom
    {"d263", nullptr},  // MP4D263Atom
    {"dac3", nullptr},  // MP4DAc3Atom
    {"damr", nullptr},  // MP4DamrAtom
    {"dref", nullptr},  // MP4DrefAtom
    {"elst", nullptr},  // MP4ElstAtom
    {"enca", nullptr},  // MP4EncaAtom
    {"encv", nullptr},  // MP4EncvAtom
    {"free", nullptr},  // MP4FreeAtom (given)
    {"skip", nullptr},  // MP4FreeAtom (given)
    {"ftab", nullptr},  // MP4FtabAtom
    {"ftyp", nullptr},  // MP4FtypAtom
    {"gmin", nullptr},  // MP4GminAtom
    {"hdlr", nullptr},  // MP4HdlrAtom
    {"href", nullptr},  // MP4HrefAtom
    {"mdat", nullptr},  // MP4MdatAtom
    {"mdhd", nullptr},  // MP4MdhdAtom
    {"mp4s", nullptr},  // MP4Mp4sAtom
    {"mp4v", nullptr},  // MP4Mp4vAtom
    {"mvhd", nullptr},  // MP4MvhdAtom
    {"nmhd", nullptr},  // MP4NmhdAtom (the catalogue has the same layout)
    {"ohdr", nullptr},  // MP4OhdrAtom
    {"pasp", nullptr},  // MP4PaspAtom
    {"rtp ", nullptr},  // MP4RtpAtom
    {"s263", nullptr},  // MP4S263Atom
    {"sdp ", nullptr},  // MP4SdpAtom
    {"sdtp", nullptr},  // MP4SdtpAtom
    {"SMI ", nullptr},  // MP4SmiAtom
    {"alac", nullptr},  // MP4SoundAtom (given)
    {"alaw", nullptr},  // MP4SoundAtom (given)
    {"ima4", nullptr},  // MP4SoundAtom (given)
    {"mp4a", nullptr},  // MP4SoundAtom (given)
    {"sowt", nullptr},  // MP4SoundAtom (given)
    {"twos", nullptr},  // MP4SoundAtom (given)
    {"ulaw", nullptr},  // MP4SoundAtom (given)
    {"stbl", nullptr},  // MP4StblAtom
    {"stdp", nullptr},  // MP4StdpAtom
    {"stsc", nullptr},  // MP4StscAtom
    {"stsd", nullptr},  // MP4StsdAtom
    {"stsz", nullptr},  // MP4StszAtom
    {"stz2", nullptr},  // MP4Stz2Atom
    {"text", nullptr},  // MP4TextAtom
    {"tfhd", Own<MP4TfhdAtom>},
    {"tkhd", nullptr},  // MP4TkhdAtom
    {"chap", nullptr},  // MP4TrefTypeAtom (given)
    {"dpnd", nullptr},  // MP4TrefTypeAtom (given)
    {"fall", nullptr},  // MP4TrefTypeAtom (given)
    {"folw", nullptr},  // MP4TrefTypeAtom (given)
    {"forc", nullptr},  // MP4TrefTypeAtom (given)
    {"hint", nullptr},  // MP4TrefTypeAtom (given)
    {"ipir", nullptr},  // MP4TrefTypeAtom (given)
    {"mpod", nullptr},  // MP4TrefTypeAtom (given)
    {"sync", nullptr},  // MP4TrefTypeAtom (given)
    {"trun", Own<MP4TrunAtom>},
    {"tx3g", nullptr},  // MP4Tx3gAtom
    {"udta", nullptr},  // MP4UdtaAtom
    {"url ", nullptr},  // MP4UrlAtom (given)
    {"alis", nullptr},  // MP4UrlAtom (given)
    {"urn ", nullptr},  // MP4UrnAtom
    {"SVQ3", nullptr},  // MP4VideoAtom (given)
    {"h263", nullptr},  // MP4VideoAtom (given)
    {"jpeg", nullptr},  // MP4VideoAtom (given)
    {"raw ", nullptr},  // MP4VideoAtom (given)
    {"yuv2", nullptr},  // MP4VideoAtom (given)
    {"vmhd", nullptr},  // MP4VmhdAtom
};

// The classes chosen by context, before the type table. Null: still to come.
const AtomCreator kItemAtom = nullptr;         // MP4ItemAtom (given): any box directly in "ilst"
const AtomCreator kDataAtom = nullptr;         // MP4DataAtom: "data" below an item
const AtomCreator kMeanAtom = nullptr;         // MP4MeanAtom: "mean" in a "----" item
const AtomCreator kNameAtom = nullptr;         // MP4NameAtom: "name" in a "----" item
const AtomCreator kItmfHdlrAtom = nullptr;     // MP4ItmfHdlrAtom: "hdlr" in "meta"
const AtomCreator kHntiAtom = nullptr;         // MP4HntiAtom: "hnti" in "udta"
const AtomCreator kHinfAtom = nullptr;         // MP4HinfAtom: "hinf" in "udta"
const AtomCreator kUdtaElementAtom = nullptr;  // MP4UdtaElementAtom (given): the types below in "udta"
const AtomCreator kALACAtom = nullptr;         // MP4ALACAtom: "alac" in an "alac" sample entry

// User-data element types: boxes that become MP4UdtaElementAtom in "udta".
// "\xA9" is the byte 0xA9 that begins the type on file.
const char* const kUdtaElements[] = {
    "\xA9" "arg", "\xA9" "ark", "\xA9" "cok", "\xA9" "com", "\xA9" "cpy", "\xA9" "day", "\xA9" "dir",
    "\xA9" "ed1", "\xA9" "ed2", "\xA9" "ed3", "\xA9" "ed4", "\xA9" "ed5", "\xA9" "ed6", "\xA9" "ed7",
    "\xA9" "ed8", "\xA9" "ed9", "\xA9" "fmt", "\xA9" "inf", "\xA9" "isr", "\xA9" "lab", "\xA9" "lal",
    "\xA9" "mak", "\xA9" "nak", "\xA9" "nam", "\xA9" "pdk", "\xA9" "phg", "\xA9" "prd", "\xA9" "prf",
    "\xA9" "prk", "\xA9" "prl", "\xA9" "req", "\xA9" "snk", "\xA9" "snm", "\xA9" "src", "\xA9" "swf",
    "\xA9" "swk", "\xA9" "swr", "\xA9" "wrt", "Allf",         "name",         "LOOP",         "ptv ",
    "SelO",       "WLOC",
};

// Types compare by their first four bytes, exactly; a shorter text never
// equals a four-character type.
bool Is(const char* type, const char* four)
{
    return std::strncmp(type, four, 4) == 0;
}

MP4Atom* Make(AtomCreator create, MP4File& file, const char* type)
{
    return create ? create(file, type) : Standard(file, type);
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
                return Make(kItemAtom, file, type);
            if (Is(type, "data"))
                return Make(kDataAtom, file, type);
            if (Is(parentType, "----") && Is(type, "mean"))
                return Make(kMeanAtom, file, type);
            if (Is(parentType, "----") && Is(type, "name"))
                return Make(kNameAtom, file, type);
        } else {
            if (Is(parentType, "meta") && Is(type, "hdlr"))
                return Make(kItmfHdlrAtom, file, type);
            if (Is(parentType, "udta")) {
                if (Is(type, "hnti"))
                    return Make(kHntiAtom, file, type);
                if (Is(type, "hinf"))
                    return Make(kHinfAtom, file, type);
                for (const char* element : kUdtaElements) {
                    if (std::strcmp(type, element) == 0)
                        return Make(kUdtaElementAtom, file, type);
                }
            }
        }

        if (Is(parentType, "alac") && Is(type, "alac"))
            return Make(kALACAtom, file, type);
    }

    for (const TypeEntry& entry : kTypeTable) {
        if (Is(type, entry.type))
            return Make(entry.create, file, type);
    }
    return Standard(file, type);
}

MP4Atom* MP4Atom::CreateAtom(MP4File& file, MP4Atom* pParentAtom, const char* type)
{
    MP4Atom* atom = ConstructByType(file, pParentAtom, type);
    ASSERT(atom);
    return atom;
}

}  // namespace mp4::impl
