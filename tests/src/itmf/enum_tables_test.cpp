// The library's enumeration tables: ISO 639-2 language codes (checked against
// Debian's iso-codes data), basic value types, genres, media kinds, accounts,
// store countries, content ratings, and image kinds by signature (checked on
// images that ffmpeg writes).
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "src/itmf/type.h"
#include "src/util/enum_table.h"
#include "support/test_support.h"

using namespace mp4::impl;
using namespace mp4::impl::itmf;

// ---- ISO 639-2 -------------------------------------------------------------------

TEST(LanguageCodeTableTest, RowsAndTellingEntries)
{
    // The later checks lean on this count: values run from 1 to the row count, so 484 is also the
    // highest value that can be looked up. A wrong count ends the test here.
    ASSERT_EQ(LanguageCodeTable.size(), 484u);
    // Zero lies outside the values 1 to 484, so a lookup that returns 0 can only mean that nothing
    // was found.
    EXPECT_EQ(LanguageCodeTable.undefined, 0);
    // The value is tied to the position: row i holds value i + 1, so "eng" with value 123 stands
    // at index 122. A row put in the middle would shift every value after it.
    for (uint32_t i = 0; i < LanguageCodeTable.size(); i++) {
        const auto& e = LanguageCodeTable.entries()[i];
        EXPECT_EQ(e.value, int32_t(i + 1));
        EXPECT_EQ(std::strlen(e.compactName), 3u) << e.value;
        EXPECT_STRNE(e.name, "") << e.value;
    }
    // Names outside ASCII are given as UTF-8 bytes in hex escapes. Such an escape runs on for as
    // long as hex digits follow; it ends in time here because "l" and "k" are none. A name that
    // goes on with a letter from a to f would need a split literal.
    const struct {
        int32_t value;
        const char* code;
        const char* name;
    } rows[] = {
        {1, "aar", "Afar"},
        {6, "ady", "Adyghe; Adygei"},
        {13, "sqi", "Albanian"},
        {79, "zho", "Chinese"},
        {123, "eng", "English"},
        {137, "fra", "French"},
        {150, "deu", "German"},
        {281, "mis", "Uncoded languages"},
        {291, "mul", "Multiple languages"},
        {313, "nob", "Bokm\xC3\xA5l, Norwegian; Norwegian Bokm\xC3\xA5l"},
        {317, "nqo", "N'Ko"},
        {453, "und", "Undetermined"},
        {459, "vol", "Volap\xC3\xBCk"},
        {483, "zxx", "No linguistic content; Not applicable"},
        {484, "zza", "Zaza; Dimili; Dimli; Kirdki; Kirmanjki; Zazaki"},
        {7, "afa", "Afro-Asiatic (Other)"},
        {388, "smi", "Sami languages (Other)"},
        {444, "tut", "Altaic (Other)"},
        {15, "alg", "Algonquian languages"},
        {20, "apa", "Apache languages"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(LanguageCodeTable.ValueToName(r.value), r.code) << r.value;
        EXPECT_EQ(LanguageCodeTable.ValueToName(r.value, true), r.name) << r.value;
        EXPECT_EQ(LanguageCodeTable.NameToValue(r.code), r.value) << r.code;
    }
}

TEST(LanguageCodeTableTest, Lookups)
{
    // A whole code matches in any case, but a shortened one must match in case and be unambiguous:
    // "zx" gives 483 and "ZX" gives 0. Decimal text counts as a value if the table has such a row,
    // so "484" is found and "485" is not. Long names are not searched, hence 0 for "english".
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"eng", 123}, {"ENG", 123}, {"Eng", 123}, {"453", 453}, {"zx", 483}, {"ZX", 0},
        {"e", 0},     {"", 0},      {"0", 0},     {"qaa", 0},   {"qtz", 0},  {"485", 0},
        {"1", 1},     {"484", 484}, {"zz", 484},  {"english", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageCodeTable.NameToValue(c.text), c.value) << "'" << c.text << "'";
    // An unknown value still gives a text that carries the number, in the short and the long form
    // alike, and a negative number keeps its sign.
    EXPECT_EQ(LanguageCodeTable.ValueToName(0), "UNDEFINED(0)");
    EXPECT_EQ(LanguageCodeTable.ValueToName(485, true), "UNDEFINED(485)");
    EXPECT_EQ(LanguageCodeTable.ValueToName(-1), "UNDEFINED(-1)");
}

