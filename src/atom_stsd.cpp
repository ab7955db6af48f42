// MP4StsdAtom: "stsd", the sample descriptions.
#include "src/atom_stsd.h"

#include "src/impl.h"

namespace mp4::impl {

MP4StsdAtom::MP4StsdAtom(MP4File& file) : MP4Atom(file, "stsd")
{
    DeclareVersionFlags();
    m_pEntryCount = new MP4Integer32Property(*this, "entryCount");
    // Locked against outside writes, since the count must match the sample entries held as
    // children.
    m_pEntryCount->MakeReadOnly();
    AddProperty(m_pEntryCount);

    for (const char* type : {"mp4a", "enca", "mp4s", "mp4v", "encv", "rtp ", "samr", "sawb", "s263", "avc1", "alac",
                             "text", "tx3g", "ac-3", "jpeg"})
        DeclareChild(type);
}

void MP4StsdAtom::Read()
{
    // Parses the count and the entries first; the comparison below needs the finished child list.
    MP4Atom::Read();

    uint32_t children = GetNumberOfChildAtoms();
    if (m_pEntryCount->GetValue() != children) {
        globalLog.printWarning("%s: \"%s\": stsd inconsistency with number of entries", "Read", LogFileName());
        // The lock is opened just for this one assignment: a stored 2 with a single entry read
        // becomes 1 in memory.
        m_pEntryCount->MakeReadOnly(false);
        m_pEntryCount->SetValue(children);
        m_pEntryCount->MakeReadOnly(true);
    }
}

}  // namespace mp4::impl
