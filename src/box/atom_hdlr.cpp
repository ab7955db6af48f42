// MP4HdlrAtom: "hdlr", the handler reference.
#include "src/box/atom_hdlr.h"

#include <cstdint>
#include <string>

#include "mp4/mp4.h"
#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/util/log.h"
#include "src/util/owned.h"

namespace mp4::impl {

MP4HdlrAtom::MP4HdlrAtom(MP4File& file) : MP4FullAtom(file, "hdlr")
{
    DeclareReserved("reserved1", 4);
    MP4StringProperty* pHandlerType = new MP4StringProperty(*this, "handlerType");
    pHandlerType->FixLength(4);
    AddProperty(pHandlerType);
    DeclareReserved("reserved2", 12);
    m_pName = new MP4StringProperty(*this, "name");
    AddProperty(m_pName);
}

void MP4HdlrAtom::Read()
{
    // version, flags, reserved1, handlerType, reserved2
    ReadProperties(0, 5);

    uint64_t position = m_file.GetPosition();
    if (position < m_end) {
        uint64_t left = m_end - position;
        uint8_t first = 0;
        m_file.PreviewBytes(&first, 1);
        if (uint64_t(first) + 1 == left) {
            // A length byte that covers exactly the rest of the box: a
            // counted string, as QuickTime writes the name.
            m_pName->SetCountedFormat(true);
            ScopeGuard restore([this] { m_pName->SetCountedFormat(false); });
            ReadProperties(5);
        } else {
            // A NUL-terminated name; one that runs to the box end without
            // its terminator is taken as it stands.
            std::string name;
            for (uint64_t i = 0; i < left; i++) {
                uint8_t c = m_file.ReadBE8();
                if (c == 0)
                    break;
                name.push_back(char(c));
            }
            m_pName->SetValue(name.c_str());
            if (globalLog.verbosity >= MP4_LOG_VERBOSE1)
                m_pName->Dump(0, true, 0);
        }
    }
    Skip();
}

}  // namespace mp4::impl
