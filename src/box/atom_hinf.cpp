// MP4HinfAtom: "hinf", the hint statistics.
#include "src/box/atom_hinf.h"

#include <cstdint>

#include "src/util/array.h"

namespace mp4::impl {

MP4HinfAtom::MP4HinfAtom(MP4File& file) : MP4Atom(file, "hinf")
{
    DeclareChild("trpy", false, true);
    DeclareChild("nump", false, true);
    DeclareChild("tpyl", false, true);
    DeclareChild("maxr");
    DeclareChild("dmed", false, true);
    DeclareChild("dimm", false, true);
    DeclareChild("drep", false, true);
    DeclareChild("tmin", false, true);
    DeclareChild("tmax", false, true);
    DeclareChild("pmax", false, true);
    DeclareChild("dmax", false, true);
    DeclareChild("payt", false, true);
}

void MP4HinfAtom::Generate()
{
    // No fields of its own: the base generation would make no child either,
    // since none is mandatory.
    for (uint32_t i = 0; i < m_pChildDecls.Size(); i++)
        AddGeneratedChild(m_pChildDecls[i]->type);
}

}  // namespace mp4::impl
