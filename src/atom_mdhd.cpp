// MP4MdhdAtom: "mdhd", the media header.
#include "src/atom_mdhd.h"

#include "src/atom_mvhd.h"
#include "src/impl.h"

namespace mp4::impl {

MP4MdhdAtom::MP4MdhdAtom(MP4File& file) : MP4Atom(file, "mdhd")
{
    DeclareVersionFlags();
}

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

void MP4MdhdAtom::Generate()
{
    uint8_t version = m_file.Wants64Bit("mdhd") ? 1 : 0;
    AssignVersion(version);
    AddProperties(version);
    MP4Atom::Generate();

    MP4Timestamp now = MP4TimestampNow();
    m_pCreationTime->SetValue(now);
    m_pModificationTime->SetValue(now);
}

void MP4MdhdAtom::Read()
{
    ReadProperties(0, 1);
    AddProperties(CurrentVersion());
    ReadProperties(1);
    Skip();
}

}  // namespace mp4::impl