TEST(LanguageCodeTableTest, TerminologyCodesAndGroups)
{
    // Where the standard has two codes, the table has the terminology one.
    for (const char* code : {"deu", "fra", "zho", "ces", "nld", "ell", "fas", "sqi", "hye", "eus", "mya", "kat",
                             "isl", "mkd", "mri", "msa", "ron", "slk", "bod", "cym"})
        EXPECT_NE(LanguageCodeTable.NameToValue(code), 0) << code;
    // These are the other codes of the same twenty languages, in the same order as above ("ger"
    // for "deu", "fre" for "fra"). They are no aliases: each gives the undefined value. All short
    // names have three letters, so the rule for shortened names cannot find a row for them either.
    for (const char* code : {"ger", "fre", "chi", "cze", "dut", "gre", "per", "alb", "arm", "baq", "bur", "geo",
                             "ice", "mac", "mao", "may", "rum", "slo", "tib", "wel"})
        EXPECT_EQ(LanguageCodeTable.NameToValue(code), 0) << code;

    // Thirty-four group names end in " (Other)".
    std::set<std::string> others;
    for (uint32_t i = 0; i < LanguageCodeTable.size(); i++) {
        std::string name = LanguageCodeTable.entries()[i].name;
        // The suffix has 8 characters, and asking for more than 8 keeps the subtraction from
        // wrapping around on a short name. "Afro-Asiatic (Other)" has 20 characters, so the
        // comparison starts at position 12.
        if (name.size() > 8 && name.compare(name.size() - 8, 8, " (Other)") == 0)
            others.insert(LanguageCodeTable.entries()[i].compactName);
    }
    // Comparing whole sets reports a group that lost its suffix as well as one that gained it.
    // Groups named without the suffix, such as "alg" and "apa", must not turn up here.
    EXPECT_EQ(others, (std::set<std::string>{"afa", "art", "bat", "ber", "bnt", "cai", "cau", "cel", "cpe",
                                             "cpf", "cpp", "crp", "cus", "dra", "fiu", "gem", "inc", "ine",
                                             "ira", "khi", "map", "mkh", "nic", "paa", "phi", "roa", "sai",
                                             "sem", "sit", "sla", "smi", "ssa", "tai", "tut"}));
}

