// MP4MvhdAtom: "mvhd", the movie header: times, the movie time scale and
// duration, rate, volume and the next free track id. Its times are 64-bit in
// version 1 and 32-bit in every other version.
#pragma once

#include "src/mp4atom.h"

namespace mp4::impl {

// The unity transformation matrix of the movie and track headers: nine
// big-endian 32-bit values (a, b, u, c, d, v, x, y, w).
inline constexpr uint8_t kUnityMatrix[36] = {
    0x00, 0x01, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0x00, 0x01, 0x00, 0x00, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x00, 0x00, 0x00,
};

// A time or duration field of the versioned headers ("mvhd", "tkhd", "mdhd",
// "elst"): 64 bits wide in version 1, 32 bits in any other version.
inline MP4IntegerProperty* NewVersionedIntegerProperty(MP4Atom& atom, const char* name, uint8_t version)
{
    if (version == 1)
        return new MP4Integer64Property(atom, name);
    return new MP4Integer32Property(atom, name);
}

// The same field appended to the atom's own fields.
inline MP4IntegerProperty* AddVersionedIntegerProperty(MP4Atom& atom, const char* name, uint8_t version)
{
    MP4IntegerProperty* pProperty = NewVersionedIntegerProperty(atom, name, version);
    atom.AddProperty(pProperty);
    return pProperty;
}

class MP4MvhdAtom : public MP4Atom {
public:
    explicit MP4MvhdAtom(MP4File& file);

    // Version 1 when the file writes 64-bit times; the current time, time
    // scale 1000, rate and volume 1.0, the unity matrix, next track id 1.
    void Generate() override;
    // The version decides the width of the times that follow it.
    void Read() override;

protected:
    // The fields after version and flags, with times of the version's width.
    void AddProperties(uint8_t version);

    MP4IntegerProperty* m_pCreationTime = nullptr;
    MP4IntegerProperty* m_pModificationTime = nullptr;
    MP4Integer32Property* m_pTimeScale = nullptr;
    MP4Float32Property* m_pRate = nullptr;
    MP4Float32Property* m_pVolume = nullptr;
    MP4BytesProperty* m_pReserved = nullptr;
    MP4Integer32Property* m_pNextTrackId = nullptr;
};

}  // namespace mp4::impl
