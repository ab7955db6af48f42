// MP4TrefTypeAtom: a track reference list.
#include "src/box/atom_treftype.h"

#include <cstdint>

#include "src/engine/property.h"

namespace mp4::impl {

MP4TrefTypeAtom::MP4TrefTypeAtom(MP4File& file, const char* type) : MP4Atom(file, type)
{
    m_pEntryCount = new MP4Integer32Property(*this, "entryCount");
    m_pEntryCount->MakeImplicit();
    AddProperty(m_pEntryCount);
    MP4TableProperty* pEntries = new MP4TableProperty(*this, "entries", m_pEntryCount);
    AddProperty(pEntries);
    pEntries->AddProperty(new MP4Integer32Property(*this, "trackId"));
    // A reference list built for writing keeps a writable count: the engine
    // changes the count and the rows together.
    m_pEntryCount->MakeReadOnly(false);
}

void MP4TrefTypeAtom::Read()
{
    uint64_t count = m_size / 4;
    m_pEntryCount->SetFixedValue(count > UINT32_MAX ? UINT32_MAX : count);
    MP4Atom::Read();
}

}  // namespace mp4::impl
