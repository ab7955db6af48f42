// The OD command classes and their factory.
#include "src/descriptor/od_commands.h"

#include "src/engine/file.h"
#include "src/engine/property.h"

namespace mp4::impl {

namespace {

// The layout the ES update and remove commands share.
void AddESCommandFields(MP4Descriptor& d, MP4Atom& atom)
{
    d.AddProperty(new MP4BitfieldProperty(atom, "objectDescriptorId", 10));
    d.AddProperty(new MP4BitfieldProperty(atom, "pad", 6));
    d.AddProperty(new MP4DescriptorProperty(atom, "esIdRefs", 0x0F, 0x0F, true));
}

}  // namespace

MP4ODUpdateDescriptor::MP4ODUpdateDescriptor(MP4Atom& parentAtom) : MP4Descriptor(parentAtom, 0x01)
{
    AddProperty(new MP4DescriptorProperty(parentAtom, nullptr, 0x11, 0x11, true));
}

MP4ODRemoveDescriptor::MP4ODRemoveDescriptor(MP4Atom& parentAtom) : MP4Descriptor(parentAtom, 0x02)
{
    auto* pCount = new MP4Integer32Property(parentAtom, "entryCount");
    pCount->MakeImplicit();
    AddProperty(pCount);
    auto* pTable = new MP4TableProperty(parentAtom, "entries", pCount);
    AddProperty(pTable);
    pTable->AddProperty(new MP4BitfieldProperty(parentAtom, "objectDescriptorId", 10));
}

void MP4ODRemoveDescriptor::Read(MP4File& file)
{
    MP4ReadScope scope(file, UINT64_MAX, file.GetPosition());
    ReadHeader(file);
    // As many whole ids as the payload holds; the table checks them against
    // the bytes left before it makes room for them.
    auto* pCount = static_cast<MP4IntegerProperty*>(m_pProperties[0]);
    pCount->SetFixedValue(uint64_t(m_size) * 8 / 10);
    ReadProperties(file);
    file.ResetReadBits();
}

MP4ESUpdateDescriptor::MP4ESUpdateDescriptor(MP4Atom& parentAtom) : MP4Descriptor(parentAtom, 0x03)
{
    AddESCommandFields(*this, parentAtom);
}

MP4ESRemoveDescriptor::MP4ESRemoveDescriptor(MP4Atom& parentAtom) : MP4Descriptor(parentAtom, 0x04)
{
    AddESCommandFields(*this, parentAtom);
}

MP4Descriptor* MakeODCommand(MP4Atom& parentAtom, uint8_t tag)
{
    switch (tag) {
    case 0x01:
        return new MP4ODUpdateDescriptor(parentAtom);
    case 0x02:
        return new MP4ODRemoveDescriptor(parentAtom);
    case 0x03:
        return new MP4ESUpdateDescriptor(parentAtom);
    case 0x04:
        return new MP4ESRemoveDescriptor(parentAtom);
    default:
        return nullptr;
    }
}

}  // namespace mp4::impl
