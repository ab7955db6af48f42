// The library's utilities: dotted paths, Base16 and Base64 against python3's
// encoder, time-scale conversion against exact 128-bit arithmetic, track
// type words, timestamps and four-character codes.
#include <gtest/gtest.h>

#include <cstdarg>
#include <ctime>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mp4/mp4.h"
#include "src/util/array.h"
#include "src/util/exception.h"
#include "src/util/log.h"
#include "src/util/utilities.h"
#include "support/test_support.h"

using namespace mp4::impl;
using vantrel::test::hex;

namespace {

template <typename F>
std::string thrownText(F&& f, std::string* function = nullptr)
{
    // The library throws pointers to exceptions, so the catch clause must name a pointer, and the
    // catcher frees the object once its strings are copied. `function` is left alone when nothing
    // is thrown.
    try {
        f();
    } catch (Exception* x) {
        std::string text = x->what;
        if (function)
            *function = x->function;
        delete x;
        return text;
    }
    return "(nothing thrown)";
}

// Takes over a text the library allocated and releases it. A null result turns into "(null)", so
// it fails a comparison instead of crashing the test.
std::string takeText(char* text)
{
    std::string s = text ? text : "(null)";
    MP4ReleaseMemory(text);
    return s;
}

}  // namespace

// ---- Dotted paths ------------------------------------------------------------------

