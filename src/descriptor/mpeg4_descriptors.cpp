// The MPEG-4 descriptor classes and the descriptor factory by tag.
#include "src/descriptor/mpeg4_descriptors.h"

#include <algorithm>
#include <memory>

#include "src/descriptor/oci_descriptors.h"
#include "src/descriptor/qos_qualifiers.h"
#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/util/exception.h"
#include "src/util/log.h"

namespace mp4::impl {

namespace {

// Defines the concrete descriptors as field lists and picks the class for a tag. Constructors add
// the fields in file order, and Generate, Mutate and ReadFields then address them by position, so
// inserting or moving a field means adjusting those indexes as well. Classes with simple flags set
// m_readMutatePoint and use the base's ReadFields; those with trailing bytes or a layout chosen by
// a value read the payload in their own steps. The value helpers cast without a type check, so
// they may be given only positions of integer or bitfield properties.
MP4IntegerProperty* IntegerAt(MP4Descriptor& descriptor, uint32_t index)
{
    return static_cast<MP4IntegerProperty*>(descriptor.GetProperty(index));
}

uint64_t ValueAt(MP4Descriptor& descriptor, uint32_t index)
{
    return IntegerAt(descriptor, index)->GetValue();
}

void SetValueAt(MP4Descriptor& descriptor, uint32_t index, uint64_t value)
{
    IntegerAt(descriptor, index)->SetValue(value);
}

// The range includes last and is cut off at the end of the list.
void SetImplicit(MP4Descriptor& descriptor, uint32_t first, uint32_t last, bool implicit)
{
    for (uint32_t i = first; i <= last && i < descriptor.GetNumberOfProperties(); i++)
        descriptor.GetProperty(i)->MakeImplicit(implicit);
}

// The two forms of an object descriptor, chosen by the URL flag (field 1):
// with it, the URL alone; without it, the fields after the URL up to `last`.
void MutateUrlForm(MP4Descriptor& descriptor, uint32_t urlIndex, uint32_t last)
{
    bool url = ValueAt(descriptor, 1) != 0;
    // For the initial object descriptor (urlIndex 4, last 12), a set flag shows field 4 and hides
    // 5 to 12, and a clear flag does the reverse. Field 13, extDescr, lies past last and stays in
    // both forms.
    descriptor.GetProperty(urlIndex)->MakeImplicit(!url);
    SetImplicit(descriptor, urlIndex + 1, last, url);
}

// The field makers of the constructors below, with the counted texts and
// descriptor lists they also take.
struct Fields : DescriptorFields {
    using DescriptorFields::DescriptorFields;

