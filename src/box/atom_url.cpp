// MP4UrlAtom: "url " and "alis", a data reference entry.
#include "src/box/atom_url.h"

#include <cstdint>

#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/property.h"

namespace mp4::impl {

namespace {

// The media data is in the same file as the box: no location follows.
constexpr uint32_t kSelfContained = 0x000001;

}  // namespace

MP4UrlAtom::MP4UrlAtom(MP4File& file, const char* type) : MP4FullAtom(file, type)
{
    m_pLocation = new MP4StringProperty(*this, "location");
    AddProperty(m_pLocation);
}

void MP4UrlAtom::Read()
{
    ReadProperties(0, 2);
    // An entry that claims a location but ends after its flags has none.
    if (!(CurrentFlags() & kSelfContained) && m_file.GetPosition() < m_end)
        ReadProperties(2);
    Skip();
}

void MP4UrlAtom::Write()
{
    if (m_pLocation->GetValue()) {
        AssignFlags(CurrentFlags() & ~kSelfContained);
        m_pLocation->MakeImplicit(false);
    } else {
        AssignFlags(CurrentFlags() | kSelfContained);
        m_pLocation->MakeImplicit(true);
    }
    MP4Atom::Write();
}

}  // namespace mp4::impl