TEST(PathTest, FirstCompare)
{
    // Only the part of the path before the first dot or bracket counts, in any letter case. Either
    // side may be the shorter: "tr" and "trakx" both match "trak", and "mo.ov" matches "moov". "*"
    // matches any name, while an empty or null side matches nothing.
    struct Case {
        const char* name;
        const char* path;
        bool match;
    } cases[] = {
        {"trak", "trak", true},       {"trak", "trak[2].mdia", true}, {"trak", "TRAK", true},
        {"trak", "tr", true},         {"trak", "trakx", true},        {"trak", "tkhd", false},
        {"trak", "tkhd.x", false},    {"mdia", "*", true},            {"mdia", "*.x", true},
        {"", "trak", false},          {"trak", "", false},            {nullptr, "trak", false},
        {"trak", nullptr, false},     {"Moov", "moov.trak", true},    {"moov", "mo.ov", true},
        {"avcC", "AVCC[0]", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MP4NameFirstCompare(c.name, c.path), c.match)
            << (c.name ? c.name : "null") << " / " << (c.path ? c.path : "null");
}

TEST(PathTest, FirstIndex)
{
    // Only the first component is searched, so "trak.mdia[2]" has no index. The closing bracket is
    // not needed: "trak[12" gives 12. The largest 32-bit number still goes through.
    struct Case {
        const char* path;
        bool found;
        uint32_t index;
    } cases[] = {
        {"trak[3].mdia", true, 3}, {"trak[0]", true, 0}, {"trak", false, 0},        {"trak.mdia[2]", false, 0},
        {"trak[x]", false, 0},     {"[7]", true, 7},     {"trak[12", true, 12},     {"trak[4294967295]", true, 4294967295u},
        {"", false, 0},            {nullptr, false, 0},
    };
    for (const Case& c : cases) {
        // The 99 marks an output that was not written. It is compared only for paths with an
        // index, so the test promises nothing about its value otherwise.
        uint32_t index = 99;
        EXPECT_EQ(MP4NameFirstIndex(c.path, &index), c.found) << (c.path ? c.path : "null");
        if (c.found)
            EXPECT_EQ(index, c.index) << c.path;
    }
    // A missing output for a path with an index is an assertion failure; a
    // path without one never needs it.
    std::string function;
    EXPECT_EQ(thrownText([] { MP4NameFirstIndex("trak[1]", nullptr); }, &function), "assert failure: (pIndex)");
    EXPECT_EQ(function, "MP4NameFirstIndex");
    EXPECT_FALSE(MP4NameFirstIndex("trak.mdia", nullptr));
}

TEST(PathTest, FirstCopyAndRest)
{
    // The split is at the first dot, and a bracketed index stays with the first part. A dot at the
    // end gives no rest at all, not an empty one, while "a..b" leaves ".b", whose own first part
    // would be empty.
    struct Case {
        const char* path;
        const char* first;
        const char* rest;  // null for none
    } cases[] = {
        {"moov.trak", "moov", "trak"},
        {"trak[1].mdia.mdhd", "trak[1]", "mdia.mdhd"},
        {"moov", "moov", nullptr},
        {"moov.", "moov", nullptr},
        {".mdia", "", "mdia"},
        {"", "", nullptr},
        {"a..b", "a", ".b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(takeText(MP4NameFirstCopy(c.path)), c.first) << c.path;
        // Unlike the copy above, this result is not released here.
        const char* rest = MP4NameRest(c.path);
        if (c.rest)
            EXPECT_STREQ(rest, c.rest) << c.path;
        else
            EXPECT_EQ(rest, nullptr) << c.path;
    }
    // A null path gives null from both, whereas an empty path gives an allocated empty copy.
    EXPECT_EQ(MP4NameFirstCopy(nullptr), nullptr);
    EXPECT_EQ(MP4NameRest(nullptr), nullptr);
}

// ---- Base16 and Base64 -----------------------------------------------------------

TEST(Base16Test, LowerCaseDigitsInByteOrder)
{
    const uint8_t bytes[] = {0x00, 0xAB, 0x10, 0xFF};
    EXPECT_EQ(takeText(MP4ToBase16(bytes, 2)), "00ab");
    EXPECT_EQ(takeText(MP4ToBase16(bytes, 4)), "00ab10ff");
    // A count of 0 gives an empty text and not null, even for a null pointer. Null data fails only
    // when there is something to read.
    EXPECT_EQ(takeText(MP4ToBase16(bytes, 0)), "");
    EXPECT_EQ(takeText(MP4ToBase16(nullptr, 0)), "");
    std::string function;
    EXPECT_EQ(thrownText([] { MP4ToBase16(nullptr, 1); }, &function), "assert failure: (pData)");
    EXPECT_EQ(function, "MP4ToBase16");
}

// Random buffers encoded here and by python3's base64 and binascii modules.
TEST(Base64Test, AgreesWithPythonBothWays)
{
    // The fixed seed gives the same buffers on every run, so a failure can be repeated.
    std::mt19937 rng(20240611);
    std::vector<std::vector<uint8_t>> buffers;
    // Lengths 1 to 40 cover every remainder by 3, and so texts ending in no, one or two "=". No
    // buffer may be empty: its blank output would be skipped by the `>>` reads below and shift all
    // later pairs.
    for (size_t n = 1; n <= 40; n++) {
        std::vector<uint8_t> b(n);
        for (auto& byte : b)
            byte = uint8_t(rng());
        buffers.push_back(b);
    }
    buffers.push_back(std::vector<uint8_t>(1000, 0xFF));
    buffers.push_back({0xFB, 0xFF});  // "+/" territory
    buffers.push_back({0xF8});

    // The script takes each buffer as hex in one argument and prints a line with its Base64 and
    // Base16 texts, in the order given. One process serves all buffers.
    std::vector<std::string> argv = {VANTREL_PYTHON, "-c",
                                     "import sys, base64, binascii\n"
                                     "for a in sys.argv[1:]:\n"
                                     "    b = bytes.fromhex(a)\n"
                                     "    print(base64.b64encode(b).decode(), binascii.hexlify(b).decode())\n"};
    for (const auto& b : buffers)
        argv.push_back(hex(b));
    auto result = vantrel::test::run(argv);
    ASSERT_EQ(result.exitCode, 0) << result.err;

    std::istringstream lines(result.out);
    for (const auto& b : buffers) {
        std::string base64, base16;
        // Stops the test if python3 printed fewer words than expected; the comparisons after it
        // would mean nothing.
        ASSERT_TRUE(lines >> base64 >> base16);
        EXPECT_EQ(takeText(MP4EncodeBase64(b.data(), uint32_t(b.size()))), base64);
        EXPECT_EQ(takeText(MP4ToBase16(b.data(), uint32_t(b.size()))), base16);

        uint32_t size = 0;
        uint8_t* decoded = MP4DecodeBase64(base64.c_str(), uint32_t(base64.size()), &size);
        ASSERT_NE(decoded, nullptr) << base64;
        // The size comes from the decoder, so this also checks that padding bytes are left out of
        // it.
        EXPECT_EQ(std::vector<uint8_t>(decoded, decoded + size), b);
        MP4ReleaseMemory(decoded);
    }
}

TEST(Base64Test, EncodeRefusesNothingToEncode)
{
    const uint8_t b[] = {1};
    // Nothing to encode gives null, unlike MP4ToBase16 with its empty text. The single byte 0x01
    // splits into the six-bit values 0 and 16, "A" and "Q", and two "=" fill the group.
    EXPECT_EQ(MP4EncodeBase64(nullptr, 3), nullptr);
    EXPECT_EQ(MP4EncodeBase64(b, 0), nullptr);
    EXPECT_EQ(takeText(MP4EncodeBase64(b, 1)), "AQ==");
}

TEST(Base64Test, DecodeCases)
{
    // The length must be a multiple of 4, and blanks and "-" are refused. In "=QUI" the "=" counts
    // as zero bits: 0, 16, 20 and 8 make the bytes 01 05 08, and one "=" drops the last, leaving
    // 0105.
    struct Case {
        const char* text;
        bool ok;
        const char* bytes;  // hex of the output when ok
    } cases[] = {
        {"QUJD", true, "414243"},
        {"QUI=", true, "4142"},            // one "=": two bytes
        {"QQ==", true, "41"},
        {"QUJDRA==", true, "41424344"},
        {"=QUI", true, "0105"},            // "=" stands anywhere in the last group
        {"QU=DQUJD", false, ""},           // but not in an earlier one
        {"QUJDRA", false, ""},             // length 6
        {"QUJ", false, ""},
        {"QU-D", false, ""},
        {"QU\xC3\x84", false, ""},         // bytes with the high bit set
        {"QU D", false, ""},
        {"////", true, "ffffff"},
        {"++++", true, "fbefbe"},
    };
    for (const Case& c : cases) {
        // A value no case would produce, so the check below shows that a refused text leaves the
        // caller's size untouched.
        uint32_t size = 12345;
        uint8_t* out = MP4DecodeBase64(c.text, uint32_t(strlen(c.text)), &size);
        if (!c.ok) {
            EXPECT_EQ(out, nullptr) << c.text;
            EXPECT_EQ(size, 12345u) << c.text;
            continue;
        }
        ASSERT_NE(out, nullptr) << c.text;
        EXPECT_EQ(hex(out, size), c.bytes) << c.text;
        MP4ReleaseMemory(out);
    }
    // Left without a value because every call below returns null and the size is not read
    // afterwards.
    uint32_t size;
    EXPECT_EQ(MP4DecodeBase64(nullptr, 4, &size), nullptr);
    EXPECT_EQ(MP4DecodeBase64("QUJD", 4, nullptr), nullptr);
    EXPECT_EQ(MP4DecodeBase64("QUJD", 0, &size), nullptr);
}

// ---- Time-scale conversion ---------------------------------------------------------

namespace {

using u128 = unsigned __int128;

// The standard library's to_string has no 128-bit version. Digits come out lowest first, so each
// goes in at the front. Zero is handled apart because the loop would give an empty text for it.
std::string str(u128 v)
{
    if (v == 0)
        return "0";
    std::string s;
    for (; v; v /= 10)
        s.insert(s.begin(), char('0' + int(v % 10)));
    return s;
}

}  // namespace

// Each case against the exact rational value: conversions whose product fits
// in 64 bits round down exactly; larger ones round to nearest within double
// precision; results beyond 64 bits saturate.
TEST(ConvertTimeTest, AgreesWithExactArithmetic)
{
    const uint64_t P32 = 1ull << 32, P40 = 1ull << 40, P63 = 1ull << 63;
    // A false `exactPath` does not always mean that the product overflows: UINT64_MAX / 3 times 3
    // still fits in 64 bits. Such rows are held only to the rounded result within a tolerance.
    struct Case {
        uint64_t t;
        uint32_t from, to;
        bool exactPath;  // the product fits: exact floor
    } cases[] = {
        {1000, 1000, 90000, true},
        {1, 3, 2, true},
        {5, 7, 0, true},
        {0, 1, 0xFFFFFFFF, true},
        {90000, 90000, 1000, true},
        {1001, 30000, 1000, true},
        {UINT64_MAX, 1, 1, true},                  // equal scales: unchanged
        {UINT64_MAX, 2, 1, true},
        {UINT64_MAX / 3, 7, 3, false},            // fits, but 63 + 2 bits
        {P32, 0xFFFFFFFF, 0xFFFFFFFF, true},
        {P32 - 1, 3, 0xFFFFFFFF, true},            // 32 + 32 bits: still exact
        {P40, 1u << 23, 1u << 24, false},          // the product reaches 2^64
        {P40 - 1, 1u << 23, 1u << 24, true},
        {P32 + 1, 3, (1u << 31) + 1, false},       // fits, but 33 + 32 bits: floating path
        {P63, 1, 2, false},                        // exactly 2^64
        {P63 - 1, 1, 2, true},
        {UINT64_MAX, 90000, 600, false},
        {UINT64_MAX, 0xFFFFFFFF, 0xFFFFFFFE, false},
        {12345678901234567ull, 1000, 48000, false},
        {P63 + 12345, 44100, 48000, false},
        {P63, 1, 4, false},                        // 2^65: saturates
        {UINT64_MAX, 1, 0xFFFFFFFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.t) + " " + std::to_string(c.from) + "->" + std::to_string(c.to));
        uint64_t got = MP4ConvertTime(c.t, c.from, c.to);
        // At most 64 + 32 = 96 bits, so neither this product nor its double below can overflow 128
        // bits.
        u128 product = u128(c.t) * c.to;
        u128 floorValue = product / c.from;
        // Adding half the divisor before dividing, with both sides doubled to stay in integers: a
        // product of 9 over 2 gives (18 + 2) / 4 = 5.
        u128 nearest = (product * 2 + c.from) / (u128(c.from) * 2);  // halves up
        if (c.exactPath || c.from == c.to) {
            EXPECT_EQ(str(got), str(c.from == c.to ? c.t : floorValue));
            continue;
        }
        // 2^63 from scale 1 to 2 is exactly 2^64, one more than the type holds, and already has to
        // give the largest value.
        if (nearest > UINT64_MAX) {
            EXPECT_EQ(got, UINT64_MAX);
            continue;
        }
        // The values are unsigned, so the smaller is taken from the larger; the other way round
        // would wrap to a huge difference.
        u128 diff = got > nearest ? got - nearest : nearest - got;
        // Three double roundings: a few units in the 53rd bit.
        u128 tolerance = nearest / (u128(1) << 50) + 1;
        EXPECT_TRUE(diff <= tolerance)
            << "got " << got << " exact " << str(nearest);
    }
    // The rounding of the floating path, where double arithmetic is exact:
    // (2^33 + 2^30) * (2^31 + 1) / 2^31 = 2^33 + 2^30 + 4.5 -> ... + 5, where the
    // integer path would have given ... + 4.
    EXPECT_EQ(MP4ConvertTime((1ull << 33) + (1ull << 30), 1u << 31, (1u << 31) + 1), 9663676421ull);
    // Powers of two are exact in a double, so equality is demanded although the product, 2^64, no
    // longer fits: 2^40 * 2^24 / 2^23 = 2^41.
    EXPECT_EQ(MP4ConvertTime(P40, 1u << 23, 1u << 24), 1ull << 41);
}

TEST(ConvertTimeTest, OldScaleZeroIsDivisionByZero)
{
    // The first pair has both scales 0. It must throw as well, so equal scales may not return the
    // time unchanged before the zero is noticed.
    for (auto c : {std::pair<uint64_t, uint32_t>{0, 0}, {5, 1000}, {UINT64_MAX, 0xFFFFFFFF}}) {
        uint64_t t = c.first;
        uint32_t to = c.second;
        std::string function;
        EXPECT_EQ(thrownText([&] { MP4ConvertTime(t, 0, to); }, &function), "division by zero");
        EXPECT_EQ(function, "MP4ConvertTime");
    }
}

// ---- Track types, timestamps, four-character codes -------------------------------------

namespace {
// Each entry is the level number, a blank and the text, so one string comparison checks both.
std::vector<std::string> g_lines;
void captureHandler(MP4LogLevel level, const char* format, va_list args)
{
    char buffer[512];
    vsnprintf(buffer, sizeof buffer, format, args);
    g_lines.push_back(std::to_string(int(level)) + " " + buffer);
}
}  // namespace

TEST(TrackTypeTest, WordsBecomeCanonicalCodes)
{
    // Words, sample entry names and the codes themselves all lead to the code, in any letter case.
    // "scene" and "BIFS" both become "sdsm".
    struct Case {
        const char* word;
        const char* code;
    } cases[] = {
        {"Video", "vide"}, {"vide", "vide"}, {"MP4V", "vide"},   {"avc1", "vide"}, {"s263", "vide"},
        {"encv", "vide"},  {"mp4a", "soun"}, {"Sound", "soun"},  {"audio", "soun"}, {"enca", "soun"},
        {"samr", "soun"},  {"sawb", "soun"}, {"soun", "soun"},   {"scene", "sdsm"}, {"BIFS", "sdsm"},
        {"sdsm", "sdsm"},  {"od", "odsm"},   {"ODSM", "odsm"},   {"cntl", "cntl"},
    };
    // These tests have no fixture, so the verbosity is saved and put back by hand. The highest
    // level is set so that a trace from any of the matching words would show up.
    MP4LogLevel saved = globalLog.verbosity;
    globalLog.setVerbosity(MP4_LOG_VERBOSE4);
    Log::setHandler(captureHandler);
    g_lines.clear();
    for (const Case& c : cases)
        EXPECT_STREQ(MP4CanonicalTrackType(c.word), c.code) << c.word;
    EXPECT_TRUE(g_lines.empty());

    // A word that matches nothing comes back as the same text, with a trace.
    const char* text = "text";
    // Compares addresses, not characters: the caller gets its own pointer back, so that text has
    // to live as long as the result is used.
    EXPECT_EQ(MP4CanonicalTrackType(text), text);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "4 Attempt to normalize text did not match");
    Log::setHandler(nullptr);
    globalLog.setVerbosity(saved);
}