    void counted(const char* name) { d.AddProperty(new MP4StringProperty(atom, name, true)); }
    void list(const char* name, uint8_t first, uint8_t last, bool mandatory = false, bool onlyOne = false)
    {
        d.AddProperty(new MP4DescriptorProperty(atom, name, first, last, mandatory, onlyOne));
    }
};

}  // namespace

// Repeats the log line and exception text of the base's ReadProperties, so both kinds of overrun
// look the same to a caller.
void ThrowDescriptorOverrun(MP4File& file, uint8_t tag, uint32_t size, uint32_t propertyIndex)
{
    globalLog.printError("%s: \"%s\": Overran descriptor, tag %u data size %u property %u", "ReadProperties",
                         file.GetLogName(), unsigned(tag), size, propertyIndex);
    throw new Exception("overran descriptor", __FILE__, __LINE__, "ReadProperties");
}

void SizeTrailingBytes(MP4Descriptor& descriptor, MP4File& file, uint32_t size, uint32_t bytesIndex, uint32_t before)
{
    // Both numbers are unsigned, so this test must precede the subtraction: a size of 2 less 3
    // fixed bytes would wrap to 4294967295.
    if (size < before)
        ThrowDescriptorOverrun(file, descriptor.GetTag(), size, bytesIndex);
    static_cast<MP4BytesProperty*>(descriptor.GetProperty(bytesIndex))->SetValueSize(size - before);
}

// ---- Fixed-layout descriptors ------------------------------------------------------

MP4BaseDescriptor::MP4BaseDescriptor(MP4Atom& parentAtom, uint8_t tag) : MP4Descriptor(parentAtom, tag)
{
    Fields f{*this, parentAtom};
    switch (tag) {
    case 0x08:  // supplementary content identification
        f.bytes("languageCode", 3);
        f.counted("title");
        f.counted("value");
        break;
    case 0x09:  // IPI descriptor pointer
        f.u16("IPIESId");
        break;
    case 0x0A:  // IPMP descriptor pointer
        f.u8("IPMPDescriptorId");
        break;
    case 0x0E:  // ES_ID_Inc
        f.u32("id");
        break;
    case 0x0F:  // ES_ID_Ref
        f.u16("refIndex");
        break;
    case 0x13:  // extension profile level
        f.u8("profileLevelIndicationIndex");
        f.u8("ODProfileLevelIndication");
        f.u8("sceneProfileLevelIndication");
        f.u8("audioProfileLevelIndication");
        f.u8("visualProfileLevelIndication");
        f.u8("graphicsProfileLevelIndication");
        f.u8("MPEGJProfileLevelIndication");
        break;
    default:
        // The descriptor is still built, but with no fields, and the base's Write then puts out
        // nothing for it. CreateDescriptor passes only the tags listed above.
        globalLog.printError("%s: \"%s\": error in base descriptor - tag %u", "MP4BaseDescriptor",
                             parentAtom.GetFile().GetLogName(), unsigned(tag));
        break;
    }
}

MP4BytesDescriptor::MP4BytesDescriptor(MP4Atom& parentAtom, uint8_t tag) : MP4Descriptor(parentAtom, tag)
{
    Fields f{*this, parentAtom};
    if (tag == 0x05) {  // decoder specific information
        // The offset and index stay 0 here, as for the extension tags: the bytes are the first
        // field and take the whole payload.
        f.bytes("info");
    } else if (tag == 0x0B) {  // IPMP descriptor
        f.u8("IPMPDescriptorId");
        f.u16("IPMPSType");
        f.bytes("IPMPData");
        // One byte of IPMPDescriptorId and two of IPMPSType stand ahead, so a payload of 20 leaves
        // 17 for IPMPData.
        m_sizeOffset = 3;
        m_bytesIndex = 2;
    } else if (tag == 0x0D) {  // registration
        f.u32("formatIdentifier");
        f.bytes("additionalIdentificationInfo");
        // The 32-bit formatIdentifier stands ahead, so a payload of 4 gives an empty run of bytes
        // and a shorter one is an overrun.
        m_sizeOffset = 4;
        m_bytesIndex = 1;
    } else if (tag >= 0x80 && tag <= 0xFE) {  // extension
        f.bytes("data");
    } else {
        globalLog.printError("%s: \"%s\": error in bytes descriptor - tag %u", "MP4BytesDescriptor",
                             parentAtom.GetFile().GetLogName(), unsigned(tag));
    }
}

// The length of the trailing bytes is not stored in the file but follows from m_size, so it has to
// be set before ReadProperties reaches that field. A descriptor left without fields skips the
// sizing.
void MP4BytesDescriptor::ReadFields(MP4File& file)
{
    // The fixed fields come first; a payload too short for them would give
    // the bytes a negative length.
    if (m_bytesIndex < m_pProperties.Size())
        SizeTrailingBytes(*this, file, m_size, m_bytesIndex, m_sizeOffset);
    ReadProperties(file);
}

// ---- Object descriptors -------------------------------------------------------------

MP4IODescriptor::MP4IODescriptor(MP4Atom& parentAtom) : MP4Descriptor(parentAtom, 0x10)
{
    Fields f{*this, parentAtom};
    // These four fields take 10 + 1 + 1 + 4 = 16 bits, so the URL or the first profile level
    // starts on a whole byte.
    f.bits("objectDescriptorId", 10);
    f.bits("URLFlag", 1);
    f.bits("includeInlineProfileLevelFlag", 1);
    f.bits("reserved", 4);
    f.counted("URL");
    f.u8("ODProfileLevelId");
    f.u8("sceneProfileLevelId");
    f.u8("audioProfileLevelId");
    f.u8("visualProfileLevelId");
    f.u8("graphicsProfileLevelId");
    f.list("esIds", 0x0E, 0x0E, true);
    f.list("ociDescr", 0x40, 0x5F);
    f.list("ipmpDescrPtr", 0x0A, 0x0A);
    f.list("extDescr", 0x80, 0xFE);
    // Only the id and URLFlag are needed before Mutate. This stops after 11 bits, and the second
    // run goes on with the remaining 5 bits of the same byte.
    m_readMutatePoint = 2;
}

// Replaces the base's loop over the properties, so the descriptor lists are not generated from
// here.
void MP4IODescriptor::Generate()
{
    SetValueAt(*this, 0, 1);   // objectDescriptorId
    // All four reserved bits set.
    SetValueAt(*this, 3, 15);  // reserved
    for (uint32_t i = 5; i <= 9; i++)
        SetValueAt(*this, i, 0xFF);  // no profile level asked for
}

void MP4IODescriptor::Mutate()
{
    // Fields 4 to 12 run from the URL to ipmpDescrPtr.
    MutateUrlForm(*this, 4, 12);
}

MP4ODescriptor::MP4ODescriptor(MP4Atom& parentAtom) : MP4Descriptor(parentAtom, 0x11)
{
    Fields f{*this, parentAtom};
    f.bits("objectDescriptorId", 10);
    f.bits("URLFlag", 1);
    f.bits("reserved", 5);
    f.counted("URL");
    f.list("esIds", 0x0F, 0x0F, true);
    f.list("ociDescr", 0x40, 0x5F);
    f.list("ipmpDescrPtr", 0x0A, 0x0A);
    f.list("extDescr", 0x80, 0xFE);
    // As in the initial object descriptor, the run breaks inside the second byte: 11 bits before
    // Mutate, then the 5 reserved bits.
    m_readMutatePoint = 2;
}

void MP4ODescriptor::Generate()
{
    // All five reserved bits set. The object descriptor id is left for the caller to fill in.
    SetValueAt(*this, 2, 31);  // reserved
}

void MP4ODescriptor::Mutate()
{
    // With the URL flag set, field 3 is shown and fields 4 to 6 are hidden; extDescr, field 7, is
    // not touched.
    MutateUrlForm(*this, 3, 6);
}

// ---- Elementary stream descriptor -------------------------------------------------------

MP4ESDescriptor::MP4ESDescriptor(MP4Atom& parentAtom) : MP4Descriptor(parentAtom, 0x03)
{
    Fields f{*this, parentAtom};
    f.u16("ESID");
    f.bits("streamDependenceFlag", 1);
    f.bits("URLFlag", 1);
    f.bits("OCRstreamFlag", 1);
    f.bits("streamPriority", 5);
    f.u16("dependsOnESID");
    f.counted("URL");
    f.u16("OCRESID");
    f.list("decConfigDescr", 0x04, 0x04, true, true);
    f.list("slConfigDescr", 0x06, 0x06, true, true);
    f.list("ipiPtr", 0x09, 0x09, false, true);
    f.list("ipIds", 0x07, 0x08);
    f.list("ipmpDescrPtr", 0x0A, 0x0A);
    f.list("langDescr", 0x43, 0x43);
    f.list("qosDescr", 0x0C, 0x0C, false, true);
    f.list("regDescr", 0x0D, 0x0D, false, true);
    f.list("extDescr", 0x80, 0xFE);
    // ESID and the one byte of flags and priority (1 + 1 + 1 + 5 bits) come first, so all three
    // flags are known when Mutate decides on fields 5 to 7.
    m_readMutatePoint = 5;
}

void MP4ESDescriptor::Mutate()
{
    // Each flag stands four positions before the field it governs: 1 for 5, 2 for 6 and 3 for 7.
    // The flags are independent, so any mix of the three fields can be present.
    m_pProperties[5]->MakeImplicit(ValueAt(*this, 1) == 0);  // dependsOnESID
    m_pProperties[6]->MakeImplicit(ValueAt(*this, 2) == 0);  // URL
    m_pProperties[7]->MakeImplicit(ValueAt(*this, 3) == 0);  // OCRESID
}

// No field depends on a flag, so the base's reading order and its empty Mutate are enough. The
// fixed fields take 1 + 1 + 3 + 4 + 4 = 13 bytes; with a payload of exactly 13 both lists find
// nothing left and are skipped.
MP4DecConfigDescriptor::MP4DecConfigDescriptor(MP4Atom& parentAtom) : MP4Descriptor(parentAtom, 0x04)
{
    Fields f{*this, parentAtom};
    f.u8("objectTypeId");
    f.bits("streamType", 6);
    f.bits("upStream", 1);
    f.bits("reserved", 1);
    f.bits("bufferSizeDB", 24);
    f.u32("maxBitrate");
    f.u32("avgBitrate");
    f.list("decSpecificInfo", 0x05, 0x05, false, true);
    f.list("profileLevelIndicationIndexDescr", 0x13, 0x13);
}

void MP4DecConfigDescriptor::Generate()
{
    // The single reserved bit is set. Stream type, buffer size and bitrates are not given values
    // here.
    SetValueAt(*this, 3, 1);  // reserved
}

// ---- Sync layer configuration -------------------------------------------------------------

namespace {

// Positions of the sync layer configuration fields that Mutate works on.
enum SLField : uint32_t {
    kPredefined = 0,
    kUseTimeStampsFlag = 6,
    kDurationFlag = 8,
    kTimeStampResolution = 9,
    kTimeStampLength = 11,
    kReserved = 18,
    kTimeScale = 19,
    kCompositionUnitDuration = 21,
    kStartDecodingTimeStamp = 22,
    kStartCompositionTimeStamp = 23,
};

}  // namespace

MP4SLConfigDescriptor::MP4SLConfigDescriptor(MP4Atom& parentAtom) : MP4Descriptor(parentAtom, 0x06)
{
    Fields f{*this, parentAtom};
    f.u8("predefined");
    f.bits("useAccessUnitStartFlag", 1);
    f.bits("useAccessUnitEndFlag", 1);
    f.bits("useRandomAccessPointFlag", 1);
    f.bits("hasRandomAccessUnitsOnlyFlag", 1);
    f.bits("usePaddingFlag", 1);
    f.bits("useTimeStampsFlag", 1);
    f.bits("useIdleFlag", 1);
    f.bits("durationFlag", 1);
    f.u32("timeStampResolution");
    f.u32("OCRResolution");
    f.u8("timeStampLength");
    f.u8("OCRLength");
    f.u8("AULength");
    f.u8("instantBitrateLength");
    // These four fields share two bytes: 4 + 5 + 5 + 2 = 16 bits.
    f.bits("degradationPriortyLength", 4);
    f.bits("AUSeqNumLength", 5);
    f.bits("packetSeqNumLength", 5);
    f.bits("reserved", 2);
    f.u32("timeScale");
    f.u16("accessUnitDuration");
    f.u16("compositionUnitDuration");
    // 64 is only the starting width of the two stamps; Mutate sets it to timeStampLength before
    // they are read or written.
    f.bits("startDecodingTimeStamp", 64);
    f.bits("startCompositionTimeStamp", 64);
}

void MP4SLConfigDescriptor::Generate()
{
    // With predefined 2, Mutate hides the flags, resolutions, lengths and both start stamps, so
    // these need not be given values. The duration fields follow durationFlag.
    SetValueAt(*this, kPredefined, 2);
    SetValueAt(*this, kUseTimeStampsFlag, 1);
    SetValueAt(*this, kReserved, 3);
}

// Cannot use the base's single mutation point, because the predefined byte decides whether fields
// 1 to 18 are read at all, while durationFlag and timeStampLength among them decide about the
// fields after 18.
void MP4SLConfigDescriptor::ReadFields(MP4File& file)
{
    ReadProperties(file, kPredefined, 1);
    if (ValueAt(*this, kPredefined) == 0) {
        // The flags, resolutions and lengths are on file only without a
        // predefined configuration.
        SetImplicit(*this, 1, kReserved, false);
        // The third argument is a count: 18 fields from position 1 end exactly at kReserved.
        ReadProperties(file, 1, kReserved);
    }
    // Has to run before the last read, since it fills in the values a predefined configuration
    // implies and sets the width of the stamps.
    Mutate();
    ReadProperties(file, kTimeScale);
}

void MP4SLConfigDescriptor::Mutate()
{
    uint32_t numProperties = m_pProperties.Size();
    uint64_t predefined = ValueAt(*this, kPredefined);
    if (predefined != 0) {
        // Hides everything after the predefined byte for now; the code below the branches decides
        // again on fields 19 to 23.
        SetImplicit(*this, 1, numProperties - 1, true);
        if (predefined == 2) {
            SetValueAt(*this, kUseTimeStampsFlag, 1);
        } else if (predefined == 1) {
            // Predefined 1 implies these values though they are not on file. With time stamps off
            // and a length of 32, both start stamps are shown below at 32 bits each.
            SetValueAt(*this, kUseTimeStampsFlag, 0);
            SetValueAt(*this, kTimeStampResolution, 1000);
            SetValueAt(*this, kTimeStampLength, 32);
        }
    } else {
        // Undoes the hiding left by an earlier call with a nonzero predefined value, so that the
        // object can be switched back to explicit fields.
        SetImplicit(*this, 1, kReserved, false);
        SetValueAt(*this, kReserved, 3);
    }

    // Must follow the branches, which may just have hidden these fields. It depends on
    // durationFlag alone, whatever the predefined value.
    SetImplicit(*this, kTimeScale, kCompositionUnitDuration, ValueAt(*this, kDurationFlag) == 0);

    bool useTimeStamps = ValueAt(*this, kUseTimeStampsFlag) != 0;
    // timeStampLength is an 8-bit field and may hold up to 255, while a stamp holds at most 64
    // bits; a length of 200 gives a width of 64.
    uint8_t width = uint8_t(std::min<uint64_t>(ValueAt(*this, kTimeStampLength), 64));
    for (uint32_t i : {kStartDecodingTimeStamp, kStartCompositionTimeStamp}) {
        auto* pStamp = static_cast<MP4BitfieldProperty*>(m_pProperties[i]);
        pStamp->SetNumBits(width);
        // The start stamps are present only when useTimeStampsFlag is clear, and a width of 0
        // leaves nothing to store.
        pStamp->MakeImplicit(useTimeStamps || width == 0);
    }
}

// ---- Content identification ------------------------------------------------------------------

namespace {

// Positions in the constructor's field list; protectedContent and reserved, at 3 and 4, are not
// named because no code here needs them singly.
enum ContentIdField : uint32_t {
    kCompatibility = 0,
    kContentTypeFlag = 1,
    kContentIdFlag = 2,
    kContentType = 5,
    kContentIdType = 6,
    kContentId = 7,
};

}  // namespace

MP4ContentIdDescriptor::MP4ContentIdDescriptor(MP4Atom& parentAtom) : MP4Descriptor(parentAtom, 0x07)
{
    Fields f{*this, parentAtom};
    f.bits("compatibility", 2);
    f.bits("contentTypeFlag", 1);
    f.bits("contentIdFlag", 1);
    f.bits("protectedContent", 1);
    f.bits("reserved", 3);
    f.u8("contentType");
    f.u8("contentIdType");
    f.bytes("contentId");
}

void MP4ContentIdDescriptor::ReadFields(MP4File& file)
{
    // Reads just the first two bits, since their value decides whether the rest of the layout is
    // known.
    ReadProperties(file, kCompatibility, 1);
    if (ValueAt(*this, kCompatibility) != 0) {
        // A layout we do not know: only the compatibility is kept. The rest
        // of the payload is passed over, so the list goes on with the next
        // descriptor (never beyond the box).
        globalLog.printVerbose1("incompatible content id descriptor");
        // Drops the other six bits of the first byte, so that none of them is taken for the start
        // of what follows.
        file.ResetReadBits();
        uint64_t position = file.GetPosition();
        uint64_t end = m_start + m_size;
        // Moves forward only. With a payload of 10 and its first byte read, 9 bytes are skipped,
        // or fewer if the box ends sooner.
        if (end > position)
            file.SetPosition(position + std::min<uint64_t>(end - position, file.GetBytesLeftToRead()));
        return;
    }
    // Fields 1 to 4 complete the first byte (1 + 1 + 1 + 3 bits after the 2 already read), so both
    // flags are known before Mutate.
    ReadProperties(file, kContentTypeFlag, 4);
    Mutate();
    if (ValueAt(*this, kContentIdFlag) != 0) {
        // The bytes ahead of contentId are the flag byte and contentIdType, plus contentType when
        // its flag is set. A payload of 12 leaves 9 bytes for the id with contentType and 10
        // without.
        uint32_t before = ValueAt(*this, kContentTypeFlag) != 0 ? 3 : 2;
        SizeTrailingBytes(*this, file, m_size, kContentId, before);
    }
    ReadProperties(file, kContentType);
}

void MP4ContentIdDescriptor::Mutate()
{
    m_pProperties[kContentType]->MakeImplicit(ValueAt(*this, kContentTypeFlag) == 0);
    // One flag governs both the id type and the id, so they appear or vanish together; contentType
    // has a flag of its own.
    bool haveId = ValueAt(*this, kContentIdFlag) != 0;
    m_pProperties[kContentIdType]->MakeImplicit(!haveId);
    m_pProperties[kContentId]->MakeImplicit(!haveId);
}

// ---- Factory --------------------------------------------------------------------------------

MP4Descriptor* CreateDescriptor(MP4Atom& parentAtom, uint8_t tag)
{
    MP4Descriptor* pDescriptor = nullptr;
    switch (tag) {
    case 0x01:
    case 0x11:
        pDescriptor = new MP4ODescriptor(parentAtom);
        // The constructor sets 0x11. Without this, a descriptor with tag 0x01 would fail the tag
        // check in ReadHeader and would be written under the other tag.
        pDescriptor->SetTag(tag);
        break;
    case 0x02:
    case 0x10:
        pDescriptor = new MP4IODescriptor(parentAtom);
        pDescriptor->SetTag(tag);
        // Same need as above: the constructor sets 0x10, and tag 0x02 has to survive reading and
        // writing.
        break;
    case 0x03:
        pDescriptor = new MP4ESDescriptor(parentAtom);
        break;
    case 0x04:
        pDescriptor = new MP4DecConfigDescriptor(parentAtom);
        break;
    case 0x05:
    case 0x0B:
    case 0x0D:
        // The tag goes to the constructor because it selects the fields as well as the class.
        pDescriptor = new MP4BytesDescriptor(parentAtom, tag);
        break;
    case 0x06:
        pDescriptor = new MP4SLConfigDescriptor(parentAtom);
        break;
    case 0x07:
        pDescriptor = new MP4ContentIdDescriptor(parentAtom);
        break;
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0E:
    case 0x0F:
    case 0x13:
        pDescriptor = new MP4BaseDescriptor(parentAtom, tag);
        break;
    case 0x0C:
        pDescriptor = new MP4QosDescriptorBase(parentAtom, 0x0C);
        break;
    default:
        // Whole ranges share a class here; the tag passed along keeps the members of a range
        // apart.
        if (tag >= 0x40 && tag <= 0x5F)
            pDescriptor = MakeOCIDescriptor(parentAtom, tag);
        else if (tag >= 0x80 && tag <= 0xFE)
            pDescriptor = new MP4BytesDescriptor(parentAtom, tag);
        break;  // 0x00, 0x12, 0x14-0x3F, 0x60-0x7F and 0xFF make none
    }
    return pDescriptor;
}

}  // namespace mp4::impl
