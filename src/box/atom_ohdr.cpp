/*
 * Reads the box in two passes, because the sizes of its last three fields are themselves fields.
 * The first pass loads everything up to the lengths, which are then copied into the text
 * properties, and the second loads the texts. The string class moves exactly the length it was
 * given, so it must be set before each read.
 */
#include "src/box/atom_ohdr.h"

#include <cstring>

#include "src/engine/file.h"
#include "src/util/array.h"
#include "src/util/exception.h"
#include "src/util/utilities.h"

namespace mp4::impl {

namespace {

// Positions in the property list. Version and flags take 0 and 1, so the constructor's first field
// is 2; adding or moving a field there shifts these.
enum : uint32_t {
    kContentIDLength = 5,
    kRightsIssuerURLLength = 6,
    kTextualHeadersLength = 7,
    kContentID = 8,
    kRightsIssuerURL = 9,
    kTextualHeaders = 10,
};

}  // namespace

OhdrMP4StringProperty::OhdrMP4StringProperty(MP4Atom& parentAtom, const char* name)
    : MP4StringProperty(parentAtom, name)
{
}

void OhdrMP4StringProperty::Read(MP4File& file, uint32_t index)
{
    if (m_implicit)
        return;
    char*& slot = m_values[index];
    // The slot is cleared before the length check, so a throw leaves it null and not pointing at
    // freed memory.
    MP4ReleaseMemory(slot);
    slot = nullptr;
    if (m_fixedLength > file.GetBytesLeftToRead())
        throw new Exception(PropertyOverrunText(m_parentAtom, m_name), __FILE__, __LINE__, "Read");
    // One byte more than the text: a length of 5 takes a 6-byte block whose last byte stays zero.
    char* text = static_cast<char*>(MP4Malloc(size_t(m_fixedLength) + 1));
    std::memset(text, 0, size_t(m_fixedLength) + 1);
    // Stored before the read, so the property already holds the block if ReadBytes throws.
    slot = text;
    file.ReadBytes(reinterpret_cast<uint8_t*>(text), m_fixedLength);
}

void OhdrMP4StringProperty::Write(MP4File& file, uint32_t index)
{
    // Exactly the recorded length, as any fixed-length text: bytes read keep
    // any zero bytes inside them, and a text set through the property is
    // held in a zero-filled block of that length. Only a length of 0 differs
    // from the plain text, which would write a terminating zero.
    if (m_fixedLength == 0)
        return;
    MP4StringProperty::Write(file, index);
}

MP4OhdrAtom::MP4OhdrAtom(MP4File& file) : MP4FullAtom(file, "ohdr")
{
    AddProperty(new MP4Integer8Property(*this, "EncryptionMethod"));
    AddProperty(new MP4Integer8Property(*this, "EncryptionPadding"));
    AddProperty(new MP4Integer64Property(*this, "PlaintextLength"));
    AddProperty(new MP4Integer16Property(*this, "ContentIDLength"));
    AddProperty(new MP4Integer16Property(*this, "RightsIssuerURLLength"));
    AddProperty(new MP4Integer16Property(*this, "TextualHeadersLength"));
    AddProperty(new OhdrMP4StringProperty(*this, "ContentID"));
    AddProperty(new OhdrMP4StringProperty(*this, "RightsIssuerURL"));
    AddProperty(new MP4BytesProperty(*this, "TextualHeaders"));
}

void MP4OhdrAtom::Read()
{
    // Here kContentID serves as a count: 8 properties from 0, ending with the last length.
    ReadProperties(0, kContentID);

    auto length = [this](uint32_t index) {
        return uint32_t(static_cast<MP4Integer16Property*>(m_pProperties[index])->GetValue());
    };
    static_cast<OhdrMP4StringProperty*>(m_pProperties[kContentID])->FixLength(length(kContentIDLength));
    static_cast<OhdrMP4StringProperty*>(m_pProperties[kRightsIssuerURL])->FixLength(length(kRightsIssuerURLLength));
    static_cast<MP4BytesProperty*>(m_pProperties[kTextualHeaders])->FixValueSize(length(kTextualHeadersLength));

    ReadProperties(kContentID);
    Skip();
}

}  // namespace mp4::impl
