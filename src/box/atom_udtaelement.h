// A QuickTime-style user-data element directly inside "udta" ("©nam",
// "©day", the track or movie "name" and the other element types the factory
// lists): the whole payload is its value.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

class MP4UdtaElementAtom : public MP4Atom {
public:
    MP4UdtaElementAtom(MP4File& file, const char* type);
    // Sizes the value to the whole payload.
    void Read() override;

    MP4BytesProperty& value;
};

}  // namespace mp4::impl
