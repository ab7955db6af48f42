// The movie, track and media header boxes and the sample table boxes:
// generated boxes against their exact bytes, boxes read from bytes and
// written back, the 64-bit header versions, repaired counts with their log
// lines, and the factory's choice of these classes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>

#include "src/box/atom_stz2.h"
#include "src/util/enum_table.h"
#include "tests/src/box/tree_support.h"

namespace vantrel::test::tree {
namespace {

// ---- Helpers -----------------------------------------------------------------------

std::string typeOf(MP4Atom* atom)
{
    // Looks at four characters at most, so the result does not depend on a terminator after the
    // type. A shorter type ends at its NUL.
    return std::string(atom->GetType(), strnlen(atom->GetType(), 4));
}

// A field of the atom by its name below the atom ("timeScale", "entries[1].mediaTime").
MP4Property* field(MP4Atom* atom, const std::string& name, uint32_t* pRow = nullptr)
{
    // The path starts with the atom's own type, so "width" on a "tkhd" is looked up as
    // "tkhd.width". An unknown name records a test failure without stopping the test. getInt copes
    // with the null that follows, but the other helpers use the result directly, so they need a
    // name that exists.
    MP4Property* p = nullptr;
    uint32_t row = 0;
    std::string path = typeOf(atom) + "." + name;
    if (!atom->FindProperty(path.c_str(), &p, &row))
        ADD_FAILURE() << "no field " << path;
    // The row comes from an index inside the path: "entries[1].mediaTime" gives 1, while a plain
    // field leaves it at 0. Callers that work on row 0 or on a whole table leave pRow out.
    if (pRow)
        *pRow = row;
    return p;
}

// The cast is unchecked, so the name must belong to an integer property, of any width. A missing
// field gives all ones, which differs from the values the tests expect and so fails the comparison
// as well.
uint64_t getInt(MP4Atom* atom, const std::string& name)
{
    uint32_t row = 0;
    MP4Property* p = field(atom, name, &row);
    return p ? static_cast<MP4IntegerProperty*>(p)->GetValue(row) : ~0ull;
}

// Sets an integer field whether or not it is read-only, as the engine's own
// bookkeeping does.
void setInt(MP4Atom* atom, const std::string& name, uint64_t value)
{
    uint32_t row = 0;
    MP4IntegerProperty* p = static_cast<MP4IntegerProperty*>(field(atom, name, &row));
    // The flag is put back to what it was rather than simply set, so writable fields stay writable
    // and later checks of IsReadOnly still see the state the engine left.
    bool readOnly = p->IsReadOnly();
    p->MakeReadOnly(false);
    p->SetValue(value, row);
    p->MakeReadOnly(readOnly);
}

// Converts nothing here: the caller passes the plain number and the property turns it into fixed
// point when written, such as 320.0 into 01400000 for a track width.
void setFloat(MP4Atom* atom, const std::string& name, float value)
{
    static_cast<MP4Float32Property*>(field(atom, name))->SetValue(value);
}

float getFloat(MP4Atom* atom, const std::string& name)
{
    return static_cast<MP4Float32Property*>(field(atom, name))->GetValue();
}

void setString(MP4Atom* atom, const std::string& name, const char* value)
{
    static_cast<MP4StringProperty*>(field(atom, name))->SetValue(value);
}

const char* getString(MP4Atom* atom, const std::string& name)
{
    return static_cast<MP4StringProperty*>(field(atom, name))->GetValue();
}

// A null value pointer becomes an empty vector, so callers can compare the result without a null
// check. The size comes from the property and not from the box.
Bytes getBytes(MP4Atom* atom, const std::string& name)
{
    uint8_t* value = nullptr;
    uint32_t size = 0;
    static_cast<MP4BytesProperty*>(field(atom, name))->GetValue(&value, &size);
    return value ? Bytes(value, value + size) : Bytes{};
}

// Most tables here are called "entries", hence the default. The cast needs a name that really is a
// table, and a half-size table passes too because it derives from MP4TableProperty.
MP4TableProperty* table(MP4Atom* atom, const std::string& name = "entries")
{
    return static_cast<MP4TableProperty*>(field(atom, name));
}

// Appends one row to a table, every column and then the count, the way the
// engine extends its tables.
void addRow(MP4Atom* atom, std::initializer_list<uint64_t> values, const std::string& name = "entries")
{
    MP4TableProperty* t = table(atom, name);
    // The next row is taken from the length of the first column and not from the count property,
    // because the two differ in a half-size table, where the count is in samples and a row holds
    // two of them.
    uint32_t row = t->GetNumberOfColumns() ? t->GetProperty(0)->GetCount() : 0;
    uint32_t column = 0;
    // Values go in by column position, so the list has to name one value for each column in the
    // table's order. For "elst", {2000, 1024, 1, 0} fills segmentDuration, mediaTime, mediaRate
    // and the reserved column.
    for (uint64_t v : values)
        static_cast<MP4IntegerProperty*>(t->GetProperty(column++))->InsertValue(v, row);
    MP4IntegerProperty* count = t->GetCountProperty();
    bool readOnly = count->IsReadOnly();
    count->MakeReadOnly(false);
    // A row of a half-size table packs two 4-bit sizes into one byte, so one more row means two
    // more samples in the count.
    count->SetValue(count->GetValue() + (dynamic_cast<MP4HalfSizeTableProperty*>(t) ? 2 : 1));
    count->MakeReadOnly(readOnly);
}

// Finds the column by its exact name and copies as many rows as that column itself holds, whatever
// the count property says. An unknown column name gives an empty vector, the same as a column
// without rows.
std::vector<uint64_t> column(MP4Atom* atom, const std::string& name, const std::string& tableName = "entries")
{
    MP4TableProperty* t = table(atom, tableName);
    std::vector<uint64_t> values;
    for (uint32_t c = 0; c < t->GetNumberOfColumns(); c++) {
        MP4Property* p = t->GetProperty(c);
        if (name != p->GetName())
            continue;
        for (uint32_t r = 0; r < p->GetCount(); r++)
            values.push_back(static_cast<MP4IntegerProperty*>(p)->GetValue(r));
    }
    return values;
}

// Builds boxes the way the engine does: from the factory, under a chain of
// parents (outermost first), then generated.
class Workshop {
public:
    // Backed by an empty file: the boxes are built in memory, and nothing needs to be read for
    // them.
    Workshop() : file_(Bytes{}) {}
    MP4File& file() { return file_.file(); }

    // The parents are created but not generated, so they serve as context for the factory and for
    // boxes that look at their ancestors. An empty list returns null, which stands for the top
    // level of the file.
    MP4Atom* chain(const std::vector<const char*>& types)
    {
        MP4Atom* parent = nullptr;
        for (const char* type : types) {
            MP4Atom* atom = MP4Atom::CreateAtom(file(), parent, type);
            atom->SetParentAtom(parent);
            // Atoms are linked upwards only and never added to the parent's child list, so this
            // vector is their sole owner. Adding them as children as well would give them two
            // owners.
            keep_.emplace_back(atom);
            parent = atom;
        }
        return parent;
    }

