// The QoS descriptor, its qualifiers and the qualifier factory.
#include "src/descriptor/qos_qualifiers.h"

#include "src/descriptor/mpeg4_descriptors.h"
#include "src/engine/file.h"

namespace mp4::impl {

// The tag alone decides the layout, so one class serves the descriptor and its known qualifiers.
// Each of those qualifiers has exactly one 32-bit field.
MP4QosDescriptorBase::MP4QosDescriptorBase(MP4Atom& parentAtom, uint8_t tag) : MP4Descriptor(parentAtom, tag)
{
    auto u32 = [&](const char* name) { AddProperty(new MP4Integer32Property(parentAtom, name)); };
    switch (tag) {
    case 0x0C:  // the QoS descriptor: its qualifiers follow whatever "predefined" says
        AddProperty(new MP4Integer8Property(parentAtom, "predefined"));
        // The range takes every tag but 0, so qualifiers with unknown tags are read too.
        AddProperty(new MP4QosQualifierProperty(parentAtom, "qualifiers", 0x01, 0xFF, false, false));
        break;
    case 0x01:
        u32("maxDelay");
        break;
    case 0x02:
        u32("prefMaxDelay");
        break;
    case 0x03:
        AddProperty(new MP4Float32Property(parentAtom, "lossProb"));
        break;
    case 0x04:
        u32("maxGapLoss");
        break;
    case 0x41:
        u32("maxAUSize");
        break;
    case 0x42:
        u32("avgAUSize");
        break;
    case 0x43:
        u32("maxAURate");
        break;
    default:
        break;
    }
}

void MP4QosDescriptorBase::Read(MP4File& file)
{
    MP4Descriptor::Read(file);
    // The base reads the field without regard to the payload size, so the position is compared
    // afterwards. A payload of 2 bytes with a 32-bit field ends 2 bytes too far and throws. The
    // descriptor 0x0C and tags without fields are exempt.
    if (m_tag != 0x0C && m_pProperties.Size() > 0 && file.GetPosition() > m_start + m_size) {
        ThrowDescriptorOverrun(file, m_tag, m_size, 0);
    }
}

MP4UnknownQosQualifier::MP4UnknownQosQualifier(MP4Atom& parentAtom) : MP4Descriptor(parentAtom, 0)
{
    AddProperty(new MP4BytesProperty(parentAtom, "data"));
}

void MP4UnknownQosQualifier::Read(MP4File& file)
{
    MP4ReadScope scope(file, UINT64_MAX, file.GetPosition());
    ReadHeader(file);
    // The bytes field cannot tell its own length, so it gets the payload size after the header is
    // read and before the properties are.
    static_cast<MP4BytesProperty*>(m_pProperties[0])->SetValueSize(m_size);
    ReadProperties(file);
    file.ResetReadBits();
}

MP4QosQualifierProperty::MP4QosQualifierProperty(MP4Atom& parentAtom, const char* name, uint8_t tagsStart,
                                                 uint8_t tagsEnd, bool mandatory, bool onlyOne)
    : MP4DescriptorProperty(parentAtom, name, tagsStart, tagsEnd, mandatory, onlyOne)
{
}

// In this list the tags mean qualifiers: 0x03 makes a loss probability, not a descriptor. Even
// 0x0C falls to the default and is kept as bytes, so a QoS descriptor does not nest in itself.
MP4Descriptor* MP4QosQualifierProperty::NewDescriptor(MP4Atom& parentAtom, uint8_t tag)
{
    switch (tag) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x41:
    case 0x42:
    case 0x43:
        return new MP4QosDescriptorBase(parentAtom, tag);
    default: {
        MP4Descriptor* pQualifier = new MP4UnknownQosQualifier(parentAtom);
        // Without this the qualifier would keep the tag 0 of its constructor.
        pQualifier->SetTag(tag);
        return pQualifier;
    }
    }
}

}  // namespace mp4::impl
