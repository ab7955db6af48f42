// The MPEG-4 object descriptor framework as MP4 files carry it: the initial
// object descriptor of "iods", the elementary stream descriptor of "esds" with
// its decoder configuration, decoder specific information and sync layer
// configuration, object descriptors, and the small descriptors that stand
// inside them. CreateDescriptor (declared with the base) gives every tag its
// class; tags 0x40-0x5F go on to the OCI factory and 0x0C to the QoS classes.
//
// The field names are what dotted paths use, for example
// "mdia.minf.stbl.stsd.mp4a.esds.decConfigDescr.objectTypeId".
#pragma once

#include <cstdint>

#include "src/descriptor/descriptor.h"

namespace mp4::impl {

// Logs the overrun line and throws "overran descriptor", as a field that
// starts past the end of the descriptor does; used where a length taken
// from the payload size would come out negative.
[[noreturn]] void ThrowDescriptorOverrun(MP4File& file, uint8_t tag, uint32_t size, uint32_t propertyIndex);

// Gives the bytes field at bytesIndex the payload of `size` bytes less the
// `before` bytes of fixed fields ahead of it; a payload too short for those
// is an overrun.
void SizeTrailingBytes(MP4Descriptor& descriptor, MP4File& file, uint32_t size, uint32_t bytesIndex, uint32_t before);

// Field makers for the descriptor constructors: each adds a property of the
// descriptor's parent atom to the descriptor, in file order.
struct DescriptorFields {
    DescriptorFields(MP4Descriptor& descriptor, MP4Atom& parentAtom) : d(descriptor), atom(parentAtom) {}

    void u8(const char* name) { d.AddProperty(new MP4Integer8Property(atom, name)); }
    void u16(const char* name) { d.AddProperty(new MP4Integer16Property(atom, name)); }
    void u32(const char* name) { d.AddProperty(new MP4Integer32Property(atom, name)); }
    void bits(const char* name, uint8_t numBits) { d.AddProperty(new MP4BitfieldProperty(atom, name, numBits)); }
    void bytes(const char* name, uint32_t size = 0) { d.AddProperty(new MP4BytesProperty(atom, name, size)); }

    MP4Descriptor& d;
    MP4Atom& atom;
};

// Fixed fields by tag: supplementary content identification (0x08), IPI and
// IPMP descriptor pointers (0x09, 0x0A), ES_ID_Inc (0x0E), ES_ID_Ref (0x0F)
// and the extension profile level descriptor (0x13).
class MP4BaseDescriptor : public MP4Descriptor {
public:
    MP4BaseDescriptor(MP4Atom& parentAtom, uint8_t tag);
};

// Fields by tag ending in a run of bytes that takes the rest of the payload:
// decoder specific information (0x05), IPMP descriptor (0x0B), registration
// (0x0D) and the extension descriptors (0x80-0xFE).
class MP4BytesDescriptor : public MP4Descriptor {
public:
    MP4BytesDescriptor(MP4Atom& parentAtom, uint8_t tag);

protected:
    void ReadFields(MP4File& file) override;

    uint32_t m_sizeOffset = 0;  // payload bytes before the bytes field
    uint32_t m_bytesIndex = 0;  // position of the bytes field
};

// Initial object descriptor (0x10, or 0x02 where the ISMA form asks for it).
class MP4IODescriptor : public MP4Descriptor {
public:
    explicit MP4IODescriptor(MP4Atom& parentAtom);
    void Generate() override;
    void Mutate() override;
};

// Object descriptor (0x11, or 0x01 inside an OD update command).
class MP4ODescriptor : public MP4Descriptor {
public:
    explicit MP4ODescriptor(MP4Atom& parentAtom);
    void Generate() override;
    void Mutate() override;
};

// Elementary stream descriptor (0x03). Generating it generates its decoder
// and sync layer configuration descriptors.
class MP4ESDescriptor : public MP4Descriptor {
public:
    explicit MP4ESDescriptor(MP4Atom& parentAtom);
    void Mutate() override;
};

// Decoder configuration descriptor (0x04).
class MP4DecConfigDescriptor : public MP4Descriptor {
public:
    explicit MP4DecConfigDescriptor(MP4Atom& parentAtom);
    void Generate() override;
};

// Sync layer configuration descriptor (0x06): the predefined byte decides
// which of the other fields are on file.
class MP4SLConfigDescriptor : public MP4Descriptor {
public:
    explicit MP4SLConfigDescriptor(MP4Atom& parentAtom);
    void Generate() override;
    void Mutate() override;

protected:
    void ReadFields(MP4File& file) override;
};

// Content identification descriptor (0x07).
class MP4ContentIdDescriptor : public MP4Descriptor {
public:
    explicit MP4ContentIdDescriptor(MP4Atom& parentAtom);
    void Mutate() override;

protected:
    void ReadFields(MP4File& file) override;
};

}  // namespace mp4::impl
