// Box classes of this family, as the factory finds them.
#include "src/box/atom_registry.h"
#include "src/box/atom_standard.h"
#include "src/box/atom_tfhd.h"
#include "src/box/atom_trun.h"

namespace mp4::impl {

// The full boxes need a row even though they share one class: a type that no registry names
// becomes an MP4StandardAtom, so without its row "stco" would be made as that class and not as
// MP4StandardFullAtom. They pass their type on through CreateGivenType, while "tfhd" and "trun"
// have classes that set their own. New rows go before the null row.
const AtomClassEntry kTreeAtomClasses[] = {
    {"tfhd", CreateOwnType<MP4TfhdAtom>},
    {"trun", CreateOwnType<MP4TrunAtom>},
    // The catalogue's full boxes.
    {"co64", CreateGivenType<MP4StandardFullAtom>},
    {"ctts", CreateGivenType<MP4StandardFullAtom>},
    {"esds", CreateGivenType<MP4StandardFullAtom>},
    {"hmhd", CreateGivenType<MP4StandardFullAtom>},
    {"iKMS", CreateGivenType<MP4StandardFullAtom>},
    {"iSFM", CreateGivenType<MP4StandardFullAtom>},
    {"imif", CreateGivenType<MP4StandardFullAtom>},
    {"iods", CreateGivenType<MP4StandardFullAtom>},
    {"meta", CreateGivenType<MP4StandardFullAtom>},
    {"mfhd", CreateGivenType<MP4StandardFullAtom>},
    {"odkm", CreateGivenType<MP4StandardFullAtom>},
    {"schm", CreateGivenType<MP4StandardFullAtom>},
    {"smhd", CreateGivenType<MP4StandardFullAtom>},
    {"stco", CreateGivenType<MP4StandardFullAtom>},
    {"stsh", CreateGivenType<MP4StandardFullAtom>},
    {"stss", CreateGivenType<MP4StandardFullAtom>},
    {"stts", CreateGivenType<MP4StandardFullAtom>},
    {"trex", CreateGivenType<MP4StandardFullAtom>},
    {nullptr, nullptr},
};

}  // namespace mp4::impl
