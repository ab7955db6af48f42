// MP4StdpAtom: "stdp", the degradation priorities.
#include "src/box/atom_stdp.h"

#include <cstdint>

#include "src/engine/atom.h"
#include "src/engine/property.h"

namespace mp4::impl {

MP4StdpAtom::MP4StdpAtom(MP4File& file) : MP4FullAtom(file, "stdp")
{
    m_pEntryCount = new MP4Integer32Property(*this, "entryCount");
    m_pEntryCount->MakeImplicit();
    AddProperty(m_pEntryCount);
    MP4TableProperty* pEntries = new MP4TableProperty(*this, "entries", m_pEntryCount);
    AddProperty(pEntries);
    pEntries->AddProperty(new MP4Integer16Property(*this, "priority"));
}

void MP4StdpAtom::Read()
{
    // Two bytes per priority after version and flags. A box too short for
    // those gets no rows, and then fails on reading its flags.
    uint64_t count = m_size >= 4 ? (m_size - 4) / 2 : 0;
    m_pEntryCount->SetFixedValue(count > UINT32_MAX ? UINT32_MAX : count);
    MP4Atom::Read();
}

}  // namespace mp4::impl
