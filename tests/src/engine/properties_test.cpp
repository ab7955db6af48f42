// The field model: encodings of every property kind, their dump texts,
// read-only and fixed-size rules, tables, descriptor lists and containers.
#include <gtest/gtest.h>

#include <functional>

#include "src/engine/container.h"
#include "src/util/enum_table.h"
#include "tests/src/box/tree_support.h"

namespace vantrel::test::tree {
namespace {

// A file object with its atom; bytes go through the memory buffer.
class PropertyTest : public ::testing::Test {
protected:
    PropertyTest() : file_(Bytes{}), atom_(file_.file(), "test") {}

    MP4File& file() { return file_.file(); }

    // Runs the callback while the output of the file goes to memory and returns the bytes it
    // wrote, so encodings can be compared without a real file.
    Bytes written(const std::function<void(MP4File&)>& write)
    {
        return writtenToMemory(file(), [&] { write(file()); });
    }

    // Reads from `bytes` as if they were the rest of a box.
    void readFrom(Bytes bytes, const std::function<void(MP4File&)>& read)
    {
        // The fixture keeps the bytes because readFromMemory gets a bare pointer to them. They
        // stay in place until the next readFrom replaces them.
        bytes_ = std::move(bytes);
        readFromMemory(file(), bytes_.data(), bytes_.size(), [&] { read(file()); });
    }

    // Returns the log lines of one dump. The capture lives just for this call, so earlier messages
    // do not mix in, and its level decides how much the dump shows.
    std::vector<std::string> dumped(MP4Property& p, MP4LogLevel verbosity = MP4_LOG_VERBOSE1, uint32_t index = 0)
    {
        LogCapture log(verbosity);
        p.Dump(0, false, index);
        return log.texts();
    }

