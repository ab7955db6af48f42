// MP4VisualEntryAtom: the visual sample entries with a reserved depth run.
#include "src/box/atom_visualentry.h"

#include <cstdint>

#include "src/box/sample_entry_fields.h"

namespace mp4::impl {

MP4VisualEntryAtom::MP4VisualEntryAtom(MP4File& file, const char* type, const char* compressorName)
    : MP4Atom(file, type)
{
    DeclareVisualHead(*this, compressorName);
    DeclareReserved("reserved4", 4);
}

void MP4VisualEntryAtom::Generate()
{
    MP4Atom::Generate();
    GenerateVisualHead(*this);
    static const uint8_t kReserved4[4] = {0x00, 0x18, 0xFF, 0xFF};
    SetReservedBytes(*this, 7, kReserved4, sizeof(kReserved4));
}

}  // namespace mp4::impl
