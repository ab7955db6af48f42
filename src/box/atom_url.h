// MP4UrlAtom: "url " and "alis", a data reference entry. Flags bit 0x000001
// says the media data is in the same file; only without it does a location
// follow on disk.
#pragma once

#include "src/box/atom_full.h"

namespace mp4::impl {

class MP4UrlAtom : public MP4FullAtom {
public:
    // The type ("url " or "alis") is the one the factory was given.
    MP4UrlAtom(MP4File& file, const char* type);

    // The location only when the self-contained flag is clear.
    void Read() override;
    // With a location the flag is cleared and the location written; without
    // one the flag is set and the location left out.
    void Write() override;

protected:
    MP4StringProperty* m_pLocation;
};

}  // namespace mp4::impl
