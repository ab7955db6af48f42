// MP4SmiAtom: "SMI ", kept as opaque bytes.
#include "src/box/atom_smi.h"

#include <cstdint>
#include <string>

#include "src/engine/property.h"
#include "src/util/exception.h"

namespace mp4::impl {

MP4SmiAtom::MP4SmiAtom(MP4File& file) : MP4Atom(file, "SMI ")
{
    AddProperty(new MP4BytesProperty(*this, "metadata"));
}

void MP4SmiAtom::Read()
{
    if (m_size > UINT32_MAX)
        THROW_EXCEPTION("atom 'SMI ' of " + std::to_string(m_size) + " bytes is too large to hold in memory");
    // The payload stores no count, so the field's length must be set from the box size before the
    // base class reads it; a size of 0 gives an empty field.
    static_cast<MP4BytesProperty*>(GetProperty(0))->SetValueSize(uint32_t(m_size));
    MP4Atom::Read();
}

}  // namespace mp4::impl
