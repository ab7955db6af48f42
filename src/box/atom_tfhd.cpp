// MP4TfhdAtom: "tfhd", the track fragment header, whose optional fields
// follow from its flags.
#include "src/box/atom_tfhd.h"

#include "src/engine/property.h"

namespace mp4::impl {

MP4TfhdAtom::MP4TfhdAtom(MP4File& file) : MP4FullAtom(file, "tfhd")
{
    AddProperty(new MP4Integer32Property(*this, "trackId"));
}

void MP4TfhdAtom::AddProperties(uint32_t flags)
{
    // The tests run in the order the fields have on disk, so a new one must go in at its place.
    // Flags 0x000022, for example, give sampleDescriptionIndex followed by defaultSampleFlags.
    if (flags & 0x000001)
        AddProperty(new MP4Integer64Property(*this, "baseDataOffset"));
    if (flags & 0x000002)
        AddProperty(new MP4Integer32Property(*this, "sampleDescriptionIndex"));
    if (flags & 0x000008)
        AddProperty(new MP4Integer32Property(*this, "defaultSampleDuration"));
    if (flags & 0x000010)
        AddProperty(new MP4Integer32Property(*this, "defaultSampleSize"));
    if (flags & 0x000020)
        AddProperty(new MP4Integer32Property(*this, "defaultSampleFlags"));
}

void MP4TfhdAtom::Read()
{
    ReadProperties(0, 3);
    // The flags are known only after the first three properties are read; the optional fields then
    // start at property 3.
    AddProperties(CurrentFlags());
    ReadProperties(3);
    Skip();
}

}  // namespace mp4::impl