    // The parent is passed to the factory, which chooses the class by it, and is then set on the
    // atom before Generate, so that code run by Generate can already walk up the tree.
    MP4Atom* generate(const std::vector<const char*>& parents, const char* type)
    {
        MP4Atom* parent = chain(parents);
        MP4Atom* atom = MP4Atom::CreateAtom(file(), parent, type);
        atom->SetParentAtom(parent);
        keep_.emplace_back(atom);
        atom->Generate();
        return atom;
    }

private:
    // Declared before keep_, so it is destroyed after it. The atoms hold on to this file and must
    // go first.
    BytesFile file_;
    std::vector<std::unique_ptr<MP4Atom>> keep_;
};

// Fixed creation and modification times instead of the current time.
void fixTimes(MP4Atom* atom)
{
    // The version has to be settled already, so this runs after Generate. The 64-bit values have
    // non-zero upper halves, so a time cut to 32 bits on writing would show in the bytes.
    bool wide = getInt(atom, "version") == 1;
    setInt(atom, "creationTime", wide ? 0x0000000100000002ull : 0x0A0B0C0Du);
    setInt(atom, "modificationTime", wide ? 0x0000000300000004ull : 0x01020304u);
}

const std::string kMatrix = "00010000 00000000 00000000 00000000 00010000 00000000 00000000 00000000 40000000";
// Ten zero bytes, two digits each. They follow the volume in "mvhd", and kZeros24 follows the
// matrix there.
const std::string kZeros10 = "00000000000000000000";
const std::string kZeros24 = "000000000000000000000000000000000000000000000000";

// Turns a three-letter code into the number that the language property stores in memory. The
// packed 16-bit form is made later, when the box is written.
int32_t language(const char* code)
{
    return LanguageCodeTable.NameToValue(code);
}

// ---- Generated boxes ---------------------------------------------------------------------

struct GeneratedCase {
    // Becomes the last part of the test's name, so it must be unique within the table and made of
    // letters, digits and underscores.
    const char* label;
    // Outermost first, as Workshop::chain takes them. Empty for a box at the top level.
    std::vector<const char*> parents;
    const char* type;
    std::vector<const char*> wide;  // types the file is told it writes 64-bit
    // Runs after Generate and may be null, in which case the box is checked with its default
    // values.
    std::function<void(MP4Atom*)> set;
    // The complete box with its size and type. Spaces are there for reading and are dropped by
    // unhex.
    std::string hex;
};

class GeneratedBoxTest : public ::testing::TestWithParam<GeneratedCase> {};

TEST_P(GeneratedBoxTest, WritesExactlyTheseBytes)
{
    const GeneratedCase& c = GetParam();
    Workshop w;
    // Has to come before generate: the version of a header, or the choice between "stco" and
    // "co64" in "stbl", is made while the box is generated and does not change when a type is
    // recorded later.
    for (const char* type : c.wide)
        w.file().Record64BitAtom(type);
    MP4Atom* atom = w.generate(c.parents, c.type);
    if (c.set)
        c.set(atom);
    // The expected text goes through unhex and back through hex, so that spacing does not matter
    // and a failure prints both sides in the same form.
    EXPECT_EQ(hex(writeToMemory(w.file(), atom)), hex(unhex(c.hex)));
}

// The first word of each string is the size of the whole box, so a case that gains bytes needs a
// new size too. A version 0 "mvhd" is 8 bytes of header and 100 of fields, 108 or 0x6c.
const GeneratedCase kGeneratedCases[] = {
    {"ftyp", {}, "ftyp", {}, nullptr, "00000018 66747970 6d703432 00000000 6d703432 69736f6d"},
    {"ftyp_brands", {}, "ftyp", {},
     [](MP4Atom* a) {
         setString(a, "majorBrand", "M4A ");
         setInt(a, "minorVersion", 0x200);
         // The brand list gets its new length first, since slots 1 and 2 must exist before they
         // are set. Size: 8 of header, 4 for the major brand, 4 for the minor version and 3 times
         // 4 for brands make 28, or 0x1c.
         MP4StringProperty* brands = static_cast<MP4StringProperty*>(field(a, "compatibleBrands"));
         brands->SetCount(3);
         brands->SetValue("M4A ", 0);
         brands->SetValue("mp42", 1);
         brands->SetValue("isom", 2);
     },
     "0000001c 66747970 4d344120 00000200 4d344120 6d703432 69736f6d"},
    {"mvhd", {"moov"}, "mvhd", {}, fixTimes,
     "0000006c 6d766864 00000000 0a0b0c0d 01020304 000003e8 00000000 00010000 0100" + kZeros10 + kMatrix +
         kZeros24 + "00000001"},
    {"mvhd_v1", {"moov"}, "mvhd", {"mvhd"},
     [](MP4Atom* a) {
         // Version 1 widens the two times and the duration from 4 to 8 bytes, so the box grows by
         // 12, from 0x6c to 0x78. The time scale stays at 32 bits: 90000 is 00015f90. The duration
         // needs 33 bits and would not survive the narrow layout.
         fixTimes(a);
         setInt(a, "timeScale", 90000);
         setInt(a, "duration", 0x123456789ull);
         setInt(a, "nextTrackId", 3);
     },
     "00000078 6d766864 01000000 0000000100000002 0000000300000004 00015f90 0000000123456789 00010000 0100" +
         kZeros10 + kMatrix + kZeros24 + "00000003"},
    {"tkhd", {"moov", "trak"}, "tkhd", {}, fixTimes,
     "0000005c 746b6864 00000000 0a0b0c0d 01020304 00000000 00000000 00000000 0000000000000000 0000 0000 0000 "
     "0000" +
         kMatrix + "00000000 00000000"},
    {"tkhd_fields", {"moov", "trak"}, "tkhd", {},
     [](MP4Atom* a) {
         fixTimes(a);
         setInt(a, "flags", 7);
         setInt(a, "trackId", 2);
         setInt(a, "duration", 2000);
         setInt(a, "alternate_group", 1);
         // Volume is 8.8 fixed point, so 1.0 is written as 0100. Width and height are 16.16: 320.0
         // is 320 times 65536, or 01400000, and 240.0 is 00f00000.
         setFloat(a, "volume", 1.0f);
         setFloat(a, "width", 320.0f);
         setFloat(a, "height", 240.0f);
     },
     "0000005c 746b6864 00000007 0a0b0c0d 01020304 00000002 00000000 000007d0 0000000000000000 0000 0001 0100 "
     "0000" +
         kMatrix + "01400000 00f00000"},
    {"tkhd_v1", {"moov", "trak"}, "tkhd", {"tkhd"},
     [](MP4Atom* a) {
         fixTimes(a);
         setInt(a, "trackId", 1);
         // The smallest duration that does not fit in 32 bits. A truncated write would give zero.
         setInt(a, "duration", 0x100000000ull);
     },
     "00000068 746b6864 01000000 0000000100000002 0000000300000004 00000001 00000000 0000000100000000 "
     "0000000000000000 0000 0000 0000 0000" +
         kMatrix + "00000000 00000000"},
    {"mdhd", {"trak", "mdia"}, "mdhd", {}, fixTimes,
     "00000020 6d646864 00000000 0a0b0c0d 01020304 00000000 00000000 55c4 0000"},
    {"mdhd_fields", {"trak", "mdia"}, "mdhd", {},
     [](MP4Atom* a) {
         fixTimes(a);
         setInt(a, "timeScale", 44100);
         setInt(a, "duration", 88200);
         // A language is packed as three 5-bit letters counted from a = 1. For "eng" that is 5, 14
         // and 7: 5 * 1024 + 14 * 32 + 7 = 5575, or 15c7. The generated default, 55c4, is "und" in
         // the same way.
         static_cast<MP4LanguageCodeProperty*>(field(a, "language"))->SetValue(language("eng"));
     },
     "00000020 6d646864 00000000 0a0b0c0d 01020304 0000ac44 00015888 15c7 0000"},
    {"mdhd_v1", {"trak", "mdia"}, "mdhd", {"mdhd"},
     [](MP4Atom* a) {
         fixTimes(a);
         setInt(a, "timeScale", 2000000000);
         // This duration would still fit in 32 unsigned bits, yet it takes 8 bytes, because the
         // version alone decides the width and not the value.
         setInt(a, "duration", 4000000000ull);
     },
     "0000002c 6d646864 01000000 0000000100000002 0000000300000004 77359400 00000000ee6b2800 55c4 0000"},
    // The 64-bit time setting decides the version of these three headers only.
    {"mvhd_data64", {"moov"}, "mvhd", {"mdat", "stbl"}, fixTimes,
     "0000006c 6d766864 00000000 0a0b0c0d 01020304 000003e8 00000000 00010000 0100" + kZeros10 + kMatrix +
         kZeros24 + "00000001"},
    // A language without a code of its own writes as zero.
    {"mdhd_language_undefined", {"trak", "mdia"}, "mdhd", {},
     [](MP4Atom* a) {
         fixTimes(a);
         // Differs from the default of a generated box, which is the real code "und" and writes
         // 55c4.
         static_cast<MP4LanguageCodeProperty*>(field(a, "language"))->SetValue(LanguageCodeTable.undefined);
     },
     "00000020 6d646864 00000000 0a0b0c0d 01020304 00000000 00000000 0000 0000"},
    {"hdlr", {"trak", "mdia"}, "hdlr", {}, nullptr,
     "00000021 68646c72 00000000 00000000 00000000 000000000000000000000000 00"},
    {"hdlr_fields", {"trak", "mdia"}, "hdlr", {},
     [](MP4Atom* a) {
         // The name ends with a NUL that counts towards the size: 32 bytes before the name, 12
         // letters and the NUL make 45, or 0x2d. The default box has an empty name and still
         // writes the NUL, giving 0x21.
         setString(a, "handlerType", "soun");
         setString(a, "name", "SoundHandler");
     },
     "0000002d 68646c72 00000000 00000000 736f756e 000000000000000000000000 536f756e6448616e646c657200"},
    {"vmhd", {"minf"}, "vmhd", {}, nullptr, "00000014 766d6864 00000001 0000000000000000"},
    {"nmhd", {"minf"}, "nmhd", {}, nullptr, "0000000c 6e6d6864 00000000"},
    {"gmin", {"gmhd"}, "gmin", {}, nullptr, "00000018 676d696e 00000000 0040 8000 8000 8000 0000 0000"},
    {"elst", {"edts"}, "elst", {"mvhd", "tkhd", "mdhd"}, nullptr, "00000010 656c7374 00000000 00000000"},
    {"elst_rows", {"edts"}, "elst", {},
     [](MP4Atom* a) {
         addRow(a, {2000, 1024, 1, 0});
         // The media time ffffffff is -1 in the 32-bit layout, which marks an empty edit. It has
         // to pass through as a plain bit pattern.
         addRow(a, {500, 0xFFFFFFFF, 1, 0});
     },
     "00000028 656c7374 00000000 00000002 000007d0 00000400 0001 0000 000001f4 ffffffff 0001 0000"},
    {"dref", {"dinf"}, "dref", {}, nullptr, "00000010 64726566 00000000 00000000"},
    {"url", {"dref"}, "url ", {}, nullptr, "0000000c 75726c20 00000001"},
    {"url_location", {"dref"}, "url ", {}, [](MP4Atom* a) { setString(a, "location", "a.mp4"); },
     "00000012 75726c20 00000000 612e6d703400"},
    {"alis", {"dref"}, "alis", {}, nullptr, "0000000c 616c6973 00000001"},
    {"urn", {"dref"}, "urn ", {}, nullptr, "0000000e 75726e20 00000000 00 00"},
    {"urn_fields", {"dref"}, "urn ", {},
     [](MP4Atom* a) {
         // Name and location are two strings, each ended by its own NUL: 12 + 6 + 2 = 20, or 0x14.
         // With neither set, the two NULs are still written, as in the case before.
         setString(a, "name", "urn:x");
         setString(a, "location", "b");
     },
     "00000014 75726e20 00000000 75726e3a7800 6200"},
    {"chap", {"tref"}, "chap", {}, nullptr, "00000008 63686170"},
    // A reference list built for writing keeps a writable count.
    {"chap_ids", {"tref"}, "chap", {},
     [](MP4Atom* a) {
         MP4TableProperty* t = table(a);
         EXPECT_FALSE(t->GetCountProperty()->IsReadOnly());
         static_cast<MP4IntegerProperty*>(t->GetProperty(0))->InsertValue(1, 0);
         static_cast<MP4IntegerProperty*>(t->GetProperty(0))->InsertValue(3, 1);
         // The ids are inserted first and the count follows. The count itself does not reach the
         // bytes: the box is 8 bytes of header and two ids of 4 bytes, so a reader derives the
         // count from the size.
         t->SetCount(2);
     },
     "00000010 63686170 00000001 00000003"},
    {"hint", {"tref"}, "hint", {}, nullptr, "00000008 68696e74"},
    {"udta", {"moov"}, "udta", {}, nullptr, "00000008 75647461"},
    {"free", {}, "free", {}, nullptr, "00000008 66726565"},
    {"skip", {}, "skip", {}, nullptr, "00000008 736b6970"},
    {"free_sized", {}, "free", {}, [](MP4Atom* a) { a->SetSize(16); },
     "00000018 66726565 00000000000000000000000000000000"},
    {"hinf", {"trak", "udta"}, "hinf", {}, nullptr,
     "000000b5 68696e66"
     "00000010 74727079 0000000000000000"
     "00000010 6e756d70 0000000000000000"
     "00000010 7470796c 0000000000000000"
     "00000010 6d617872 00000000 00000000"
     "00000010 646d6564 0000000000000000"
     "00000010 64696d6d 0000000000000000"
     "00000010 64726570 0000000000000000"
     "0000000c 746d696e 00000000"
     "0000000c 746d6178 00000000"
     "0000000c 706d6178 00000000"
     "0000000c 646d6178 00000000"
     "0000000d 70617974 00000000 00"},
    {"hnti", {"moov", "udta"}, "hnti", {}, nullptr, "00000008 686e7469"},
    {"sdp", {"udta", "hnti"}, "sdp ", {}, nullptr, "00000009 73647020 00"},
    {"sdp_text", {"udta", "hnti"}, "sdp ", {}, [](MP4Atom* a) { setString(a, "sdpText", "v=0\r\n"); },
     "0000000d 73647020 763d300d0a"},
    {"sdp_empty_text", {"udta", "hnti"}, "sdp ", {}, [](MP4Atom* a) { setString(a, "sdpText", ""); },
     "00000009 73647020 00"},
    {"stbl", {"minf"}, "stbl", {"mvhd", "tkhd", "mdhd"}, nullptr,
     "0000005c 7374626c"
     "00000010 73747364 00000000 00000000"
     "00000010 73747473 00000000 00000000"
     "00000014 7374737a 00000000 00000000 00000000"
     "00000010 73747363 00000000 00000000"
     "00000010 7374636f 00000000 00000000"},
    {"stbl_data64", {"minf"}, "stbl", {"stbl"}, nullptr,
     "0000005c 7374626c"
     "00000010 73747364 00000000 00000000"
     "00000010 73747473 00000000 00000000"
     "00000014 7374737a 00000000 00000000 00000000"
     "00000010 73747363 00000000 00000000"
     "00000010 636f3634 00000000 00000000"},
    {"stsd", {"stbl"}, "stsd", {}, nullptr, "00000010 73747364 00000000 00000000"},
    {"stsc", {"stbl"}, "stsc", {}, nullptr, "00000010 73747363 00000000 00000000"},
    // The first sample of a row is kept in memory only.
    {"stsc_rows", {"stbl"}, "stsc", {},
     [](MP4Atom* a) {
         addRow(a, {1, 10, 1, 1});
         // Chunks 1 and 2 hold 10 samples each, so the row that starts at chunk 3 begins with
         // sample 1 + 2 * 10 = 21. That fourth value is missing from the expected bytes, where a
         // row is three words.
         addRow(a, {3, 5, 1, 21});
     },
     "00000028 73747363 00000000 00000002 00000001 0000000a 00000001 00000003 00000005 00000001"},
    {"stsz", {"stbl"}, "stsz", {}, nullptr, "00000014 7374737a 00000000 00000000 00000000"},
    {"stsz_fixed", {"stbl"}, "stsz", {},
     [](MP4Atom* a) {
         // A size other than zero is shared by all samples, so no rows follow and the box stays at
         // 20 bytes although the count is 100.
         setInt(a, "sampleSize", 512);
         setInt(a, "sampleCount", 100);
     },
     "00000014 7374737a 00000000 00000200 00000064"},
    {"stsz_rows", {"stbl"}, "stsz", {},
     [](MP4Atom* a) {
         // The shared size stays 0 here, which means that the sizes are in the table: 20 bytes and
         // three rows of 4 give 0x20.
         addRow(a, {0x10});
         addRow(a, {0x20});
         addRow(a, {0x30});
     },
     "00000020 7374737a 00000000 00000000 00000003 00000010 00000020 00000030"},
    {"stz2", {"stbl"}, "stz2", {}, nullptr, "00000014 73747a32 00000000 000000 00 00000000"},
    {"stdp", {"stbl"}, "stdp", {}, nullptr, "0000000c 73746470 00000000"},
    {"stdp_rows", {"stbl"}, "stdp", {},
     [](MP4Atom* a) {
         // The count that addRow raises is kept in memory and not written. The box is 12 bytes and
         // two priorities of 2 bytes, 0x10.
         addRow(a, {1});
         addRow(a, {2});
     },
     "00000010 73746470 00000000 0001 0002"},
    {"sdtp", {"stbl"}, "sdtp", {}, nullptr, "0000000c 73647470 00000000"},
    {"sdtp_data", {"stbl"}, "sdtp", {},
     [](MP4Atom* a) {
         // One byte for each sample and no count in the box, so the number of samples follows from
         // the box size.
         const uint8_t data[] = {0x20, 0x10, 0x10};
         static_cast<MP4BytesProperty*>(field(a, "data"))->SetValue(data, sizeof(data));
     },
     "0000000f 73647470 00000000 201010"},
};

// The generator runs one test for each table row and takes the label as its name, so a single box
// can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Boxes, GeneratedBoxTest, ::testing::ValuesIn(kGeneratedCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(GeneratedHeaders, TimesAreTheCurrentTimeSince1904)
{
    for (const char* type : {"mvhd", "tkhd", "mdhd"}) {
        for (bool wide : {false, true}) {
            Workshop w;
            if (wide)
                w.file().Record64BitAtom(type);
            // The clock is read on both sides of the generation, so the test holds even when the
            // second changes in between.
            uint64_t before = MP4TimestampNow();
            MP4Atom* atom = w.generate({}, type);
            uint64_t after = MP4TimestampNow();
            EXPECT_EQ(getInt(atom, "version"), wide ? 1u : 0u) << type;
            for (const char* name : {"creationTime", "modificationTime"}) {
                uint64_t t = getInt(atom, name);
                if (wide) {
                    EXPECT_GE(t, before) << type << "." << name;
                    EXPECT_LE(t, after) << type << "." << name;
                } else {
                    // The low 32 bits of the time stamp.
                    EXPECT_GE(t, before & 0xFFFFFFFF) << type << "." << name;
                    EXPECT_LE(t, after & 0xFFFFFFFF) << type << "." << name;
                }
            }
        }
    }
}

TEST(GeneratedHeaders, ReservedRunsStayReadOnlyAndTheTrackMatrixIsWritable)
{
    Workshop w;
    MP4Atom* mvhd = w.generate({}, "mvhd");
    MP4Atom* tkhd = w.generate({}, "tkhd");
    const uint8_t one[1] = {1};
    // The setter has to throw and not silently ignore the value. The message is compared character
    // by character, in the form the engine builds it.
    EXPECT_EQ(thrownText([&] { static_cast<MP4BytesProperty*>(field(mvhd, "reserved1"))->SetValue(one, 1); }),
              "property reserved1is read-only");
    // The first word, ffff0000, is -1.0 in 16.16 fixed point, which mirrors the picture
    // horizontally. The remaining words are those of the identity matrix.
    Bytes mirrored = unhex("ffff0000 00000000 00000000 00000000 00010000 00000000 00000000 00000000 40000000");
    static_cast<MP4BytesProperty*>(field(tkhd, "matrix"))->SetValue(mirrored.data(), uint32_t(mirrored.size()));
    EXPECT_EQ(getBytes(tkhd, "matrix"), mirrored);
}

TEST(GeneratedHeaders, HintStatisticsHoldOneOfEachChildInOrder)
{
    Workshop w;
    MP4Atom* hinf = w.generate({"trak", "udta"}, "hinf");
    std::vector<std::string> types;
    for (uint32_t i = 0; i < hinf->GetNumberOfChildAtoms(); i++)
        types.push_back(typeOf(hinf->GetChildAtom(i)));
    // The order matters as much as the set: the children are written in this order, which the
    // "hinf" row of the generated cases repeats byte for byte.
    EXPECT_EQ(types, (std::vector<std::string>{"trpy", "nump", "tpyl", "maxr", "dmed", "dimm", "drep", "tmin",
                                               "tmax", "pmax", "dmax", "payt"}));
    // The children were made inside Generate and not by Workshop, so this checks that the atom
    // linked them back to itself.
    for (uint32_t i = 0; i < hinf->GetNumberOfChildAtoms(); i++)
        EXPECT_EQ(hinf->GetChildAtom(i)->GetParentAtom(), hinf);
}

TEST(GeneratedHeaders, MediaDataIsNeverWrittenAsABox)
{
    Workshop w;
    MP4Atom* mdat = w.generate({}, "mdat");
    // Output is sent to memory, so the attempted write does not touch a file.
    w.file().EnableMemoryBuffer();
    try {
        mdat->Write();
        ADD_FAILURE() << "mdat was written";
    } catch (Exception* x) {
        // Text, file and function are all compared, so moving the assertion to another function or
        // source file changes this test's result. The exception is thrown as a pointer and the
        // handler has to delete it.
        EXPECT_EQ(x->what, "assert failure: (false)");
        EXPECT_EQ(x->file, "src/box/atom_mdat.cpp");
        EXPECT_EQ(x->function, "Write");
        delete x;
    }
    uint8_t* bytes = nullptr;
    // Memory buffering is switched off after the failed write too, and the buffer it hands over
    // has to be released here.
    w.file().DisableMemoryBuffer(&bytes, nullptr);
    MP4ReleaseMemory(bytes);
}

// ---- Boxes read from bytes and written back ----------------------------------------------

struct ReadCase {
    const char* label;
    // The box under test may sit inside others here, as with "hnti" in "udta" in "trak".
    std::string input;    // hex of the whole file
    const char* path;     // the box checked and written
    // May be null. It may also change fields, since it runs before the box is written; the changed
    // values then appear in the written bytes.
    std::function<void(MP4Atom*)> check;
    std::string written;  // hex; empty: the box's own bytes
};

class ReadBoxTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadBoxTest, ReadsTheFieldsAndWritesBack)
{
    const ReadCase& c = GetParam();
    Bytes input = unhex(c.input);
    // Captures the log from before the read, so that it covers messages logged while the file is
    // parsed.
    LogCapture log(MP4_LOG_ERROR);
    BytesFile f(input);
    // An empty string means that the read succeeded. Otherwise it holds the error text, which the
    // failure tests further down compare.
    ASSERT_EQ(f.read(), "");
    MP4Atom* atom = f.file().FindAtom(c.path);
    ASSERT_NE(atom, nullptr) << c.path;
    // Cuts the checked box out of the input, header included. For "trak.udta.hnti" in a file of 24
    // bytes that is bytes 16 to 24, as the two outer headers take 8 each.
    Bytes own(input.begin() + long(atom->GetStart()), input.begin() + long(atom->GetEnd()));
    if (c.check)
        c.check(atom);
    EXPECT_EQ(hex(writeToMemory(f.file(), atom)), hex(c.written.empty() ? own : unhex(c.written)));
}

// The 24 bytes between the box header and the name: version and flags, a reserved word, the
// handler type "vide" and 12 reserved bytes. With the header that makes 32, so a box of size 0x26
// has 6 bytes of name.
const std::string kHdlrHead = "00000000 00000000 76696465 000000000000000000000000";

const ReadCase kReadCases[] = {
    {"mvhd_v0",
     "0000006c 6d766864 00000000 0a0b0c0d 01020304 00000258 00012345 00010000 0100" + kZeros10 + kMatrix +
         kZeros24 + "00000003",
     "mvhd",
     [](MP4Atom* a) {
         // GetSize leaves out the 8 bytes of size and type, so a box of 108 bytes reports 100.
         EXPECT_EQ(a->GetSize(), 100u);
         EXPECT_EQ(getInt(a, "timeScale"), 600u);
         EXPECT_EQ(getInt(a, "duration"), 0x12345u);
         // The property's type shows which layout was chosen; the value alone would look the same
         // in either width.
         EXPECT_EQ(field(a, "duration")->GetType(), KindInteger32);
         EXPECT_EQ(getFloat(a, "rate"), 1.0f);
         EXPECT_EQ(getInt(a, "nextTrackId"), 3u);
     },
     ""},
    {"mvhd_v1",
     "00000078 6d766864 01000000 0000000100000002 0000000300000004 00015f90 0000000123456789 00010000 0100" +
         kZeros10 + kMatrix + kZeros24 + "00000003",
     "mvhd",
     [](MP4Atom* a) {
         EXPECT_EQ(a->GetSize(), 112u);
         EXPECT_EQ(getInt(a, "creationTime"), 0x0000000100000002ull);
         EXPECT_EQ(getInt(a, "timeScale"), 90000u);
         EXPECT_EQ(getInt(a, "duration"), 0x123456789ull);
         // The layout is picked while reading, once the version byte is known. The wider
         // properties replace the 32-bit ones before the times are read.
         EXPECT_EQ(field(a, "duration")->GetType(), KindInteger64);
     },
     ""},
    {"tkhd_v1",
     "00000068 746b6864 01000001 0000000100000002 0000000300000004 00000001 00000000 0000000100000000 "
     "0000000000000000 0000 0000 0000 0000" +
         kMatrix + "00a00000 00780000",
     "tkhd",
     [](MP4Atom* a) {
         EXPECT_EQ(getInt(a, "duration"), 0x100000000ull);
         EXPECT_EQ(getInt(a, "trackId"), 1u);
         EXPECT_EQ(getFloat(a, "width"), 160.0f);
         EXPECT_EQ(getFloat(a, "height"), 120.0f);
     },
     ""},
    // Any version but 1 has the 32-bit layout.
    {"tkhd_v2",
     "0000005c 746b6864 02000003 0a0b0c0d 01020304 00000002 00000000 000007d0 0000000000000000 0000 0001 0100 "
     "0000" +
         kMatrix + "01400000 00f00000",
     "tkhd",
     [](MP4Atom* a) {
         // The version is kept as it was read, so the box goes back out with version 2 and not
         // reset to 0.
         EXPECT_EQ(getInt(a, "version"), 2u);
         EXPECT_EQ(field(a, "duration")->GetType(), KindInteger32);
         EXPECT_EQ(getInt(a, "duration"), 2000u);
         EXPECT_EQ(getInt(a, "alternate_group"), 1u);
         EXPECT_EQ(getFloat(a, "volume"), 1.0f);
         EXPECT_EQ(getFloat(a, "width"), 320.0f);
         EXPECT_EQ(getFloat(a, "height"), 240.0f);
     },
     ""},
    {"mdhd_v0", "00000020 6d646864 00000000 0a0b0c0d 01020304 0000ac44 00015888 15c7 0000", "mdhd",
     [](MP4Atom* a) {
         EXPECT_EQ(getInt(a, "timeScale"), 44100u);
         EXPECT_EQ(getInt(a, "duration"), 88200u);
         EXPECT_EQ(static_cast<MP4LanguageCodeProperty*>(field(a, "language"))->GetValue(), language("eng"));
     },
     ""},
    // QuickTime's 0x7FFF for no language has no ISO code: it reads as undefined and stays as it was.
    {"mdhd_language_unknown", "00000020 6d646864 00000000 0a0b0c0d 01020304 0000ac44 00015888 7fff 0000", "mdhd",
     [](MP4Atom* a) {
         // 7fff is three groups of 31, beyond the 26 letters. Reading gives the undefined value,
         // but the original bits are written back, unlike the generated box above where undefined
         // is set and writes 0000.
         EXPECT_EQ(static_cast<MP4LanguageCodeProperty*>(field(a, "language"))->GetValue(),
                   LanguageCodeTable.undefined);
     },
     ""},
    {"mdhd_language_unknown_changed", "00000020 6d646864 00000000 0a0b0c0d 01020304 0000ac44 00015888 7fff 0000",
     "mdhd",
     [](MP4Atom* a) { static_cast<MP4LanguageCodeProperty*>(field(a, "language"))->SetValue(language("eng")); },
     "00000020 6d646864 00000000 0a0b0c0d 01020304 0000ac44 00015888 15c7 0000"},
    {"mdhd_v1", "0000002c 6d646864 01000000 0000000100000002 0000000300000004 77359400 00000000ee6b2800 55c4 0000",
     "mdhd",
     [](MP4Atom* a) {
         EXPECT_EQ(getInt(a, "timeScale"), 2000000000u);
         EXPECT_EQ(getInt(a, "duration"), 4000000000ull);
         EXPECT_EQ(static_cast<MP4LanguageCodeProperty*>(field(a, "language"))->GetValue(), language("und"));
     },
     ""},
    {"elst_v0", "00000028 656c7374 00000000 00000002 000007d0 00000400 0001 0000 000001f4 ffffffff 0001 0000",
     "elst",
     [](MP4Atom* a) {
         EXPECT_EQ(column(a, "segmentDuration"), (std::vector<uint64_t>{2000, 500}));
         // The media time comes back as the unsigned 4294967295 and is not extended to a 64-bit
         // -1.
         EXPECT_EQ(column(a, "mediaTime"), (std::vector<uint64_t>{1024, 0xFFFFFFFF}));
         EXPECT_EQ(column(a, "mediaRate"), (std::vector<uint64_t>{1, 1}));
         EXPECT_EQ(table(a)->GetProperty(1)->GetType(), KindInteger32);
     },
     ""},
    {"elst_v1", "00000024 656c7374 01000000 00000001 00000000ee6b2800 0000000009896800 0001 0000", "elst",
     [](MP4Atom* a) {
         EXPECT_EQ(column(a, "segmentDuration"), (std::vector<uint64_t>{4000000000ull}));
         // In version 1 both the duration and the media time take 8 bytes, so a row is 20 bytes
         // and the box 16 + 20 = 36, or 0x24. The value 09896800 is 160000000.
         EXPECT_EQ(column(a, "mediaTime"), (std::vector<uint64_t>{160000000}));
         EXPECT_EQ(table(a)->GetProperty(0)->GetType(), KindInteger64);
     },
     ""},
    {"ftyp_four_brands", "00000020 66747970 69736f6d 00000200 69736f6d 69736f32 61766331 6d703431", "ftyp",
     [](MP4Atom* a) {
         EXPECT_STREQ(getString(a, "majorBrand"), "isom");
         EXPECT_EQ(getInt(a, "minorVersion"), 0x200u);
         MP4Property* brands = field(a, "compatibleBrands");
         // The brands have no count in the box: 32 bytes less 16 for header, major brand and minor
         // version leave 16, or four brands. The assertion guards the access to index 3 below.
         ASSERT_EQ(brands->GetCount(), 4u);
         EXPECT_STREQ(static_cast<MP4StringProperty*>(brands)->GetValue(3), "mp41");
     },
     ""},
    // Two bytes that make no brand are skipped and not written back.
    {"ftyp_tail", "00000022 66747970 69736f6d 00000200 69736f6d 69736f32 61766331 6d703431 0000", "ftyp",
     [](MP4Atom* a) { EXPECT_EQ(field(a, "compatibleBrands")->GetCount(), 4u); },
     "00000020 66747970 69736f6d 00000200 69736f6d 69736f32 61766331 6d703431"},
    // Too short for its own fields: what fits is read, no brands, and the
    // box is written as short as it was until a missing field gets a value.
    {"ftyp_short", "0000000c 66747970 69736f6d", "ftyp",
     [](MP4Atom* a) {
         EXPECT_STREQ(getString(a, "majorBrand"), "isom");
         // A field the box had no room for reads as its default and not as an error.
         EXPECT_EQ(getInt(a, "minorVersion"), 0u);
         EXPECT_EQ(field(a, "compatibleBrands")->GetCount(), 0u);
     },
     ""},
    {"ftyp_short_stray_bytes", "0000000e 66747970 69736f6d 0102", "ftyp", nullptr, "0000000c 66747970 69736f6d"},
    {"ftyp_short_minor_version_set", "0000000c 66747970 69736f6d", "ftyp",
     [](MP4Atom* a) { setInt(a, "minorVersion", 1); }, "00000010 66747970 69736f6d 00000001"},
    {"ftyp_short_brand_added", "0000000c 66747970 69736f6d", "ftyp",
     [](MP4Atom* a) {
         // The new brand lies behind the missing minor version, so that field has to be written
         // too, as zero. The box grows from 12 bytes to 12 + 4 + 4 = 20, or 0x14.
         MP4StringProperty* brands = static_cast<MP4StringProperty*>(field(a, "compatibleBrands"));
         brands->SetCount(1);
         brands->SetValue("mp42", 0);
     },
     "00000014 66747970 69736f6d 00000000 6d703432"},
    {"ftyp_empty", "00000008 66747970", "ftyp", [](MP4Atom* a) { EXPECT_EQ(getString(a, "majorBrand"), nullptr); },
     ""},
    {"ftyp_empty_major_brand_set", "00000008 66747970", "ftyp", [](MP4Atom* a) { setString(a, "majorBrand", "M4A "); },
     "0000000c 66747970 4d344120"},
    {"hdlr_c_string", "0000002d 68646c72 " + kHdlrHead + " 566964656f48616e646c657200", "hdlr",
     [](MP4Atom* a) {
         EXPECT_STREQ(getString(a, "handlerType"), "vide");
         // A name is taken as counted when its first byte equals the number of bytes after it.
         // Here that byte is 56, or 86, with 12 bytes following, so it is the letter V of a C
         // string.
         EXPECT_STREQ(getString(a, "name"), "VideoHandler");
     },
     ""},
    // A QuickTime counted name comes back NUL-terminated.
    {"hdlr_counted", "00000026 68646c72 " + kHdlrHead + " 056162636465", "hdlr",
     [](MP4Atom* a) { EXPECT_STREQ(getString(a, "name"), "abcde"); },
     "00000026 68646c72 " + kHdlrHead + " 616263646500"},
    {"hdlr_counted_empty", "00000021 68646c72 " + kHdlrHead + " 00", "hdlr",
     [](MP4Atom* a) { EXPECT_STREQ(getString(a, "name"), ""); }, ""},
    {"hdlr_no_name", "00000020 68646c72 " + kHdlrHead, "hdlr",
     [](MP4Atom* a) { EXPECT_EQ(getString(a, "name"), nullptr); }, "00000021 68646c72 " + kHdlrHead + " 00"},
    // A length byte that does not cover the rest: the bytes are the name.
    {"hdlr_not_counted", "00000024 68646c72 " + kHdlrHead + " 09616200", "hdlr",
     [](MP4Atom* a) { EXPECT_STREQ(getString(a, "name"), "\x09" "ab"); }, ""},
    {"hdlr_unterminated", "00000023 68646c72 " + kHdlrHead + " 616263", "hdlr",
     [](MP4Atom* a) { EXPECT_STREQ(getString(a, "name"), "abc"); }, "00000024 68646c72 " + kHdlrHead + " 61626300"},
    {"hdlr_bytes_after_name", "00000026 68646c72 " + kHdlrHead + " 61620063 6465", "hdlr",
     [](MP4Atom* a) { EXPECT_STREQ(getString(a, "name"), "ab"); }, "00000023 68646c72 " + kHdlrHead + " 616200"},
    {"url_self_contained", "0000000c 75726c20 00000001", "url ",
     [](MP4Atom* a) { EXPECT_EQ(getString(a, "location"), nullptr); }, ""},
    {"url_self_contained_extra", "0000000e 75726c20 00000001 6100", "url ",
     [](MP4Atom* a) { EXPECT_EQ(getString(a, "location"), nullptr); }, "0000000c 75726c20 00000001"},
    {"url_location", "0000000e 75726c20 00000000 7800", "url ",
     [](MP4Atom* a) { EXPECT_STREQ(getString(a, "location"), "x"); }, ""},
    // A location set on a self-contained entry clears the flag.
    {"url_location_set", "0000000c 75726c20 00000003", "url ", [](MP4Atom* a) { setString(a, "location", "x"); },
     "0000000e 75726c20 00000002 7800"},
    // A cleared flag without any bytes after it: no location.
    {"url_location_missing", "0000000c 75726c20 00000000", "url ",
     [](MP4Atom* a) { EXPECT_EQ(getString(a, "location"), nullptr); }, "0000000c 75726c20 00000001"},
    {"alis", "0000000c 616c6973 00000001", "alis",
     [](MP4Atom* a) { EXPECT_EQ(className(a), "MP4UrlAtom"); }, ""},
    {"urn_name_only", "00000010 75726e20 00000000 61626300", "urn ",
     [](MP4Atom* a) {
         EXPECT_STREQ(getString(a, "name"), "abc");
         // A location that is absent reads as null, not as an empty string. Written back it
         // becomes an empty string with its NUL, so the box grows from 16 to 17 bytes.
         EXPECT_EQ(getString(a, "location"), nullptr);
     },
     "00000011 75726e20 00000000 61626300 00"},
    {"urn_name_location", "00000012 75726e20 00000000 61626300 7800", "urn ",
     [](MP4Atom* a) { EXPECT_STREQ(getString(a, "location"), "x"); }, ""},
    {"chap_two_ids", "00000010 63686170 00000001 00000002", "chap",
     [](MP4Atom* a) {
         // 8 bytes of payload make two ids of 4 bytes each.
         EXPECT_EQ(column(a, "trackId"), (std::vector<uint64_t>{1, 2}));
         // Counted from the box, not stored: read-only after reading.
         EXPECT_TRUE(table(a)->GetCountProperty()->IsReadOnly());
         EXPECT_TRUE(table(a)->GetCountProperty()->IsImplicit());
     },
     ""},
    {"chap_tail", "00000012 63686170 00000001 00000002 0000", "chap",
     [](MP4Atom* a) { EXPECT_EQ(column(a, "trackId"), (std::vector<uint64_t>{1, 2})); },
     "00000010 63686170 00000001 00000002"},
    {"sync_empty", "00000008 73796e63", "sync", [](MP4Atom* a) { EXPECT_EQ(getInt(a, "entryCount"), 0u); }, ""},
    {"free_128", "00000088 66726565" + std::string(256, '0'), "free",
     [](MP4Atom* a) { EXPECT_EQ(a->GetSize(), 128u); }, ""},
    // Padding is padding: whatever it held is written as zero bytes.
    {"skip_junk", "00000010 736b6970 0102030405060708", "skip", nullptr, "00000010 736b6970 0000000000000000"},
    {"sdp", "0000000d 73647020 763d300d0a", "sdp ",
     [](MP4Atom* a) { EXPECT_STREQ(getString(a, "sdpText"), "v=0\r\n"); }, ""},
    {"sdp_empty", "00000008 73647020", "sdp ", [](MP4Atom* a) { EXPECT_STREQ(getString(a, "sdpText"), ""); },
     "00000009 73647020 00"},
    {"stsc_first_samples",
     "00000034 73747363 00000000 00000003 00000001 0000000a 00000001 00000003 00000005 00000001 00000004 00000002 "
     "00000002",
     "stsc",
     [](MP4Atom* a) {
         // Each first sample follows from the row before it: 1, then 1 + (3 - 1) * 10 = 21, then
         // 21 + (4 - 3) * 5 = 26. The file holds just the first chunk, the samples per chunk and
         // the description index.
         EXPECT_EQ(column(a, "firstSample"), (std::vector<uint64_t>{1, 21, 26}));
         EXPECT_EQ(column(a, "sampleDescriptionIndex"), (std::vector<uint64_t>{1, 1, 2}));
     },
     ""},
    {"stsc_no_rows", "00000010 73747363 00000000 00000000", "stsc",
     [](MP4Atom* a) { EXPECT_TRUE(column(a, "firstSample").empty()); }, ""},
    {"stsz_fixed_size", "00000014 7374737a 00000000 00000200 00000064", "stsz",
     [](MP4Atom* a) {
         EXPECT_EQ(a->GetSize(), 12u);
         EXPECT_EQ(getInt(a, "sampleCount"), 100u);
         // The count says 100 samples, but with a shared size no rows are read for them.
         EXPECT_TRUE(column(a, "entrySize").empty());
     },
     ""},
    {"stsz_table", "00000020 7374737a 00000000 00000000 00000003 00000010 00000020 00000030", "stsz",
     [](MP4Atom* a) { EXPECT_EQ(column(a, "entrySize"), (std::vector<uint64_t>{0x10, 0x20, 0x30})); }, ""},
    {"stz2_4bit", "00000017 73747a32 00000000 000000 04 00000005 123450", "stz2",
     [](MP4Atom* a) {
         EXPECT_NE(dynamic_cast<MP4HalfSizeTableProperty*>(table(a)), nullptr);
         // Five samples of 4 bits take (5 + 1) / 2 = 3 bytes, and each byte is one row. The table
         // therefore counts 3 rows while the box says 5.
         EXPECT_EQ(table(a)->GetCount(), 3u);
         EXPECT_EQ(table(a)->GetProperty(0)->GetType(), KindInteger8);
         // A row keeps both sizes in one value: 0x12 holds sizes 1 and 2. The low half of the last
         // row, 0x50, is filler because the sample count is odd.
         EXPECT_EQ(column(a, "entrySize"), (std::vector<uint64_t>{0x12, 0x34, 0x50}));
     },
     ""},
    {"stz2_8bit", "00000016 73747a32 00000000 000000 08 00000002 0a0b", "stz2",
     [](MP4Atom* a) {
         // Field sizes of 8 and 16 use an ordinary table, where one row is one sample and the
         // count equals the number of rows.
         EXPECT_EQ(dynamic_cast<MP4HalfSizeTableProperty*>(table(a)), nullptr);
         EXPECT_EQ(column(a, "entrySize"), (std::vector<uint64_t>{10, 11}));
     },
     ""},
    {"stz2_16bit", "0000001a 73747a32 00000000 000000 10 00000003 0001 0002 0003", "stz2",
     [](MP4Atom* a) {
         EXPECT_EQ(table(a)->GetProperty(0)->GetType(), KindInteger16);
         EXPECT_EQ(column(a, "entrySize"), (std::vector<uint64_t>{1, 2, 3}));
     },
     ""},
    {"stdp_three", "00000012 73746470 00000000 0001 0002 0003", "stdp",
     [](MP4Atom* a) { EXPECT_EQ(column(a, "priority"), (std::vector<uint64_t>{1, 2, 3})); }, ""},
    {"stdp_odd_byte", "00000013 73746470 00000000 0001 0002 0003 ff", "stdp",
     [](MP4Atom* a) { EXPECT_EQ(column(a, "priority"), (std::vector<uint64_t>{1, 2, 3})); },
     "00000012 73746470 00000000 0001 0002 0003"},
    {"sdtp_hundred", "00000070 73647470 00000000" + std::string(200, 'a'), "sdtp",
     [](MP4Atom* a) { EXPECT_EQ(getBytes(a, "data"), Bytes(100, 0xaa)); }, ""},
    {"hnti_in_track", "00000018 7472616b 00000010 75647461 00000008 686e7469", "trak.udta.hnti",
     [](MP4Atom* a) {
         // The same box type accepts different children depending on its grandparent: "sdp " under
         // a track, "rtp " under a movie. The "hnti_in_movie" case checks the other half.
         EXPECT_EQ(className(a), "MP4HntiAtom");
         EXPECT_NE(a->FindChildDecl("sdp "), nullptr);
         EXPECT_EQ(a->FindChildDecl("rtp "), nullptr);
     },
     ""},
    {"sdp_in_track_hnti",
     "00000025 7472616b 0000001d 75647461 00000015 686e7469 0000000d 73647020 763d300d0a", "trak.udta.hnti.sdp ",
     [](MP4Atom* a) { EXPECT_STREQ(getString(a, "sdpText"), "v=0\r\n"); }, ""},
    {"hnti_in_movie", "00000018 6d6f6f76 00000010 75647461 00000008 686e7469", "moov.udta.hnti",
     [](MP4Atom* a) {
         EXPECT_NE(a->FindChildDecl("rtp "), nullptr);
         EXPECT_EQ(a->FindChildDecl("sdp "), nullptr);
     },
     ""},
    {"hinf_in_track", "00000024 7472616b 0000001c 75647461 00000014 68696e66 0000000c 746d696e 00000028",
     "trak.udta.hinf",
     [](MP4Atom* a) {
         EXPECT_EQ(className(a), "MP4HinfAtom");
         // The value 00000028 is 40.
         EXPECT_EQ(getInt(a->GetChildAtom(0), "milliSecs"), 40u);
     },
     ""},
    {"udta_in_track", "00000010 7472616b 00000008 75647461", "trak.udta",
     [](MP4Atom* a) {
         EXPECT_NE(a->FindChildDecl("hinf"), nullptr);
         EXPECT_NE(a->FindChildDecl("name"), nullptr);
     },
     ""},
    {"udta_in_movie", "00000010 6d6f6f76 00000008 75647461", "moov.udta",
     [](MP4Atom* a) {
         EXPECT_EQ(a->FindChildDecl("hinf"), nullptr);
         // The literal is split because a hex escape takes in all hex digits that follow, and the
         // c of "cpy" would be read as one of them.
         EXPECT_NE(a->FindChildDecl("\xA9" "cpy"), nullptr);
         EXPECT_NE(a->FindChildDecl("meta"), nullptr);
     },
     ""},
};

INSTANTIATE_TEST_SUITE_P(Boxes, ReadBoxTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(HalfSizeTable, RowsCountTwoSizesEach)
{
    BytesFile f(unhex("00000017 73747a32 00000000 000000 04 00000005 123450"));
    ASSERT_EQ(f.read(), "");
    MP4Atom* stz2 = f.file().FindAtom("stz2");
    MP4TableProperty* entries = table(stz2);
    MP4IntegerProperty* count = entries->GetCountProperty();
    // The count is in samples and still says 5, although the table holds 3 rows.
    EXPECT_EQ(count->GetValue(), 5u);
    // The count belongs to the table's bookkeeping.
    EXPECT_EQ(thrownText([&] { entries->SetCount(4); }), "property is read-only: sampleCount");
    count->MakeReadOnly(false);
    entries->SetCount(4);
    // SetCount takes rows and stores two samples for each, so 4 rows become 8. An odd sample count
    // cannot be expressed this way.
    EXPECT_EQ(count->GetValue(), 8u);
    EXPECT_EQ(entries->GetCount(), 4u);
    // (count + 1) / 2 in 64 bits: the largest count does not wrap to 0 rows.
    count->SetValue(0xFFFFFFFF);
    EXPECT_EQ(entries->GetCount(), 0x80000000u);
}

TEST(GeneratedStz2, HasNoSizeTableUntilRead)
{
    Workshop w;
    MP4Atom* stz2 = w.generate({"stbl"}, "stz2");
    MP4Property* p = nullptr;
    // Asks FindProperty directly, since the field helper would record the expected miss as a
    // failure. The width of an entry depends on the field size, so the table is added when that
    // has been read.
    EXPECT_FALSE(stz2->FindProperty("stz2.entries", &p));
}

TEST(FixedSampleSize, TheTableFollowsTheSharedSizeWhenWritten)
{
    // Sizes read from the table, then a shared size set: only the count is written.
    BytesFile f(unhex("00000020 7374737a 00000000 00000000 00000003 00000010 00000020 00000030"));
    ASSERT_EQ(f.read(), "");
    MP4Atom* stsz = f.file().FindAtom("stsz");
    // Sets the shared size behind the table's back. The three rows stay in memory and are merely
    // left out when the box is written.
    setInt(stsz, "sampleSize", 0x20);
    EXPECT_EQ(hex(writeToMemory(f.file(), stsz)), hex(unhex("00000014 7374737a 00000000 00000020 00000003")));
    // With the size at 0 again the rows reappear unchanged, which shows that the choice is made at
    // each write and that the earlier write did not drop them.
    setInt(stsz, "sampleSize", 0);
    EXPECT_EQ(hex(writeToMemory(f.file(), stsz)),
              hex(unhex("00000020 7374737a 00000000 00000000 00000003 00000010 00000020 00000030")));
}

// ---- Counts repaired while reading ---------------------------------------------------------

TEST(RepairedCounts, EntryCountsFollowTheEntriesRead)
{
    struct Case {
        const char* label;
        std::string input;
        const char* path;
        const char* message;
        std::string written;
    };
    // The counts in the input are one too high: "dref" claims 2 entries and has 1, "stsd" claims 1
    // and has none. The written bytes carry the real number.
    const Case cases[] = {
        {"dref", "0000001c 64726566 00000000 00000002 0000000c 75726c20 00000001", "dref",
         "dref inconsistency with number of entries",
         "0000001c 64726566 00000000 00000001 0000000c 75726c20 00000001"},
        {"stsd", "00000010 73747364 00000000 00000001", "stsd", "stsd inconsistency with number of entries",
         "00000010 73747364 00000000 00000000"},
    };
    for (const Case& c : cases) {
        // Has to exist before the read and at warning level, as the repair is logged as a warning
        // while the children are read.
        LogCapture log(MP4_LOG_WARNING);
        BytesFile f(unhex(c.input));
        ASSERT_EQ(f.read(), "") << c.label;
        MP4Atom* atom = f.file().FindAtom(c.path);
        EXPECT_EQ(getInt(atom, "entryCount"), atom->GetNumberOfChildAtoms()) << c.label;
        // Still read-only for everyone else.
        EXPECT_TRUE(static_cast<MP4IntegerProperty*>(field(atom, "entryCount"))->IsReadOnly()) << c.label;
        std::string line = "Read: \"" + f.path() + "\": " + c.message;
        // Compares the full line with the file's path in front, and exactly once, so a repair that
        // logs twice fails here.
        EXPECT_EQ(log.count(line), 1u) << c.label;
        for (const auto& l : LogCapture::lines())
            if (l.text == line)
                EXPECT_EQ(l.level, MP4_LOG_WARNING) << c.label;
        EXPECT_EQ(hex(writeToMemory(f.file(), atom)), hex(unhex(c.written))) << c.label;
    }
}

TEST(RepairedCounts, SampleDescriptionCountOfTwoWithOneEntry)
{
    // An "avc1" of 78 payload bytes: the fixed fields of a video sample entry.
    Bytes avc1 = box("avc1", zeros(78));
    // The first word is version and flags, the second the count, which claims two entries where a
    // single one follows.
    Bytes stsd = box("stsd", cat({be32(0), be32(2), avc1}));
    LogCapture log(MP4_LOG_WARNING);
    BytesFile f(stsd);
    ASSERT_EQ(f.read(), "");
    MP4Atom* atom = f.file().FindAtom("stsd");
    EXPECT_EQ(getInt(atom, "entryCount"), 1u);
    EXPECT_EQ(typeOf(atom->GetChildAtom(0)), "avc1");
    EXPECT_TRUE(log.contains("stsd inconsistency with number of entries"));
}

TEST(RepairedCounts, MatchingCountsLogNothing)
{
    LogCapture log(MP4_LOG_WARNING);
    BytesFile f(unhex("0000001c 64726566 00000000 00000001 0000000c 75726c20 00000001"));
    ASSERT_EQ(f.read(), "");
    // The guard against false alarms: the same "dref" as above with a correct count of 1.
    EXPECT_FALSE(log.contains("inconsistency"));
}

// ---- Failures ------------------------------------------------------------------------------

TEST(HeaderBoxFailures, BoxesTooShortForTheirFieldsFailClearly)
{
    struct Case {
        std::string input;
        std::string error;
    };
    // The named property is the first one that does not fit. In "stdp" two bytes are left: the
    // version takes one and the 3-byte flags overrun. In "mvhd" the 12 bytes cover version, flags
    // and both times, so the time scale is the first to miss.
    const Case cases[] = {
        {"0000000a 73746470 0000", "atom 'stdp' is too small; overrun at property: flags"},
        {"0000000a 73647470 0000", "atom 'sdtp' is too small; overrun at property: flags"},
        {"00000014 6d766864 00000000 00000000 00000000", "atom 'mvhd' is too small; overrun at property: timeScale"},
        {"00000010 656c7374 00000000 00000001",
         "atom 'elst' is too small; table entries has 1 rows but only 0 bytes are left"},
        {"00000014 73747a32 00000000 00000010 00000003",
         "atom 'stz2' is too small; table entries has 3 rows but only 0 bytes are left"},
    };
    for (const Case& c : cases) {
        // Logging is turned off because these reads fail on purpose.
        LogCapture log(MP4_LOG_NONE);
        // A box after it, so that the overrun is the box's and not the file's.
        BytesFile f(cat({unhex(c.input), box("free")}));
        EXPECT_EQ(f.read(), c.error) << c.input;
    }
}

TEST(HeaderBoxFailures, HintInformationNeedsAGrandparent)
{
    Workshop w;
    // A "udta" without a parent of its own: "hnti" has a parent but no grandparent to choose its
    // children by.
    MP4Atom* udta = w.chain({"udta"});
    // Held here and not by the workshop. It is declared after w, so it is destroyed while the file
    // still exists.
    std::unique_ptr<MP4Atom> hnti(MP4Atom::CreateAtom(w.file(), udta, "hnti"));
    hnti->SetParentAtom(udta);
    try {
        hnti->Read();
        ADD_FAILURE() << "hnti read without a grandparent";
    } catch (Exception* x) {
        EXPECT_EQ(x->what, "assert failure: (grandParent)");
        EXPECT_EQ(x->file, "src/box/atom_hnti.cpp");
        EXPECT_EQ(x->function, "Read");
        delete x;
    }
}

// ---- The factory's choice ------------------------------------------------------------------

TEST(HeaderBoxClasses, TheFactoryMakesEachClassWithItsType)
{
    struct Case {
        std::vector<const char*> parents;
        const char* type;
        // Null means that no particular class is expected; the row then just rules out
        // MP4HdlrAtom.
        const char* cls;
    };
    const Case cases[] = {
        {{}, "ftyp", "MP4FtypAtom"},
        {{"moov"}, "mvhd", "MP4MvhdAtom"},
        {{"trak"}, "tkhd", "MP4TkhdAtom"},
        {{"mdia"}, "mdhd", "MP4MdhdAtom"},
        {{"mdia"}, "hdlr", "MP4HdlrAtom"},
        {{}, "hdlr", "MP4HdlrAtom"},
        {{"minf"}, "vmhd", "MP4VmhdAtom"},
        {{"minf"}, "nmhd", "MP4NmhdAtom"},
        {{"gmhd"}, "gmin", "MP4GminAtom"},
        {{"edts"}, "elst", "MP4ElstAtom"},
        {{"dinf"}, "dref", "MP4DrefAtom"},
        {{"dref"}, "url ", "MP4UrlAtom"},
        {{"dref"}, "alis", "MP4UrlAtom"},
        {{"dref"}, "urn ", "MP4UrnAtom"},
        {{"tref"}, "chap", "MP4TrefTypeAtom"},
        {{"tref"}, "dpnd", "MP4TrefTypeAtom"},
        {{"tref"}, "fall", "MP4TrefTypeAtom"},
        {{"tref"}, "folw", "MP4TrefTypeAtom"},
        {{"tref"}, "forc", "MP4TrefTypeAtom"},
        {{"tref"}, "hint", "MP4TrefTypeAtom"},
        {{"tref"}, "ipir", "MP4TrefTypeAtom"},
        {{"tref"}, "mpod", "MP4TrefTypeAtom"},
        {{"tref"}, "sync", "MP4TrefTypeAtom"},
        {{"moov"}, "udta", "MP4UdtaAtom"},
        {{}, "free", "MP4FreeAtom"},
        {{"moov"}, "skip", "MP4FreeAtom"},
        {{}, "mdat", "MP4MdatAtom"},
        {{"trak", "udta"}, "hnti", "MP4HntiAtom"},
        {{"trak", "udta"}, "hinf", "MP4HinfAtom"},
        // Hint information boxes have classes only directly in "udta".
        {{"trak"}, "hnti", "MP4StandardAtom"},
        {{"moov"}, "hinf", "MP4StandardAtom"},
        {{"udta", "hnti"}, "sdp ", "MP4SdpAtom"},
        {{"minf"}, "stbl", "MP4StblAtom"},
        {{"stbl"}, "stsd", "MP4StsdAtom"},
        {{"stbl"}, "stsc", "MP4StscAtom"},
        {{"stbl"}, "stsz", "MP4StszAtom"},
        {{"stbl"}, "stz2", "MP4Stz2Atom"},
        {{"stbl"}, "stdp", "MP4StdpAtom"},
        {{"stbl"}, "sdtp", "MP4SdtpAtom"},
        // The metadata handler is another family's class.
        {{"moov", "udta", "meta"}, "hdlr", nullptr},
    };
    for (const Case& c : cases) {
        Workshop w;
        MP4Atom* parent = w.chain(c.parents);
        // Neither SetParentAtom nor Generate is called, so the class must follow from the type and
        // the parent handed to the factory.
        std::unique_ptr<MP4Atom> atom(MP4Atom::CreateAtom(w.file(), parent, c.type));
        if (c.cls) {
            EXPECT_EQ(className(atom.get()), c.cls) << c.type;
            EXPECT_EQ(typeOf(atom.get()), c.type);
            // Rows that expect the general class are left out, as this check is about types with a
            // class of their own.
            if (std::string(c.cls) != "MP4StandardAtom")
                EXPECT_FALSE(atom->IsUnknownType()) << c.type;
        } else {
            EXPECT_NE(className(atom.get()), "MP4HdlrAtom") << c.type;
        }
    }
}

TEST(HeaderBoxClasses, PaddingWithoutATypeIsFree)
{
    BytesFile f(Bytes{});
    // The type can be omitted or passed as null, and both give "free"; a type that is given is
    // kept. The temporary atom lives until the end of the expression, and typeOf returns a copy of
    // the text.
    EXPECT_EQ(typeOf(std::make_unique<MP4FreeAtom>(f.file()).get()), "free");
    EXPECT_EQ(typeOf(std::make_unique<MP4FreeAtom>(f.file(), nullptr).get()), "free");
    EXPECT_EQ(typeOf(std::make_unique<MP4FreeAtom>(f.file(), "skip").get()), "skip");
}

}  // namespace
}  // namespace vantrel::test::tree
