// Field runs and reading steps shared by the sample-entry box classes.
#include "src/box/sample_entry_fields.h"

#include <string>

#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/util/exception.h"

namespace mp4::impl {

// Declaration order is both the byte layout and the index map: reserved1 is 0, dataReferenceIndex
// 1, reserved2 2, width 3, height 4, reserved3 5, compressorName 6. The run takes 6+2+16+2+2+14+32
// = 74 bytes. Inserting a field shifts the indexes used by GenerateVisualHead and by the classes
// that add fields after the head.
void DeclareVisualHead(MP4Atom& atom, const char* compressorName)
{
    atom.DeclareReserved("reserved1", 6);
    atom.AddProperty(new MP4Integer16Property(atom, "dataReferenceIndex"));
    atom.DeclareReserved("reserved2", 16);
    atom.AddProperty(new MP4Integer16Property(atom, "width"));
    atom.AddProperty(new MP4Integer16Property(atom, "height"));
    atom.DeclareReserved("reserved3", 14);
    MP4StringProperty* pName = new MP4StringProperty(atom, "compressorName", true);
    atom.AddProperty(pName);
    // The name takes 32 bytes however short its text is, so the fields after it keep their
    // offsets.
    pName->FixLength(32);
    pName->SetValue(compressorName);
}

void GenerateVisualHead(MP4Atom& atom)
{
    // Horizontal and vertical resolution 72 dpi (16.16), 4 reserved bytes,
    // frame count 1.
    static const uint8_t kReserved3[14] = {0x00, 0x48, 0x00, 0x00, 0x00, 0x48, 0x00,
                                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
    // Only indexes 1 and 5 are written; width and height are left for the caller to set.
    SetIntegerAt(atom, 1, 1);
    SetReservedBytes(atom, 5, kReserved3, sizeof(kReserved3));
}

void SetReservedBytes(MP4Atom& atom, uint32_t index, const uint8_t* bytes, uint32_t size)
{
    MP4Property* pProperty = atom.GetProperty(index);
    // A stale index is stopped here, before the cast would treat another kind of field as bytes.
    ASSERT(pProperty->GetType() == KindBytes);
    MP4BytesProperty* pBytes = static_cast<MP4BytesProperty*>(pProperty);
    pBytes->SetFixedValue(bytes, size);
}

void SetIntegerAt(MP4Atom& atom, uint32_t index, uint64_t value)
{
    MP4Property* pProperty = atom.GetProperty(index);
    // One comparison admits each integer width, which relies on no other kind being numbered below
    // KindInteger64.
    ASSERT(pProperty->GetType() <= KindInteger64);
    static_cast<MP4IntegerProperty*>(pProperty)->SetValue(value);
}

void KeepRestOfPayload(MP4Atom& atom)
{
    MP4File& file = atom.GetFile();
    uint64_t position = file.GetPosition();
    uint64_t end = atom.GetEnd();
    // A position past the end counts as nothing left; it also keeps the unsigned subtraction below
    // from wrapping.
    if (position >= end)
        return;
    uint64_t rest = end - position;
    // The size is narrowed to 32 bits below; without this test a rest of 0x100000010 bytes would
    // be kept as 16.
    if (rest > UINT32_MAX)
        THROW_EXCEPTION(std::string("atom '") + atom.GetType() + "' has " + std::to_string(rest) +
                        " bytes after its fields, too many to hold in memory");
    MP4BytesProperty* pRest = new MP4BytesProperty(atom, "trailingBytes");
    atom.AddProperty(pRest);
    pRest->SetValueSize(uint32_t(rest));
    pRest->Read(file);
}

void ReadFieldsKeepingRest(MP4Atom& atom)
{
    // The order matters: the rest is measured from where the declared fields stop reading, so
    // nothing may move the file position in between.
    atom.ReadProperties();
    KeepRestOfPayload(atom);
    atom.Skip();
}

void DeclareAmrFields(MP4Atom& atom)
{
    // These are indexes 0 to 4, 28 bytes in all; GenerateAmrFields depends on dataReferenceIndex
    // being 1 and reserved2 being 2.
    atom.DeclareReserved("reserved1", 6);
    atom.AddProperty(new MP4Integer16Property(atom, "dataReferenceIndex"));
    atom.DeclareReserved("reserved2", 16);
    atom.AddProperty(new MP4Integer16Property(atom, "timeScale"));
    atom.DeclareReserved("reserved3", 2);
}

void GenerateAmrFields(MP4Atom& atom)
{
    // Version, revision and vendor words zero; channel count 2, sample
    // size 16; pre-defined and reserved words zero.
    static const uint8_t kReserved2[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x02, 0x00, 0x10, 0, 0, 0, 0};
    SetIntegerAt(atom, 1, 1);
    SetReservedBytes(atom, 2, kReserved2, sizeof(kReserved2));
}

}  // namespace mp4::impl