    // Must stay declared before atom_: members are built in this order, and the atom is built from
    // the file object.
    BytesFile file_;
    MP4StandardAtom atom_;
    Bytes bytes_;
};

// ---- Integers and floats ------------------------------------------------------------

TEST_F(PropertyTest, IntegerWidthsKeepTheirLowBitsAndEncodeBigEndian)
{
    struct Case {
        MP4Property* property;
        std::string bytes;  // of the value 0x123456789A stored through the base
        uint64_t stored;
        std::string dump;
    };
    MP4Integer8Property p8(atom_, "u8");
    MP4Integer16Property p16(atom_, "u16");
    MP4Integer24Property p24(atom_, "u24");
    MP4Integer32Property p32(atom_, "u32");
    MP4Integer64Property p64(atom_, "u64");
    MP4BitfieldProperty bits(atom_, "bits", 12);
    // The value needs more than 32 bits, so every width but the 64-bit one has to cut it
    // somewhere. The 24-bit field keeps 32 bits in memory and drops the top byte when written. The
    // bit field keeps the whole value and writes its low twelve bits, 0x89A.
    for (const Case& c : {
             Case{&p8, "9a", 0x9A, "u8 = 154 (0x9a)"},
             Case{&p16, "789a", 0x789A, "u16 = 30874 (0x789a)"},
             Case{&p24, "56789a", 0x3456789A, "u24 = 878082202 (0x3456789a)"},
             Case{&p32, "3456789a", 0x3456789A, "u32 = 878082202 (0x3456789a)"},
             Case{&p64, "000000123456789a", 0x123456789A, "u64 = 78187493530 (0x000000123456789a)"},
             Case{&bits, "89a0", 0x123456789A, "bits = 78187493530 (0x123456789a) <12 bits>"},
         }) {
        MP4IntegerProperty* p = static_cast<MP4IntegerProperty*>(c.property);
        p->SetValue(0x123456789Aull);
        EXPECT_EQ(p->GetValue(), c.stored) << c.dump;
        EXPECT_EQ(dumped(*p), std::vector<std::string>{c.dump});
        if (p == &bits) {
            // Twelve bits, then the pending half byte filled with zeros.
            EXPECT_EQ(hex(written([&](MP4File& f) {
                          p->Write(f);
                          f.FillPendingBits(false);
                      })),
                      c.bytes);
            continue;
        }
        Bytes out = written([&](MP4File& f) { p->Write(f); });
        EXPECT_EQ(hex(out), c.bytes) << c.dump;
        // Clears the old value, so that the check below can pass only on what was read.
        p->SetValue(0);
        readFrom(out, [&](MP4File& f) { p->Read(f); });
        // The 24-bit field wrote three bytes of 0x3456789A, so 0x56789A comes back; the other
        // widths return just what they stored.
        EXPECT_EQ(p->GetValue(), c.stored & (p == &p24 ? 0xFFFFFF : ~0ull)) << c.dump;
    }
}

TEST_F(PropertyTest, DumpFormsOfRowsBitFieldsAndFloats)
{
    MP4Integer16Property p(atom_, "sampleSize");
    p.SetCount(3);
    p.SetValue(7, 2);
    EXPECT_EQ(dumped(p, MP4_LOG_VERBOSE1, 2), std::vector<std::string>{"sampleSize[2] = 7 (0x0007)"});
    // Row 0 is shown without an index, even though the property has three rows.
    EXPECT_EQ(dumped(p, MP4_LOG_VERBOSE1, 0), std::vector<std::string>{"sampleSize = 0 (0x0000)"});

    MP4BitfieldProperty three(atom_, "three", 3);
    three.SetValue(5);
    EXPECT_EQ(dumped(three), std::vector<std::string>{"three = 5 (0x5) <3 bits>"});
    MP4BitfieldProperty twelve(atom_, "twelve", 12);
    twelve.SetValue(5);
    // The hex digits are padded to the width of the field: twelve bits take three digits, three
    // bits take one.
    EXPECT_EQ(dumped(twelve), std::vector<std::string>{"twelve = 5 (0x005) <12 bits>"});

    MP4Float32Property rate(atom_, "rate");
    rate.UseFixed32Format();
    rate.SetValue(1.5f);
    EXPECT_EQ(dumped(rate), std::vector<std::string>{"rate = 1.500000"});
    // The 32-bit fixed form has 16 fraction bits: 1.5 * 65536 = 0x18000.
    EXPECT_EQ(hex(written([&](MP4File& f) { rate.Write(f); })), "00018000");
    MP4Float32Property volume(atom_, "volume");
    volume.UseFixed16Format();
    volume.SetValue(1.0f);
    // The 16-bit fixed form has 8 fraction bits: 1.0 * 256 = 0x0100.
    EXPECT_EQ(hex(written([&](MP4File& f) { volume.Write(f); })), "0100");

    // Implicit fields are left out of dumps unless asked for.
    p.MakeImplicit();
    EXPECT_TRUE(dumped(p).empty());
    LogCapture log;
    // The second argument asks for implicit fields too; the dumped helper passes false there.
    p.Dump(0, true, 0);
    EXPECT_EQ(log.texts().size(), 1u);
}

TEST_F(PropertyTest, ReadOnlyFieldsRefuseChangesButStillRead)
{
    MP4Integer32Property count(atom_, "entryCount");
    count.MakeReadOnly();
    // The exception is thrown as a pointer, so whoever catches it has to delete it. It is kept
    // until its text and number are checked.
    PlatformException* caught = nullptr;
    try {
        static_cast<MP4IntegerProperty&>(count).SetValue(3);
    } catch (PlatformException* x) {
        caught = x;
    }
    ASSERT_TRUE(caught);
    EXPECT_EQ(caught->what, "property is read-only: entryCount");
    EXPECT_EQ(caught->errnum, 13);
    delete caught;
    EXPECT_EQ(count.GetValue(), 0u);
    // Reading from a file gets past the read-only mark, which bars setters alone. Without this a
    // count field could not be loaded.
    readFrom(be32(9), [&](MP4File& f) { count.Read(f); });
    EXPECT_EQ(count.GetValue(), 9u);

    MP4StringProperty name(atom_, "name");
    name.MakeReadOnly();
    EXPECT_EQ(thrownText([&] { name.SetValue("x"); }), "property nameis read-only");
    MP4BytesProperty data(atom_, "data");
    data.MakeReadOnly();
    // Even an empty value is refused, so the mark counts whatever the new value is.
    EXPECT_EQ(thrownText([&] { data.SetValue(nullptr, 0); }), "property datais read-only");
}

TEST_F(PropertyTest, RowsInsertDeleteAndCaseInsensitiveNames)
{
    MP4Integer32Property p(atom_, "chunkOffset");
    p.SetCount(2);
    p.SetValue(10, 0);
    p.SetValue(20, 1);
    // The rows go from 10, 20 to 10, 20, 30, then 5, 10, 20, 30, and deleting row 1 leaves 5, 20,
    // 30.
    p.InsertValue(30, 2);  // at the count: appends
    p.InsertValue(5, 0);
    p.DeleteValue(1);
    ASSERT_EQ(p.GetCount(), 3u);
    EXPECT_EQ(p.GetValue(0), 5u);
    EXPECT_EQ(p.GetValue(1), 20u);
    EXPECT_EQ(p.GetValue(2), 30u);
    // The count itself is the first index out of range.
    EXPECT_EQ(thrownText([&] { p.GetValue(3); }), "illegal array index: 3 of 3");
    // Without an index the change applies to row 0: 5 - 2 = 3.
    p.AddToValue(-2);
    EXPECT_EQ(p.GetValue(0), 3u);

    MP4Property* found = nullptr;
    EXPECT_TRUE(p.FindProperty("CHUNKOFFSET", &found));
    EXPECT_EQ(found, &p);
    // The whole name has to match; a leading part of it is not enough.
    EXPECT_FALSE(p.FindProperty("chunk", &found));
    // A null name finds nothing and raises no error.
    EXPECT_FALSE(p.FindProperty(nullptr, &found));
}

// ---- Strings ---------------------------------------------------------------------------

TEST_F(PropertyTest, StringFormsOnFile)
{
    struct Case {
        const char* label;
        // Chooses the stored form. It runs before the value is set, so the value meets a property
        // that already has its format.
        std::function<void(MP4StringProperty&)> setup;
        const char* value;
        std::string bytes;
        const char* readBack;
    };
    // A plain string ends in a zero byte. A fixed one has exactly its length, cut or filled with
    // zeros, and no terminator when full. A counted one starts with its length: 03 for "abc". A
    // null value is written like an empty one and reads back as "", not as null.
    for (const Case& c : {
             Case{"C string", [](MP4StringProperty&) {}, "abc", "61626300", "abc"},
             Case{"C string, none", [](MP4StringProperty&) {}, nullptr, "00", ""},
             Case{"fixed, cut", [](MP4StringProperty& p) { p.FixLength(4); }, "abcdef", "61626364", "abcd"},
             Case{"fixed, none", [](MP4StringProperty& p) { p.FixLength(4); }, nullptr, "00000000", ""},
             Case{"fixed, short", [](MP4StringProperty& p) { p.FixLength(4); }, "ab", "61620000", "ab"},
             Case{"counted", [](MP4StringProperty& p) { p.SetCountedFormat(true); }, "abc", "03616263", "abc"},
         }) {
        MP4StringProperty p(atom_, "name");
        c.setup(p);
        p.SetValue(c.value);
        Bytes out = written([&](MP4File& f) { p.Write(f); });
        EXPECT_EQ(hex(out), c.bytes) << c.label;
        readFrom(out, [&](MP4File& f) { p.Read(f); });
        EXPECT_STREQ(p.GetValue(), c.readBack) << c.label;
    }
}

TEST_F(PropertyTest, ArrayModeStringsDumpAllRowsOnlyAtVerbose2)
{
    MP4StringProperty brands(atom_, "compatibleBrands", false, false, true);
    brands.FixLength(4);
    brands.SetCount(2);
    brands.SetValue("isom", 0);
    brands.SetValue("mp42", 1);
    // The brands follow each other with no terminator and no count, so a reader must know the
    // number of rows beforehand.
    EXPECT_EQ(hex(written([&](MP4File& f) { brands.Write(f); })), "69736f6d6d703432");
    std::vector<std::string> rows = {"compatibleBrands (size=2)", "compatibleBrands[0] = isom",
                                     "compatibleBrands[1] = mp42"};
    EXPECT_EQ(dumped(brands, MP4_LOG_VERBOSE2), rows);
    // A single notice stands for the whole table at this level, and below it, at the warning
    // level, nothing is printed.
    EXPECT_EQ(dumped(brands, MP4_LOG_VERBOSE1), std::vector<std::string>{"<table entries suppressed>"});
    EXPECT_EQ(dumped(brands, MP4_LOG_WARNING), std::vector<std::string>{});
}

TEST_F(PropertyTest, TwoByteCountedStringsDumpAsWideText)
{
    MP4StringProperty title(atom_, "title", true, true);
    // Two characters of two bytes each: "Hi" in UTF-16BE.
    readFrom(unhex("02 0048 0069"), [&](MP4File& f) { title.Read(f); });
    // The leading 02 counts characters, not bytes, so four bytes belong to the text.
    EXPECT_EQ(dumped(title), std::vector<std::string>{"title = Hi"});
}

// ---- Bytes ------------------------------------------------------------------------------

TEST_F(PropertyTest, FixedSizeBytesKeepTheirLengthAndTail)
{
    MP4BytesProperty p(atom_, "handlerType", 4);
    p.FixValueSize(4);
    p.SetValue(text("abcd").data(), 4);
    // A shorter value replaces the first bytes and leaves the rest: "xy" over "abcd" gives "xycd".
    p.SetValue(text("xy").data(), 2);
    EXPECT_EQ(hex(written([&](MP4File& f) { p.Write(f); })), hex(text("xycd")));
    // A longer value is refused, not cut, unlike a string of fixed length.
    EXPECT_EQ(thrownText([&] { p.SetValue(text("12345").data(), 5); }),
              "test.handlerType value size 5 exceeds fixed value size 4");
    EXPECT_EQ(thrownText([&] { p.SetValueSize(8); }), "can't change size of fixed sized property");

    MP4BytesProperty free(atom_, "free");
    free.SetValue(text("abc").data(), 3);
    // A property that was not fixed may change its size after the value is set.
    free.SetValueSize(5);
    EXPECT_EQ(free.GetValueSize(), 5u);
    // A null value empties the property whatever size comes with it, so 7 is ignored and the size
    // becomes 0.
    free.SetValue(nullptr, 7);
    EXPECT_EQ(free.GetValueSize(), 0u);
    EXPECT_EQ(written([&](MP4File& f) { free.Write(f); }).size(), 0u);
}

TEST_F(PropertyTest, BytesDumpsOneLineHexBlockOrTheFirst256)
{
    // Dumps a value of the given size, the alphabet repeated, below the given atom. The parent is
    // a parameter because the dump depends on where the atom sits.
    auto dumpOf = [&](MP4Atom& parent, uint32_t size, MP4LogLevel verbosity) {
        MP4BytesProperty p(parent, "data");
        Bytes value(size);
        for (uint32_t i = 0; i < size; i++)
            value[i] = uint8_t('a' + i % 26);
        p.SetValue(value.data(), size);
        return dumped(p, verbosity);
    };
    EXPECT_EQ(dumpOf(atom_, 0, MP4_LOG_VERBOSE1), std::vector<std::string>{"data = <0 bytes>"});
    // Sixteen bytes are the most that fit on the line of the name.
    EXPECT_EQ(dumpOf(atom_, 16, MP4_LOG_VERBOSE1),
              std::vector<std::string>{"data = <16 bytes>  61 62 63 64 65 66 67 68 69 6a 6b 6c 6d 6e 6f 70  "
                                       "|abcdefghijklmnop|"});
    std::vector<std::string> seventeen = dumpOf(atom_, 17, MP4_LOG_VERBOSE1);
    // One byte more switches to the block form: a heading and rows of 16. The second row has
    // offset 0x10 and holds the single byte 'q', 0x71.
    ASSERT_EQ(seventeen.size(), 3u);
    EXPECT_EQ(seventeen[0], "data = <17 bytes>");
    EXPECT_EQ(seventeen[2].substr(0, 19), "data:00000010: 71  ");

    std::vector<std::string> big = dumpOf(atom_, 300, MP4_LOG_VERBOSE1);
    // A heading, 256 bytes in 16 rows and the notice about the rest.
    ASSERT_EQ(big.size(), 1u + 16u + 1u);
    EXPECT_EQ(big.back(), "<remaining bytes supressed>");
    // The higher level shows everything: 300 bytes need 19 rows, the last one with 12 bytes.
    EXPECT_EQ(dumpOf(atom_, 300, MP4_LOG_VERBOSE2).size(), 1u + 19u);

    // The value of a metadata item is shown whole; cover art is not.
    MP4StandardAtom ilst(file(), "ilst"), item(file(), "\xA9nam"), covr(file(), "covr"), data(file(), "data"),
        art(file(), "data");
    // Both leaf atoms are of type "data", so the dump can tell them apart only by the chain of
    // parents set here.
    item.SetParentAtom(&ilst);
    covr.SetParentAtom(&ilst);
    data.SetParentAtom(&item);
    art.SetParentAtom(&covr);
    EXPECT_EQ(dumpOf(data, 300, MP4_LOG_VERBOSE1).size(), 1u + 19u);
    // Below covr the usual limit of 256 bytes holds, so the picture gives 18 lines where the name
    // gave 20.
    EXPECT_EQ(dumpOf(art, 300, MP4_LOG_VERBOSE1).size(), 1u + 16u + 1u);
}

// ---- Tables ---------------------------------------------------------------------------------

TEST_F(PropertyTest, TableReadsRowsByTheCountAndChecksColumnsOnWrite)
{
    MP4Integer32Property count(atom_, "entryCount");
    // The table works with the count property it is given and does not hold a number of its own.
    // This ties the two together and makes the count read-only to callers.
    MP4TableProperty table(atom_, "entries", &count);
    // The order in which columns are added is their order within a row on file. They are handed
    // over here and the test does not delete them.
    table.AddProperty(new MP4Integer32Property(atom_, "sampleCount"));
    table.AddProperty(new MP4Integer16Property(atom_, "sampleDelta"));
    EXPECT_TRUE(count.IsReadOnly());

    // The count has to be read first, as the table takes its number of rows from it. The rows are
    // (1, 2) and (3, 4), 6 bytes each.
    readFrom(cat({be32(2), be32(1), be16(2), be32(3), be16(4)}), [&](MP4File& f) {
        count.Read(f);
        table.Read(f);
    });
    ASSERT_EQ(table.GetCount(), 2u);
    // Column 1, row 1: the delta of the second row.
    EXPECT_EQ(static_cast<MP4IntegerProperty*>(table.GetProperty(1))->GetValue(1), 4u);
    EXPECT_EQ(hex(written([&](MP4File& f) { table.Write(f); })), "000000010002000000030004");

    // A count of 0 reads nothing and empties the columns.
    readFrom(be32(0), [&](MP4File& f) {
        count.Read(f);
        table.Read(f);
    });
    // The two rows of the earlier read must be gone, or they would be written along with a count
    // of 0.
    EXPECT_EQ(table.GetProperty(0)->GetCount(), 0u);
    EXPECT_EQ(written([&](MP4File& f) { table.Write(f); }).size(), 0u);

    // A column that disagrees with the count refuses the write.
    readFrom(be32(4), [&](MP4File& f) { count.Read(f); });
    // The count says 4 while the first column has 3 rows, a state that would give a file whose
    // count does not describe its rows.
    table.GetProperty(0)->SetCount(3);
    LogCapture log(MP4_LOG_ERROR);
    // The exception just quotes the failed condition; the column and both numbers are in the log
    // line checked next.
    EXPECT_EQ(thrownText([&] { written([&](MP4File& f) { table.Write(f); }); }),
              "assert failure: (m_pProperties[0]->GetCount() == numEntries)");
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_EQ(log.texts()[0], "Write: \"" + file_.path() + "\": test entries \"sampleCount\"table entries 3 doesn't match count 4");
    // Changing the number of rows through the table means changing the count, which is read-only.
    EXPECT_EQ(thrownText([&] { table.SetCount(1); }), "property is read-only: entryCount");
}

TEST_F(PropertyTest, TableCountReadFromTheFileMustFitTheBytesLeft)
{
    MP4Integer32Property count(atom_, "entryCount");
    MP4TableProperty table(atom_, "entries", &count);
    table.AddProperty(new MP4Integer32Property(atom_, "sampleCount"));
    table.AddProperty(new MP4Integer32Property(atom_, "sampleDelta"));
    // Two rows of 8 bytes need 16; 15 are there.
    std::string error = thrownText([&] {
        readFrom(cat({be32(2), zeros(15)}), [&](MP4File& f) {
            count.Read(f);
            table.Read(f);
        });
    });
    // The check comes before any column is sized, so a huge count in a damaged file fails without
    // memory being taken for its rows.
    EXPECT_EQ(error, "atom 'test' is too small; table entries has 2 rows but only 15 bytes are left");
    EXPECT_EQ(table.GetProperty(0)->GetCount(), 0u);  // nothing was sized by the count
    // Sixteen bytes are exactly enough, which marks the limit from the other side.
    readFrom(cat({be32(2), zeros(16)}), [&](MP4File& f) {
        count.Read(f);
        table.Read(f);
    });
    EXPECT_EQ(table.GetCount(), 2u);
}

// A table of some thousand rows keeps them as the bytes read: written
// untouched it gives those bytes back, a value used takes the rows apart
// (every column, with the values row by row reading gives), a change goes
// out where it belongs, and a count changed without the rows fails the
// write as it does for rows taken apart.
TEST_F(PropertyTest, ALargeTableKeepsItsRowsAsReadUntilAValueIsUsed)
{
    MP4Integer32Property count(atom_, "entryCount");
    MP4TableProperty table(atom_, "entries", &count);
    table.AddProperty(new MP4Integer32Property(atom_, "sampleCount"));
    table.AddProperty(new MP4Integer16Property(atom_, "sampleDelta"));
    // The column pointers are fetched once and used after every later read, so reading must refill
    // the columns and not replace them.
    auto* pCounts = static_cast<MP4Integer32Property*>(table.GetProperty(0));
    auto* pDeltas = static_cast<MP4Integer16Property*>(table.GetProperty(1));
    const uint32_t rows = 2000;
    Bytes body;
    // Each column has its own pattern that changes from row to row, so a value taken from a
    // neighbouring row or column is noticed.
    for (uint32_t r = 0; r < rows; r++)
        body = cat({body, be32(r * 7 + 1), be16(uint16_t(r ^ 0x5A5A))});
    // Every step below starts with a fresh read, since using a value in an earlier step takes the
    // rows apart for good.
    auto readAll = [&] {
        readFrom(cat({be32(rows), body}), [&](MP4File& f) {
            count.Read(f);
            table.Read(f);
        });
    };

    readAll();
    // The count must be right although no value has been used yet.
    EXPECT_EQ(pCounts->GetCount(), rows);
    EXPECT_EQ(written([&](MP4File& f) { table.Write(f); }), body);

    readAll();
    // The first value used belongs to the second column. The first column, checked next, must be
    // filled by the same step.
    EXPECT_EQ(pDeltas->GetValue(1500), uint16_t(1500 ^ 0x5A5A));
    EXPECT_EQ(static_cast<MP4IntegerProperty*>(pCounts)->GetValue(1999), 1999u * 7 + 1);
    // Direct access to the array must see the values as well: row 3 holds 3 * 7 + 1 = 22.
    EXPECT_EQ(pCounts->Values()[3], 22u);
    EXPECT_EQ(written([&](MP4File& f) { table.Write(f); }), body);

    readAll();
    // Here the first use is a change, so the rows must be taken apart before the new value goes
    // in, or the other rows would be lost.
    pDeltas->SetValue(0xBEEF, 1000);
    Bytes changed = body;
    // A row takes 6 bytes, so row 1000 starts at 6000, and its delta lies behind the 4-byte count
    // at 6004 and 6005.
    changed[1000 * 6 + 4] = 0xBE;
    changed[1000 * 6 + 5] = 0xEF;
    EXPECT_EQ(written([&](MP4File& f) { table.Write(f); }), changed);

    readAll();
    // Reads the count alone, so it says 1999 while the table still keeps 2000 rows.
    readFrom(be32(rows - 1), [&](MP4File& f) { count.Read(f); });
    LogCapture log(MP4_LOG_NONE);
    EXPECT_EQ(thrownText([&] { written([&](MP4File& f) { table.Write(f); }); }),
              "assert failure: (m_pProperties[0]->GetCount() == numEntries)");
}

TEST_F(PropertyTest, TableFindsColumnsAndRows)
{
    MP4Integer32Property count(atom_, "sampleCount");
    MP4TableProperty table(atom_, "entries", &count);
    table.AddProperty(new MP4Integer32Property(atom_, "sampleSize"));
    readFrom(cat({be32(5), zeros(20)}), [&](MP4File& f) {
        count.Read(f);
        table.Read(f);
    });
    MP4Property* found = nullptr;
    uint32_t index = 0;
    // The row number in the path comes back through the index, while the property found is the
    // whole column.
    EXPECT_TRUE(table.FindProperty("entries[2].sampleSize", &found, &index));
    EXPECT_EQ(found, table.GetProperty(0));
    EXPECT_EQ(index, 2u);
    // There are five rows, so a path to row 7 finds nothing and does not throw.
    EXPECT_FALSE(table.FindProperty("entries[7].sampleSize", &found, &index));
    EXPECT_TRUE(table.FindProperty("entries", &found, &index));
    EXPECT_EQ(found, &table);
    // A row by itself is not a property; a path with an index has to go on to a column.
    EXPECT_FALSE(table.FindProperty("entries[2]", &found, &index));
}

// ---- Descriptors ------------------------------------------------------------------------------

// A descriptor of two 8-bit fields.
class TwoFields : public MP4Descriptor {
public:
    // The tag is what a read expects in the first byte; the log shows it in decimal, 66.
    explicit TwoFields(MP4Atom& atom) : MP4Descriptor(atom, 0x42)
    {
        AddProperty(new MP4Integer8Property(atom, "first"));
        AddProperty(new MP4Integer8Property(atom, "second"));
    }
};

TEST_F(PropertyTest, DescriptorListStopsAtOtherTagsAndAtItsLimit)
{
    struct Case {
        const char* label;
        std::string bytes;
        // 0 means no limit: the first case reads on until another tag comes.
        uint64_t limit;
        uint32_t descriptors;
    };
    // Extension descriptors (0x80-0xFE) keep whatever payload they have as
    // bytes, so any length reads.
    for (const Case& c : {Case{"other tag", "80 01 aa 80 01 bb 81 01 cc", 0, 2},
                          Case{"size limit", "80 01 aa 80 01 bb 80 01 cc", 6, 2},
                          Case{"none", "81 01 aa", 0, 0}}) {
        // The two tags are the lowest and highest accepted, here 0x80 alone. In the first case
        // 0x81 ends the list. In the second all three tags match, but two descriptors of 3 bytes
        // use up the limit of 6.
        MP4DescriptorProperty list(atom_, "list", 0x80, 0x80);
        list.SetSizeLimit(c.limit);
        readFrom(unhex(c.bytes), [&](MP4File& f) { list.Read(f); });
        EXPECT_EQ(list.GetCount(), c.descriptors) << c.label;
    }
}

TEST_F(PropertyTest, DescriptorListReportsMissingAndRepeatedOnes)
{
    {
        // The last two arguments say that the descriptor must be there and must be there once. The
        // read treats both as advice: a breach is logged as a warning and does not throw.
        MP4DescriptorProperty list(atom_, "list", 0x80, 0x80, true, true);
        LogCapture log(MP4_LOG_WARNING);
        readFrom(unhex("05 00"), [&](MP4File& f) { list.Read(f); });
        EXPECT_EQ(list.GetCount(), 0u);
        EXPECT_EQ(log.texts(), std::vector<std::string>{"Read: \"" + file_.path() + "\": Mandatory descriptor 0x80 missing"});
    }
    {
        MP4DescriptorProperty list(atom_, "list", 0x80, 0x80, true, true);
        LogCapture log(MP4_LOG_WARNING);
        readFrom(unhex("80 00 80 00"), [&](MP4File& f) { list.Read(f); });
        // The repeated descriptor is kept, not dropped, so it would be written back too.
        EXPECT_EQ(list.GetCount(), 2u);
        EXPECT_EQ(log.texts(),
                  std::vector<std::string>{"Read: \"" + file_.path() + "\": Descriptor 0x80 has more than one instance"});
    }
}

TEST_F(PropertyTest, DescriptorIsWrittenWithAFourByteLength)
{
    MP4DescriptorProperty list(atom_, "list", 0x05, 0x05);
    readFrom(unhex("05 05 0102030405"), [&](MP4File& f) { list.Read(f); });
    ASSERT_EQ(list.GetCount(), 1u);
    // The length 5 is spread over four bytes, where a set high bit means that another follows: 80
    // 80 80 05. Seven bytes read thus become ten, so a rewrite can change the size of the box.
    EXPECT_EQ(hex(written([&](MP4File& f) { list.Write(f); })), "05808080050102030405");
}

TEST_F(PropertyTest, DescriptorFieldsPastItsLengthOverrun)
{
    // Length 0: the first field still starts at the end and is read; the
    // second starts past it.
    TwoFields d(atom_);
    LogCapture log(MP4_LOG_ERROR);
    EXPECT_EQ(thrownText([&] { readFrom(unhex("42 00 aa bb"), [&](MP4File& f) { d.Read(f); }); }),
              "overran descriptor");
    // Properties are counted from 0, so property 1 is the second field.
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"ReadProperties: \"" + file_.path() +
                                       "\": Overran descriptor, tag 66 data size 0 property 1"});

