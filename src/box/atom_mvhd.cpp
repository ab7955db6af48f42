// MP4MvhdAtom: "mvhd", the movie header.
#include "src/box/atom_mvhd.h"

#include <cstring>

#include "src/engine/property.h"

namespace mp4::impl {

MP4MvhdAtom::MP4MvhdAtom(MP4File& file) : MP4TimedHeaderAtom(file, "mvhd") {}

// The AddProperty calls run in the order of the fields on file, so moving one changes the box
// layout.
void MP4MvhdAtom::AddProperties(uint8_t version)
{
    auto time = [this, version](const char* name) { return AddVersionedIntegerProperty(*this, name, version); };

    m_pCreationTime = time("creationTime");
    m_pModificationTime = time("modificationTime");
    m_pTimeScale = new MP4Integer32Property(*this, "timeScale");
    AddProperty(m_pTimeScale);
    time("duration");
    m_pRate = new MP4Float32Property(*this, "rate");
    // 16.16 fixed point: a rate of 1.0 is stored as 0x00010000. The volume below is 8.8, so its
    // 1.0 is 0x0100.
    m_pRate->UseFixed32Format();
    AddProperty(m_pRate);
    m_pVolume = new MP4Float32Property(*this, "volume");
    m_pVolume->UseFixed16Format();
    AddProperty(m_pVolume);
    // Reserved words, the matrix and the pre-defined words, kept as one run.
    m_pReserved = new MP4BytesProperty(*this, "reserved1", 70);
    m_pReserved->MakeReadOnly();
    AddProperty(m_pReserved);
    m_pNextTrackId = new MP4Integer32Property(*this, "nextTrackId");
    AddProperty(m_pNextTrackId);
}

void MP4MvhdAtom::Generate()
{
    // Must come first: the field pointers used below are null until AddProperties has run.
    MP4TimedHeaderAtom::Generate();
    m_pTimeScale->SetValue(1000);
    m_pRate->SetValue(1.0f);
    m_pVolume->SetValue(1.0f);

    uint8_t reserved[70] = {};
    // The 70 bytes are 10 reserved, the 36-byte matrix and 24 pre-defined, so the matrix starts at
    // offset 10.
    std::memcpy(reserved + 10, kUnityMatrix, sizeof(kUnityMatrix));
    m_pReserved->SetFixedValue(reserved, sizeof(reserved));

    m_pNextTrackId->SetValue(1);
}

}  // namespace mp4::impl