namespace {

// The bibliographic code stays empty for a language with a single code; the order check below then
// falls back on alpha3.
struct IsoEntry {
    std::string alpha3, bibliographic, name;
};

// The ISO 639-2 entries of Debian's iso-codes, read with a regular
// expression per object (the file is flat: one object per entry).
std::vector<IsoEntry> isoCodes(const std::string& path)
{
    // A file that cannot be opened gives an empty text and so an empty list, not an error; the
    // caller has to check for that.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    std::vector<IsoEntry> entries;
    // Only braces with no other braces inside match, which passes over the outer object and yields
    // the entries one by one. A brace inside a name would break this.
    std::regex object(R"(\{[^{}]*\})");
    // The raw string needs its own delimiter because the pattern itself contains a closing
    // parenthesis followed by a quote. An escaped quote does not end a value, but escapes are kept
    // as written, not decoded.
    std::regex field(R"re("(\w+)":\s*"((?:[^"\\]|\\.)*)")re");
    for (auto it = std::sregex_iterator(all.begin(), all.end(), object); it != std::sregex_iterator(); ++it) {
        // The iterator below keeps pointers into the string it searches, so the match needs a
        // named copy that outlives the inner loop.
        std::string body = it->str();
        IsoEntry e;
        for (auto f = std::sregex_iterator(body.begin(), body.end(), field); f != std::sregex_iterator(); ++f) {
            std::string key = (*f)[1], value = (*f)[2];
            if (key == "alpha_3")
                e.alpha3 = value;
            else if (key == "bibliographic")
                e.bibliographic = value;
            else if (key == "name")
                e.name = value;
        }
        if (!e.alpha3.empty())
            entries.push_back(e);
    }
    return entries;
}

}  // namespace

// Every code of the table is a code of iso-codes, and the rows stand in the
// order of the bibliographic codes.
TEST(LanguageCodeTableTest, AgreesWithDebianIsoCodes)
{
    const std::string path = "/usr/share/iso-codes/json/iso_639-2.json";
    if (!std::ifstream(path))
        GTEST_SKIP() << "iso-codes is not installed";
    std::vector<IsoEntry> iso = isoCodes(path);
    // If the layout of the JSON changed and the expressions matched little or nothing, the test
    // stops here instead of blaming the first row of the table.
    ASSERT_GT(iso.size(), 400u);

    std::map<std::string, IsoEntry> byCode;
    for (const auto& e : iso)
        byCode[e.alpha3] = e;

    std::set<std::string> ours;
    // The empty string sorts before any code, so the first row passes without a special case.
    std::string previousKey;
    for (uint32_t i = 0; i < LanguageCodeTable.size(); i++) {
        const auto& row = LanguageCodeTable.entries()[i];
        ours.insert(row.compactName);
        auto it = byCode.find(row.compactName);
        ASSERT_NE(it, byCode.end()) << row.compactName << " is not in iso-codes";
        // Row 13, "sqi", shows why the key is needed: it sorts as "alb", before "alg" in row 15,
        // while its own code would come far later. The strict comparison also rules out two rows
        // with the same key.
        std::string key = it->second.bibliographic.empty() ? it->second.alpha3 : it->second.bibliographic;
        EXPECT_LT(previousKey, key) << "row " << row.value << " " << row.compactName;
        previousKey = key;
    }
    // Codes that iso-codes has and the table not: only those the standard
    // added after the table was fixed (Standard Moroccan Tamazight, 2012;
    // Montenegrin, 2017).
    std::set<std::string> missing;
    // "qaa-qtz" is a single entry that stands for a range of codes, so it can have no row of its
    // own.
    for (const auto& e : iso)
        if (e.alpha3 != "qaa-qtz" && !ours.count(e.alpha3))
            missing.insert(e.alpha3);
    // The set is exact, so an installed iso-codes with one more new code fails here even though
    // the table has not changed.
    EXPECT_EQ(missing, (std::set<std::string>{"cnr", "zgh"}));

    // The names the table spells out itself are the standard's too.
    for (const char* code : {"aar", "ady", "zho", "eng", "fra", "deu", "mis", "mul", "nob", "nqo", "und", "vol",
                             "zxx", "zza", "alg", "apa"}) {
        // The subscript on the map creates an empty entry for a code it lacks, so such a code
        // would show as a difference in names and not as a crash.
        int32_t v = LanguageCodeTable.NameToValue(code);
        EXPECT_EQ(LanguageCodeTable.ValueToName(v, true), byCode[code].name) << code;
    }
}

// ---- Metadata tables ----------------------------------------------------------------

TEST(ItmfTablesTest, SizesAndUndefinedValues)
{
    // The undefined value must not be the value of a row. Media kinds, accounts and ratings use 0
    // for a real row and so take 255; genres have a row 255 ("none") and take 0.
    const struct {
        const MP4EnumTable& table;
        uint32_t rows;
        int32_t undefined;
    } cases[] = {
        {ItmfBasicTypeTable, 20, 255},  {ItmfGenreTable, 127, 0},       {ItmfMediaKindTable, 8, 255},
        {ItmfAccountTypeTable, 2, 255}, {ItmfCountryCodeTable, 22, 0},  {ItmfContentRatingTable, 3, 255},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.table.size(), c.rows);
        EXPECT_EQ(c.table.undefined, c.undefined);
        // Short names are lower case without blanks.
        for (uint32_t i = 0; i < c.table.size(); i++)
            for (const char* p = c.table.entries()[i].compactName; *p; p++)
                EXPECT_TRUE(!std::isupper(uint8_t(*p)) && *p != ' ') << c.table.entries()[i].compactName;
    }
}

TEST(ItmfTablesTest, BasicTypes)
{
    EXPECT_EQ(ItmfBasicTypeTable.ValueToName(13), "jpeg");
    EXPECT_EQ(ItmfBasicTypeTable.ValueToName(13, true), "JPEG");
    EXPECT_EQ(ItmfBasicTypeTable.ValueToName(17, true), "date/time");
    EXPECT_EQ(ItmfBasicTypeTable.ValueToName(24, true), "RIAA-PA");
    // A gap in the numbering (5) and the undefined value itself (255) are treated alike, as
    // neither has a row.
    for (bool longForm : {false, true}) {
        EXPECT_EQ(ItmfBasicTypeTable.ValueToName(5, longForm), "UNDEFINED(5)");
        EXPECT_EQ(ItmfBasicTypeTable.ValueToName(255, longForm), "UNDEFINED(255)");
    }
    // "i" fits implicit, isrc and integer, and "utf" fits utf8 and utf16, so both are undefined;
    // "utf1" leaves only utf16. A number may have a blank before it but nothing after it, and "5"
    // is a proper number without a row.
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"JPEG", 13}, {"Jpeg", 13}, {"jp", 13}, {"13", 13}, {"i", 255},   {"utf", 255},
        {"utf1", 2},  {" 21", 21},  {"21 ", 255}, {"5", 255}, {"bmp", 27}, {"riaapa", 24},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ItmfBasicTypeTable.NameToValue(c.text), c.value) << "'" << c.text << "'";