    TwoFields ok(atom_);
    // The same two fields fit when the length is 2, so it was the length that failed above and not
    // the fields.
    readFrom(unhex("42 02 aa bb"), [&](MP4File& f) { ok.Read(f); });
    MP4Property* found;
    ASSERT_TRUE(ok.FindProperty("second", &found));
    EXPECT_EQ(static_cast<MP4IntegerProperty*>(found)->GetValue(), 0xBBu);
    // The bytes are well formed but carry the tag 0x43, which is refused, as a descriptor reads
    // its own tag alone.
    EXPECT_EQ(thrownText([&] { readFrom(unhex("43 02 aa bb"), [&](MP4File& f) { ok.Read(f); }); }),
              "assert failure: (tag == m_tag)");
}

// ---- Language and basic type --------------------------------------------------------------------

TEST_F(PropertyTest, LanguageCodesPackThreeLetters)
{
    MP4LanguageCodeProperty language(atom_, "language", "und");
    // Each letter takes five bits, counted from a = 1: u, n, d are 21, 14, 4, and 21 * 1024 + 14 *
    // 32 + 4 = 0x55C4.
    EXPECT_EQ(hex(written([&](MP4File& f) { language.Write(f); })), "55c4");
    readFrom(be16(0x15C7), [&](MP4File& f) { language.Read(f); });
    std::string code;
    EXPECT_EQ(LanguageCodeTable.ValueToName(language.GetValue(), code), "eng");
    EXPECT_EQ(dumped(language, MP4_LOG_VERBOSE2), std::vector<std::string>{"language = English (0x15c7)"});
    // The language is shown one level later than plain integers, which appear at this level.
    EXPECT_TRUE(dumped(language, MP4_LOG_VERBOSE1).empty());
    language.SetValue(100000);  // no row: no three-letter code
    EXPECT_EQ(hex(written([&](MP4File& f) { language.Write(f); })), "0000");
}

