/*
 * Describes a chapter list as one reserved byte, a 32-bit count and a table of start times and
 * titles whose row number comes from that count.
 */
#include "src/box/atom_chpl.h"

#include "src/engine/atom.h"
#include "src/engine/property.h"

namespace mp4::impl {

MP4ChplAtom::MP4ChplAtom(MP4File& file) : MP4FullAtom(file, "chpl")
{
    DeclareReserved("reserved", 1);
    MP4Integer32Property* pCount = new MP4Integer32Property(*this, "chaptercount");
    AddProperty(pCount);
    MP4TableProperty* pTable = new MP4TableProperty(*this, "chapters", pCount);
    AddProperty(pTable);
    pTable->AddProperty(new MP4Integer64Property(*this, "starttime"));
    // A length byte, then the title.
    pTable->AddProperty(new MP4StringProperty(*this, "title", true));
}

void MP4ChplAtom::Generate()
{
    MP4Atom::Generate();
    // Set after the base call so that version 1 is what stays.
    AssignVersion(1);
}

}  // namespace mp4::impl
