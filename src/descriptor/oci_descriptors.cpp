// The OCI descriptor classes and their factory.
#include "src/descriptor/oci_descriptors.h"

#include <cstring>
#include <string>

#include "src/descriptor/mpeg4_descriptors.h"
#include "src/engine/file.h"
#include "src/util/array.h"
#include "src/util/exception.h"

namespace mp4::impl {

// ---- Texts of 8-bit or 16-bit characters ---------------------------------------------

MP4OCIStringProperty::MP4OCIStringProperty(MP4Atom& parentAtom, const char* name, bool expandedCount)
    : MP4StringProperty(parentAtom, name, true, true)
{
    // The base is constructed with its two-byte flag on, and the flag stays on outside a read,
    // write or dump. Only the form of the count differs between fields: a plain count is one byte,
    // an expanded one may run over several.
    UseExpandedCount(expandedCount);
}

namespace {

// Gives a string field 8-bit characters for the lifetime of the object, and
// its two-byte flag back afterwards, also when an exception unwinds.
class EightBitScope {
public:
    EightBitScope(MP4StringProperty& property, bool active) : m_property(property), m_active(active)
    {
        // An inactive scope leaves the flag alone, and the destructor tests the same m_active so
        // that it does not touch it either.
        if (m_active)
            m_property.UseTwoByteCharacters(false);
    }
    ~EightBitScope()
    {
        // This sets the flag to true instead of to a remembered value, which works because the
        // field keeps it on outside a scope. Active scopes on one field must not nest: the inner
        // one would turn the flag back on while the outer one still needs it off.
        if (m_active)
            m_property.UseTwoByteCharacters(true);
    }
    // A copy would turn the flag back on when it is destroyed, perhaps while the first scope is
    // still in use.
    EightBitScope(const EightBitScope&) = delete;
    EightBitScope& operator=(const EightBitScope&) = delete;

private:
    MP4StringProperty& m_property;
    bool m_active;
};

}  // namespace

void MP4OCIStringProperty::Read(MP4File& file, uint32_t index)
{
    if (m_implicit)
        return;
    {
        // The base reader goes by the two-byte flag, so the flag is off while an 8-bit text is
        // read. The inner block ends the scope before the text is padded.
        EightBitScope scope(*this, !m_twoByteText);
        MP4StringProperty::Read(file, index);
    }
    // An 8-bit text gets the padding a stored 16-bit text has.
    char*& text = m_values[index];
    // The variable is a reference to the held pointer, so the assignment replaces the value of the
    // row. Measuring with strlen suits only 8-bit texts: a 16-bit "A", bytes 00 41, would come out
    // with length 0.
    if (!m_twoByteText && text)
        text = PadTwoByteText(text, std::strlen(text));
}

void MP4OCIStringProperty::Write(MP4File& file, uint32_t index)
{
    if (m_implicit)
        return;
    // The padding behind an 8-bit text is not part of it, so the base writer handles the text as
    // an ordinary one-byte string.
    if (!m_twoByteText) {
        EightBitScope scope(*this, true);
        MP4StringProperty::Write(file, index);
        return;
    }
    // Every text held ends in a zero unit, so the walk stays inside the block.
    const uint8_t* text = reinterpret_cast<const uint8_t*>(m_values[index]);
    // A null text keeps zero units and is written as a count of 0 with no characters.
    uint32_t units = 0;
    if (text) {
        // The walk goes on while either byte of a unit is nonzero, since one zero byte is common
        // in 16-bit text. The bytes 00 41 00 42 00 00 give two units.
        while (text[2 * units] || text[2 * units + 1])
            units++;
    }
    uint32_t count = units;
    if (m_useExpandedCount) {
        // The count is split into bytes of 255 and a last byte below 255 that ends it. 300 units
        // become 255, 45, and exactly 255 units become 255, 0; with ">" instead of ">=" that
        // closing byte would be lost.
        while (count >= 255) {
            file.WriteBE8(255);
            count -= 255;
        }
        file.WriteBE8(uint8_t(count));
    } else {
        // A plain count has a single byte, so 256 units cannot be expressed. The check comes
        // before the first write, so a text that is too long leaves nothing of this field in the
        // file.
        if (count > 255)
            throw new PlatformException("Length is " + std::to_string(count), 34, __FILE__, __LINE__,
                                        "WriteCountedString");
        file.WriteBE8(uint8_t(count));
    }
    // The length comes from units because the loop above has used up count: for 300 units count is
    // down to 45, but 600 bytes have to follow.
    if (units > 0)
        file.WriteBytes(text, units * 2);
}

void MP4OCIStringProperty::Dump(uint8_t indent, bool dumpImplicits, uint32_t index)
{
    // The base prints by the two-byte flag as well, so an 8-bit text needs it off here too.
    EightBitScope scope(*this, !m_twoByteText);
    MP4StringProperty::Dump(indent, dumpImplicits, index);
}

namespace {

// The cast to MP4OCIStringProperty is unchecked, so callers may only ask for columns that were
// added with that class. Null means that no column has the name; unnamed columns are passed over.
MP4OCIStringProperty* TextColumn(MP4TableProperty* pTable, const char* name)
{
    for (uint32_t i = 0; i < pTable->GetNumberOfColumns(); i++) {
        MP4Property* pColumn = pTable->GetProperty(i);
        if (pColumn->GetName() && std::strcmp(pColumn->GetName(), name) == 0)
            return static_cast<MP4OCIStringProperty*>(pColumn);
    }
    return nullptr;
}

// Relies on isUTF8String being property 1, the place languageAndWidth gives it when it is called
// first. A descriptor with another layout must not be passed in.
bool IsUTF8(MP4Descriptor& descriptor)
{
    return static_cast<MP4IntegerProperty*>(descriptor.GetProperty(1))->GetValue() != 0;
}

// The field makers of the constructors below, with the OCI texts and the
// counted tables they also take.
struct Fields : DescriptorFields {
    using DescriptorFields::DescriptorFields;

