// MP4MdhdAtom: "mdhd", the media header: times, the media time scale and
// duration, and the packed ISO 639-2 language. Its times are 64-bit in
// version 1 and 32-bit in every other version.
#pragma once

#include "src/box/atom_versioned.h"

namespace mp4::impl {

// Generated: version 1 when the file writes 64-bit times; the current time,
// time scale and duration 0, language "und".
class MP4MdhdAtom : public MP4TimedHeaderAtom {
public:
    explicit MP4MdhdAtom(MP4File& file);

protected:
    // The fields after version and flags, with times of the version's width.
    void AddProperties(uint8_t version) override;
};

}  // namespace mp4::impl