// Letters outside the table read as value 0 but must not be lost when the
// file is written back for other changes; setting a value replaces them.
TEST_F(PropertyTest, LanguageFieldsOutsideTheTableSurviveARewrite)
{
    // The language code "qaa" packed by hand, 0x4421, with the letters as 17, 1, 1.
    const uint16_t qaa = uint16_t((('q' & 0x1F) << 10) | (('a' & 0x1F) << 5) | ('a' & 0x1F));
    // Besides a code of real letters, all bits set and all bits clear are tried, which are not
    // three letters at all.
    for (uint16_t field : {qaa, uint16_t(0x7FFF), uint16_t(0x0000)}) {
        MP4LanguageCodeProperty language(atom_, "language", "und");
        readFrom(be16(field), [&](MP4File& f) { language.Read(f); });
        EXPECT_EQ(language.GetValue(), 0) << field;
        // The value alone could not give these bits back, as it is 0 for all three fields. The
        // property has to remember the field as read.
        EXPECT_EQ(hex(written([&](MP4File& f) { language.Write(f); })), hex(be16(field)));
        language.SetValue(LanguageCodeTable.NameToValue("eng"));
        // Once a value is set, the remembered bits must no longer win over it.
        EXPECT_EQ(hex(written([&](MP4File& f) { language.Write(f); })), "15c7");
    }
}

