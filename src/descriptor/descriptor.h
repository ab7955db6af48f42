// MP4Descriptor: the base of every MPEG-4 descriptor (ISO/IEC 14496-1): a tag
// byte, an expandable length and fields read within that length. Mutate lets
// a descriptor decide from flag fields already read which optional fields
// follow. Descriptors live inside MP4DescriptorProperty lists, which create
// them by tag through CreateDescriptor.
#pragma once

#include <cstdint>

#include "src/engine/property.h"

namespace mp4::impl {

class MP4Descriptor {
public:
    MP4Descriptor(MP4Atom& parentAtom, uint8_t tag = 0);
    virtual ~MP4Descriptor();  // deletes every property
    MP4Descriptor(const MP4Descriptor&) = delete;
    MP4Descriptor& operator=(const MP4Descriptor&) = delete;

    // 0 = not known yet (taken from the file on reading).
    uint8_t GetTag() const { return m_tag; }
    void SetTag(uint8_t tag) { m_tag = tag; }
    MP4Atom& GetParentAtom() { return m_parentAtom; }

    void AddProperty(MP4Property* pProperty);
    uint32_t GetNumberOfProperties() { return m_pProperties.Size(); }
    MP4Property* GetProperty(uint32_t index) { return m_pProperties[index]; }
    // Asks each property in order; the index is not reset first.
    bool FindProperty(const char* name, MP4Property** ppProperty, uint32_t* pIndex = nullptr);

    virtual void Generate();
    // Header, ReadFields, then the bits left over in a partly read byte are
    // dropped.
    virtual void Read(MP4File& file);
    // Always with a 4-byte length, patched in place after the fields.
    virtual void Write(MP4File& file);
    // Its fields at the same indent; the descriptor prints no line of its own.
    virtual void Dump(uint8_t indent, bool dumpImplicits);
    // Marks optional fields implicit from flag fields already read; the base
    // does nothing.
    virtual void Mutate() {}

    void ReadHeader(MP4File& file);
    // count all ones = to the last property.
    void ReadProperties(MP4File& file, uint32_t startIndex = 0, uint32_t count = 0xFFFFFFFF);
    // The descriptor written into a new memory block; the caller owns *ppBytes.
    void WriteToMemory(MP4File& file, uint8_t** ppBytes, uint64_t* pNumBytes);

    uint8_t GetDepth();

protected:
    // The payload after the header: the fields before the mutation point,
    // Mutate, the rest. Descriptors whose layout depends on more than flags
    // read their own way here.
    virtual void ReadFields(MP4File& file);

    MP4Atom& m_parentAtom;
    uint8_t m_tag;
    uint64_t m_start = 0;  // file offset of the first data byte, after the length
    uint32_t m_size = 0;   // data length from the header
    MP4PropertyArray m_pProperties;
    uint32_t m_readMutatePoint = 0;  // fields read before Mutate
};

// The descriptor factory by tag: a new descriptor owned by the caller, or
// null when the tag makes none. MP4DescriptorProperty::NewDescriptor calls it.
MP4Descriptor* CreateDescriptor(MP4Atom& parentAtom, uint8_t tag);

}  // namespace mp4::impl
