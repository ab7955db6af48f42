// MP4AvcCAtom: "avcC", the AVC decoder configuration.
#include "src/box/atom_avcc.h"

#include "src/box/sample_entry_fields.h"
#include "src/util/exception.h"

namespace mp4::impl {

namespace {

// Field positions in the box.
enum : uint32_t {
    // These values mirror the order of the AddProperty calls in the constructor; a field added or
    // moved there must be renumbered here.
    kConfigurationVersion = 0,
    kProfile = 1,
    kCompatibility = 2,
    kLevel = 3,
    kReserved = 4,
    kLengthSizeMinusOne = 5,
    kReserved1 = 6,
    kNumSequenceSets = 7,
    kSequenceEntries = 8,
    kNumPictureSets = 9,
    kPictureEntries = 10,
    // Equals the number of fields the constructor adds, so a property count above 11 means the
    // record carries trailing bytes, held at this position.
    kFirstAfterLayout = 11,
};

// The cast is unchecked: pass positions of integer or bitfield properties, not kSequenceEntries or
// kPictureEntries, which are tables.
MP4IntegerProperty* IntegerField(MP4Atom& atom, uint32_t index)
{
    return static_cast<MP4IntegerProperty*>(atom.GetProperty(index));
}

// Replaces the rows of one parameter-set table by those of another.
uint32_t CopyParameterSets(MP4TableProperty* pFrom, MP4TableProperty* pTo)
{
    // Column 0 is the length and column 1 the bytes, in the order the constructor adds them to
    // both tables.
    MP4Integer16Property* pFromLength = static_cast<MP4Integer16Property*>(pFrom->GetProperty(0));
    MP4BytesProperty* pFromUnit = static_cast<MP4BytesProperty*>(pFrom->GetProperty(1));
    MP4Integer16Property* pToLength = static_cast<MP4Integer16Property*>(pTo->GetProperty(0));
    MP4BytesProperty* pToUnit = static_cast<MP4BytesProperty*>(pTo->GetProperty(1));

    // Rows the source really holds: a count ahead of its rows (a table
    // being built) must not make the copy read past them.
    uint32_t rows = pFromLength->GetCount();
    // Takes the shorter column: 3 lengths with 2 units gives 2 rows.
    if (pFromUnit->GetCount() < rows)
        rows = pFromUnit->GetCount();

    // Both target columns get their rows first, so that each indexed write below has a slot;
    // surplus rows of the target go away.
    pToLength->SetCount(rows);
    pToUnit->SetCount(rows);
    for (uint32_t row = 0; row < rows; row++) {
        uint8_t* pValue = nullptr;
        uint32_t valueSize = 0;
        pFromUnit->GetValue(&pValue, &valueSize, row);
        // The stored length is copied as it stands, so the target's columns agree wherever the
        // source's do.
        pToLength->SetValue(pFromLength->GetValue(row), row);
        pToUnit->SetValue(pValue, valueSize, row);
    }
    return rows;
}

}  // namespace

// Reads one row in an order that matters: the length, then the unit's size set from it, then the
// unit. A length of 0x0019 makes the unit take the next 25 bytes; a length of 0 gives an empty
// unit.
void SizeTableProperty::ReadRow(MP4File& file, uint32_t index)
{
    MP4IntegerProperty* pLength = static_cast<MP4IntegerProperty*>(m_pProperties[0]);
    MP4BytesProperty* pUnit = static_cast<MP4BytesProperty*>(m_pProperties[1]);
    pLength->Read(file, index);
    pUnit->SetValueSize(uint32_t(pLength->GetValue(index)), index);
    pUnit->Read(file, index);
}

MP4AvcCAtom::MP4AvcCAtom(MP4File& file) : MP4Atom(file, "avcC")
{
    AddProperty(new MP4Integer8Property(*this, "configurationVersion"));
    AddProperty(new MP4Integer8Property(*this, "AVCProfileIndication"));
    AddProperty(new MP4Integer8Property(*this, "profile_compatibility"));
    AddProperty(new MP4Integer8Property(*this, "AVCLevelIndication"));
    // Bitfields fill whole bytes in pairs, 6 + 2 bits here and 3 + 5 bits next. Changing one width
    // without its partner would put the following fields off byte alignment.
    AddProperty(new MP4BitfieldProperty(*this, "reserved", 6));
    AddProperty(new MP4BitfieldProperty(*this, "lengthSizeMinusOne", 2));
    AddProperty(new MP4BitfieldProperty(*this, "reserved1", 3));

    MP4BitfieldProperty* pNumSequence = new MP4BitfieldProperty(*this, "numOfSequenceParameterSets", 5);
    AddProperty(pNumSequence);
    // The table takes its row number from the count property handed to it, which therefore has to
    // precede it in the box. Five bits allow at most 31 sequence sets, while the 8-bit picture
    // count allows 255.
    SizeTableProperty* pSequence = new SizeTableProperty(*this, "sequenceEntries", pNumSequence);
    AddProperty(pSequence);
    pSequence->AddProperty(new MP4Integer16Property(*this, "sequenceParameterSetLength"));
    pSequence->AddProperty(new MP4BytesProperty(*this, "sequenceParameterSetNALUnit"));

    MP4Integer8Property* pNumPicture = new MP4Integer8Property(*this, "numOfPictureParameterSets");
    AddProperty(pNumPicture);
    SizeTableProperty* pPicture = new SizeTableProperty(*this, "pictureEntries", pNumPicture);
    AddProperty(pPicture);
    pPicture->AddProperty(new MP4Integer16Property(*this, "pictureParameterSetLength"));
    pPicture->AddProperty(new MP4BytesProperty(*this, "pictureParameterSetNALUnit"));
}

void MP4AvcCAtom::Generate()
{
    MP4Atom::Generate();
    SetIntegerAt(*this, kConfigurationVersion, 1);

    // Reserved bits are all ones: 0x3F fills 6 bits and 7 fills 3. With lengthSizeMinusOne 3 the
    // shared byte is 0xFF, and with one sequence set the next is 0xE1.
    IntegerField(*this, kReserved)->SetFixedValue(0x3F);
    IntegerField(*this, kReserved1)->SetFixedValue(7);
}

void MP4AvcCAtom::Read()
{
    ReadFieldsKeepingRest(*this);
}

void MP4AvcCAtom::Clone(MP4AvcCAtom* target)
{
    ASSERT(target);
    // Gives the target its version and fixed reserved bits, which is why the loop below leaves
    // those positions out.
    target->Generate();

    for (uint32_t index : {kProfile, kCompatibility, kLevel, kLengthSizeMinusOne})
        IntegerField(*target, index)->SetValue(IntegerField(*this, index)->GetValue());

    // Every parameter set is copied, and each count is the number of rows
    // copied, so the copy always writes.
    uint32_t sequenceSets = CopyParameterSets(static_cast<MP4TableProperty*>(GetProperty(kSequenceEntries)),
                                              static_cast<MP4TableProperty*>(target->GetProperty(kSequenceEntries)));
    // Set from the rows really copied, not from the source's own count, so count and table agree
    // in the target.
    IntegerField(*target, kNumSequenceSets)->SetFixedValue(sequenceSets);
    uint32_t pictureSets = CopyParameterSets(static_cast<MP4TableProperty*>(GetProperty(kPictureEntries)),
                                             static_cast<MP4TableProperty*>(target->GetProperty(kPictureEntries)));
    IntegerField(*target, kNumPictureSets)->SetFixedValue(pictureSets);

    // The High-profile tail read from a file belongs to the configuration too.
    if (GetNumberOfProperties() > kFirstAfterLayout && target->GetNumberOfProperties() == kFirstAfterLayout) {
        // Reached only when the target has no tail yet; one that already has trailing bytes keeps
        // its own.
        MP4BytesProperty* pRest = static_cast<MP4BytesProperty*>(GetProperty(kFirstAfterLayout));
        uint8_t* pValue = nullptr;
        uint32_t valueSize = 0;
        pRest->GetValue(&pValue, &valueSize);
        MP4BytesProperty* pCopy = new MP4BytesProperty(*target, "trailingBytes");
        target->AddProperty(pCopy);
        pCopy->SetValue(pValue, valueSize);
    }
}

void MP4AvcCAtom::SetHighProfileExtension(uint8_t chromaFormat, uint8_t bitDepthLumaMinus8,
                                          uint8_t bitDepthChromaMinus8)
{
    // A tail read from a file or set by an earlier call wins, so calling this twice adds the bytes
    // once.
    if (GetNumberOfProperties() > kFirstAfterLayout)
        return;
    // The unused high bits are ones and the masks drop bits that do not fit. Chroma format 1 with
    // 8-bit samples (both depths 0) gives FD F8 F8 00; 10-bit samples (both 2) give FD FA FA 00.
    const uint8_t extension[4] = {uint8_t(0xFC | (chromaFormat & 0x03)), uint8_t(0xF8 | (bitDepthLumaMinus8 & 0x07)),
                                  uint8_t(0xF8 | (bitDepthChromaMinus8 & 0x07)), 0};
    MP4BytesProperty* pExtension = new MP4BytesProperty(*this, "trailingBytes");
    AddProperty(pExtension);
    pExtension->SetValue(extension, sizeof(extension));
}

}  // namespace mp4::impl
