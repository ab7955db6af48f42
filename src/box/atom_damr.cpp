// MP4DamrAtom: "damr", the AMR decoder configuration.
#include "src/box/atom_damr.h"

#include "src/box/sample_entry_fields.h"
#include "src/engine/property.h"

namespace mp4::impl {

// The fields take 4 + 1 + 2 + 1 + 1 = 9 bytes, in file order.
MP4DamrAtom::MP4DamrAtom(MP4File& file) : MP4Atom(file, "damr")
{
    AddProperty(new MP4Integer32Property(*this, "vendor"));
    AddProperty(new MP4Integer8Property(*this, "decoderVersion"));
    AddProperty(new MP4Integer16Property(*this, "modeSet"));
    AddProperty(new MP4Integer8Property(*this, "modeChangePeriod"));
    AddProperty(new MP4Integer8Property(*this, "framesPerSample"));
}

void MP4DamrAtom::Generate()
{
    MP4Atom::Generate();
    // Set by position: 0 is "vendor" and 1 is "decoderVersion", as the constructor adds them. The
    // remaining fields keep what the base Generate gave them.
    SetIntegerAt(*this, 0, FourCharCode("vntr"));
    SetIntegerAt(*this, 1, 1);
}

void MP4DamrAtom::Read()
{
    ReadFieldsKeepingRest(*this);
}

}  // namespace mp4::impl
