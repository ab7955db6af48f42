/*
 * Builds a "uuid" box whose extended type and single value are both set in the constructor, so a
 * new one already carries its content.
 */
#include "src/box/atom_ipoduuid.h"

#include "src/engine/property.h"

namespace mp4::impl {

const uint8_t IPodUUIDAtom::kExtendedType[16] = {
    0x6B, 0x68, 0x40, 0xF2, 0x5F, 0x24, 0x4F, 0xC5, 0xBA, 0x39, 0xA5, 0x1B, 0xCF, 0x03, 0x23, 0xF3,
};

IPodUUIDAtom::IPodUUIDAtom(MP4File& file) : MP4Atom(file, "uuid")
{
    SetExtendedType(kExtendedType);
    MP4Integer32Property* pValue = new MP4Integer32Property(*this, "value");
    AddProperty(pValue);
    pValue->SetValue(1);
}

}  // namespace mp4::impl
