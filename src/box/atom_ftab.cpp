#include "src/box/atom_ftab.h"

#include "src/engine/property.h"

namespace mp4::impl {

MP4FtabAtom::MP4FtabAtom(MP4File& file) : MP4Atom(file, "ftab")
{
    MP4Integer16Property* pCount = new MP4Integer16Property(*this, "entryCount");
    AddProperty(pCount);
    MP4TableProperty* pTable = new MP4TableProperty(*this, "fontEntries", pCount);
    AddProperty(pTable);
    pTable->AddProperty(new MP4Integer16Property(*this, "fontID"));
    // A length byte, then the name: at most 255 bytes.
    pTable->AddProperty(new MP4StringProperty(*this, "name", true));
}

}  // namespace mp4::impl
