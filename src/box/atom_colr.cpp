// MP4ColrAtom: "colr", the colour parameters of a video entry.
#include "src/box/atom_colr.h"

#include "src/box/sample_entry_fields.h"
#include "src/engine/property.h"

namespace mp4::impl {

MP4ColrAtom::MP4ColrAtom(MP4File& file) : MP4Atom(file, "colr")
{
    MP4StringProperty* pType = new MP4StringProperty(*this, "colorParameterType");
    AddProperty(pType);
    // Makes the type a plain four-character code in the box.
    pType->FixLength(4);
    AddProperty(new MP4Integer16Property(*this, "primariesIndex"));
    AddProperty(new MP4Integer16Property(*this, "transferFunctionIndex"));
    AddProperty(new MP4Integer16Property(*this, "matrixIndex"));
}

void MP4ColrAtom::Generate()
{
    MP4Atom::Generate();
    static_cast<MP4StringProperty*>(GetProperty(0))->SetValue("nclc");
    // Positions 1 to 3 are the three indices behind the type; each starts at 1.
    SetIntegerAt(*this, 1, 1);
    SetIntegerAt(*this, 2, 1);
    SetIntegerAt(*this, 3, 1);
}

void MP4ColrAtom::Read()
{
    // An nclx box has a further byte after matrixIndex, which the four fields do not cover;
    // keeping the rest preserves it.
    ReadFieldsKeepingRest(*this);
}

}  // namespace mp4::impl
