// MP4SdpAtom: "sdp ", the SDP text of a hint track.
#include "src/box/atom_sdp.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "src/box/atoms_text_meta_support.h"
#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/util/exception.h"
#include "src/util/owned.h"

namespace mp4::impl {

MP4SdpAtom::MP4SdpAtom(MP4File& file) : MP4Atom(file, "sdp ")
{
    m_pSdpText = new MP4StringProperty(*this, "sdpText");
    AddProperty(m_pSdpText);
}

void MP4SdpAtom::Read()
{
    uint64_t position = m_file.GetPosition();
    uint64_t size = m_end > position ? m_end - position : 0;
    if (size >= UINT32_MAX)
        THROW_EXCEPTION("atom 'sdp ' of " + std::to_string(size) + " bytes is too large to hold in memory");
    ReadTextField(m_file, m_pSdpText, uint32_t(size));
    Skip();
}

void MP4SdpAtom::Write()
{
    const char* text = m_pSdpText->GetValue();
    if (!text || !*text) {
        // An empty text still takes one byte: a terminator.
        MP4Atom::Write();
        return;
    }
    // The text without a terminator, for this write only.
    m_pSdpText->FixLength(uint32_t(std::strlen(text)));
    ScopeGuard restore([this] { m_pSdpText->FixLength(0); });
    MP4Atom::Write();
}

}  // namespace mp4::impl
