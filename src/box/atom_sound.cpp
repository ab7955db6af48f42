// MP4SoundAtom: the generic sound sample entry.
#include "src/box/atom_sound.h"

#include <cstring>
#include <string>

#include "src/box/sample_entry_fields.h"
#include "src/engine/property.h"
#include "src/util/array.h"
#include "src/util/exception.h"

namespace mp4::impl {

MP4SoundAtom::MP4SoundAtom(MP4File& file, const char* type) : MP4Atom(file, type)
{
    DeclareReserved("reserved1", 6);
    AddProperty(new MP4Integer16Property(*this, "dataReferenceIndex"));
    AddProperty(new MP4Integer16Property(*this, "soundVersion"));
    DeclareReserved("reserved2", 6);
    AddProperty(new MP4Integer16Property(*this, "channels"));
    AddProperty(new MP4Integer16Property(*this, "sampleSize"));
    AddProperty(new MP4Integer16Property(*this, "compressionId"));
    AddProperty(new MP4Integer16Property(*this, "packetSize"));
    AddProperty(new MP4Integer32Property(*this, "timeScale"));

    if (std::strncmp(m_type, "mp4a", 4) == 0) {
        DeclareChild("esds", true, true);
        DeclareChild("wave", false, true);
    } else if (std::strncmp(m_type, "alac", 4) == 0) {
        DeclareChild("alac");
    }
}

void MP4SoundAtom::AddVersionProperties(uint32_t version)
{
    if (version == 0)
        return;
    AddProperty(new MP4Integer32Property(*this, "samplesPerPacket"));
    AddProperty(new MP4Integer32Property(*this, "bytesPerPacket"));
    AddProperty(new MP4Integer32Property(*this, "bytesPerFrame"));
    AddProperty(new MP4Integer32Property(*this, "bytesPerSample"));
    if (version == 2)
        DeclareReserved("reserved4", 20);
}

void MP4SoundAtom::Generate()
{
    MP4Atom::Generate();
    SetIntegerAt(*this, 1, 1);   // dataReferenceIndex
    SetIntegerAt(*this, 2, 0);   // soundVersion
    SetIntegerAt(*this, 4, 2);   // channels
    SetIntegerAt(*this, 5, 16);  // sampleSize
    SetIntegerAt(*this, 6, 0);   // compressionId
}

void MP4SoundAtom::Read()
{
    if (m_pParentAtom && std::strncmp(m_pParentAtom->GetType(), "stsd", 4) == 0) {
        ReadProperties(0, 3);
        uint32_t version = uint32_t(static_cast<MP4IntegerProperty*>(GetProperty(2))->GetValue()) & 0xFF;
        AddVersionProperties(version);
        ReadProperties(3);
        if (m_pChildDecls.Size() > 0)
            ReadChildAtoms();
        else
            KeepRestOfPayload(*this);  // a "chan" box after PCM fields, say
        Skip();
        return;
    }

    // Met inside another box, such as the "mp4a" of a QuickTime "wave" box
    // (four zero bytes) or the decoder configuration an "alac" entry's
    // "wave" holds: this is no sound description, so none of its fields
    // apply. Its payload is kept whole and written back unchanged.
    for (uint32_t i = 0; i < m_pProperties.Size(); i++)
        delete m_pProperties[i];
    m_pProperties.Resize(0);
    if (m_size > 0) {
        if (m_size > UINT32_MAX)
            THROW_EXCEPTION(std::string("atom '") + m_type + "' of " + std::to_string(m_size) +
                            " bytes is too large to hold in memory");
        MP4BytesProperty* pData = new MP4BytesProperty(*this, "data");
        AddProperty(pData);
        pData->SetValueSize(uint32_t(m_size));
        pData->Read(m_file);
    }
    Skip();
}

}  // namespace mp4::impl
