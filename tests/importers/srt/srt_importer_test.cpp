// SubRip and SAMI files through the importer and the file object into MP4:
// the gap-free run of timed-text samples (ffprobe's packets), the cues and
// their styles as ffmpeg reads them back, and what opening a file gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>

#include "framework/model/KRSubtitleTrack.h"
#include "importers/srt/KRSrtImporter.h"
#include "tests/importers/standalone_test_support.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

// The first cue starts after one second and two seconds lie between the cues, so a track made from
// it needs an empty sample in both places. The last cue's end, 5 s, is also the duration that a
// later test expects.
const char* const kSrt =
    "1\n00:00:01,000 --> 00:00:02,000\n<b>Bold</b> and <i>italic</i>\n\n"
    "2\n00:00:04,000 --> 00:00:05,000\n<u>Under</u>lined\n\n";

// The same cues in SAMI, with its line break, a colour and the "&nbsp;"
// lines that clear the screen.
const char* const kSami =
    "<SAMI>\r\n<BODY>\r\n"
    "<SYNC Start=1000><P Class=ENCC><b>Bold</b> and <i>italic</i>\r\n"
    "<SYNC Start=2000><P Class=ENCC>&nbsp;\r\n"
    "<SYNC Start=4000><P Class=ENCC>Second<br><font color=#FF0000>line</font>\r\n"
    "<SYNC Start=5000><P Class=ENCC>&nbsp;\r\n"
    "</BODY>\r\n</SAMI>\r\n";

// One subtitle packet as ffprobe lists it. The times are in the track's time scale, which the
// expected values take to be 1000 units a second.
struct Packet {
    int64_t pts;
    int64_t duration;
    bool empty;
    bool operator==(const Packet&) const = default;
};

// gtest finds this by argument-dependent lookup, so it must stay in Packet's namespace. A failed
// comparison then shows "1000+1000 text" instead of raw bytes.
void PrintTo(const Packet& p, std::ostream* os)
{
    *os << p.pts << "+" << p.duration << (p.empty ? " empty" : " text");
}

std::vector<Packet> subtitlePackets(const std::string& mp4)
{
    std::vector<Packet> packets;
    for (const QJsonValue& v : probePackets(mp4, "s:0")) {
        const QJsonObject p = v.toObject();
        // A timed-text sample starts with a 16-bit text length. A packet of just 2 bytes therefore
        // holds that length and no text.
        packets.push_back({p["pts"].toVariant().toLongLong(), p["duration"].toVariant().toLongLong(),
                           p["size"].toString().toInt() == 2});
    }
    return packets;
}

// The name becomes the last part of the test's name, so it must be unique and made of letters and
// digits. The extension of fileName decides which format the content is opened as.
struct TextCase {
    const char* name;
    const char* fileName;
    const char* content;
    const char* expectedSrt;
};

class TextToMp4 : public testing::TestWithParam<TextCase> {};

TEST_P(TextToMp4, GivesTheCuesWithEmptySamplesBetweenThem)
{
    const TextCase& c = GetParam();
    TempDir dir;
    const std::string source = dir.file(c.fileName);
    writeFile(source, std::string(c.content));
    const std::string mp4 = dir.file("out.mp4");
    std::string why;
    ASSERT_TRUE(remuxToMp4(source, mp4, &why)) << why;

    // Each start is the one before plus its duration: 0 + 1000, 1000 + 1000, 2000 + 2000. No empty
    // sample follows the last cue.
    const std::vector<Packet> expected = {{0, 1000, true}, {1000, 1000, false}, {2000, 2000, true}, {4000, 1000, false}};
    EXPECT_EQ(subtitlePackets(mp4), expected);
    EXPECT_EQ(probeFirstStream(mp4, "s:0")["codec_name"].toString(), "mov_text");

    // ffmpeg writes the runs' font size (24) as font tags, and line breaks
    // inside a cue as CR LF.
    std::string srt = ffmpegOutput({"-i", mp4, "-map", "0:s", "-f", "srt", "-"});
    // Just the exact opening tag for size 24 is dropped. One with another size or a colour stays
    // in the text and makes the comparison fail.
    srt = std::regex_replace(srt, std::regex(R"(<font size="24">|</font>|\r)"), "");
    EXPECT_EQ(srt, c.expectedSrt);
}

