// The subtitle markup parser: plain text and style runs from tagged text.
#include <gtest/gtest.h>

#include <vector>

#include "framework/text/KRHtmlParser.h"

namespace {

// Location and length count characters of the text without tags. The style is a sum of bits, 1 for
// bold, 2 for italic and 4 for underline, so 3 is bold and italic together.
struct StyleRun {
    int32_t style;
    uint32_t location;
    uint32_t length;
    rgba_color color;
};

const rgba_color white = makeRgbaColor(255, 255, 255, 255);
const rgba_color red = makeRgbaColor(255, 0, 0, 255);

struct ParseCase {
    const char* what;
    const char* input;
    const char* text;
    std::vector<StyleRun> runs;
};

std::string describe(const std::vector<StyleRun>& runs)
{
    std::string out;
    for (const auto& r : runs) {
        out += "(" + std::to_string(r.style) + "," + std::to_string(r.location) + ","
               + std::to_string(r.length) + ",#" + std::to_string(r.color.r) + "."
               + std::to_string(r.color.g) + "." + std::to_string(r.color.b) + "."
               + std::to_string(r.color.a) + ")";
    }
    return out;
}

TEST(KRHtmlParser, TextAndStyleRuns)
{
    // In "<i>a<b>b</b></i>" the bold tag splits the italic text, giving style 2 at 0 and style 3
    // at 1. A colour other than the default makes a run even with style 0, while plain text in the
    // default colour makes none. A line break takes up one character, so "a<br>b" in bold has
    // length 3. A closing tag without an opening one switches its style on up to the end of the
    // text.
    const ParseCase cases[] = {
        {"no tags", "Plain words", "Plain words", {}},
        {"bold first word", "<b>Hello</b> world", "Hello world", {{1, 0, 5, white}}},
        {"italic then bold", "<i>a</i><b>b</b>", "ab", {{2, 0, 1, white}, {1, 1, 1, white}}},
        {"bold inside italic", "<i>a<b>b</b></i>", "ab", {{2, 0, 1, white}, {3, 1, 1, white}}},
        {"underline to the end", "x <u>yz", "x yz", {{4, 2, 2, white}}},
        {"font colour", "<font color=\"#ff0000\">Red</font> text", "Red text", {{0, 0, 3, red}}},
        {"upper-case hex", "<font color=\"#FF0000\">Red</font>", "Red", {{0, 0, 3, red}}},
        {"colour with bold", "<font color=\"#ff0000\"><b>R</b>x</font>", "Rx",
         {{1, 0, 1, red}, {0, 1, 1, red}}},
        {"short colour stays default", "<font color=\"#ff0\">Y</font>", "Y", {}},
        {"unknown tag removed", "<span>a</span>", "a", {}},
        {"upper-case B is not bold", "<B>a</B>", "a", {}},
        {"whole names only", "<bold>a</bold> <ins>b</ins> <fonts>c</fonts>", "a b c", {}},
        {"tag with attributes", "<i class=\"x\">a</i>b", "ab", {{2, 0, 1, white}}},
        {"br is a line break", "one<br>two<br/>three<BR />four", "one\ntwo\nthree\nfour", {}},
        {"br inside bold", "<b>a<br>b</b>", "a\nb", {{1, 0, 3, white}}},
        {"stray > stays", "a > b <i>c</i>", "a > b c", {{2, 6, 1, white}}},
        {"unclosed < stays", "a < b", "a < b", {}},
        {"< at the end stays", "text<", "text<", {}},
        {"< before a tag stays", "a < b <i>c</i>", "a < b c", {{2, 6, 1, white}}},
        {"< not before a name stays", "1 < 2 > 0 <3", "1 < 2 > 0 <3", {}},
        {"closing tag alone toggles on", "a</i>b", "ab", {{2, 1, 1, white}}},
        {"empty pair gives no run", "a<b></b>c", "ac", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KRHtmlParser parser(QString::fromUtf8(c.input));
        parser.setDefaultColor(white);
        // The loop ends only when no tag is left. If a tag were found again without being removed
        // it would run forever, so a count well above the tags in these rows stops it.
        int guard = 0;
        while (parser.parseNextTag() != KRNotFound)
            ASSERT_LT(++guard, 100) << "parseNextTag does not end";
        // Must come after the last tag: until then styles() holds opening and closing events, and
        // this call folds them into runs with a length.
        parser.serializeStyles();
        EXPECT_EQ(parser.text(), QString::fromUtf8(c.text));
        std::vector<StyleRun> got;
        for (const KRStyle& s : parser.styles()) {
            // Type 0 marks a finished run; an opening or closing event still in the list would
            // fail here.
            EXPECT_EQ(s.type(), 0);
            got.push_back({s.style(), s.location(), s.length(), s.color()});
        }
        EXPECT_EQ(describe(got), describe(c.runs));
    }
}

TEST(KRHtmlParser, EventsBeforeFoldingAndTheIndexOfEachTag)
{
    KRHtmlParser parser("ab<i>cd</i>");
    parser.setDefaultColor(white);
    // The index is a place in the text as it stands once the tag has been removed. The closing tag
    // starts at 7 in the input, but at 4 after the three characters of the opening tag are gone.
    // Tags not yet reached stay in the text, as the next check shows.
    EXPECT_EQ(parser.parseNextTag(), 2);
    EXPECT_EQ(parser.text(), "abcd</i>");
    EXPECT_EQ(parser.parseNextTag(), 4);
    EXPECT_EQ(parser.parseNextTag(), KRNotFound);
    // Read without folding, so the list has one event for each tag and not one run for the pair.
    const QList<KRStyle> events = parser.styles();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].type(), KRStyleOpeningTag);
    EXPECT_EQ(events[0].style(), KRStyleItalic);
    EXPECT_EQ(events[0].location(), 2u);
    EXPECT_EQ(events[1].type(), KRStyleClosingTag);
    EXPECT_EQ(events[1].location(), 4u);
}

TEST(KRStyle, DefaultsCopiesAndDescription)
{
    KRStyle style;
    EXPECT_EQ(style.style(), 0);
    EXPECT_EQ(style.type(), 0);
    EXPECT_FALSE(rgbaColorsDiffer(style.color(), white));
    // Bold is 1 and underline is 4, so the style reads back as 5. The constructor takes no length,
    // which is why it is set separately before copying.
    KRStyle event(KRStyleBold | KRStyleUnderline, KRStyleOpeningTag, 7, red);
    event.setLength(3);
    const KRStyle copy = event;
    EXPECT_EQ(copy.style(), 5);
    EXPECT_EQ(copy.type(), 1);
    EXPECT_EQ(copy.location(), 7u);
    EXPECT_EQ(copy.length(), 3u);
    EXPECT_FALSE(rgbaColorsDiffer(copy.color(), red));
    // The line break follows the style alone, and neither type nor colour appears in the text.
    EXPECT_EQ(copy.description(), "Style: 5\n, Location: 7, Length: 3");
    // The two differ in alpha only, so alpha must be part of the comparison.
    EXPECT_TRUE(rgbaColorsDiffer(makeRgbaColor(1, 2, 3, 4), makeRgbaColor(1, 2, 3, 5)));
}

}  // namespace
