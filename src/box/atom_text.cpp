#include "src/box/atom_text.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "src/box/atoms_text_meta_support.h"
#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/util/exception.h"
#include "src/util/log.h"
#include "src/util/owned.h"

namespace mp4::impl {

namespace {

// The identity display matrix of QuickTime: 16.16 ones on the diagonal, 2.30 in the corner.
const uint8_t kIdentityMatrix[36] = {
    0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00,
};

// Fields of the sample entry before its name.
constexpr uint32_t kFieldsBeforeName = 19;

bool ParentIs(MP4Atom* pParent, const char* type)
{
    return pParent && std::strncmp(pParent->GetType(), type, 4) == 0;
}

}  // namespace

MP4TextAtom::MP4TextAtom(MP4File& file) : MP4Atom(file, "text") {}

void MP4TextAtom::AddSampleEntryFields()
{
    auto u16 = [this](const char* name) { AddProperty(new MP4Integer16Property(*this, name)); };
    auto u32 = [this](const char* name) { AddProperty(new MP4Integer32Property(*this, name)); };

    m_hasLayout = true;
    DeclareReserved("reserved1", 6);
    u16("dataReferenceIndex");
    u32("displayFlags");
    u32("textJustification");
    u16("bgColorRed");
    u16("bgColorGreen");
    u16("bgColorBlue");
    u16("defTextBoxTop");
    u16("defTextBoxLeft");
    u16("defTextBoxBottom");
    u16("defTextBoxRight");
    DeclareReserved("reserved2", 8);
    u16("fontNumber");
    u16("fontFace");
    DeclareReserved("reserved3", 1);
    DeclareReserved("reserved4", 2);
    u16("foreColorRed");
    u16("foreColorGreen");
    u16("foreColorBlue");
    AddProperty(new MP4StringProperty(*this, "name"));
}

void MP4TextAtom::AddMediaInfoFields()
{
    m_hasLayout = true;
    AddProperty(new MP4BytesProperty(*this, "textData", 36));
}

void MP4TextAtom::Generate()
{
    ASSERT(m_pParentAtom);
    if (m_hasLayout) {
        MP4Atom::Generate();
        return;
    }
    if (ParentIs(m_pParentAtom, "stsd")) {
        AddSampleEntryFields();
        MP4Atom::Generate();
        ZeroReservedRuns(*this);
        static_cast<MP4Integer16Property*>(m_pProperties[1])->SetValue(1);  // dataReferenceIndex
        static_cast<MP4Integer32Property*>(m_pProperties[2])->SetValue(1);  // displayFlags
        static_cast<MP4Integer32Property*>(m_pProperties[3])->SetValue(1);  // textJustification
    } else if (ParentIs(m_pParentAtom, "gmhd")) {
        AddMediaInfoFields();
        MP4Atom::Generate();
        static_cast<MP4BytesProperty*>(m_pProperties[0])->SetValue(kIdentityMatrix, sizeof(kIdentityMatrix));
    } else {
        globalLog.printWarning("%s: \"%s\": text atom in unexpected context, can not generate", "Generate",
                               LogFileName());
    }
}

void MP4TextAtom::Read()
{
    if (ParentIs(m_pParentAtom, "stsd")) {
        if (!m_hasLayout)
            AddSampleEntryFields();
        ReadSampleEntry();
    } else if (ParentIs(m_pParentAtom, "gmhd")) {
        if (!m_hasLayout)
            AddMediaInfoFields();
        ReadProperties(0, 1);
        KeepRestOfBox(*this, "trailingBytes");
    } else if (!m_hasLayout) {
        // A parent we have no layout for: the payload is kept whole, so that
        // writing the box back loses nothing.
        m_hasLayout = true;
        KeepRestOfBox(*this, "data");
    } else {
        ReadProperties();
    }
    Skip();
}

void MP4TextAtom::ReadSampleEntry()
{
    ReadProperties(0, kFieldsBeforeName);
    uint64_t position = m_file.GetPosition();
    if (position >= m_end)
        return;  // no name stored: it stays empty

    MP4StringProperty* pName = static_cast<MP4StringProperty*>(m_pProperties[kFieldsBeforeName]);
    uint8_t length;
    m_file.PreviewBytes(&length, 1);
    if (position + 1 + length == m_end) {
        // A length byte and the name, ending exactly at the box end.
        pName->SetCountedFormat(true);
        ScopeGuard restore([pName] { pName->SetCountedFormat(false); });
        ReadProperties(kFieldsBeforeName, 1);
        return;
    }

    // A zero-terminated name. Where no zero byte ends it before the box end
    // the bytes are not a name at all: the name stays empty and the bytes are
    // kept as they stand.
    uint64_t rest = m_end - position;
    if (rest > UINT32_MAX)
        THROW_EXCEPTION("atom 'text' is too large; " + std::to_string(rest) + " bytes after its fields");
    std::vector<uint8_t> bytes(rest);
    m_file.PreviewBytes(bytes.data(), uint32_t(rest));
    const void* zero = std::memchr(bytes.data(), 0, bytes.size());
    if (zero)
        ReadProperties(kFieldsBeforeName, 1);
    KeepRestOfBox(*this, "trailingBytes");
}

}  // namespace mp4::impl
