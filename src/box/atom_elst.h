// MP4ElstAtom: "elst", the edit list of a track: rows of segment duration
// (movie time scale), media time and media rate. Durations and times are
// 64-bit in version 1 and 32-bit in every other version.
#pragma once

#include "src/box/atom_versioned.h"

namespace mp4::impl {

class MP4ElstAtom : public MP4VersionedAtom {
public:
    explicit MP4ElstAtom(MP4File& file);

    // Version 0, no rows.
    void Generate() override;

protected:
    // The columns of "entries", of the version's width.
    void AddProperties(uint8_t version) override;

    MP4TableProperty* m_pEntries;
};

}  // namespace mp4::impl