TEST(TimestampTest, SecondsSince1904)
{
    // 1904 to 1970 is 66 years with 17 leap days, or 24107 days of 86400 seconds. The clock is
    // read before and after the call because the second may change in between.
    uint64_t before = uint64_t(time(nullptr)) + 2082844800u;
    MP4Timestamp now = MP4TimestampNow();
    uint64_t after = uint64_t(time(nullptr)) + 2082844800u;
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

TEST(FourCCTest, BothWays)
{
    // The first character is the highest byte: "m", 0x6D, leads 0x6D6F6F76. The blank in "M4A " is
    // part of the code, as 0x20.
    struct Case {
        const char* text;
        uint32_t code;
    } cases[] = {
        {"moov", 0x6D6F6F76}, {"\xA9nam", 0xA96E616D}, {"M4A ", 0x4D344120}, {"avcC", 0x61766343},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MP4FourCCToInt(c.text), c.code) << c.text;
        // Filled with "x" so that the comparison below holds only if the call writes a closing
        // zero after the four characters.
        char buffer[5] = {'x', 'x', 'x', 'x', 'x'};
        MP4IntToFourCC(c.code, buffer);
        EXPECT_STREQ(buffer, c.text);
    }
    // Only the first four bytes count; a shorter text is padded with zeros.
    EXPECT_EQ(MP4FourCCToInt("moovxyz"), 0x6D6F6F76u);
    EXPECT_EQ(MP4FourCCToInt("avc"), 0x61766300u);
    EXPECT_EQ(MP4FourCCToInt(nullptr), 0u);
    // Checked while compiling, so the function has to stay usable in constant expressions.
    static_assert(MP4FourCCToInt("stsd") == 0x73747364u);
}