    void text(const char* name, bool expanded = false)
    {
        d.AddProperty(new MP4OCIStringProperty(atom, name, expanded));
    }
    // The language code and the character width flag that begin most of them.
    void languageAndWidth()
    {
        // These take indexes 0 to 2, so the fields added next start at 3, and the Mutate methods
        // count on that. The flag and the seven reserved bits fill one byte, which puts the next
        // field on a byte boundary.
        bytes("languageCode", 3);
        bits("isUTF8String", 1);
        bits("reserved", 7);
    }
    // An 8-bit count field, then the table whose rows it counts.
    MP4TableProperty* table(const char* countName, const char* name)
    {
        // The count goes in before the table so that it is read first and the table knows its
        // number of rows. The two take consecutive indexes: 3 and 4 when they follow
        // languageAndWidth.
        auto* pCount = new MP4Integer8Property(atom, countName);
        d.AddProperty(pCount);
        auto* pTable = new MP4TableProperty(atom, name, pCount);
        d.AddProperty(pTable);
        return pTable;
    }
};

// Reads a descriptor whose field at bytesIndex takes the payload less the
// fixed fields before it.
void ReadWithTrailingBytes(MP4Descriptor& d, MP4File& file, uint32_t bytesIndex, uint32_t before, uint32_t size)
{
    // The trailing field has no length of its own in the data, so its size must be set before the
    // properties are read. With a payload of 10 bytes and 6 bytes of fixed fields it gets 4.
    SizeTrailingBytes(d, file, size, bytesIndex, before);
    d.ReadProperties(file);
    file.ResetReadBits();
}

}  // namespace

// ---- Creator table ------------------------------------------------------------------

namespace {
// The values are column indexes and must match the order in which MP4CreatorDescriptor adds the
// columns to its table.
enum CreatorColumn : uint32_t { kLanguageCode = 0, kIsUTF8 = 1, kReserved = 2, kName = 3 };
}

MP4CreatorTableProperty::MP4CreatorTableProperty(MP4Atom& parentAtom, const char* name,
                                                 MP4IntegerProperty* pCountProperty)
    : MP4TableProperty(parentAtom, name, pCountProperty)
{
}

// One name column serves every row, and its width is a single setting of that column. It therefore
// has to be set from the flag of a row before the name in that row is read, written or dumped; a
// flag of 0 selects 16-bit characters.
void MP4CreatorTableProperty::UseRowWidth(uint32_t index)
{
    auto* pFlag = static_cast<MP4IntegerProperty*>(m_pProperties[kIsUTF8]);
    static_cast<MP4OCIStringProperty*>(m_pProperties[kName])->UseTwoByteText(pFlag->GetValue(index) == 0);
}

void MP4CreatorTableProperty::ReadRow(MP4File& file, uint32_t index)
{
    m_pProperties[kLanguageCode]->Read(file, index);
    m_pProperties[kIsUTF8]->Read(file, index);
    // The flag of this row has just been read and the name has not, so this is the point where the
    // width can be chosen. Later, the name would be read with the width of the row before.
    UseRowWidth(index);
    m_pProperties[kReserved]->Read(file, index);
    m_pProperties[kName]->Read(file, index);
}

void MP4CreatorTableProperty::WriteRow(MP4File& file, uint32_t index)
{
    // All values of the row are already in memory, so one call before the base writes the columns
    // is enough.
    UseRowWidth(index);
    MP4TableProperty::WriteRow(file, index);
}

void MP4CreatorTableProperty::Dump(uint8_t indent, bool dumpImplicits, uint32_t index)
{
    ASSERT(index == 0);
    if (m_implicit)
        return;
    uint32_t numEntries = GetCount();
    for (uint32_t row = 0; row < numEntries; row++) {
        for (uint32_t i = 0; i < m_pProperties.Size(); i++) {
            // Every column is checked before the first one is printed, so a row that lacks a value
            // is left out whole. It also keeps UseRowWidth from asking for a flag that is not
            // there yet.
            if (row >= m_pProperties[i]->GetCount())
                return;  // a table being built
        }
        UseRowWidth(row);
        for (uint32_t i = 0; i < m_pProperties.Size(); i++)
            m_pProperties[i]->Dump(uint8_t(indent + 1), dumpImplicits, row);
    }
}

// ---- Descriptors ----------------------------------------------------------------------

MP4ContentClassDescriptor::MP4ContentClassDescriptor(MP4Atom& parentAtom) : MP4Descriptor(parentAtom, 0x40)
{
    Fields f{*this, parentAtom};
    f.u32("classificationEntity");
    f.u16("classificationTable");
    f.bytes("contentClassificationData");
}

void MP4ContentClassDescriptor::Read(MP4File& file)
{
    MP4ReadScope scope(file, UINT64_MAX, file.GetPosition());
    ReadHeader(file);
    // Index 2 is the data field, and 6 is the size of the 32-bit and 16-bit fields before it. Both
    // numbers must change with the constructor. m_size is known only once ReadHeader has run.
    ReadWithTrailingBytes(*this, file, 2, 6, m_size);
}

MP4KeywordDescriptor::MP4KeywordDescriptor(MP4Atom& parentAtom) : MP4Descriptor(parentAtom, 0x41)
{
    Fields f{*this, parentAtom};
    f.languageAndWidth();
    MP4TableProperty* pTable = f.table("keywordCount", "keywords");
    pTable->AddProperty(new MP4OCIStringProperty(parentAtom, "string"));
    // 2 is the index just behind the flag, so the character width can be settled before the
    // keywords are read.
    m_readMutatePoint = 2;
}

void MP4KeywordDescriptor::Mutate()
{
    // Index 4 is the table: three fields from languageAndWidth, then the count at 3.
    MP4OCIStringProperty* pProperty = TextColumn(static_cast<MP4TableProperty*>(m_pProperties[4]), "string");
    ASSERT(pProperty);
    pProperty->UseTwoByteText(!IsUTF8(*this));
}

MP4RatingDescriptor::MP4RatingDescriptor(MP4Atom& parentAtom) : MP4Descriptor(parentAtom, 0x42)
{
    Fields f{*this, parentAtom};
    f.u32("ratingEntity");
    f.u16("ratingCriteria");
    f.bytes("ratingInfo");
}

void MP4RatingDescriptor::Read(MP4File& file)
{
    MP4ReadScope scope(file, UINT64_MAX, file.GetPosition());
    ReadHeader(file);
    // The layout is that of the content class descriptor, 4 + 2 bytes and then the rest, hence the
    // same index and offset.
    ReadWithTrailingBytes(*this, file, 2, 6, m_size);
}

MP4LanguageDescriptor::MP4LanguageDescriptor(MP4Atom& parentAtom) : MP4Descriptor(parentAtom, 0x43)
{
    Fields f{*this, parentAtom};
    f.bytes("languageCode", 3);
}

MP4ShortTextDescriptor::MP4ShortTextDescriptor(MP4Atom& parentAtom) : MP4Descriptor(parentAtom, 0x44)
{
    Fields f{*this, parentAtom};
    f.languageAndWidth();
    f.text("eventName");
    f.text("eventText");
    m_readMutatePoint = 2;
}

void MP4ShortTextDescriptor::Mutate()
{
    bool twoByte = !IsUTF8(*this);
    // eventName and eventText are properties 3 and 4, directly behind the three fields of
    // languageAndWidth, and share one flag.
    static_cast<MP4OCIStringProperty*>(m_pProperties[3])->UseTwoByteText(twoByte);
    static_cast<MP4OCIStringProperty*>(m_pProperties[4])->UseTwoByteText(twoByte);
}

MP4ExpandedTextDescriptor::MP4ExpandedTextDescriptor(MP4Atom& parentAtom) : MP4Descriptor(parentAtom, 0x45)
{
    Fields f{*this, parentAtom};
    f.languageAndWidth();
    MP4TableProperty* pTable = f.table("itemCount", "items");
    pTable->AddProperty(new MP4OCIStringProperty(parentAtom, "itemDescription"));
    pTable->AddProperty(new MP4OCIStringProperty(parentAtom, "itemText"));
    // The expanded count lets this text exceed 255 units, which the item texts cannot. It lands at
    // index 5, where Mutate looks for it.
    f.text("nonItemText", true);
    m_readMutatePoint = 2;
}

void MP4ExpandedTextDescriptor::Mutate()
{
    // One flag governs both item columns and the closing text, so all three are switched together;
    // one left out would keep its earlier width.
    bool twoByte = !IsUTF8(*this);
    auto* pTable = static_cast<MP4TableProperty*>(m_pProperties[4]);
    MP4OCIStringProperty* pProperty = TextColumn(pTable, "itemDescription");
    ASSERT(pProperty);
    pProperty->UseTwoByteText(twoByte);
    pProperty = TextColumn(pTable, "itemText");
    ASSERT(pProperty);
    pProperty->UseTwoByteText(twoByte);
    static_cast<MP4OCIStringProperty*>(m_pProperties[5])->UseTwoByteText(twoByte);
}

MP4CreatorDescriptor::MP4CreatorDescriptor(MP4Atom& parentAtom, uint8_t tag) : MP4Descriptor(parentAtom, tag)
{
    // The table is built by hand because its rows need MP4CreatorTableProperty. The width flag is
    // a column here, not a field of the descriptor, so there is no mutate point and ReadRow
    // chooses the width.
    auto* pCount = new MP4Integer8Property(parentAtom, "creatorCount");
    AddProperty(pCount);
    auto* pTable = new MP4CreatorTableProperty(parentAtom, "creators", pCount);
    AddProperty(pTable);
    pTable->AddProperty(new MP4BytesProperty(parentAtom, "languageCode", 3, 3));
    pTable->AddProperty(new MP4BitfieldProperty(parentAtom, "isUTF8String", 1));
    pTable->AddProperty(new MP4BitfieldProperty(parentAtom, "reserved", 7));
    pTable->AddProperty(new MP4OCIStringProperty(parentAtom, "name"));
}

MP4CreationDescriptor::MP4CreationDescriptor(MP4Atom& parentAtom, uint8_t tag) : MP4Descriptor(parentAtom, tag)
{
    AddProperty(new MP4BitfieldProperty(parentAtom, "contentCreationDate", 40));
}

MP4SmpteCameraDescriptor::MP4SmpteCameraDescriptor(MP4Atom& parentAtom) : MP4Descriptor(parentAtom, 0x4A)
{
    Fields f{*this, parentAtom};
    MP4TableProperty* pTable = f.table("parameterCount", "parameters");
    // A row takes 1 + 4 bytes, so three parameters make a payload of 16 bytes with the count.
    pTable->AddProperty(new MP4Integer8Property(parentAtom, "id"));
    pTable->AddProperty(new MP4Integer32Property(parentAtom, "value"));
}

MP4UnknownOCIDescriptor::MP4UnknownOCIDescriptor(MP4Atom& parentAtom) : MP4Descriptor(parentAtom, 0)
{
    AddProperty(new MP4BytesProperty(parentAtom, "data"));
}

void MP4UnknownOCIDescriptor::Read(MP4File& file)
{
    MP4ReadScope scope(file, UINT64_MAX, file.GetPosition());
    ReadHeader(file);
    // The data field is the only property and nothing stands before it, so it takes the whole
    // payload.
    ReadWithTrailingBytes(*this, file, 0, 0, m_size);
}

// ---- Factory ----------------------------------------------------------------------------

MP4Descriptor* MakeOCIDescriptor(MP4Atom& parentAtom, uint8_t tag)
{
    MP4Descriptor* pDescriptor = nullptr;
    switch (tag) {
    case 0x40:
        pDescriptor = new MP4ContentClassDescriptor(parentAtom);
        break;
    case 0x41:
        pDescriptor = new MP4KeywordDescriptor(parentAtom);
        break;
    case 0x42:
        pDescriptor = new MP4RatingDescriptor(parentAtom);
        break;
    case 0x43:
        pDescriptor = new MP4LanguageDescriptor(parentAtom);
        break;
    case 0x44:
        pDescriptor = new MP4ShortTextDescriptor(parentAtom);
        break;
    case 0x45:
        pDescriptor = new MP4ExpandedTextDescriptor(parentAtom);
        break;
    case 0x46:
    // Tags that share a layout share a class, and the tag is passed on so that the object keeps
    // the one it was made for.
    case 0x48:
        pDescriptor = new MP4CreatorDescriptor(parentAtom, tag);
        break;
    case 0x47:
    case 0x49:
        pDescriptor = new MP4CreationDescriptor(parentAtom, tag);
        break;
    case 0x4A:
        pDescriptor = new MP4SmpteCameraDescriptor(parentAtom);
        break;
    default:
        // The constructor starts with tag 0, so the tag is set afterwards. 0x5F still yields a
        // descriptor, while 0x3F and 0x60 leave the pointer null.
        if (tag >= 0x4B && tag <= 0x5F) {
            pDescriptor = new MP4UnknownOCIDescriptor(parentAtom);
            pDescriptor->SetTag(tag);
        }
        break;
    }
    return pDescriptor;
}

}  // namespace mp4::impl
