// MP4EntryListAtom: boxes that count their child entries.
#include "src/box/atom_entrylist.h"

#include <cstdint>

#include "src/engine/atom.h"
#include "src/engine/property.h"
#include "src/util/log.h"

namespace mp4::impl {

MP4EntryListAtom::MP4EntryListAtom(MP4File& file, const char* type) : MP4FullAtom(file, type)
{
    m_pEntryCount = new MP4Integer32Property(*this, "entryCount");
    m_pEntryCount->MakeReadOnly();
    AddProperty(m_pEntryCount);
}

void MP4EntryListAtom::Read()
{
    // The base read comes first, since it creates the child boxes counted below.
    MP4Atom::Read();

    uint32_t children = GetNumberOfChildAtoms();
    if (m_pEntryCount->GetValue() != children) {
        globalLog.printWarning("%s: \"%s\": %s inconsistency with number of entries", "Read", LogFileName(), m_type);
        // The field is read-only, so the correction goes through SetFixedValue: a stored count of
        // 3 with two entry boxes becomes 2.
        m_pEntryCount->SetFixedValue(children);
    }
}

}  // namespace mp4::impl
