// MP4Ac3Atom: "ac-3", the AC-3 audio sample entry.
#include "src/box/atom_ac3.h"

#include "src/box/sample_entry_fields.h"
#include "src/engine/property.h"

namespace mp4::impl {

MP4Ac3Atom::MP4Ac3Atom(MP4File& file) : MP4Atom(file, "ac-3")
{
    DeclareReserved("reserved1", 6);
    AddProperty(new MP4Integer16Property(*this, "dataReferenceIndex"));
    DeclareReserved("reserved2", 8);
    AddProperty(new MP4Integer16Property(*this, "channelCount"));
    AddProperty(new MP4Integer16Property(*this, "sampleSize"));
    DeclareReserved("reserved3", 4);
    // Sixteen bits hold whole hertz up to 65535; 48000 is stored as 48000.
    AddProperty(new MP4Integer16Property(*this, "samplingRate"));
    DeclareReserved("reserved4", 2);

    DeclareChild("dac3", true, true);
}

void MP4Ac3Atom::Generate()
{
    MP4Atom::Generate();
    // The numbers are positions in the constructor's order, where the reserved runs count too:
    // reserved1 is 0 and reserved2 is 2. A field inserted earlier shifts those after it.
    SetIntegerAt(*this, 1, 1);   // dataReferenceIndex
    SetIntegerAt(*this, 3, 2);   // channelCount
    SetIntegerAt(*this, 4, 16);  // sampleSize
}

}  // namespace mp4::impl
