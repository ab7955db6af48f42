// Object descriptor commands, the access units of an object descriptor
// stream: update and remove object descriptors, update and remove elementary
// stream references. Their tags 1 to 4 are also descriptor tags, so they have
// a factory of their own, MakeODCommand.
#pragma once

#include <cstdint>

#include "src/descriptor/descriptor.h"

namespace mp4::impl {

// 0x01: the object descriptors to update, in one unnamed list (tag 0x11;
// narrowed to 0x01 where ES descriptors are carried inline).
class MP4ODUpdateDescriptor : public MP4Descriptor {
public:
    explicit MP4ODUpdateDescriptor(MP4Atom& parentAtom);
};

// 0x02: ten-bit object descriptor ids packed without gaps; their number is
// what the payload holds, so "entryCount" is never on file.
class MP4ODRemoveDescriptor : public MP4Descriptor {
public:
    explicit MP4ODRemoveDescriptor(MP4Atom& parentAtom);
    void Read(MP4File& file) override;
};

// 0x03: an object descriptor id and the ES_ID_Refs to add to it.
class MP4ESUpdateDescriptor : public MP4Descriptor {
public:
    explicit MP4ESUpdateDescriptor(MP4Atom& parentAtom);
};

// 0x04: an object descriptor id and the ES_ID_Refs to remove from it.
class MP4ESRemoveDescriptor : public MP4Descriptor {
public:
    explicit MP4ESRemoveDescriptor(MP4Atom& parentAtom);
};

// A new command of that tag, owned by the caller; null for any tag but 0x01-0x04.
MP4Descriptor* MakeODCommand(MP4Atom& parentAtom, uint8_t tag);

}  // namespace mp4::impl
