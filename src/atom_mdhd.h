// MP4MdhdAtom: "mdhd", the media header: times, the media time scale and
// duration, and the packed ISO 639-2 language. Its times are 64-bit in
// version 1 and 32-bit in every other version.
#pragma once

#include "src/mp4atom.h"

namespace mp4::impl {

class MP4MdhdAtom : public MP4Atom {
public:
    explicit MP4MdhdAtom(MP4File& file);

    // Version 1 when the file writes 64-bit times; the current time, time
    // scale and duration 0, language "und".
    void Generate() override;
    // The version decides the width of the times that follow it.
    void Read() override;

protected:
    // The fields after version and flags, with times of the version's width.
    void AddProperties(uint8_t version);

    MP4IntegerProperty* m_pCreationTime = nullptr;
    MP4IntegerProperty* m_pModificationTime = nullptr;
};

}  // namespace mp4::impl
