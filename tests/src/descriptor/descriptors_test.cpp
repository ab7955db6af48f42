// MPEG-4 descriptors, OCI descriptors, OD commands and QoS qualifiers built
// from literal bytes: each case is read, its fields checked and written back
// byte for byte; generated descriptors give the bytes their layout fixes;
// the factories give every tag its class; dumps and error texts.
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>
#include <utility>

#include "src/descriptor/oci_descriptors.h"
#include "src/descriptor/od_commands.h"
#include "src/descriptor/qos_qualifiers.h"
#include "tests/src/descriptor/descriptors_support.h"

namespace vantrel::test::descriptors {
namespace {

using Checks = std::vector<std::pair<const char*, uint64_t>>;

// Takes a descriptor list or a single descriptor, since both offer FindProperty with the same
// arguments. A failed lookup is recorded as a non-fatal failure and gives 2^64-1, a value that
// appears in none of the tables below, so the caller's comparison fails too and its loop goes on
// to the next path.
template <class Holder>
uint64_t IntegerAt(Holder& holder, const char* path)
{
    MP4Property* p = nullptr;
    uint32_t index = 0;
    if (!holder.FindProperty(path, &p, &index)) {
        ADD_FAILURE() << "no property " << path;
        return ~0ull;
    }
    // The comparison relies on the integer kinds coming first in the kind enumeration, up to
    // KindInteger64. It has to precede the static_cast, which checks nothing at run time and would
    // treat a string, float or bytes property as an integer one.
    if (p->GetType() > KindInteger64) {
        ADD_FAILURE() << path << " is not an integer";
        return ~0ull;
    }
    // The index comes from the path: "entries[2].objectDescriptorId" finds the id column and sets
    // index to 2, while a path without brackets reads the first value.
    return static_cast<MP4IntegerProperty*>(p)->GetValue(index);
}

// ---- Reading and writing back ---------------------------------------------------------

struct ListCase {
    const char* label;
    // Both ends belong to the range: the extension case reads tag 0xFE from a list made for 0x80
    // to 0xFE.
    uint8_t firstTag, lastTag;  // the list's tag range
    Bytes bytes;
    // May be empty, as for the language descriptor; such a case rests on the byte count, the
    // descriptor count and the bytes written back.
    Checks checks;
};

class DescriptorListTest : public DescriptorTest {
protected:
    // Reads one case into a fresh list, compares the fields, then writes the same list out again.
    // The ASSERT inside returns from this helper only, so the calling test still goes on with its
    // remaining cases; the trace names the case a failure belongs to.
    void check(const ListCase& c)
    {
        SCOPED_TRACE(c.label);
        MP4DescriptorProperty list(atom_, nullptr, c.firstTag, c.lastTag);
        // Comparing the count taken with the full size catches a reader that stops early as well
        // as one that runs past the descriptor.
        EXPECT_EQ(readFrom(c.bytes, [&](MP4File& f) { list.Read(f); }), c.bytes.size());
        ASSERT_EQ(list.GetCount(), 1u);
        for (const auto& [path, value] : c.checks)
            EXPECT_EQ(IntegerAt(list, path), value) << path;
        // This can match exactly because D() builds lengths in the four-byte form the writer uses.
        // A case given with a shorter length form would read correctly but fail here;
        // CompactLengthsAreWrittenInFourBytes covers that form.
        EXPECT_EQ(hex(written([&](MP4File& f) { list.Write(f); })), hex(c.bytes));
    }
};

// The bit fields are easiest to check by hand from their flag bytes. In the first case e3 is 111
// 00011: three flags set, so dependsOnESID, URL and OCRESID are present, and priority 3. In the
// decoder configuration 15 is 000101 0 1: stream type 5, upStream 0, reserved bit 1.
TEST_F(DescriptorListTest, ObjectAndStreamDescriptorsReadAndWriteBack)
{
    // Object descriptors pack a 10-bit id with flags: 004f is id 1, URLFlag 0, another 0 bit and
    // reserved 15; 006f differs only in URLFlag 1; 009f is id 2, URLFlag 0 and reserved 31. In the
    // sync layer cases start stamps follow only when useTimeStampsFlag is 0, and their width is
    // timeStampLength: e1 leaves that flag 0 and the length is 16, so 1234 and 5678 take two bytes
    // each, while 04 sets the flag and no stamps follow.
    const ListCase cases[] = {
        {"ES descriptor with every optional field", 0x03, 0x03,
         D(0x03, cat({H("0102 e3 0005 02 6162 0007"),
                      D(0x04, cat({H("40 15 000300 0001f400 0001f400"), D(0x05, H("1210"))})), D(0x06, H("02"))})),
         {{"ESID", 0x102},
          {"streamPriority", 3},
          {"dependsOnESID", 5},
          {"OCRESID", 7},
          {"decConfigDescr.objectTypeId", 0x40},
          {"decConfigDescr.streamType", 5},
          {"decConfigDescr.upStream", 0},
          {"decConfigDescr.bufferSizeDB", 0x300},
          {"decConfigDescr.maxBitrate", 128000},
          {"slConfigDescr.predefined", 2},
          {"slConfigDescr.useTimeStampsFlag", 1}}},
        {"ES descriptor with each smaller descriptor it may hold", 0x03, 0x03,
         D(0x03, cat({H("0001 00"), D(0x04, H("40 15 000000 00000000 00000000")), D(0x06, H("02")),
                      D(0x09, H("0003")), D(0x07, H("30 01 02 616263")), D(0x08, H("656e67 02 6869 01 76")),
                      D(0x0A, H("05")), D(0x43, H("667261")),
                      D(0x0C, cat({H("00"), D(0x01, H("00000064")), D(0x03, H("3f000000")), D(0x7F, H("aabb"))})),
                      D(0x0D, H("5654524c 0102")), D(0x80, H("dead"))})),
         {{"ipiPtr.IPIESId", 3},
          {"ipIds.contentTypeFlag", 1},
          {"ipIds.contentType", 1},
          {"ipIds.contentIdType", 2},
          {"ipmpDescrPtr.IPMPDescriptorId", 5},
          {"qosDescr.predefined", 0},
          {"qosDescr.qualifiers.maxDelay", 100},
          {"regDescr.formatIdentifier", 0x5654524c}}},
        {"SL config, predefined 0, durations and 16-bit start stamps", 0x06, 0x06,
         D(0x06, H("00 e1 00015f90 00000000 10 00 00 00 0003 000003e8 0028 0028 1234 5678")),
         {{"useAccessUnitStartFlag", 1},
          {"useTimeStampsFlag", 0},
          {"durationFlag", 1},
          {"timeStampResolution", 90000},
          {"timeStampLength", 16},
          {"reserved", 3},
          {"timeScale", 1000},
          {"accessUnitDuration", 40},
          {"compositionUnitDuration", 40},
          {"startDecodingTimeStamp", 0x1234},
          {"startCompositionTimeStamp", 0x5678}}},
        {"SL config, predefined 0 with time stamps: no start stamps", 0x06, 0x06,
         D(0x06, H("00 04 000003e8 00000000 20 00 00 00 0003")),
         {{"useTimeStampsFlag", 1}, {"timeStampResolution", 1000}, {"timeStampLength", 32}}},
        {"SL config, predefined 1: two 32-bit start stamps", 0x06, 0x06, D(0x06, H("01 00000001 00000002")),
         {{"useTimeStampsFlag", 0},
          {"timeStampResolution", 1000},
          {"timeStampLength", 32},
          {"startDecodingTimeStamp", 1},
          {"startCompositionTimeStamp", 2}}},
        {"SL config, predefined 2: nothing more", 0x06, 0x06, D(0x06, H("02")), {{"useTimeStampsFlag", 1}}},
        {"initial object descriptor without URL", 0x10, 0x11,
         D(0x10, cat({H("004f 01 02 03 04 05"), D(0x0E, H("00000001")), D(0x0E, H("00000002")),
                      D(0x43, H("656e67")), D(0x0A, H("07")), D(0x81, H("01"))})),
         {{"objectDescriptorId", 1},
          {"URLFlag", 0},
          {"reserved", 15},
          {"ODProfileLevelId", 1},
          {"audioProfileLevelId", 3},
          {"graphicsProfileLevelId", 5},
          {"esIds[1].id", 2},
          {"ipmpDescrPtr.IPMPDescriptorId", 7}}},
        {"initial object descriptor with URL: then only extensions", 0x10, 0x11,
         D(0x10, cat({H("006f 04 782e6f64"), D(0x80, H("00"))})), {{"objectDescriptorId", 1}, {"URLFlag", 1}}},
        {"object descriptor, tag 0x11", 0x11, 0x11, D(0x11, cat({H("009f"), D(0x0F, H("0001")), D(0x4B, H("0102"))})),
         {{"objectDescriptorId", 2}, {"reserved", 31}, {"esIds.refIndex", 1}}},
        {"object descriptor, tag 0x01 keeps its tag", 0x01, 0x01, D(0x01, cat({H("009f"), D(0x0F, H("0002"))})),
         {{"objectDescriptorId", 2}, {"esIds.refIndex", 2}}},
        {"extension profile level", 0x13, 0x13, D(0x13, H("01020304050607")),
         {{"profileLevelIndicationIndex", 1}, {"MPEGJProfileLevelIndication", 7}}},
        {"IPMP descriptor", 0x0B, 0x0B, D(0x0B, H("01 0002 aabbcc")), {{"IPMPDescriptorId", 1}, {"IPMPSType", 2}}},
        {"registration", 0x0D, 0x0D, D(0x0D, H("61626364 010203040506")), {{"formatIdentifier", 0x61626364}}},
        {"extension descriptor 0xFE", 0x80, 0xFE, D(0xFE, H("010203")), {}},
        {"empty decoder specific information", 0x05, 0x05, D(0x05), {}},
        {"content identification without a type", 0x07, 0x07, D(0x07, H("10 05 0a0b")),
         {{"contentTypeFlag", 0}, {"contentIdFlag", 1}, {"contentIdType", 5}}},
    };
    // Each case gets its own list inside check(), so nothing read for one case can satisfy the
    // next.
    for (const ListCase& c : cases)
        check(c);
}

// Covers the OCI tag range 0x40 to 0x5F, including tags without a layout of their own, which must
// survive as raw bytes. The top bit of the byte after the language chooses the text width: 80
// means one byte per character, 00 means two.
TEST_F(DescriptorListTest, OciDescriptorsWithEightAndSixteenBitTextsReadAndWriteBack)
{
    // One count byte cannot hold 300, so the expanded text case carries the count as ff 2d, that
    // is 255 + 45.
    Bytes longText(300, 'x');
    // Text counts are in characters, not bytes: in the 16-bit keyword case 02 is followed by the
    // four bytes 00410042. Creator rows each bring their own language and width flag, so one
    // descriptor may mix widths; the row flagged 80 holds three single bytes, "Bob", and the row
    // flagged 00 holds two units, 0041 and 006e.
    const ListCase cases[] = {
        {"content classification", 0x40, 0x5F, D(0x40, H("00000001 0002 aabb")),
         {{"classificationEntity", 1}, {"classificationTable", 2}}},
        {"keywords, 8-bit", 0x40, 0x5F, D(0x41, H("656e67 80 02 036f6e65 0374776f")),
         {{"isUTF8String", 1}, {"keywordCount", 2}}},
        {"keywords, 16-bit", 0x40, 0x5F, D(0x41, H("656e67 00 01 02 00410042")),
         {{"isUTF8String", 0}, {"keywordCount", 1}}},
        {"rating", 0x40, 0x5F, D(0x42, H("00000003 0004 0102")), {{"ratingEntity", 3}, {"ratingCriteria", 4}}},
        {"language", 0x40, 0x5F, D(0x43, H("656e67")), {}},
        {"short text, 16-bit", 0x40, 0x5F, D(0x44, H("727573 00 02 041f0440 01 0021")), {{"isUTF8String", 0}}},
        {"short text, 8-bit", 0x40, 0x5F, D(0x44, H("656e67 80 03 616263 00")), {{"isUTF8String", 1}}},
        {"expanded text, 8-bit, 300 bytes of text", 0x40, 0x5F,
         D(0x45, cat({H("656e67 80 01 01 6b 01 76 ff 2d"), longText})), {{"itemCount", 1}}},
        {"expanded text, 16-bit", 0x40, 0x5F, D(0x45, H("656e67 00 01 01 0061 01 0062 02 00630064")),
         {{"itemCount", 1}}},
        {"content creators, 8-bit and 16-bit rows", 0x40, 0x5F,
         D(0x46, H("02 656e67 80 03 426f62 646575 00 02 0041006e")),
         {{"creatorCount", 2}, {"creators[0].isUTF8String", 1}, {"creators[1].isUTF8String", 0}}},
        {"OCI creators", 0x40, 0x5F, D(0x48, H("01 656e67 80 01 41")), {{"creatorCount", 1}}},
        {"creation date", 0x40, 0x5F, D(0x47, H("0102030405")), {{"contentCreationDate", 0x0102030405}}},
        {"OCI creation date", 0x40, 0x5F, D(0x49, H("0000000001")), {{"contentCreationDate", 1}}},
        {"SMPTE camera", 0x40, 0x5F, D(0x4A, H("02 01 00000010 02 00000020")),
         {{"parameterCount", 2}, {"parameters[1].id", 2}, {"parameters[1].value", 0x20}}},
        {"unknown OCI tag 0x4B", 0x40, 0x5F, D(0x4B, H("01")), {}},
        {"unknown OCI tag 0x5F", 0x40, 0x5F, D(0x5F, H("010203")), {}},
    };
    for (const ListCase& c : cases)
        check(c);
}

// The first block checks a width chosen per row, the second a width chosen once for the whole
// descriptor and then changed after reading.
TEST_F(DescriptorListTest, TextsKeepTheirCharacterWidth)
{
    {
        MP4DescriptorProperty list(atom_, nullptr, 0x40, 0x5F);
        readFrom(D(0x46, H("02 656e67 80 03 426f62 646575 00 02 0041006e")), [&](MP4File& f) { list.Read(f); });
        MP4Property* p = property(list, "creators.name");
        ASSERT_NE(p, nullptr);
        auto* name = static_cast<MP4StringProperty*>(p);
        EXPECT_STREQ(name->GetValue(0), "Bob");
        // The 16-bit text is returned as its stored bytes behind a char pointer. Its first byte is
        // 00, so a C string comparison would see an empty string; the four bytes are compared
        // instead.
        EXPECT_EQ(hex(reinterpret_cast<const uint8_t*>(name->GetValue(1)), 4), "0041006e");
        LogCapture log(MP4_LOG_VERBOSE1);
        list.Dump(0, false);
        EXPECT_TRUE(log.contains("name = Bob"));
        // The dump turns the units 0041 and 006e into the readable "An", although GetValue hands
        // them out unconverted.
        EXPECT_TRUE(log.contains("name[1] = An"));
    }
    {
        MP4DescriptorProperty list(atom_, nullptr, 0x40, 0x5F);
        // The 00 after the language selects 16-bit texts, the next 02 is the number of keywords,
        // and then come a keyword of two units and one of a single unit.
        readFrom(D(0x41, H("656e67 00 02 02 00410042 01 0043")), [&](MP4File& f) { list.Read(f); });
        auto* keyword = static_cast<MP4OCIStringProperty*>(property(list, "keywords.string"));
        ASSERT_NE(keyword, nullptr);
        EXPECT_TRUE(keyword->IsTwoByteText());
        EXPECT_EQ(hex(reinterpret_cast<const uint8_t*>(keyword->GetValue(1)), 2), "0043");
        // Switching the descriptor to 8-bit texts writes them as one byte per
        // character from then on (the stored bytes stay as they are).
        MP4Property* flag = property(list, "isUTF8String");
        // The flag is an ordinary integer property of the same descriptor. Both texts are replaced
        // after the change because those read earlier are still stored as 16-bit units and would
        // not make sense as single bytes.
        static_cast<MP4IntegerProperty*>(flag)->SetValue(1);
        keyword->SetValue("hi", 0);
        keyword->SetValue("yo", 1);
        EXPECT_EQ(hex(written([&](MP4File& f) { list.Write(f); })),
                  hex(D(0x41, H("656e67 80 02 026869 02796f"))));
        // Asked after the write; nothing here fixes what it answers between changing the flag and
        // writing.
        EXPECT_FALSE(keyword->IsTwoByteText());
        // And back: the texts stored meanwhile are walked as 16-bit units.
        static_cast<MP4IntegerProperty*>(flag)->SetValue(0);
        // No text is converted: the stored bytes 68 69 are taken as the one unit 0x6869, so the
        // count falls from 2 to 1 while the two bytes stay the same. Both texts have an even
        // length, so each makes exactly one unit.
        EXPECT_EQ(hex(written([&](MP4File& f) { list.Write(f); })),
                  hex(D(0x41, H("656e67 00 02 01 6869 01 796f"))));
    }
}

// Builds the descriptor in memory instead of reading it, so the split of the count is the writer's
// own work.
TEST_F(DescriptorListTest, ExpandedTextOf300BytesCountsWith255And45)
{
    MP4DescriptorProperty list(atom_, nullptr, 0x45, 0x45);
    list.AddDescriptor(0x45);
    MP4Property* p = property(list, "nonItemText");
    ASSERT_NE(p, nullptr);
    // Selects one byte per character before the text is set and written, which makes the 300
    // characters exactly 300 bytes.
    static_cast<MP4IntegerProperty*>(property(list, "isUTF8String"))->SetValue(1);
    std::string text(300, 'a');
    static_cast<MP4StringProperty*>(p)->SetValue(text.c_str());
    Bytes out = written([&](MP4File& f) { list.Write(f); });
    // tag, length, language, flag byte, item count 0, then the count bytes 255, 45
    ASSERT_GE(out.size(), 13u);
    // One tag byte, four length bytes, three of language, one flag byte and one item count make
    // 10, so the text count sits at offsets 10 and 11. The ASSERT on the size above must come
    // first, as these iterators would otherwise run past a short result.
    EXPECT_EQ(hex(Bytes(out.begin() + 10, out.begin() + 12)), "ff2d");
    // Ten bytes before the count, two for it and 300 of text: nothing follows the text.
    EXPECT_EQ(out.size(), 12u + 300u);
}

// The qualifiers form a nested list inside the QoS descriptor. An unknown tag among them must
// neither stop the reading nor lose its payload.
TEST_F(DescriptorListTest, QosQualifiersOfKnownAndUnknownTags)
{
    MP4DescriptorProperty list(atom_, nullptr, 0x0C, 0x0C);
    // After the byte for predefined come five qualifiers. The unknown 0x7F stands in the middle,
    // so the two after it show that its length was honoured.
    Bytes bytes = D(0x0C, cat({H("01"), D(0x01, H("000003e8")), D(0x03, H("3f000000")), D(0x7F, H("aabbcc")),
                               D(0x41, H("00000400")), D(0x43, H("0000001e"))}));
    EXPECT_EQ(readFrom(bytes, [&](MP4File& f) { list.Read(f); }), bytes.size());
    // A path that ends at a list gives the list property itself, through which the single
    // qualifiers can be reached by position.
    auto* qualifiers = static_cast<MP4DescriptorProperty*>(property(list, "qualifiers"));
    ASSERT_NE(qualifiers, nullptr);
    ASSERT_EQ(qualifiers->GetCount(), 5u);
    // typeid gives the class of the actual object only for an expression of polymorphic class
    // type; applied to the pointer it would give just the pointer's declared type.
    MP4Descriptor& unknown = *qualifiers->GetDescriptor(2);
    EXPECT_EQ(typeid(unknown), typeid(MP4UnknownQosQualifier));
    EXPECT_EQ(qualifiers->GetDescriptor(2)->GetTag(), 0x7F);
    EXPECT_EQ(IntegerAt(list, "qualifiers.maxDelay"), 1000u);
    EXPECT_EQ(IntegerAt(list, "qualifiers.maxAUSize"), 1024u);
    EXPECT_EQ(IntegerAt(list, "qualifiers.maxAURate"), 30u);
    // IntegerAt would reject this field, since it is a float. The bytes 3f000000 are the IEEE 754
    // single value with exponent 126 - 127 = -1 and no fraction bits: 0.5.
    auto* loss = static_cast<MP4Float32Property*>(property(list, "qualifiers.lossProb"));
    ASSERT_NE(loss, nullptr);
    EXPECT_FLOAT_EQ(loss->GetValue(), 0.5f);
    // The bracketed number is the position in the list, counted from 0 over known and unknown
    // qualifiers alike.
    EXPECT_EQ(hex(bytesOf(list, "qualifiers[2].data")), "aabbcc");
    EXPECT_EQ(hex(written([&](MP4File& f) { list.Write(f); })), hex(bytes));
}

// Reading accepts one-byte lengths, but writing does not keep them, so this input cannot come back
// byte for byte.
TEST_F(DescriptorListTest, CompactLengthsAreWrittenInFourBytes)
{
    MP4DescriptorProperty list(atom_, nullptr, 0x03, 0x03);
    // The outer length 0x15 is 21: 3 bytes of fields, 2 + 13 for the decoder configuration and 2 +
    // 1 for the sync layer. On writing, each of the three headers grows from 2 to 5 bytes; the
    // outer length therefore becomes 3 + 18 + 6 = 27 and has to be computed anew from the enlarged
    // children.
    Bytes compact = H("03 15 0001 00 04 0d 40 15 000000 00000000 00000000 06 01 02");
    EXPECT_EQ(readFrom(compact, [&](MP4File& f) { list.Read(f); }), compact.size());
    EXPECT_EQ(hex(written([&](MP4File& f) { list.Write(f); })),
              hex(D(0x03, cat({H("0001 00"), D(0x04, H("40 15 000000 00000000 00000000")), D(0x06, H("02"))}))));
}

// ---- OD commands ---------------------------------------------------------------------

TEST_F(DescriptorTest, OdCommandsReadAndWriteBack)
{
    struct Case {
        const char* label;
        Bytes bytes;
        Checks checks;
    };
    // A remove command stores no count; it follows from the payload length as bits / 10, rounded
    // down. 0040200c is 32 bits: ids 1, 2 and 3 and two bits of padding. Five bytes are 40 bits
    // and give exactly four ids, two bytes give one id with six bits over, and an empty payload
    // gives none. The stream commands also begin with a 10-bit id, padded to two bytes: 0080 is 2
    // and 00c0 is 3.
    const Case cases[] = {
        {"OD update", D(0x01, D(0x11, cat({H("009f"), D(0x0F, H("0001"))}))),
         {{"objectDescriptorId", 2}, {"esIds.refIndex", 1}}},
        {"OD remove, 4 bytes hold 3 ids", D(0x02, H("0040200c")),
         {{"entryCount", 3}, {"entries[0].objectDescriptorId", 1}, {"entries[2].objectDescriptorId", 3}}},
        {"OD remove, 5 bytes hold 4 ids", D(0x02, H("0040200c04")),
         {{"entryCount", 4}, {"entries[3].objectDescriptorId", 4}}},
        {"OD remove, 2 bytes hold 1 id", D(0x02, H("0040")), {{"entryCount", 1}, {"entries[0].objectDescriptorId", 1}}},
        {"OD remove, empty", D(0x02), {{"entryCount", 0}}},
        {"ES update", D(0x03, cat({H("0080"), D(0x0F, H("0001"))})),
         {{"objectDescriptorId", 2}, {"esIdRefs.refIndex", 1}}},
        {"ES remove", D(0x04, cat({H("00c0"), D(0x0F, H("0002")), D(0x0F, H("0003"))})),
         {{"objectDescriptorId", 3}, {"esIdRefs[1].refIndex", 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The command stands on its own instead of in a list, so the test picks the class from the
        // first byte and owns the object. Read still takes the tag and length itself, which is why
        // the whole byte string is passed and counted.
        std::unique_ptr<MP4Descriptor> command(MakeODCommand(atom_, c.bytes[0]));
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(readFrom(c.bytes, [&](MP4File& f) { command->Read(f); }), c.bytes.size());
        for (const auto& [path, value] : c.checks)
            EXPECT_EQ(IntegerAt(*command, path), value) << path;
        EXPECT_EQ(hex(written([&](MP4File& f) { command->Write(f); })), hex(c.bytes));
    }
}

// The count is tied to the ids found in the payload; changing it alone would make it disagree with
// the table rows, so a plain SetValue must throw.
TEST_F(DescriptorTest, RemoveCommandKeepsItsCountFixedAfterReading)
{
    std::unique_ptr<MP4Descriptor> command(MakeODCommand(atom_, 0x02));
    readFrom(D(0x02, H("0040200c")), [&](MP4File& f) { command->Read(f); });
    auto* count = static_cast<MP4IntegerProperty*>(command->GetProperty(0));
    EXPECT_TRUE(count->IsReadOnly());
    EXPECT_EQ(thrownText([&] { count->SetValue(7); }), "property is read-only: entryCount");
}

// Both commands are written as constructed, without Generate or Read, so this compares their empty
// layouts.
TEST_F(DescriptorTest, UpdateAndRemoveOfStreamsDifferOnlyInTheirTag)
{
    std::unique_ptr<MP4Descriptor> update(MakeODCommand(atom_, 0x03));
    std::unique_ptr<MP4Descriptor> remove(MakeODCommand(atom_, 0x04));
    Bytes u = written([&](MP4File& f) { update->Write(f); });
    Bytes r = written([&](MP4File& f) { remove->Write(f); });
    ASSERT_EQ(u.size(), r.size());
    EXPECT_EQ(u[0], 0x03);
    EXPECT_EQ(r[0], 0x04);
    // Starts at offset 1 to leave out the tag; the length bytes are part of the comparison.
    EXPECT_EQ(hex(Bytes(u.begin() + 1, u.end())), hex(Bytes(r.begin() + 1, r.end())));
}

// ---- Generated descriptors ---------------------------------------------------------------

TEST_F(DescriptorTest, GeneratedDescriptorsGiveTheirDefaultBytes)
{
    struct Case {
        uint8_t tag;
        // Written with spaces between fields for reading; H() turns it into bytes, so only the
        // digits count.
        std::string bytes;
    };
    // The expected lengths show which parts Generate creates. 0x03 has 0x1b = 27 bytes: 2 for the
    // id, 1 of flags, 18 for the decoder configuration and 6 for the sync layer. Optional children
    // are absent: 0x04 is just its 13 fixed bytes, with no 0x05 inside. Pairs such as 0x10 and
    // 0x02, or 0x11 and 0x01, share a layout and differ only in the tag. Their default ids differ:
    // 004f holds id 1, 001f holds id 0.
    for (const Case& c : {
             // ES id, one flag byte, a decoder configuration whose reserved bit is 1,
             // a sync layer configuration of the single byte 2
             Case{0x03, "03 8080801b 0000 00 04 8080800d 00 01 000000 00000000 00000000 06 80808001 02"},
             Case{0x04, "04 8080800d 00 01 000000 00000000 00000000"},
             Case{0x06, "06 80808001 02"},
             Case{0x10, "10 80808007 004f ffffffffff"},
             Case{0x02, "02 80808007 004f ffffffffff"},
             Case{0x11, "11 80808002 001f"},
             Case{0x01, "01 80808002 001f"},
             Case{0x0E, "0e 80808004 00000000"},
             Case{0x08, "08 80808005 000000 00 00"},
             Case{0x05, "05 80808000"},
             Case{0x0D, "0d 80808004 00000000"},
             Case{0x0C, "0c 80808001 00"},
             Case{0x44, "44 80808006 000000 00 00 00"},
             Case{0x47, "47 80808005 0000000000"},
         }) {
        SCOPED_TRACE(c.tag);
        std::unique_ptr<MP4Descriptor> d(CreateDescriptor(atom_, c.tag));
        ASSERT_NE(d, nullptr);
        // Must run before Write: it fills in the defaults and creates the required child
        // descriptors that appear in the expected bytes.
        d->Generate();
        EXPECT_EQ(hex(written([&](MP4File& f) { d->Write(f); })), hex(H(c.bytes)));
    }
}

// The counterpart of reading: count and rows are set by hand here, and the writer has to fill up
// the last byte.
TEST_F(DescriptorTest, RemoveCommandBuiltForWritingPadsItsIds)
{
    std::unique_ptr<MP4Descriptor> command(MakeODCommand(atom_, 0x02));
    auto* count = static_cast<MP4IntegerProperty*>(command->GetProperty(0));
    auto* table = static_cast<MP4TableProperty*>(command->GetProperty(1));
    auto* ids = static_cast<MP4IntegerProperty*>(table->GetProperty(0));
    // SetValue throws on a read-only property, so the lock is lifted for this one change and then
    // restored. The count must equal the number of rows inserted below, because the values go
    // straight into the id column.
    count->MakeReadOnly(false);
    count->SetValue(3);
    count->MakeReadOnly(true);
    // The value comes first, then the position: ids 1, 2 and 3 go to rows 0, 1 and 2.
    for (uint32_t i = 0; i < 3; i++)
        ids->InsertValue(i + 1, i);
    // 30 bits of ids and two zero bits.
    EXPECT_EQ(hex(written([&](MP4File& f) { command->Write(f); })), "02808080040040200c");
}

// Puts a whole ES descriptor where an initial object descriptor otherwise holds id references,
// under the alternative tag 0x02. The outer length 0x29 = 41 is 2 + 5 of its own fields and 5 + 29
// for the stream descriptor.
TEST_F(DescriptorTest, IsmaStyleDescriptorsKeepTheTagTheyWereMadeWith)
{
    MP4IODescriptor iod(atom_);
    iod.SetTag(0x02);
    iod.Generate();
    // Fields are addressed by position here, so these numbers depend on the order in which the
    // classes create their properties; inserting one earlier shifts them.
    auto* esIds = static_cast<MP4DescriptorProperty*>(iod.GetProperty(10));
    // Sets the list to the tag of the ES descriptor that is added next.
    esIds->SetTags(0x03);
    MP4Descriptor* es = esIds->AddDescriptor(0x03);
    es->Generate();
    static_cast<MP4IntegerProperty*>(es->GetProperty(0))->SetValue(201);
    // The flag and the text belong together: with the flag at 0, as in the generated bytes above,
    // no URL is written at all. Set to 1 it makes the flag byte 40, and "u" follows as 01 75.
    static_cast<MP4IntegerProperty*>(es->GetProperty(2))->SetValue(1);  // URLFlag
    static_cast<MP4StringProperty*>(es->GetProperty(6))->SetValue("u");
    EXPECT_EQ(hex(written([&](MP4File& f) { iod.Write(f); })),
              hex(cat({H("02 80808029 004f ffffffffff 03 8080801d 00c9 40 0175"),
                       H("04 8080800d 00 01 000000 00000000 00000000 06 80808001 02")})));
}

// ---- Factories -------------------------------------------------------------------------------

TEST_F(DescriptorTest, DescriptorFactoryGivesEveryTagItsClass)
{
    struct Case {
        uint8_t tag;
        const std::type_info* type;  // null: none
    };
    // The rows sit at the borders of the tag ranges as well as inside them: 0x3F and 0x60 lie just
    // outside the OCI range 0x40 to 0x5F, and 0x7F and 0xFF just outside the extension range 0x80
    // to 0xFE. A tag that gains or changes its class needs its row adjusted here.
    const Case cases[] = {
        {0x00, nullptr},
        {0x01, &typeid(MP4ODescriptor)},
        {0x11, &typeid(MP4ODescriptor)},
        {0x02, &typeid(MP4IODescriptor)},
        {0x10, &typeid(MP4IODescriptor)},
        {0x03, &typeid(MP4ESDescriptor)},
        {0x04, &typeid(MP4DecConfigDescriptor)},
        {0x05, &typeid(MP4BytesDescriptor)},
        {0x06, &typeid(MP4SLConfigDescriptor)},
        {0x07, &typeid(MP4ContentIdDescriptor)},
        {0x08, &typeid(MP4BaseDescriptor)},
        {0x09, &typeid(MP4BaseDescriptor)},
        {0x0A, &typeid(MP4BaseDescriptor)},
        {0x0B, &typeid(MP4BytesDescriptor)},
        {0x0C, &typeid(MP4QosDescriptorBase)},
        {0x0D, &typeid(MP4BytesDescriptor)},
        {0x0E, &typeid(MP4BaseDescriptor)},
        {0x0F, &typeid(MP4BaseDescriptor)},
        {0x12, nullptr},
        {0x13, &typeid(MP4BaseDescriptor)},
        {0x14, nullptr},
        {0x3F, nullptr},
        {0x40, &typeid(MP4ContentClassDescriptor)},
        {0x41, &typeid(MP4KeywordDescriptor)},
        {0x42, &typeid(MP4RatingDescriptor)},
        {0x43, &typeid(MP4LanguageDescriptor)},
        {0x44, &typeid(MP4ShortTextDescriptor)},
        {0x45, &typeid(MP4ExpandedTextDescriptor)},
        {0x46, &typeid(MP4CreatorDescriptor)},
        {0x47, &typeid(MP4CreationDescriptor)},
        {0x48, &typeid(MP4CreatorDescriptor)},
        {0x49, &typeid(MP4CreationDescriptor)},
        {0x4A, &typeid(MP4SmpteCameraDescriptor)},
        {0x4B, &typeid(MP4UnknownOCIDescriptor)},
        {0x5F, &typeid(MP4UnknownOCIDescriptor)},
        {0x60, nullptr},
        {0x7F, nullptr},
        {0x80, &typeid(MP4BytesDescriptor)},
        {0xFE, &typeid(MP4BytesDescriptor)},
        {0xFF, nullptr},
    };
    for (const Case& c : cases) {
        std::unique_ptr<MP4Descriptor> d(CreateDescriptor(atom_, c.tag));
        if (!c.type) {
            EXPECT_EQ(d, nullptr) << int(c.tag);
            // Leaves before the lines below, which dereference the descriptor.
            continue;
        }
        ASSERT_NE(d, nullptr) << int(c.tag);
        MP4Descriptor& made = *d;
        EXPECT_EQ(typeid(made), *c.type) << int(c.tag);
        // Classes that serve several tags must remember the one asked for, or the descriptor would
        // be written under another tag.
        EXPECT_EQ(d->GetTag(), c.tag) << int(c.tag);
    }
    // The narrower factories are also called directly, with tags outside their own ranges.
    // Wrapping each result in a unique_ptr frees it should one be made after all.
    for (uint8_t tag : {0x3F, 0x60, 0x00})
        EXPECT_EQ(std::unique_ptr<MP4Descriptor>(MakeOCIDescriptor(atom_, tag)), nullptr) << int(tag);
    for (uint8_t tag : {0x00, 0x05})
        EXPECT_EQ(std::unique_ptr<MP4Descriptor>(MakeODCommand(atom_, tag)), nullptr) << int(tag);
    for (uint8_t tag = 1; tag <= 4; tag++)
        EXPECT_EQ(std::unique_ptr<MP4Descriptor>(MakeODCommand(atom_, tag))->GetTag(), tag);

    // Unlike the factories above, this one gives an object for the unlisted tags tried below too,
    // and falls back to the unknown qualifier. That fallback lets a QoS descriptor with foreign
    // qualifiers be read and written back.
    MP4QosQualifierProperty qualifiers(atom_, "qualifiers", 0x01, 0xFF, false, false);
    for (uint8_t tag : {0x01, 0x02, 0x03, 0x04, 0x41, 0x42, 0x43}) {
        std::unique_ptr<MP4Descriptor> q(qualifiers.NewDescriptor(atom_, tag));
        MP4Descriptor& made = *q;
        EXPECT_EQ(typeid(made), typeid(MP4QosDescriptorBase)) << int(tag);
        // Each known qualifier consists of a single value.
        EXPECT_EQ(q->GetNumberOfProperties(), 1u) << int(tag);
    }
    // These tags lie next to the known groups 0x01 to 0x04 and 0x41 to 0x43, or at the upper end
    // of the range. 0x0C is a descriptor tag elsewhere but has no meaning as a qualifier.
    for (uint8_t tag : {0x05, 0x0C, 0x40, 0x44, 0xFF}) {
        std::unique_ptr<MP4Descriptor> q(qualifiers.NewDescriptor(atom_, tag));
        MP4Descriptor& made = *q;
        EXPECT_EQ(typeid(made), typeid(MP4UnknownQosQualifier)) << int(tag);
        EXPECT_EQ(q->GetTag(), tag);
    }
}

TEST_F(DescriptorTest, DescriptorsMadeForATagOutsideTheirTableLogAndHaveNoFields)
{
    // Has to exist before the two objects, since the messages come from their constructors.
    LogCapture log(MP4_LOG_ERROR);
    // 0x30 is 48 and 0x31 is 49, the decimal tags in the messages. The constructors log and do not
    // throw, which leaves a usable object without fields.
    MP4BaseDescriptor base(atom_, 0x30);
    MP4BytesDescriptor bytes(atom_, 0x31);
    EXPECT_EQ(base.GetNumberOfProperties(), 0u);
    EXPECT_EQ(bytes.GetNumberOfProperties(), 0u);
    std::string name = file_.path();
    // The extra parentheses keep the vector's commas away from the preprocessor, which would
    // otherwise split the macro's arguments there; braces do not protect them.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "MP4BaseDescriptor: \"" + name + "\": error in base descriptor - tag 48",
                               "MP4BytesDescriptor: \"" + name + "\": error in bytes descriptor - tag 49",
                           }));
}

// ---- Special reading -----------------------------------------------------------------------

TEST_F(DescriptorTest, IncompatibleContentIdKeepsOnlyItsCompatibility)
{
    // The range takes in both tags, so the second descriptor can show that reading resumes at the
    // right byte.
    MP4DescriptorProperty list(atom_, nullptr, 0x07, 0x08);
    LogCapture log(MP4_LOG_VERBOSE1);
    // The byte 40 is 01 in its top two bits, so compatibility is 1 and not 0. The three bytes
    // after it are then passed over without being interpreted, yet still count as read.
    Bytes bytes = cat({D(0x07, H("40 aabbcc")), D(0x08, H("656e67 00 00"))});
    EXPECT_EQ(readFrom(bytes, [&](MP4File& f) { list.Read(f); }), bytes.size());
    EXPECT_TRUE(log.contains("incompatible content id descriptor"));
    ASSERT_EQ(list.GetCount(), 2u);  // the list goes on after it
    EXPECT_EQ(IntegerAt(*list.GetDescriptor(0), "compatibility"), 1u);
    // The skipped bytes are gone: a payload of four bytes comes back as the single flag byte, with
    // its length computed as 1.
    EXPECT_EQ(hex(written([&](MP4File& f) { list.GetDescriptor(0)->Write(f); })), hex(D(0x07, H("40"))));
}

// The last field of these descriptors has no count of its own; its size is the payload length less
// what the fields before it took.
TEST_F(DescriptorTest, PayloadLengthsDecideTheTrailingBytes)
{
    struct Case {
        const char* label;
        Bytes bytes;
        const char* path;
        uint32_t size;
    };
    // Worked sizes: registration 10 - 4 = 6, IPMP 4 - 3 = 1, rating 9 - 6 = 3, classification 6 -
    // 6 = 0. For a content id the flag byte matters: 30 announces a type byte, so 6 - 3 = 3 bytes
    // remain, while 10 has none, so 4 - 2 = 2.
    const Case cases[] = {
        {"registration of 10 bytes", D(0x0D, H("61626364 010203040506")), "additionalIdentificationInfo", 6},
        {"empty decoder specific information", D(0x05), "info", 0},
        {"IPMP descriptor", D(0x0B, H("01 0002 aa")), "IPMPData", 1},
        {"content id after a type", D(0x07, H("30 01 02 616263")), "contentId", 3},
        {"content id without a type", D(0x07, H("10 02 6162")), "contentId", 2},
        {"rating information", D(0x42, H("00000000 0000 010203")), "ratingInfo", 3},
        {"classification data", D(0x40, H("00000000 0000")), "contentClassificationData", 0},
        {"unknown OCI", D(0x50, H("0102030405")), "data", 5},
        {"extension", D(0x90, H("0102")), "data", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A range this wide lets the same list accept each of the cases, whatever its tag.
        MP4DescriptorProperty list(atom_, nullptr, 0x01, 0xFE);
        EXPECT_EQ(readFrom(c.bytes, [&](MP4File& f) { list.Read(f); }), c.bytes.size());
        // The cases of size 0 cannot pass through a wrong path: bytesOf records a failure of its
        // own before it returns an empty result.
        EXPECT_EQ(bytesOf(list, c.path).size(), c.size);
    }
}

// The limit is the descriptor's declared length and not the end of the data: the missing bytes are
// there to be read, and still the read must end in an exception.
TEST_F(DescriptorTest, PayloadsTooShortForTheirFixedFieldsOverrun)
{
    struct Case {
        const char* label;
        Bytes bytes;
        std::string logLine;  // the overrun line after the file name
    };
    // The number after "property" is a field index, but not always that of the field which crossed
    // the end: in the last case the two-byte id is field 0 and the line names 1. The qualifier
    // case is nested, and its line names the inner tag 1, not the enclosing 0x0C.
    const Case cases[] = {
        {"registration of 2 bytes", D(0x0D, H("6162")), "Overran descriptor, tag 13 data size 2 property 1"},
        {"IPMP descriptor of 2 bytes", D(0x0B, H("0100")), "Overran descriptor, tag 11 data size 2 property 2"},
        {"content id of one flag byte", D(0x07, H("30")), "Overran descriptor, tag 7 data size 1 property 7"},
        {"classification of 3 bytes", D(0x40, H("000000")), "Overran descriptor, tag 64 data size 3 property 2"},
        {"rating of 5 bytes", D(0x42, H("0000000000")), "Overran descriptor, tag 66 data size 5 property 2"},
        {"maximum delay qualifier of 2 bytes", D(0x0C, cat({H("00"), D(0x01, H("0001")), D(0x02, H("00000001"))})),
         "Overran descriptor, tag 1 data size 2 property 0"},
        {"ES id cut short", H("03 01 00 06 01 02"), "Overran descriptor, tag 3 data size 1 property 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MP4DescriptorProperty list(atom_, nullptr, 0x01, 0xFE);
        LogCapture log(MP4_LOG_ERROR);
        // Bytes after the case, so that a field that reads on finds them.
        EXPECT_EQ(thrownText([&] { readFrom(cat({c.bytes, zeros(16)}), [&](MP4File& f) { list.Read(f); }); }),
                  "overran descriptor");
        // Comparing the whole list also requires that the error is logged just once, even when it
        // passes through an enclosing descriptor.
        EXPECT_EQ(log.texts(), std::vector<std::string>{"ReadProperties: \"" + file_.path() + "\": " + c.logLine});
    }
}

// ---- Dumps ------------------------------------------------------------------------------------

TEST_F(DescriptorTest, DumpShowsFieldsAndNamedListsOneLevelDeeper)
{
    MP4DescriptorProperty list(atom_, nullptr, 0x03, 0x03);
    Bytes decConfig = D(0x04, cat({H("40 15 000300 0001f400 0001f400"), D(0x05, H("1210"))}));
    // The flag byte 60 is 011 00000: no dependence, a URL and an OCR id. That is why the expected
    // dump has URL and OCRESID lines but none for dependsOnESID.
    readFrom(D(0x03, cat({H("0102 60 02 6162 0000"), decConfig, D(0x06, H("02"))})), [&](MP4File& f) { list.Read(f); });
    // Created after the read, so that only lines from the dump can be in it.
    LogCapture log(MP4_LOG_VERBOSE1);
    // The list was made without a name, so it prints no heading and its fields start at the given
    // indent of 1.
    list.Dump(1, false);
    // Hex digits follow the field's width: 768 in 24 bits is 0x000300, and fields with a bit size
    // of their own state it in angle brackets. A named list prints its name even when it is empty,
    // as ipiPtr and those after it do; its contents are indented one step more.
    const std::vector<std::string> expected = {
        " ESID = 258 (0x0102)",
        " streamDependenceFlag = 0 (0x0) <1 bits>",
        " URLFlag = 1 (0x1) <1 bits>",
        " OCRstreamFlag = 1 (0x1) <1 bits>",
        " streamPriority = 0 (0x00) <5 bits>",
        " URL = ab",
        " OCRESID = 0 (0x0000)",
        " decConfigDescr",
        "  objectTypeId = 64 (0x40)",
        "  streamType = 5 (0x05) <6 bits>",
        "  upStream = 0 (0x0) <1 bits>",
        "  reserved = 1 (0x1) <1 bits>",
        "  bufferSizeDB = 768 (0x000300) <24 bits>",
        "  maxBitrate = 128000 (0x0001f400)",
        "  avgBitrate = 128000 (0x0001f400)",
        "  decSpecificInfo",
        "   info = <2 bytes>  12 10  |..|",
        "  profileLevelIndicationIndexDescr",
        " slConfigDescr",
        "  predefined = 2 (0x02)",
        " ipiPtr",
        " ipIds",
        " ipmpDescrPtr",
        " langDescr",
        " qosDescr",
        " regDescr",
        " extDescr",
    };
    EXPECT_EQ(log.texts(), expected);
}

TEST_F(DescriptorTest, DumpOfSixteenBitTextsAndRemoveCommands)
{
    {
        // This list has a name, so the name becomes a line at indent 0 and the fields move to
        // indent 1, in contrast to the unnamed list in the test above.
        MP4DescriptorProperty list(atom_, "ociDescr", 0x44, 0x44);
        readFrom(D(0x44, H("656e67 00 02 00410042 01 0021")), [&](MP4File& f) { list.Read(f); });
        LogCapture log(MP4_LOG_VERBOSE1);
        list.Dump(0, false);
        EXPECT_EQ(log.texts(), (std::vector<std::string>{
                                   "ociDescr",
                                   " languageCode = <3 bytes>  65 6e 67  |eng|",
                                   " isUTF8String = 0 (0x0) <1 bits>",
                                   " reserved = 0 (0x00) <7 bits>",
                                   " eventName = AB",
                                   " eventText = !",
                               }));
    }
    {
        std::unique_ptr<MP4Descriptor> command(MakeODCommand(atom_, 0x02));
        readFrom(D(0x02, H("0040")), [&](MP4File& f) { command->Read(f); });
        // Even at this level entryCount gives no line; the single id in the table is all that is
        // expected.
        LogCapture log(MP4_LOG_VERBOSE2);
        command->Dump(0, false);
        EXPECT_EQ(log.texts(), std::vector<std::string>{" objectDescriptorId = 1 (0x001) <10 bits>"});
    }
}

}  // namespace
}  // namespace vantrel::test::descriptors
