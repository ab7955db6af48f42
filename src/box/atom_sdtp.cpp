// MP4SdtpAtom: "sdtp", the sample dependency flags.
#include "src/box/atom_sdtp.h"

#include <cstdint>
#include <string>

#include "src/engine/atom.h"
#include "src/engine/property.h"
#include "src/util/exception.h"

namespace mp4::impl {

MP4SdtpAtom::MP4SdtpAtom(MP4File& file) : MP4FullAtom(file, "sdtp")
{
    m_pData = new MP4BytesProperty(*this, "data");
    AddProperty(m_pData);
}

void MP4SdtpAtom::Read()
{
    // One byte per sample after version and flags. A box too short for those
    // gets no bytes, and then fails on reading its flags.
    uint64_t size = m_size >= 4 ? m_size - 4 : 0;
    if (size > UINT32_MAX)
        THROW_EXCEPTION("atom 'sdtp' of " + std::to_string(m_size) + " bytes is too large to hold in memory");
    m_pData->SetValueSize(uint32_t(size));
    MP4Atom::Read();
}

}  // namespace mp4::impl
