// "ohdr": the common headers of an OMA DRM protected track: encryption
// method and padding, the plain length, and three texts whose lengths stand
// before them (content id, rights issuer address, textual headers).
#pragma once

#include "src/box/atom_full.h"

namespace mp4::impl {

// A text of exactly its fixed length on file, with no length byte and no
// terminating zero; a fixed length of 0 moves no bytes at all. In memory the
// text is zero-terminated. The length is set from outside, by the box that
// read it.
class OhdrMP4StringProperty : public MP4StringProperty {
public:
    OhdrMP4StringProperty(MP4Atom& parentAtom, const char* name);
    void Read(MP4File& file, uint32_t index = 0) override;
    void Write(MP4File& file, uint32_t index = 0) override;
};

class MP4OhdrAtom : public MP4FullAtom {
public:
    explicit MP4OhdrAtom(MP4File& file);
    // The three lengths first; they size the three texts after them. The
    // texts are written back with the lengths read.
    void Read() override;
};

}  // namespace mp4::impl
