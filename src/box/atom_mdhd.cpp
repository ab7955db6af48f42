// MP4MdhdAtom: "mdhd", the media header.
#include "src/box/atom_mdhd.h"

#include "src/engine/property.h"

namespace mp4::impl {

MP4MdhdAtom::MP4MdhdAtom(MP4File& file) : MP4TimedHeaderAtom(file, "mdhd") {}

void MP4MdhdAtom::AddProperties(uint8_t version)
{
    auto time = [this, version](const char* name) { return AddVersionedIntegerProperty(*this, name, version); };

    m_pCreationTime = time("creationTime");
    m_pModificationTime = time("modificationTime");
    AddProperty(new MP4Integer32Property(*this, "timeScale"));
    time("duration");
    // A code the language table does not know keeps its letters on a rewrite
    // (the property writes back what it read until the language is set).
    AddProperty(new MP4LanguageCodeProperty(*this, "language", "und"));
    DeclareReserved("reserved", 2);
}

}  // namespace mp4::impl
