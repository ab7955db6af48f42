// MP4EnumTable over small tables made here, and the case-insensitive order
// of its name index.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/util/enum_table.h"

using mp4::impl::CaseInsensitiveLess;
using mp4::impl::MP4EnumTable;

TEST(CaseInsensitiveLessTest, Order)
{
    CaseInsensitiveLess less;
    struct Case {
        std::string a, b;
        bool aFirst, bFirst;
    } cases[] = {
        {"abc", "ABD", true, false},
        {"ab", "abc", true, false},
        {"ABC", "abc", false, false},
        {"", "", false, false},
        {"", "a", true, false},
        {"\x80z", "A", true, false},       // high bytes are negative: before ASCII
        {"\xff", "\x01", true, false},
        {"a[", "A_", true, false},         // '[' (0x5B) before '_' (0x5F) once 'a' is 'A'
        {"Z", "[", true, false},
        {"z", "[", true, false},           // lower-case letters are compared as upper case
        {"\xe9", "\xc9", false, true},     // bytes outside a-z are not folded
        {"abc\0d", "abc", false, true},
    };
    cases[11].a = std::string("abc\0d", 5);
    for (const Case& c : cases) {
        EXPECT_EQ(less(c.a, c.b), c.aFirst) << c.a << " / " << c.b;
        EXPECT_EQ(less(c.b, c.a), c.bFirst) << c.b << " / " << c.a;
    }
}

namespace {

const MP4EnumTable::Entry kKinds[] = {
    {0, "implicit", "implicit"},
    {1, "utf8", "UTF-8"},
    {2, "utf16", "UTF-16"},
    {9, "isrc", "ISRC"},
    {12, "gif", "GIF"},
    {13, "jpeg", "JPEG"},
    {21, "integer", "integer"},
    {-5, "minus", "Minus Five"},
    {21, "second21", "a second row for 21"},   // a repeated value: the first row keeps it
    {30, "JPEG", "a second jpeg name"},        // a repeated name, ignoring case: the first keeps it
    {255, "", ""},
};
const MP4EnumTable kKindTable(kKinds, 255);

const MP4EnumTable::Entry kSingle[] = {
    {7, "only", "The Only One"},
    {0, "", ""},
};
const MP4EnumTable kSingleTable(kSingle, 0);

}  // namespace

TEST(EnumTableTest, ValueToName)
{
    struct Case {
        int32_t value;
        const char* shortName;
        const char* longName;
    } cases[] = {
        {13, "jpeg", "JPEG"},
        {1, "utf8", "UTF-8"},
        {-5, "minus", "Minus Five"},
        {21, "integer", "integer"},
        {30, "JPEG", "a second jpeg name"},  // its value is its own
        {5, "UNDEFINED(5)", "UNDEFINED(5)"},
        {-7, "UNDEFINED(-7)", "UNDEFINED(-7)"},
        {255, "UNDEFINED(255)", "UNDEFINED(255)"},  // the end row is not indexed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kKindTable.ValueToName(c.value), c.shortName) << c.value;
        EXPECT_EQ(kKindTable.ValueToName(c.value, true), c.longName) << c.value;
        std::string out = "old";
        EXPECT_EQ(&kKindTable.ValueToName(c.value, out, true), &out);
        EXPECT_EQ(out, c.longName);
    }
    EXPECT_EQ(kKindTable.size(), 10u);
    EXPECT_EQ(kKindTable.undefined, 255);
}

TEST(EnumTableTest, NameToValue)
{
    struct Case {
        std::string text;
        int32_t value;
    } cases[] = {
        {"jpeg", 13},   {"JPEG", 13},   {"Jpeg", 13},    // any letter case
        {"jp", 13},                                      // the one short name it begins
        {"Jp", 255},                                     // the prefix test keeps case
        {"JP", 255},                                     // the second "JPEG" row is not in the name index
        {"i", 255},                                      // begins implicit, isrc and integer
        {"in", 21},     {"utf", 255},    {"utf1", 2},
        {"13", 13},     {" 21", 21},     {"+9", 9},     {"-5", -5},
        {"21 ", 255},                                    // not all of it is the number
        {"0x10", 255},  {"14", 255},     {"", 255},
        {"99999999999", 255},                            // out of 32-bit range
        {"0", 0},       {"second21", 21}, {"minus", -5}, {"Minus Five", 255},  // long names are not keys
        {"implicitx", 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kKindTable.NameToValue(c.text), c.value) << "'" << c.text << "'";

    // A single-row table: the empty text begins its only name.
    EXPECT_EQ(kSingleTable.NameToValue(""), 7);
    EXPECT_EQ(kSingleTable.NameToValue("7"), 7);
    EXPECT_EQ(kSingleTable.NameToValue("8"), 0);
    EXPECT_EQ(kSingleTable.NameToValue("ONLY"), 7);
}

// A number that names no value is tried as a name next.
TEST(EnumTableTest, NumbersThatAreNames)
{
    static const MP4EnumTable::Entry rows[] = {
        {1, "top40", "Top 40"},
        {2, "40", "Forty"},
        {0, "", ""},
    };
    MP4EnumTable table(rows, 0);
    EXPECT_EQ(table.NameToValue("40"), 2);   // by name
    EXPECT_EQ(table.NameToValue("1"), 1);    // by value
    EXPECT_EQ(table.NameToValue("4"), 2);    // prefix of "40" only
    EXPECT_EQ(table.NameToValue("top"), 1);
}
