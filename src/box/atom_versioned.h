// The bases of boxes whose fields after version and flags take their width
// from the version: the edit list and the movie, track and media headers.
// Their times and durations are 64-bit in version 1 and 32-bit in any other
// version, so those fields are added only once the version is known.
#pragma once

#include "src/box/atom_full.h"

namespace mp4::impl {

// The unity transformation matrix of the movie and track headers: nine
// big-endian 32-bit values (a, b, u, c, d, v, x, y, w).
inline constexpr uint8_t kUnityMatrix[36] = {
    0x00, 0x01, 0x00, 0x00, 0,    0,    0,    0,    0,    0,    0,    0,  //
    0,    0,    0,    0,    0x00, 0x01, 0x00, 0x00, 0,    0,    0,    0,  //
    0,    0,    0,    0,    0,    0,    0,    0,    0x40, 0x00, 0x00, 0x00,
};

// A time or duration field of the versioned boxes ("mvhd", "tkhd", "mdhd",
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

class MP4VersionedAtom : public MP4FullAtom {
public:
    // Declares "version" and "flags", both 0, as every full box does.
    MP4VersionedAtom(MP4File& file, const char* type);

    // The version decides the width of the fields that follow it.
    void Read() override;

protected:
    // The fields that depend on the version, with its widths.
    virtual void AddProperties(uint8_t version) = 0;
    // Sets the version, adds its fields, then the base generation.
    void GenerateVersion(uint8_t version);
};

// The movie, track and media headers: creation and modification time come
// first after version and flags.
class MP4TimedHeaderAtom : public MP4VersionedAtom {
public:
    using MP4VersionedAtom::MP4VersionedAtom;

    // Version 1 when the file writes 64-bit times for this type; creation
    // and modification time now.
    void Generate() override;

protected:
    // Set by AddProperties.
    MP4IntegerProperty* m_pCreationTime = nullptr;
    MP4IntegerProperty* m_pModificationTime = nullptr;
};

}  // namespace mp4::impl
