// MP4MvhdAtom: "mvhd", the movie header: times, the movie time scale and
// duration, rate, volume and the next free track id. Its times are 64-bit in
// version 1 and 32-bit in every other version.
#pragma once

#include "src/box/atom_versioned.h"

namespace mp4::impl {

class MP4MvhdAtom : public MP4TimedHeaderAtom {
public:
    explicit MP4MvhdAtom(MP4File& file);

    // Version 1 when the file writes 64-bit times; the current time, time
    // scale 1000, rate and volume 1.0, the unity matrix, next track id 1.
    void Generate() override;

protected:
    // The fields after version and flags, with times of the version's width.
    void AddProperties(uint8_t version) override;

    MP4Integer32Property* m_pTimeScale = nullptr;
    MP4Float32Property* m_pRate = nullptr;
    MP4Float32Property* m_pVolume = nullptr;
    MP4BytesProperty* m_pReserved = nullptr;
    MP4Integer32Property* m_pNextTrackId = nullptr;
};

}  // namespace mp4::impl