    // The C interface's names of the types and the table agree.
    const struct {
        // The twenty pairs below cover the whole table, whose size is checked above; a new row
        // needs a new pair here.
        MP4ItmfBasicType type;
        const char* name;
    } types[] = {
        {MP4_ITMF_BT_IMPLICIT, "implicit"}, {MP4_ITMF_BT_UTF8, "utf8"},       {MP4_ITMF_BT_UTF16, "utf16"},
        {MP4_ITMF_BT_SJIS, "sjis"},         {MP4_ITMF_BT_HTML, "html"},       {MP4_ITMF_BT_XML, "xml"},
        {MP4_ITMF_BT_UUID, "uuid"},         {MP4_ITMF_BT_ISRC, "isrc"},       {MP4_ITMF_BT_MI3P, "mi3p"},
        {MP4_ITMF_BT_GIF, "gif"},           {MP4_ITMF_BT_JPEG, "jpeg"},       {MP4_ITMF_BT_PNG, "png"},
        {MP4_ITMF_BT_URL, "url"},           {MP4_ITMF_BT_DURATION, "duration"}, {MP4_ITMF_BT_DATETIME, "datetime"},
        {MP4_ITMF_BT_GENRES, "genres"},     {MP4_ITMF_BT_INTEGER, "integer"}, {MP4_ITMF_BT_RIAAPA, "riaapa"},
        {MP4_ITMF_BT_UPC, "upc"},           {MP4_ITMF_BT_BMP, "bmp"},
    };
    for (const auto& t : types)
        EXPECT_EQ(ItmfBasicTypeTable.ValueToName(t.type), t.name);
    EXPECT_EQ(ItmfBasicTypeTable.undefined, MP4_ITMF_BT_UNDEFINED);
}

namespace {

// The short-name rule: lower case, "&" as "and_", anything else that is not
// a letter or a digit dropped.
std::string formed(const std::string& name)
{
    // "Rock & Roll" becomes "rockand_roll": the blanks go, and the underscore comes only from the
    // ampersand. In the same way "R&B" becomes "rand_b".
    std::string out;
    // The casts matter where char is signed: a byte above 127 would reach the character functions
    // as a negative number, for which they are not defined.
    for (char c : name) {
        if (c == '&')
            out += "and_";
        else if (std::isalnum(uint8_t(c)))
            out += char(std::tolower(uint8_t(c)));
    }
    return out;
}

}  // namespace