TEST_F(PropertyTest, BasicTypesDumpTheirLongNames)
{
    MP4BasicTypeProperty type(atom_, "typeCode", 255);
    readFrom(Bytes{1}, [&](MP4File& f) { type.Read(f); });
    EXPECT_EQ(type.GetValue(), 1);
    EXPECT_EQ(dumped(type), std::vector<std::string>{"typeCode = UTF-8 (0x01)"});
    type.SetValue(77);
    // A number without a name is shown as undefined, but the byte itself is kept and written
    // unchanged, 77 = 0x4d.
    EXPECT_EQ(dumped(type), std::vector<std::string>{"typeCode = UNDEFINED(77) (0x4d)"});
    EXPECT_EQ(hex(written([&](MP4File& f) { type.Write(f); })), "4d");
}

// ---- Containers ----------------------------------------------------------------------------------

TEST_F(PropertyTest, ContainerFindsByKind)
{
    MP4Container c;
    c.AddProperty(new MP4Integer16Property(atom_, "sequenceNumber"));
    c.AddProperty(new MP4StringProperty(atom_, "name"));
    c.AddProperty(new MP4BytesProperty(atom_, "payload"));
    // The value needs 17 bits and the field has 16, so 1 is left.
    c.SetIntegerValue("sequenceNumber", 0x10001);
    EXPECT_EQ(c.GetIntegerValue("SEQUENCENUMBER"), 1u);
    // A property of another kind and a missing one give different errors, so a caller can tell a
    // wrong name from a wrong type.
    EXPECT_EQ(thrownText([&] { c.GetIntegerValue("name"); }), "type mismatch");
    EXPECT_EQ(thrownText([&] { c.GetIntegerValue("missing"); }), "no such property");
    // Both start with values that cannot be right, so the checks show that an empty property
    // really sets the pointer and the size.
    uint8_t* value = reinterpret_cast<uint8_t*>(1);
    uint32_t size = 9;
    c.GetBytesValue("payload", &value, &size);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(size, 0u);
    c.SetStringValue("name", "hint");
    EXPECT_STREQ(c.GetStringValue("name"), "hint");
    // Properties are written in the order they were added: 0001, then "hint" with its zero byte,
    // then the payload, which is empty and adds nothing.
    EXPECT_EQ(hex(written([&](MP4File& f) { c.Write(f); })), "000168696e7400");

    MP4Container empty;
    LogCapture log(MP4_LOG_ERROR);
    // Writing a container without properties is not an error: no bytes come out and one message is
    // logged.
    EXPECT_TRUE(written([&](MP4File& f) { empty.Write(f); }).empty());
    ASSERT_EQ(log.texts().size(), 1u);
    // Only the start of the message is compared, as its text goes on after these 31 characters.
    EXPECT_EQ(log.texts()[0].substr(0, 31), "Warning (numProperties == 0) in");
}

}  // namespace
}  // namespace vantrel::test::tree
