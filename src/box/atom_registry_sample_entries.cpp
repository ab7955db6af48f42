// Box classes of this family, as the factory finds them.
#include "src/box/atom_registry.h"
#include "src/box/atoms_sample_entries.h"

namespace mp4::impl {

// "alac" names two different boxes: the sample entry, found by its type and made as MP4SoundAtom,
// and the box of the same type inside it, found by the context key and made as MP4ALACAtom. Codecs
// without a class of their own share MP4VideoAtom or MP4SoundAtom, and the two AMR types share
// MP4AmrAtom; these rows use CreateGivenType because the class cannot tell which type it stands
// for.
const AtomClassEntry kSampleEntryAtomClasses[] = {
    // Video sample entries.
    {"avc1", CreateOwnType<MP4Avc1Atom>},
    {"avcC", CreateOwnType<MP4AvcCAtom>},
    {"mp4v", CreateOwnType<MP4Mp4vAtom>},
    {"encv", CreateOwnType<MP4EncvAtom>},
    {"s263", CreateOwnType<MP4S263Atom>},
    {"d263", CreateOwnType<MP4D263Atom>},
    {"SVQ3", CreateGivenType<MP4VideoAtom>},
    {"h263", CreateGivenType<MP4VideoAtom>},
    {"jpeg", CreateGivenType<MP4VideoAtom>},
    {"raw ", CreateGivenType<MP4VideoAtom>},
    {"yuv2", CreateGivenType<MP4VideoAtom>},
    {"SMI ", CreateOwnType<MP4SmiAtom>},
    {"colr", CreateOwnType<MP4ColrAtom>},
    {"pasp", CreateOwnType<MP4PaspAtom>},
    {"clap", CreateOwnType<MP4ClapAtom>},

    // Audio sample entries.
    {MP4_CONTEXT_ALAC_ALAC, CreateOwnType<MP4ALACAtom>},
    {"mp4a", CreateGivenType<MP4SoundAtom>},
    {"alac", CreateGivenType<MP4SoundAtom>},
    {"alaw", CreateGivenType<MP4SoundAtom>},
    {"ulaw", CreateGivenType<MP4SoundAtom>},
    {"ima4", CreateGivenType<MP4SoundAtom>},
    {"sowt", CreateGivenType<MP4SoundAtom>},
    {"twos", CreateGivenType<MP4SoundAtom>},
    {"ac-3", CreateOwnType<MP4Ac3Atom>},
    {"dac3", CreateOwnType<MP4DAc3Atom>},
    {"samr", CreateGivenType<MP4AmrAtom>},
    {"sawb", CreateGivenType<MP4AmrAtom>},
    {"damr", CreateOwnType<MP4DamrAtom>},
    {"enca", CreateOwnType<MP4EncaAtom>},
    {nullptr, nullptr},
};

}  // namespace mp4::impl
