// MP4ClapAtom: "clap", the clean aperture of a video entry.
#include "src/box/atom_clap.h"

#include <cstdint>

#include "src/box/sample_entry_fields.h"
#include "src/engine/property.h"

namespace mp4::impl {

namespace {

struct ClapField {
    const char* name;
    uint32_t generated;
};

// Row order is the order in the box. The generated fractions are 1/1 for width and height and 0/1
// for both offsets, so no denominator starts at zero.
const ClapField kClapFields[] = {
    {"cleanApertureWidthN", 1},
    {"cleanApertureWidthD", 1},
    {"cleanApertureHeightN", 1},
    {"cleanApertureHeightD", 1},
    {"horizOffN", 0},
    {"horizOffD", 1},
    {"vertOffN", 0},
    {"vertOffD", 1},
};

}  // namespace

MP4ClapAtom::MP4ClapAtom(MP4File& file) : MP4Atom(file, "clap")
{
    for (const ClapField& field : kClapFields)
        AddProperty(new MP4Integer32Property(*this, field.name));
}

void MP4ClapAtom::Generate()
{
    MP4Atom::Generate();
    uint32_t index = 0;
    // Walks the same table as the constructor, which keeps position and default in step.
    for (const ClapField& field : kClapFields)
        SetIntegerAt(*this, index++, field.generated);
}

void MP4ClapAtom::Read()
{
    // Whatever follows the 8 x 4 = 32 bytes of fields is kept.
    ReadFieldsKeepingRest(*this);
}

}  // namespace mp4::impl
