// MP4S263Atom: "s263", the 3GPP H.263 visual sample entry.
#include "src/box/atom_s263.h"

#include <cstdint>
#include <cstring>

#include "src/box/sample_entry_fields.h"
#include "src/engine/property.h"

namespace mp4::impl {

MP4S263Atom::MP4S263Atom(MP4File& file) : MP4Atom(file, "s263")
{
    DeclareReserved("reserved1", 6);
    AddProperty(new MP4Integer16Property(*this, "dataReferenceIndex"));
    DeclareReserved("reserved2", 16);
    AddProperty(new MP4Integer16Property(*this, "width"));
    AddProperty(new MP4Integer16Property(*this, "height"));
    DeclareReserved("reserved3", 50);

    DeclareChild("d263", true, true);
}

void MP4S263Atom::Generate()
{
    MP4Atom::Generate();
    SetIntegerAt(*this, 1, 1);

    // 72 dpi both ways, 4 reserved bytes, frame count 1, an empty 32-byte
    // compressor name, then depth and pre-defined value. This entry has
    // always been written with the depth 0x0024.
    uint8_t reserved3[50] = {0x00, 0x48, 0x00, 0x00, 0x00, 0x48, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
    static const uint8_t kTail[4] = {0x00, 0x24, 0xFF, 0xFF};
    std::memcpy(reserved3 + 46, kTail, sizeof(kTail));
    SetReservedBytes(*this, 5, reserved3, sizeof(reserved3));
}

}  // namespace mp4::impl
