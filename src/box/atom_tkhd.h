// MP4TkhdAtom: "tkhd", the track header: times, track id, duration in the
// movie time scale, layer, alternate group, volume, matrix and the visual
// size. Its times are 64-bit in version 1 and 32-bit in every other version.
#pragma once

#include "src/box/atom_versioned.h"

namespace mp4::impl {

class MP4TkhdAtom : public MP4TimedHeaderAtom {
public:
    explicit MP4TkhdAtom(MP4File& file);

    // Version 1 when the file writes 64-bit times; flags 0, the current
    // time, the unity matrix, everything else 0.
    void Generate() override;

protected:
    // The fields after version and flags, with times of the version's width.
    void AddProperties(uint8_t version) override;

    MP4BytesProperty* m_pMatrix = nullptr;
};

}  // namespace mp4::impl
