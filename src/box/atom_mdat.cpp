// MP4MdatAtom: "mdat", the media data.
#include "src/box/atom_mdat.h"

#include "src/util/exception.h"

namespace mp4::impl {

MP4MdatAtom::MP4MdatAtom(MP4File& file) : MP4Atom(file, "mdat") {}

void MP4MdatAtom::Read()
{
    Skip();
}

void MP4MdatAtom::Write()
{
    ASSERT(false);
}

}  // namespace mp4::impl
