/*
 * Handles one box type whose fields depend on the parent box. Generate and Read compare the
 * parent's type with "stsd" and "hnti", add the matching field list and set m_hasLayout, so a
 * later call reuses the fields instead of appending them again. The SDP text carries no length of
 * its own, so reading derives it from the box end and Write from the string.
 */
#include "src/box/atom_rtp.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "src/box/atoms_text_meta_support.h"
#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/util/exception.h"
#include "src/util/log.h"

namespace mp4::impl {

namespace {

// A null parent matches nothing, so Write on a box without a parent falls through to the base
// class.
bool ParentIs(MP4Atom* pParent, const char* type)
{
    return pParent && std::strncmp(pParent->GetType(), type, 4) == 0;
}

}  // namespace

MP4RtpAtom::MP4RtpAtom(MP4File& file) : MP4Atom(file, "rtp ") {}

void MP4RtpAtom::AddHintSampleEntryLayout()
{
    m_hasLayout = true;
    // Generate sets its defaults by position: this reserved run is property 0, which puts
    // dataReferenceIndex at 1 and highestCompatibleVersion at 3. A field inserted ahead of them
    // would shift those indexes.
    DeclareReserved("reserved1", 6);
    AddProperty(new MP4Integer16Property(*this, "dataReferenceIndex"));
    AddProperty(new MP4Integer16Property(*this, "hintTrackVersion"));
    AddProperty(new MP4Integer16Property(*this, "highestCompatibleVersion"));
    AddProperty(new MP4Integer32Property(*this, "maxPacketSize"));
    DeclareChild("tims", true, true);
    DeclareChild("tsro", false, true);
    DeclareChild("snro", false, true);
}

void MP4RtpAtom::AddSessionDescriptionFields()
{
    m_hasLayout = true;
    MP4StringProperty* pFormat = new MP4StringProperty(*this, "descriptionFormat");
    // The format is a four-character code with no terminator, so its length is fixed; the text
    // follows it directly.
    pFormat->FixLength(4);
    AddProperty(pFormat);
    AddProperty(new MP4StringProperty(*this, "sdpText"));
}

void MP4RtpAtom::Generate()
{
    ASSERT(m_pParentAtom);
    // Once the fields exist only the base class runs; the defaults below are set just when the
    // layout is first added.
    if (m_hasLayout) {
        MP4Atom::Generate();
        return;
    }
    if (ParentIs(m_pParentAtom, "stsd")) {
        AddHintSampleEntryLayout();
        MP4Atom::Generate();
        ZeroReservedRuns(*this);
        static_cast<MP4Integer16Property*>(m_pProperties[1])->SetValue(1);  // dataReferenceIndex
        static_cast<MP4Integer16Property*>(m_pProperties[2])->SetValue(1);  // hintTrackVersion
        static_cast<MP4Integer16Property*>(m_pProperties[3])->SetValue(1);  // highestCompatibleVersion
    } else if (ParentIs(m_pParentAtom, "hnti")) {
        AddSessionDescriptionFields();
        MP4Atom::Generate();
        static_cast<MP4StringProperty*>(m_pProperties[0])->SetValue("sdp ");
    } else {
        globalLog.printWarning("%s: \"%s\": rtp atom in unexpected context, can not generate", "Generate",
                               LogFileName());
    }
}

void MP4RtpAtom::Read()
{
    ASSERT(m_pParentAtom);
    if (ParentIs(m_pParentAtom, "stsd")) {
        if (!m_hasLayout)
            AddHintSampleEntryLayout();
        MP4Atom::Read();
    } else if (ParentIs(m_pParentAtom, "hnti")) {
        if (!m_hasLayout)
            AddSessionDescriptionFields();
        ReadHntiType();
    } else {
        globalLog.printVerbose1("rtp atom in unexpected context, can not read");
        // Kept whole, so that writing the box back loses nothing.
        if (!m_hasLayout) {
            m_hasLayout = true;
            KeepRestOfBox(*this, "data");
        } else {
            ReadProperties();
        }
    }
    Skip();
}

void MP4RtpAtom::ReadHntiType()
{
    ReadProperties(0, 1);

    // Everything up to the box end is the SDP text.
    uint64_t position = m_file.GetPosition();
    // The comparison keeps the unsigned subtraction from wrapping: an end of 1000 and a position
    // of 960 give 40 bytes, a position past the end gives 0.
    uint64_t size = position < m_end ? m_end - position : 0;
    if (size >= UINT32_MAX)
        THROW_EXCEPTION("atom 'rtp ' is too large; its SDP text of " + std::to_string(size) +
                        " bytes cannot be held in memory");
    ReadTextField(m_file, static_cast<MP4StringProperty*>(m_pProperties[1]), uint32_t(size));
}

void MP4RtpAtom::Write()
{
    // The count is checked because a box under "hnti" that was neither generated nor read has no
    // fields, and index 1 below would not exist.
    if (!ParentIs(m_pParentAtom, "hnti") || m_pProperties.Size() != 2) {
        MP4Atom::Write();
        return;
    }
    // The text goes out as it stands, without the zero byte of a C string.
    MP4StringProperty* pSdp = static_cast<MP4StringProperty*>(m_pProperties[1]);
    const char* text = pSdp->GetValue();
    uint32_t length = text ? uint32_t(std::strlen(text)) : 0;
    StartWrite(false);
    WritePropertyList(0, 1);
    m_file.WriteBytes(reinterpret_cast<const uint8_t*>(text), length);
    WriteChildList();
    FinishWrite(false);
}

}  // namespace mp4::impl