TEST(ItmfTablesTest, Genres)
{
    // The long names are compared letter for letter with what the table holds, so a changed
    // spelling there has to be changed here as well.
    const struct {
        int32_t value;
        const char* shortName;
        const char* longName;
    } rows[] = {
        {1, "blues", "Blues"},          {8, "hiphop", "Hop-Hop"},       {15, "rand_b", "R&B"},
        {41, "alternrock", "AlternRock"}, {60, "gangsta", "Gangsta"},   {79, "rockand_roll", "Rock & Roll"},
        {80, "hardrock", "Hard Rock"},  {86, "bebob", "Bebob"},         {93, "progressiverock", "Progresive Rock"},
        {95, "symphonicrock", "SYMPHONIC_ROCK"}, {101, "humour", "Humor"}, {103, "chanson", "Chason"},
        {124, "acapella", "A capella"}, {126, "dancehall", "Dance Hall"}, {255, "none", "none"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(ItmfGenreTable.ValueToName(r.value), r.shortName) << r.value;
        EXPECT_EQ(ItmfGenreTable.ValueToName(r.value, true), r.longName) << r.value;
    }
    // Values run 1 to 126, then 255; every short name but those of the rows
    // whose long names depart from the standard follows from its long name.
    const std::set<int32_t> departing = {8, 93, 95, 101, 103};
    // For a departing row the rule may give another name: "Hop-Hop" would form "hophop", while the
    // table has "hiphop".
    for (uint32_t i = 0; i < ItmfGenreTable.size(); i++) {
        const auto& e = ItmfGenreTable.entries()[i];
        // Indexes 0 to 125 hold the values 1 to 126; the 127th and last row jumps to 255.
        EXPECT_EQ(e.value, i < 126 ? int32_t(i + 1) : 255);
        if (!departing.count(e.value))
            EXPECT_EQ(formed(e.name), e.compactName) << e.value;
    }
    // Only short names are looked up: "HardRock" works as "hardrock" in another case, while
    // "Hop-Hop" fails on its hyphen. "none" returns 255 as a real row, and 127 falls in the gap
    // before it.
    EXPECT_EQ(ItmfGenreTable.NameToValue("hiphop"), 8);
    EXPECT_EQ(ItmfGenreTable.NameToValue("Hop-Hop"), 0);
    EXPECT_EQ(ItmfGenreTable.NameToValue("none"), 255);
    EXPECT_EQ(ItmfGenreTable.NameToValue("HardRock"), 80);
    EXPECT_EQ(ItmfGenreTable.NameToValue("80"), 80);
    EXPECT_EQ(ItmfGenreTable.NameToValue("127"), 0);
}

TEST(ItmfTablesTest, MediaKindsAccountsCountriesRatings)
{
    // Two values share the long name "Movie", so only the short names tell them apart and can be
    // turned back into a value.
    EXPECT_EQ(ItmfMediaKindTable.ValueToName(0), "oldmovie");
    EXPECT_EQ(ItmfMediaKindTable.ValueToName(0, true), "Movie");
    EXPECT_EQ(ItmfMediaKindTable.ValueToName(9), "movie");
    EXPECT_EQ(ItmfMediaKindTable.ValueToName(9, true), "Movie");
    EXPECT_EQ(ItmfMediaKindTable.NameToValue("tvshow"), 10);
    EXPECT_EQ(ItmfMediaKindTable.NameToValue("Movie"), 9);  // a short name, in any case
    // A shortened name has to match from the start, so "oldmovie" does not compete with "movie"
    // here.
    EXPECT_EQ(ItmfMediaKindTable.NameToValue("mo"), 9);
    EXPECT_EQ(ItmfMediaKindTable.NameToValue("TV Show"), 255);

    EXPECT_EQ(ItmfAccountTypeTable.ValueToName(0, true), "iTunes");
    EXPECT_EQ(ItmfAccountTypeTable.NameToValue("AOL"), 1);
    EXPECT_EQ(ItmfAccountTypeTable.NameToValue("2"), 255);

    // The short names are this table's own: Germany is "ger", a code that the language table does
    // not know.
    const struct {
        int32_t value;
        const char* code;
        const char* name;
    } countries[] = {
        {143441, "usa", "United States"}, {143442, "fra", "France"},   {143443, "ger", "Germany"},
        {143452, "nld", "Netherlands"},   {143462, "jpn", "Japan"},
    };
    for (const auto& c : countries) {
        EXPECT_EQ(ItmfCountryCodeTable.ValueToName(c.value), c.code);
        EXPECT_EQ(ItmfCountryCodeTable.ValueToName(c.value, true), c.name);
        EXPECT_EQ(ItmfCountryCodeTable.NameToValue(c.code), c.value);
    }
    // The values have no gaps, so the position gives the value: the last of the 22 rows is 143441
    // + 21 = 143462, Japan.
    for (uint32_t i = 0; i < ItmfCountryCodeTable.size(); i++)
        EXPECT_EQ(ItmfCountryCodeTable.entries()[i].value, int32_t(143441 + i));

    // The three ratings have the values 0, 2 and 4, which leaves 1 as a gap and not as a rating.
    EXPECT_EQ(ItmfContentRatingTable.NameToValue("explicit"), 4);
    EXPECT_EQ(ItmfContentRatingTable.NameToValue("Clean"), 2);
    EXPECT_EQ(ItmfContentRatingTable.ValueToName(0, true), "None");
    EXPECT_EQ(ItmfContentRatingTable.ValueToName(1), "UNDEFINED(1)");
}

// ---- Image kinds -----------------------------------------------------------------------

TEST(DetectImageTypeTest, Signatures)
{
    // Six bytes decide for GIF, three for JPEG and two for BMP, while seven bytes of the PNG
    // signature are not enough; without a match the result is the implicit type. A plain literal
    // ends at its first zero byte when it becomes a std::string, so the PNG row states its length
    // of 16.
    const struct {
        std::string bytes;
        MP4ItmfBasicType type;
    } cases[] = {
        {"GIF89a....", MP4_ITMF_BT_GIF},
        {"GIF87a", MP4_ITMF_BT_GIF},
        {"GIF88a", MP4_ITMF_BT_IMPLICIT},
        {"GIF89", MP4_ITMF_BT_IMPLICIT},
        {"\xFF\xD8", MP4_ITMF_BT_IMPLICIT},  // shorter than the JPEG signature
        {"\xFF\xD8\xFF", MP4_ITMF_BT_JPEG},
        {"\xFF\xD8\xFF\xE0\x00\x10JFIF", MP4_ITMF_BT_JPEG},
        {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), MP4_ITMF_BT_PNG},
        {"\x89PNG\r\n\x1a", MP4_ITMF_BT_IMPLICIT},
        {"BMP", MP4_ITMF_BT_BMP},
        {"BM", MP4_ITMF_BT_BMP},
        {"B", MP4_ITMF_BT_IMPLICIT},
        {"", MP4_ITMF_BT_IMPLICIT},
        {"bm", MP4_ITMF_BT_IMPLICIT},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detectImageType(reinterpret_cast<const uint8_t*>(c.bytes.data()), uint32_t(c.bytes.size())), c.type)
            << vantrel::test::hex(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    // Only `size` bytes are looked at.
    const char* gif = "GIF89a";
    // The buffer holds the full signature, but a size of 5 hides the last letter, so a match would
    // mean a read past the given size.
    EXPECT_EQ(detectImageType(reinterpret_cast<const uint8_t*>(gif), 5), MP4_ITMF_BT_IMPLICIT);
    // With size 0 the pointer must not be read at all, so null is allowed.
    EXPECT_EQ(detectImageType(nullptr, 0), MP4_ITMF_BT_IMPLICIT);
}

// Images written by ffmpeg, an encoder that knows nothing of these tables.
TEST(DetectImageTypeTest, ImagesMadeByFfmpeg)
{
    vantrel::test::TempDir dir;
    const struct {
        const char* name;
        MP4ItmfBasicType type;
    } images[] = {
        {"a.png", MP4_ITMF_BT_PNG}, {"a.jpg", MP4_ITMF_BT_JPEG}, {"a.gif", MP4_ITMF_BT_GIF}, {"a.bmp", MP4_ITMF_BT_BMP},
    };
    for (const auto& image : images) {
        std::string path = dir.file(image.name);
        // The file extension makes ffmpeg choose the format, and a single frame of its test
        // picture is enough.
        auto result = vantrel::test::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=16x16:rate=1",
                                          "-frames:v", "1", "-y", path});
        // A skip leaves the whole test, so the images after the failed one are not tried either.
        if (result.exitCode != 0)
            GTEST_SKIP() << "ffmpeg could not write " << image.name << ": " << result.err;
        auto bytes = vantrel::test::readFile(path);
        // An empty file would come out as the implicit type and look like a failed detection, so
        // it is caught first.
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(detectImageType(bytes.data(), uint32_t(bytes.size())), image.type) << image.name;
    }
}
