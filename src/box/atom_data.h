// "data": one value of an iTunes-style item: a type word (reserved bits, a
// type set and the basic type of the value), a locale, then the value bytes,
// which fill the rest of the box.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

class MP4DataAtom : public MP4Atom {
public:
    explicit MP4DataAtom(MP4File& file);
    // Sizes the value to the payload less the 8 bytes before it.
    void Read() override;

    // The fields, for the metadata code to read and set directly.
    MP4Integer16Property& typeReserved;
    MP4Integer8Property& typeSetIdentifier;
    MP4BasicTypeProperty& typeCode;
    MP4Integer32Property& locale;
    MP4BytesProperty& metadata;
};

}  // namespace mp4::impl
