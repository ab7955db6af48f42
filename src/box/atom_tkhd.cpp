// MP4TkhdAtom: "tkhd", the track header.
#include "src/box/atom_tkhd.h"

#include "src/engine/property.h"

namespace mp4::impl {

MP4TkhdAtom::MP4TkhdAtom(MP4File& file) : MP4TimedHeaderAtom(file, "tkhd") {}

// Version 1 widens creationTime, modificationTime and duration from 4 to 8 bytes each, which makes
// the box 12 bytes longer than in version 0.
void MP4TkhdAtom::AddProperties(uint8_t version)
{
    auto time = [this, version](const char* name) { return AddVersionedIntegerProperty(*this, name, version); };
    // Volume is stored in 16 bits, width and height in 32.
    auto fixed = [this](const char* name, bool fixed16) {
        MP4Float32Property* pProperty = new MP4Float32Property(*this, name);
        if (fixed16)
            pProperty->UseFixed16Format();
        else
            pProperty->UseFixed32Format();
        AddProperty(pProperty);
    };

    // Both time fields are kept in members because the base class Generate sets them through these
    // pointers.
    m_pCreationTime = time("creationTime");
    m_pModificationTime = time("modificationTime");
    AddProperty(new MP4Integer32Property(*this, "trackId"));
    DeclareReserved("reserved1", 4);
    time("duration");
    DeclareReserved("reserved2", 8);
    AddProperty(new MP4Integer16Property(*this, "layer"));
    AddProperty(new MP4Integer16Property(*this, "alternate_group"));
    fixed("volume", true);
    DeclareReserved("reserved3", 2);
    m_pMatrix = new MP4BytesProperty(*this, "matrix", 36);
    AddProperty(m_pMatrix);
    fixed("width", false);
    fixed("height", false);
}

void MP4TkhdAtom::Generate()
{
    // Must run first: it reaches AddProperties, which creates m_pMatrix; until then the pointer is
    // null.
    MP4TimedHeaderAtom::Generate();
    m_pMatrix->SetValue(kUnityMatrix, sizeof(kUnityMatrix));
}

}  // namespace mp4::impl
