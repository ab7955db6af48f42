// Box classes of this family, as the factory finds them.
#include "src/box/atom_registry.h"
#include "src/box/atoms_text_meta.h"

namespace mp4::impl {

const AtomClassEntry kTextMetaAtomClasses[] = {
    // By type.
    {"c608", CreateOwnType<MP4C608Atom>},
    {"chpl", CreateOwnType<MP4ChplAtom>},
    {"ftab", CreateOwnType<MP4FtabAtom>},
    {"href", CreateOwnType<MP4HrefAtom>},
    {"mp4s", CreateOwnType<MP4Mp4sAtom>},
    {"ohdr", CreateOwnType<MP4OhdrAtom>},
    {"rtp ", CreateOwnType<MP4RtpAtom>},
    {"text", CreateOwnType<MP4TextAtom>},
    {"tx3g", CreateOwnType<MP4Tx3gAtom>},
    // By where the box stands.
    {MP4_CONTEXT_ILST_ITEM, CreateGivenType<MP4ItemAtom>},
    {MP4_CONTEXT_ITEM_DATA, CreateOwnType<MP4DataAtom>},
    {MP4_CONTEXT_FREEFORM_MEAN, CreateOwnType<MP4MeanAtom>},
    {MP4_CONTEXT_FREEFORM_NAME, CreateOwnType<MP4NameAtom>},
    {MP4_CONTEXT_META_HDLR, CreateOwnType<MP4ItmfHdlrAtom>},
    {MP4_CONTEXT_UDTA_ELEMENT, CreateGivenType<MP4UdtaElementAtom>},
    {nullptr, nullptr},
};

}  // namespace mp4::impl
