// The text subtitle formats: SRT in every character set against ffprobe's
// packets, SRT cue details, SAMI classes and colours, and SSA dialogue as
// mkvmerge stores it, through to timed-text styles.
#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "framework/text/KRTx3gSample.h"
#include "importers/text/SubtitleFormats.h"
#include "support/test_support.h"

using vantrel::test::fixture;
using vantrel::test::run;
using vantrel::test::TempDir;
using vantrel::test::unhex;
using vantrel::test::writeFile;

namespace {

// Times are in milliseconds. The defaulted comparison lets whole lists of cues be compared at
// once.
struct Cue {
    uint32_t begin, end;
    std::string text;
    bool operator==(const Cue&) const = default;
};

// GoogleTest finds this function by the argument's type and uses it to show cues in failure
// messages instead of raw bytes.
void PrintTo(const Cue& c, std::ostream* os)
{
    *os << "{" << c.begin << ", " << c.end << ", \"" << c.text << "\"}";
}

// ffprobe's packets of the first subtitle stream: times in milliseconds
// (SRT and Matroska both count in them) and the bytes.
struct ProbedPacket {
    uint32_t pts = 0, duration = 0;
    std::string data;
};

// Walks ffprobe's default output line by line. "[PACKET]" opens a new entry, and the field lines
// that follow fill the last one, so a field is expected only after such a line.
std::vector<ProbedPacket> probePackets(const std::string& path)
{
    const auto out = run({"ffprobe", "-v", "error", "-select_streams", "s:0", "-show_packets",
                          "-show_data", path});
    EXPECT_EQ(out.exitCode, 0) << out.err;
    std::vector<ProbedPacket> packets;
    std::istringstream lines(out.out);
    std::string line;
    bool inData = false;
    while (std::getline(lines, line)) {
        if (line == "[PACKET]") {
            packets.emplace_back();
            inData = false;
        } else if (line.rfind("pts=", 0) == 0) {
            // The prefix test includes the "=", so "pts_time=" is not taken for this field; the
            // same holds for "duration_time=" below.
            packets.back().pts = uint32_t(std::stoul(line.substr(4)));
        } else if (line.rfind("duration=", 0) == 0) {
            packets.back().duration = uint32_t(std::stoul(line.substr(9)));
        } else if (line == "data=") {
            inData = true;
        } else if (inData && line.size() > 10 && line[8] == ':') {
            // "00000000: d09f d180 ...  ascii": the hex takes 40 columns.
            const std::vector<uint8_t> bytes = unhex(line.substr(10, 40));
            // A dump row holds at most 16 bytes, so a longer text arrives over several rows and is
            // appended piece by piece.
            packets.back().data.append(bytes.begin(), bytes.end());
        } else {
            // Any other line ends the dump, so later fields of the packet are not read as hex.
            inData = false;
        }
    }
    return packets;
}

// The packets of a finished serializer that hold text.
std::vector<Cue> textPackets(VNSubSerializer& serializer)
{
    // Without this the serializer holds back lines that a later one could still overlap, and the
    // last cue would never come out.
    serializer.setFinished(true);
    std::vector<Cue> cues;
    while (std::optional<VNSubLine> packet = serializer.getSerializedPacket()) {
        // A packet that is just a line feed fills a gap between cues and is skipped. The others
        // end with one added line feed, which chopped(1) removes: "top\n" becomes "top".
        if (packet->line != u"\n")
            cues.push_back({packet->begin_time, packet->end_time,
                            packet->line.chopped(1).toStdString()});
    }
    return cues;
}

TEST(ParseSrtFile, EveryCharacterSetGivesTheCuesFfprobeReads)
{
    struct Case {
        const char* file;
        const char* original;  // the UTF-8 file iconv encoded
    } const cases[] = {
        {"text_ru.utf8.srt", "text_ru.utf8.srt"},   {"text_ru.utf8bom.srt", "text_ru.utf8.srt"},
        {"text_ru.utf16le.srt", "text_ru.utf8.srt"}, {"text_ru.utf16be.srt", "text_ru.utf8.srt"},
        {"text_ru.cp1251.srt", "text_ru.utf8.srt"}, {"text_cz.utf8.srt", "text_cz.utf8.srt"},
        {"text_cz.cp1250.srt", "text_cz.utf8.srt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Times from the file itself, texts from the UTF-8 original.
        const std::vector<ProbedPacket> timed = probePackets(fixture(c.file));
        const std::vector<ProbedPacket> texts = probePackets(fixture(c.original));
        // The loop below uses one index for both lists, so differing sizes must stop the test
        // here.
        ASSERT_EQ(timed.size(), texts.size());
        ASSERT_FALSE(timed.empty());
        // Each probed packet must match one cue exactly. This relies on fixtures without
        // overlapping cues, since the serializer would split those into several packets.
        std::vector<Cue> expected;
        for (size_t i = 0; i < timed.size(); ++i)
            expected.push_back({timed[i].pts, timed[i].pts + timed[i].duration, texts[i].data});

        VNSubSerializer serializer;
        uint64_t duration = 0;
        ASSERT_EQ(parseSrtFile(QString::fromStdString(fixture(c.file)), serializer, duration), 1);
        EXPECT_EQ(textPackets(serializer), expected);
        // The reported duration is the end time of the last cue, not a sum of the cue lengths.
        EXPECT_EQ(duration, expected.back().end);
        EXPECT_FALSE(serializer.positionInformation());
        EXPECT_FALSE(serializer.forced());
    }
}

// One file mixes CRLF and bare CR line ends, stray text, extra blank lines and a last cue that
// runs to the end of the file.
TEST(ParseSrtFile, CueNumbersTimesPositionsAndForcedCues)
{
    TempDir dir;
    const std::string path = dir.file("cues.srt");
    writeFile(path, std::string("1 abc\r\n"                        // not a cue number
                                "noise\r\n"
                                "1\r\n"
                                "00:00:01,000 --> 00:00:02,000 X1:0\r\n"
                                "top\r\n\r\n"
                                "2\r\n"
                                "00:00:03,000 --> 00:00:04,000 x1: 17 !!!\r\n"
                                "forced, at 17\r\n\r\n\r\n"
                                "3\r"
                                "00:01:61,000 --> 00:01:30,5\r"   // seconds above 60 count as 0
                                "two\rlines"));                     // no blank line at the end
    VNSubSerializer serializer;
    uint64_t duration = 0;
    ASSERT_EQ(parseSrtFile(QString::fromStdString(path), serializer, duration), 1);
    EXPECT_TRUE(serializer.positionInformation());
    EXPECT_TRUE(serializer.forced());
    // The digits after the comma are a count of milliseconds, not a decimal fraction: "00:01:30,5"
    // is 90000 + 5 = 90005, not 90500.
    EXPECT_EQ(duration, 90005u);
    serializer.setFinished(true);
    // The packets run without a gap from 0 to 90005, each beginning where the one before it ended.
    // The third cue begins at 60000 because its minute still counts when its 61 seconds do not. A
    // cue without a position gets kNoTopPosition, which keeps it apart from an explicit "X1:0".
    struct Expected {
        uint32_t begin, end, top, forced;
        const char* text;
    } const expected[] = {
        // The packets over the gaps carry no position of their own (0).
        {0, 1000, 0, 0, "\n"},
        {1000, 2000, 0, 0, "top\n"},
        {2000, 3000, 0, 0, "\n"},
        {3000, 4000, 17, 1, "forced, at 17\n"},
        {4000, 60000, 0, 0, "\n"},
        {60000, 90005, kNoTopPosition, 0, "two\nlines\n"},
    };
    for (const Expected& e : expected) {
        const std::optional<VNSubLine> packet = serializer.getSerializedPacket();
        ASSERT_TRUE(packet) << e.text;
        EXPECT_EQ(packet->begin_time, e.begin) << e.text;
        EXPECT_EQ(packet->end_time, e.end) << e.text;
        EXPECT_EQ(packet->top, e.top) << e.text;
        EXPECT_EQ(packet->forced, e.forced) << e.text;
        EXPECT_EQ(packet->line.toStdString(), e.text);
    }
    // The list above is complete: an extra packet would still be waiting here.
    EXPECT_TRUE(serializer.isEmpty());
}

TEST(ParseSrtFile, UnreadableFileGivesZero)
{
    TempDir dir;
    VNSubSerializer serializer;
    // Starts at a value other than 0, so that the last check shows the parser resets it.
    uint64_t duration = 7;
    EXPECT_EQ(parseSrtFile(QString::fromStdString(dir.file("none.srt")), serializer, duration), 0);
    EXPECT_TRUE(serializer.isEmpty());
    const std::string empty = dir.file("empty.srt");
    writeFile(empty, std::string());
    // An empty file can be read, so it gives 1 with no cues and duration 0; only the missing file
    // above gives 0.
    EXPECT_EQ(parseSrtFile(QString::fromStdString(empty), serializer, duration), 1);
    EXPECT_TRUE(serializer.isEmpty());
    EXPECT_EQ(duration, 0u);
}

// Two classes, one after the other, as SAMI files keep two languages.
const char* const kTwoClasses =
    "<SAMI><HEAD><STYLE>.ENCC {Name: English;} .KRCC {Name: Korean;}</STYLE></HEAD><BODY>\r\n"
    "<SYNC Start=1000><P Class=ENCC>Hello<br>world\r\n"
    "<SYNC Start=2000><P Class=ENCC>&nbsp;\r\n"
    "<SYNC Start=3000><P Class=ENCC><b>Bold</b> <i>it</i>\r\n"
    "<SYNC Start=4000><P Class=ENCC>&nbsp;\r\n"
    "<SYNC Start=5000><P Class=ENCC>x\r\n"
    "<SYNC Start=6000><P Class=ENCC>y\r\n"
    "<SYNC Start=7000><P Class=ENCC>z\r\n"
    "<SYNC Start=8000><P Class=ENCC>w\r\n"
    "<SYNC Start=9000><P Class=ENCC>v\r\n"
    "<SYNC Start=1000><P Class=KRCC>Annyeong\r\n"
    "<SYNC Start=2500><P Class=KRCC>never emitted\r\n"
    "</BODY></SAMI>\r\n";

// Parses `text` through a temporary file with a fresh serializer, so calls do not affect each
// other. `classNumber` counts from 1. A failed parse is recorded, but the cues are returned all
// the same.
std::vector<Cue> samiCues(const std::string& text, int classNumber)
{
    TempDir dir;
    const std::string path = dir.file("s.smi");
    writeFile(path, text);
    VNSubSerializer serializer;
    EXPECT_EQ(parseSmiFile(QString::fromStdString(path), serializer, classNumber), 1);
    return textPackets(serializer);
}

TEST(ParseSmiFile, ReadsOneClassAtATime)
{
    // A cue ends where the next SYNC of its class starts, so nine SYNCs give eight cues and "v" is
    // missing. "&nbsp;" gives a cue holding one space, not a gap packet, and so it stays in the
    // list. "<br>" becomes a backslash and an "n", the SSA line break, not a real line feed.
    EXPECT_EQ(samiCues(kTwoClasses, 1), (std::vector<Cue>{
                                            {1000, 2000, "Hello\\nworld"},
                                            {2000, 3000, " "},
                                            {3000, 4000, "{\\b1}Bold{\\b0} {\\i1}it{\\i0}"},
                                            {4000, 5000, " "},
                                            {5000, 6000, "x"},
                                            {6000, 7000, "y"},
                                            {7000, 8000, "z"},
                                            {8000, 9000, "w"},
                                        }));
    // The text after the last SYNC is never emitted.
    EXPECT_EQ(samiCues(kTwoClasses, 2),
              (std::vector<Cue>{{1000, 2500, "{\\an8}Annyeong"}}));
}

TEST(ParseSmiFile, FontColoursBecomeOverrides)
{
    // SSA writes colours as blue, green, red, so the byte pairs swap ends: FF 80 00 becomes 00 80
    // FF. A name or value that is not recognised gives white, as do a font tag without a colour
    // and the closing tag; an empty colour value adds no override.
    struct Case {
        const char* tag;
        const char* text;
    } const cases[] = {
        {"<FONT COLOR=#FF8000>", "{\\1c&H0080FF&}"},
        {"<font color=red>", "{\\1c&H0000FF&}"},
        {"<font color=Yellow>", "{\\1c&H00FFFF&}"},
        {"<font color=DarkRed>", "{\\1c&HFFFFFF&}"},
        {"<font color=\"#FF8000\">", "{\\1c&HFFFFFF&}"},  // nine characters: not a colour
        {"<font face=Arial>", "{\\1c&HFFFFFF&}"},
        {"<font color=>", ""},
        {"</font>", "{\\1c&HFFFFFF&}"},
    };
    for (const Case& c : cases) {
        // The second SYNC closes the first cue at 100. Its own text "x" has no SYNC after it, so
        // one cue is expected.
        const std::string file = std::string("<SAMI><BODY><SYNC Start=0><P Class=A>") + c.tag
                                 + "t<SYNC Start=100><P Class=A>x</BODY>";
        EXPECT_EQ(samiCues(file, 1), (std::vector<Cue>{{0, 100, std::string(c.text) + "t"}}))
            << c.tag;
    }
}

TEST(ParseSmiFile, TagsTextAndFilesWithoutSync)
{
    // Adjacent tags add nothing between them; an unknown tag stays as text;
    // text before a "<P" is dropped.
    EXPECT_EQ(samiCues("<SYNC Start=10>dropped<P><B><I>a</I></B> 1 < 2<SYNC Start=20>", 1),
              (std::vector<Cue>{{10, 20, "{\\b1}{\\i1}a{\\i0}{\\b0} 1 < 2"}}));
    // A file without a SYNC still parses with result 1, which samiCues() checks, and just has no
    // cues; the missing file below gives 0.
    EXPECT_TRUE(samiCues("<SAMI><BODY><P>no sync</BODY></SAMI>", 1).empty());
    TempDir dir;
    VNSubSerializer serializer;
    EXPECT_EQ(parseSmiFile(QString::fromStdString(dir.file("none.smi")), serializer, 1), 0);
}

TEST(ConvertSsaDialogue, OverridesBecomeTagsAndLineFeeds)
{
    // The text starts after the eighth comma, so commas within it are kept. Bold, italic and
    // underline overrides become tags in the order they appear, which is why closing tags may
    // cross, as in "<b><i>both</b></i>". Overrides such as position, size and colour disappear
    // with their braces, while a block that is never closed stays as text.
    struct Case {
        const char* block;
        const char* text;
    } const cases[] = {
        {"0,0,Default,,0,0,0,,{\\b1}Bold{\\b0} and {\\an8}top\\Nline", "<b>Bold</b> and top\nline"},
        {"0,0,Default,,0,0,0,,{\\i1}it{\\i0} {\\u1}un{\\u0}", "<i>it</i> <u>un</u>"},
        // Every face override of a block counts, whatever stands before it.
        {"0,0,Default,,0,0,0,,{\\b1\\i1}both{\\b0\\i0}", "<b><i>both</b></i>"},
        {"0,0,Default,,0,0,0,,{\\an8\\fs20\\u1}u{\\u0}", "<u>u</u>"},
        {"0,0,Default,Name,0,0,0,,commas, in, text", "commas, in, text"},
        {"0,0,Default,,0,0,0,,soft\\nbreak", "soft\nbreak"},
        {"0,0,Default,,0,0,0", ""},  // fewer than eight commas
        {"0,0,Default,,0,0,0,,", ""},
        {"0,0,Default,,0,0,0,,a}b{\\i1}c", "a}b<i>c"},          // "}" before "{"
        {"0,0,Default,,0,0,0,,{\\b1}open {\\i1 never", "<b>open {\\i1 never"},  // no "}"
        {"0,0,Default,,0,0,0,,x{\\}", "x"},                      // "{" near the end
        {"0,0,Default,,0,0,0,,{\\pos(10,20)}{\\c&HFF&}plain", "plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(convertSsaDialogue(QString::fromUtf8(c.block)).toStdString(), c.text) << c.block;
}

// The styles of a tx3g sample: (first, end, face) per run.
std::vector<std::array<int, 3>> styleRuns(const KRSampleRef& sample)
{
    // A tx3g sample is a 16-bit big-endian text length, the text, then optional boxes. Only a
    // "styl" box directly after the text is looked for; without one the result is empty.
    std::vector<std::array<int, 3>> runs;
    const uint8_t* d = sample->data();
    const size_t length = size_t(d[0]) << 8 | d[1];
    size_t at = 2 + length;
    // The 10 bytes are the box size (4), the type (4) and the record count (2). The size is
    // checked first, so the type is not read past the end of the sample.
    if (at + 10 > sample->size() || std::string(reinterpret_cast<const char*>(d + at + 4), 4) != "styl")
        return runs;
    const int count = d[at + 8] << 8 | d[at + 9];
    for (int i = 0; i < count; ++i) {
        // Each record takes 12 bytes: first and end character, a font id at bytes 4 and 5, then
        // the face flags at byte 6. Bold is 1, italic 2 and underline 4.
        const uint8_t* r = d + at + 10 + 12 * i;
        runs.push_back({r[0] << 8 | r[1], r[2] << 8 | r[3], r[6]});
    }
    return runs;
}

TEST(ConvertSsaDialogue, MkvmergeEventsGiveTimedTextStyles)
{
    const std::vector<ProbedPacket> packets = probePackets(fixture("text_styled.mkv"));
    // Stops the test on another count, since the loop indexes `expected` by packet.
    ASSERT_EQ(packets.size(), 3u);
    // The end of a run is exclusive: in "Bold and italic", characters 0 to 3 are bold and 9 to 14
    // italic, giving {0, 4, 1} and {9, 15, 2}.
    struct Expected {
        const char* text;
        std::vector<std::array<int, 3>> runs;
    } const expected[] = {
        {"Bold and italic", {{0, 4, 1}, {9, 15, 2}}},
        {"Underlined, top\nsecond line", {{0, 5, 4}}},
        {"Red, bold, commas, too", {{0, 9, 1}}},
    };
    for (size_t i = 0; i < packets.size(); ++i) {
        const QString text = convertSsaDialogue(QString::fromStdString(packets[i].data));
        const KRSampleRef sample = makeTx3gSample(1, text, packets[i].duration, false, false, 0, 0, 0);
        const size_t length = size_t(sample->data()[0]) << 8 | sample->data()[1];
        const std::string plain(reinterpret_cast<const char*>(sample->data() + 2), length);
        EXPECT_EQ(plain, expected[i].text);
        // No override block may leak into the visible text.
        EXPECT_EQ(plain.find_first_of("{}\\"), std::string::npos) << plain;
        EXPECT_EQ(styleRuns(sample), expected[i].runs) << plain;
    }
}

TEST(Latin2Scores, FavourWindows1252WhenTheSumIsNotPositive)
{
    // An empty text scores nothing and falls on the Windows-1252 side, as does plain English.
    EXPECT_TRUE(favoursWindows1252("", 0));
    EXPECT_TRUE(favoursWindows1252("the sense", 9));
    EXPECT_FALSE(favoursWindows1252("\xe3\xb9", 2));  // two Czech letters
    // A header whose style section lists no styles scans to 0.
    EXPECT_EQ(scanSsaHeader(QStringLiteral("[V4+ Styles]\n[Events]\nFormat: Text\n")), 0);
}

}  // namespace
