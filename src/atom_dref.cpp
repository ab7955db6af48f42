// MP4DrefAtom: "dref", the data reference table.
#include "src/atom_dref.h"

#include "src/impl.h"

namespace mp4::impl {

MP4DrefAtom::MP4DrefAtom(MP4File& file) : MP4Atom(file, "dref")
{
    DeclareVersionFlags();
    m_pEntryCount = new MP4Integer32Property(*this, "entryCount");
    // Read-only because the number follows from the entry boxes; Read lifts the lock only around
    // its own correction.
    m_pEntryCount->MakeReadOnly();
    AddProperty(m_pEntryCount);
    DeclareChild("url ");
    DeclareChild("urn ");
    DeclareChild("alis");
}

void MP4DrefAtom::Read()
{
    MP4Atom::Read();

    // The entry boxes can be counted only after the base read has parsed them. A stored count of 3
    // with one box present becomes 1.
    uint32_t children = GetNumberOfChildAtoms();
    if (m_pEntryCount->GetValue() != children) {
        globalLog.printWarning("%s: \"%s\": dref inconsistency with number of entries", "Read", LogFileName());
        m_pEntryCount->MakeReadOnly(false);
        m_pEntryCount->SetValue(children);
        m_pEntryCount->MakeReadOnly(true);
    }
}

}  // namespace mp4::impl
