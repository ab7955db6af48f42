// The versioned box bases: reading and generating by version.
#include "src/box/atom_versioned.h"

#include "mp4/mp4.h"
#include "src/engine/file.h"
#include "src/util/utilities.h"

namespace mp4::impl {

MP4VersionedAtom::MP4VersionedAtom(MP4File& file, const char* type) : MP4FullAtom(file, type) {}

void MP4VersionedAtom::Read()
{
    // Reads the version alone; flags, property 1, is read with the fields that AddProperties
    // appends behind it.
    ReadProperties(0, 1);
    AddProperties(CurrentVersion());
    ReadProperties(1);
    Skip();
}

void MP4VersionedAtom::GenerateVersion(uint8_t version)
{
    AssignVersion(version);
    AddProperties(version);
    MP4Atom::Generate();
}

void MP4TimedHeaderAtom::Generate()
{
    // Has to come before the times are set: through AddProperties it creates the fields that both
    // pointers refer to.
    GenerateVersion(m_file.Wants64Bit(m_type) ? 1 : 0);

    MP4Timestamp now = MP4TimestampNow();
    m_pCreationTime->SetValue(now);
    m_pModificationTime->SetValue(now);
}

}  // namespace mp4::impl