// Both sources run through the same packet check: the "&nbsp;" lines at 2000 and 5000 end the SAMI
// cues at the times where the SubRip cues end.
INSTANTIATE_TEST_SUITE_P(
    Formats, TextToMp4,
    testing::Values(
        TextCase{"Srt", "clip.srt", kSrt,
                 "1\n00:00:01,000 --> 00:00:02,000\n<b>Bold</b> and <i>italic</i>\n\n"
                 "2\n00:00:04,000 --> 00:00:05,000\n<u>Under</u>lined\n\n"},
        // Upper case: the factory still takes it for SAMI. No override code
        // ("{\b1}", "{\1c&H...&}", a backslash-n) shows as text.
        TextCase{"Sami", "clip.SMI", kSami,
                 "1\n00:00:01,000 --> 00:00:02,000\n<b>Bold</b> and <i>italic</i>\n\n"
                 "2\n00:00:04,000 --> 00:00:05,000\nSecond\nline\n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SrtImporter, TakesItsLanguageFromTheNameAndItsDurationFromTheLastCue)
{
    struct Case {
        const char* fileName;
        const char* language;
    };
    // The language code stands between the last two dots, with two letters or three; a name
    // without one gives "Unknown".
    for (const Case c : {Case{"film.de.srt", "German"}, Case{"film.srt", "Unknown"}, Case{"film.rus.srt", "Russian"}}) {
        TempDir dir;
        writeFile(dir.file(c.fileName), std::string(kSrt));
        const auto importer = importerFor(dir.file(c.fileName));
        ASSERT_TRUE(importer) << c.fileName;
        ASSERT_EQ(importer->tracks().size(), 1u);
        const auto& track = *importer->tracks().front();
        EXPECT_EQ(track.language(), c.language) << c.fileName;
        EXPECT_EQ(track.duration(), 5000u);
        EXPECT_EQ(track.format(), "Tx3g");
        EXPECT_EQ(track.alternate_group(), 2u);
        EXPECT_EQ(track.Id(), 0u);
    }
}

TEST(SrtImporter, AFileThatCannotBeReadFailsWithCode100)
{
    KRError error;
    EXPECT_EQ(createImporter<KRSrtImporter>(QUrl::fromLocalFile("/nonexistent/film.srt"), &error), nullptr);
    EXPECT_EQ(error.code(), KRErrorFile);
    EXPECT_EQ(error.localizedDescription(), "The file could not be opened.");
    EXPECT_EQ(error.localizedRecoverySuggestion(), "The file is not a srt file, or it does not contain any subtitles.");
}

TEST(SrtImporter, AFileWithoutCuesOpensAndGivesNoSample)
{
    TempDir dir;
    writeFile(dir.file("empty.srt"), std::string("\n\n"));
    const auto importer = importerFor(dir.file("empty.srt"));
    ASSERT_TRUE(importer);
    const auto samples = readAllSamples(importer);
    // Either a map without the track or an empty list for it will do. The first test keeps begin()
    // from being dereferenced on an empty map.
    EXPECT_TRUE(samples.empty() || samples.begin()->second.empty());
}

// Cues whose times run back into the middle of those before them come out
// in time order, each with its own text, the gaps between them empty.
TEST(SrtImporter, CuesThatGoBackInTimeComeOutInTimeOrder)
{
    const int order[] = {1, 5, 9, 7, 3, 4, 11, 2};  // start seconds, as the file lists them
    std::string srt;
    int number = 1;
    // Cues are numbered in file order, whatever their times, and last half a second: 5 gives
    // "00:00:05,000 --> 00:00:05,500" with the text "At 5". Starts below 10 need the added zero.
    for (int start : order)
        srt += std::to_string(number++) + "\n00:00:" + (start < 10 ? "0" : "") + std::to_string(start) +
               ",000 --> 00:00:" + (start < 10 ? "0" : "") + std::to_string(start) + ",500\nAt " +
               std::to_string(start) + "\n\n";
    TempDir dir;
    writeFile(dir.file("back.srt"), srt);
    const auto importer = importerFor(dir.file("back.srt"));
    ASSERT_TRUE(importer);
    std::vector<std::string> got;
    // Samples are checked by their durations alone, so the start of each is the sum of those
    // before it. A gap without its empty sample would shift every later time.
    uint64_t time = 0;
    const auto samples = readAllSamples(importer);
    ASSERT_EQ(samples.count(0), 1u);
    for (const CollectedSample& sample : samples.at(0)) {
        ASSERT_GE(sample.data.size(), 2u);
        // The length is big-endian: bytes 0 and 4 give 4, the size of "At 1". Taking just that
        // many bytes leaves out any style boxes after the text.
        const size_t length = size_t(sample.data[0]) << 8 | sample.data[1];
        const std::string text(sample.data.begin() + 2, sample.data.begin() + 2 + std::ptrdiff_t(length));
        got.push_back(std::to_string(time) + " " + (text.empty() ? "-" : text));
        time += sample.duration;
    }
    std::vector<std::string> expected;
    int previousEnd = 0;
    // Starts at 0 with nothing shown, so the list begins "0 -", "1000 At 1", "1500 -", "2000 At
    // 2". Cues last 500 ms and start at least a second apart, so a gap comes before each one.
    for (int start : {1, 2, 3, 4, 5, 7, 9, 11}) {
        if (start * 1000 > previousEnd)
            expected.push_back(std::to_string(previousEnd) + " -");
        expected.push_back(std::to_string(start * 1000) + " At " + std::to_string(start));
        previousEnd = start * 1000 + 500;
    }
    EXPECT_EQ(got, expected);
}

// Looks for the four letters anywhere in the sample and does not walk its boxes, so a cue's own
// text must not contain them. type needs at least four characters.
bool hasBox(const std::vector<uint8_t>& sample, const char* type)
{
    return std::search(sample.begin(), sample.end(), type, type + 4) != sample.end();
}

TEST(SrtImporter, PositionsGiveEveryTextSampleATextBoxAndForcedCuesAForcedBox)
{
    struct Case {
        const char* name;
        const char* timing;
        bool textBox;
        bool forced;
    };
    // The position or the "!!!" stands on the first cue alone; the second cue is plain in every
    // case. That shows which marks spread to the whole track and which stay with their cue.
    const Case cases[] = {
        {"plain", "00:00:01,000 --> 00:00:02,000", false, false},
        {"positioned", "00:00:01,000 --> 00:00:02,000 X1:0 X2:640 Y1:10 Y2:50", true, false},
        {"forced", "00:00:01,000 --> 00:00:02,000 !!!", false, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir.file("cues.srt"),
                  std::string("1\n") + c.timing + "\nFirst\n\n2\n00:00:03,000 --> 00:00:04,000\nSecond\n\n");
        const auto importer = importerFor(dir.file("cues.srt"));
        ASSERT_TRUE(importer);
        const auto& track = static_cast<const KRSubtitleTrack&>(*importer->tracks().front());
        EXPECT_EQ(track.verticalPlacement(), c.textBox) << c.name;
        EXPECT_EQ(track.someSamplesAreForced(), c.forced) << c.name;

        const auto samples = readAllSamples(importer)[0];
        // An empty sample up to 1 s, "First", an empty one from 2 s to 3 s, then "Second": the
        // text lies at the odd indexes.
        ASSERT_EQ(samples.size(), 4u) << c.name;
        for (size_t i = 0; i < samples.size(); ++i) {
            const bool text = i % 2 == 1;
            // With a position, samples 1 and 3 must both have a text box although the second cue
            // names none. The forced box belongs to sample 1 alone.
            EXPECT_EQ(hasBox(samples[i].data, "tbox"), text && c.textBox) << c.name << " sample " << i;
            EXPECT_EQ(hasBox(samples[i].data, "frcd"), i == 1 && c.forced) << c.name << " sample " << i;
        }
    }
}

}  // namespace
}  // namespace vantrel::test
