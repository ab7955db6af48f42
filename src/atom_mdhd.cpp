// MP4MdhdAtom: "mdhd", the media header.
#include "src/atom_mdhd.h"

#include "src/atom_mvhd.h"
#include "src/impl.h"

namespace mp4::impl {

namespace {

// The language of the media header. A code the language table does not know
// (QuickTime's 0x7FFF for no language, a code added to ISO 639-2 later) reads
// as the undefined language, and is written back as it was read unless the
// language is changed, so that rewriting a file keeps it.
class MP4MdhdLanguageProperty : public MP4LanguageCodeProperty {
public:
    MP4MdhdLanguageProperty(MP4Atom& parentAtom, const char* name, const char* code)
        : MP4LanguageCodeProperty(parentAtom, name, code)
    {
    }

    void Read(MP4File& file, uint32_t index = 0) override
    {
        m_haveUnknownField = false;
        if (m_implicit)
            return;
        uint8_t field[2];
        file.PreviewBytes(field, sizeof(field));
        MP4LanguageCodeProperty::Read(file, index);
        if (m_value == LanguageCodeTable.undefined) {
            m_unknownField = uint16_t(field[0] << 8 | field[1]);
            m_haveUnknownField = true;
        }
    }

    void Write(MP4File& file, uint32_t index = 0) override
    {
        if (!m_implicit && m_haveUnknownField && m_value == LanguageCodeTable.undefined)
            file.WriteBits(m_unknownField, 16);
        else
            MP4LanguageCodeProperty::Write(file, index);
    }

private:
    bool m_haveUnknownField = false;
    uint16_t m_unknownField = 0;
};

}  // namespace

MP4MdhdAtom::MP4MdhdAtom(MP4File& file) : MP4Atom(file, "mdhd")
{
    DeclareVersionFlags();
}

void MP4MdhdAtom::AddProperties(uint8_t version)
{
    auto time = [this, version](const char* name) {
        MP4IntegerProperty* pProperty = NewVersionedIntegerProperty(*this, name, version);
        AddProperty(pProperty);
        return pProperty;
    };

    m_pCreationTime = time("creationTime");
    m_pModificationTime = time("modificationTime");
    AddProperty(new MP4Integer32Property(*this, "timeScale"));
    time("duration");
    AddProperty(new MP4MdhdLanguageProperty(*this, "language", "und"));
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
