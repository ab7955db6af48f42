// MP4StblAtom: "stbl", the sample table.
#include "src/box/atom_stbl.h"

#include "src/engine/file.h"

namespace mp4::impl {

MP4StblAtom::MP4StblAtom(MP4File& file) : MP4Atom(file, "stbl")
{
    DeclareChild("stsd", true, true);
    DeclareChild("stts", true, true);
    DeclareChild("ctts", false, true);
    DeclareChild("stsz", true, true);
    // Sizes are generated as "stsz", the mandatory table; "stz2" is optional, so it is expected on
    // reading but not generated.
    DeclareChild("stz2", false, true);
    DeclareChild("stsc", true, true);
    DeclareChild("stco", false, true);
    DeclareChild("co64", false, true);
    DeclareChild("stss", false, true);
    DeclareChild("stsh", false, true);
    DeclareChild("stdp", false, true);
    DeclareChild("sdtp", false, true);
}

void MP4StblAtom::Generate()
{
    MP4Atom::Generate();

    // Both offset tables are declared optional, so the base class generates neither and exactly
    // one is added here.
    AddGeneratedChild(m_file.Wants64Bit("stbl") ? "co64" : "stco");
}

}  // namespace mp4::impl
