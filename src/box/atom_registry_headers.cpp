// Box classes of this family, as the factory finds them.
#include "src/box/atom_registry.h"
#include "src/box/atoms_headers.h"

namespace mp4::impl {

// CreateOwnType ignores the type it is passed, so a class that serves several types needs
// CreateGivenType: "url " and "alis" share one class, and so do the reference types from "chap" to
// "sync". Keys are full four-character types, so the trailing space in "url ", "urn " and "sdp "
// counts. "hnti" and "hinf" appear just under context keys, so their plain types match no row
// here. The null row marks the end of the table; a new row must stand before it, or it will not be
// found.
const AtomClassEntry kHeaderAtomClasses[] = {
    // Movie, track and media headers and the boxes around them.
    {"ftyp", CreateOwnType<MP4FtypAtom>},
    {"mvhd", CreateOwnType<MP4MvhdAtom>},
    {"tkhd", CreateOwnType<MP4TkhdAtom>},
    {"mdhd", CreateOwnType<MP4MdhdAtom>},
    {"hdlr", CreateOwnType<MP4HdlrAtom>},
    {"vmhd", CreateOwnType<MP4VmhdAtom>},
    {"nmhd", CreateOwnType<MP4NmhdAtom>},
    {"gmin", CreateOwnType<MP4GminAtom>},
    {"elst", CreateOwnType<MP4ElstAtom>},
    {"dref", CreateOwnType<MP4DrefAtom>},
    {"url ", CreateGivenType<MP4UrlAtom>},
    {"alis", CreateGivenType<MP4UrlAtom>},
    {"urn ", CreateOwnType<MP4UrnAtom>},
    {"chap", CreateGivenType<MP4TrefTypeAtom>},
    {"dpnd", CreateGivenType<MP4TrefTypeAtom>},
    {"fall", CreateGivenType<MP4TrefTypeAtom>},
    {"folw", CreateGivenType<MP4TrefTypeAtom>},
    {"forc", CreateGivenType<MP4TrefTypeAtom>},
    {"hint", CreateGivenType<MP4TrefTypeAtom>},
    {"ipir", CreateGivenType<MP4TrefTypeAtom>},
    {"mpod", CreateGivenType<MP4TrefTypeAtom>},
    {"sync", CreateGivenType<MP4TrefTypeAtom>},
    {"udta", CreateOwnType<MP4UdtaAtom>},
    {"free", CreateGivenType<MP4FreeAtom>},
    {"skip", CreateGivenType<MP4FreeAtom>},
    {"mdat", CreateOwnType<MP4MdatAtom>},
    {"sdp ", CreateOwnType<MP4SdpAtom>},
    // Only directly in "udta".
    {MP4_CONTEXT_UDTA_HNTI, CreateOwnType<MP4HntiAtom>},
    {MP4_CONTEXT_UDTA_HINF, CreateOwnType<MP4HinfAtom>},
    // Sample tables.
    {"stbl", CreateOwnType<MP4StblAtom>},
    {"stsd", CreateOwnType<MP4StsdAtom>},
    {"stsc", CreateOwnType<MP4StscAtom>},
    {"stsz", CreateOwnType<MP4StszAtom>},
    {"stz2", CreateOwnType<MP4Stz2Atom>},
    {"stdp", CreateOwnType<MP4StdpAtom>},
    {"sdtp", CreateOwnType<MP4SdtpAtom>},
    {nullptr, nullptr},
};

}  // namespace mp4::impl
