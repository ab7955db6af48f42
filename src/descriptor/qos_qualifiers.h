// The QoS descriptor (descriptor tag 0x0C) and the QoS qualifiers it holds.
// Qualifier tags (0x01-0x04, 0x41-0x43) overlap the descriptor tags, so the
// qualifier list has a factory of its own.
#pragma once

#include <cstdint>

#include "src/descriptor/descriptor.h"
#include "src/engine/property.h"

namespace mp4::impl {

// Fields by tag: the QoS descriptor (0x0C: "predefined" and its
// "qualifiers") and the known qualifiers (maximum and preferred maximum
// delay, loss probability, maximum gap loss, maximum and average access
// unit size, maximum access unit rate). Other tags have no fields.
class MP4QosDescriptorBase : public MP4Descriptor {
public:
    MP4QosDescriptorBase(MP4Atom& parentAtom, uint8_t tag);
    // A qualifier whose payload is shorter than its field is an overrun,
    // not a field that takes the bytes of the next qualifier.
    void Read(MP4File& file) override;
};

// A qualifier of a tag we do not know, kept as its payload bytes ("data");
// its tag is set by the qualifier factory.
class MP4UnknownQosQualifier : public MP4Descriptor {
public:
    explicit MP4UnknownQosQualifier(MP4Atom& parentAtom);
    void Read(MP4File& file) override;
};

// The qualifier list of a QoS descriptor: every tag it reads makes a
// qualifier, known or not.
class MP4QosQualifierProperty : public MP4DescriptorProperty {
public:
    MP4QosQualifierProperty(MP4Atom& parentAtom, const char* name, uint8_t tagsStart, uint8_t tagsEnd, bool mandatory,
                            bool onlyOne);
    MP4Descriptor* NewDescriptor(MP4Atom& parentAtom, uint8_t tag) override;
};

}  // namespace mp4::impl
