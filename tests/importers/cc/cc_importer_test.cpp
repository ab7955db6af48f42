// Scenarist caption files: the caption lines and their frame times, the
// "cdat" samples the demux thread makes of them, and, through the file
// object into MP4, the captions and times ffmpeg reads from both files.
#include <gtest/gtest.h>

#include <bit>
#include <regex>
#include <sstream>

#include "importers/cc/KRCCImporter.h"
#include "tests/importers/standalone_test_support.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

std::string hexOf(const QByteArray& bytes)
{
    return hex(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

struct Line {
    uint64_t frame;
    uint64_t frames;
    const char* pairs;
};

struct ReadCase {
    const char* name;
    const char* text;
    std::vector<Line> lines;
};

TEST(SccCaptions, LinesFramesAndBytes)
{
    const ReadCase cases[] = {
        {"one second apart, the last six frames",
         "Scenarist_SCC V1.0\n\n00:00:01:00\t9420 9420\n\n00:00:02:00\t942f 942f\n",
         {{30, 30, "94209420"}, {60, 6, "942f942f"}}},
        {"hours and minutes", "Scenarist_SCC V1.0\n01:02:03:04\t9420\n",
         {{108000 + 3600 + 90 + 4, 6, "9420"}}},
        // ";" anywhere counts the whole file without the dropped labels: two
        // a minute, none each tenth minute.
        {"drop-frame",
         "Scenarist_SCC V1.0\n00:00:59:29\t9420\n00:01:00;02\t9420\n00:10:00:00\t9420\n00:11:00:02\t9420\n",
         {{1799, 1, "9420"}, {1800, 16182, "9420"}, {17982, 1800, "9420"}, {19782, 6, "9420"}}},
        // A time code that goes back is held at the one before: that line
        // lasts no time and the later lines keep their times.
        {"backwards", "Scenarist_SCC V1.0\n00:00:05:00\t9420\n00:00:03:00\t9421\n00:00:06:00\t9422\n",
         {{150, 0, "9420"}, {150, 30, "9421"}, {180, 6, "9422"}}},
        // Unreadable time codes (ten-digit hours, a missing separator) are
        // frame 0, which the line before then holds.
        {"unreadable time codes",
         "Scenarist_SCC V1.0\n00:00:01:00\t9420\n1234567890:00:00:00\t9421\n00:00:0200\t9422\n",
         {{30, 0, "9420"}, {30, 0, "9421"}, {30, 6, "9422"}}},
        // Short words and words of other characters keep their place as
        // the "nothing" pair; only the first four characters of a word count.
        {"odd words", "Scenarist_SCC V1.0\n00:00:00:00\t942 zz20 94201 c8E5 ef\n",
         {{0, 6, "80808080" "9420" "c8e5" "8080"}}},
        {"lines without a tab, blank lines and runs of separators",
         "Scenarist_SCC V1.0\n\n\nnot a caption\n00:00:00:10\t\t9420  \t 9420 942c\n",
         {{10, 6, "9420942c"}}},
        {"header only", "Scenarist_SCC V1.0\n", {}},
    };
    for (const ReadCase& c : cases) {
        const auto captions = readSccCaptions(QString::fromUtf8(c.text));
        ASSERT_TRUE(captions) << c.name;
        ASSERT_EQ(captions->size(), c.lines.size()) << c.name;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ((*captions)[i].frame, c.lines[i].frame) << c.name << " line " << i;
            EXPECT_EQ((*captions)[i].frames, c.lines[i].frames) << c.name << " line " << i;
            EXPECT_EQ(hexOf((*captions)[i].pairs), c.lines[i].pairs) << c.name << " line " << i;
        }
    }
}

TEST(SccCaptions, OnlyTheExactHeaderMakesAScenaristFile)
{
    for (const QString& text : {QStringLiteral("Scenarist_SCC V1.0 \n00:00:01:00\t9420\n"),
                                QChar(0xFEFF) + QStringLiteral("Scenarist_SCC V1.0\n"),
                                QStringLiteral("Scenarist_SCC V2.0\n00:00:01:00\t9420\n"), QString()})
        EXPECT_FALSE(readSccCaptions(text)) << text.toStdString();
}

struct SampleCase {
    const char* name;
    const char* text;
    std::vector<std::pair<const char*, uint64_t>> samples;  // bytes, duration
};

TEST(CCImporter, EveryLineBecomesOneCdatSampleOfItsFrames)
{
    const SampleCase cases[] = {
        {"a first line after frame 0 is preceded by an empty sample",
         "Scenarist_SCC V1.0\n\n00:00:01:00\t9420 9420\n\n00:00:02:00\t942c\n",
         {{"00000008" "63646174", 30030},
          {"0000000c" "63646174" "94209420", 30030},
          {"0000000a" "63646174" "942c", 6006}}},
        {"two seconds", "Scenarist_SCC V1.0\n00:00:02:00\t9420\n", {{"0000000863646174", 60060}, {"0000000a636461749420", 6006}}},
        {"from frame 0", "Scenarist_SCC V1.0\n00:00:00:00\t9420\n", {{"0000000a636461749420", 6006}}},
        // Not Scenarist files: no sample, and the importer still ends.
        {"byte-order mark", "\xEF\xBB\xBFScenarist_SCC V1.0\n00:00:01:00\t9420\n", {}},
        {"trailing blank", "Scenarist_SCC V1.0 \n00:00:01:00\t9420\n", {}},
    };
    for (const SampleCase& c : cases) {
        TempDir dir;
        writeFile(dir.file("captions.scc"), std::string(c.text));
        const auto importer = importerFor(dir.file("captions.scc"));
        ASSERT_TRUE(importer) << c.name;
        ASSERT_EQ(importer->tracks().size(), 1u);
        EXPECT_EQ(importer->tracks()[0]->format(), "CEA-608");
        EXPECT_EQ(importer->tracks()[0]->name(), "Closed Caption Track");
        EXPECT_EQ(importer->timescaleForTrack(*importer->tracks()[0]), 30000u);
        const auto samples = readAllSamples(importer)[0];
        ASSERT_EQ(samples.size(), c.samples.size()) << c.name;
        for (size_t i = 0; i < samples.size(); ++i) {
            EXPECT_EQ(hex(samples[i].data), c.samples[i].first) << c.name << " sample " << i;
            EXPECT_EQ(samples[i].duration, c.samples[i].second) << c.name << " sample " << i;
            EXPECT_EQ(samples[i].offset, 0) << c.name;
            EXPECT_TRUE(samples[i].sync) << c.name;
        }
        EXPECT_TRUE(importer->done());
    }
}

// ---- Against ffmpeg --------------------------------------------------------------------------------

// A CEA-608 byte with odd parity.
uint8_t withParity(uint8_t c)
{
    return std::popcount(unsigned(c & 0x7F)) % 2 ? c & 0x7F : c | 0x80;
}

// A pop-on caption shown from one time code to the next: load the caption
// into the hidden memory at row 15, swap it in, and later erase it. Control
// codes are sent twice, as captions are.
struct PopOn {
    const char* show;
    const char* clear;
    const char* text;
};

std::string sccFile(const std::vector<PopOn>& captions)
{
    std::ostringstream out;
    out << "Scenarist_SCC V1.0\n\n";
    auto word = [&](uint8_t a, uint8_t b) {
        char w[8];
        std::snprintf(w, sizeof w, " %02x%02x", withParity(a), withParity(b));
        out << w;
    };
    for (const PopOn& c : captions) {
        out << c.show << "\t9420 9420 94ae 94ae 94e0 94e0";
        const std::string text = c.text;
        for (size_t i = 0; i < text.size(); i += 2)
            word(uint8_t(text[i]), i + 1 < text.size() ? uint8_t(text[i + 1]) : 0);
        out << " 942f 942f\n\n" << c.clear << "\t942c 942c\n\n";
    }
    return out.str();
}

struct Cue {
    int64_t startMs;
    int64_t endMs;
    std::string text;
};

std::vector<Cue> srtCues(const std::string& srt)
{
    std::vector<Cue> cues;
    const std::regex timing(R"((\d+):(\d+):(\d+),(\d+) --> (\d+):(\d+):(\d+),(\d+))");
    std::istringstream lines(srt);
    std::string line;
    auto ms = [](const std::smatch& m, int at) {
        return ((std::stoll(m[at]) * 60 + std::stoll(m[at + 1])) * 60 + std::stoll(m[at + 2])) * 1000 +
               std::stoll(m[at + 3]);
    };
    while (std::getline(lines, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, timing))
            continue;
        Cue cue{ms(m, 1), ms(m, 5), ""};
        while (std::getline(lines, line) && !line.empty())
            cue.text += (cue.text.empty() ? "" : "\n") + line;
        cues.push_back(cue);
    }
    return cues;
}

// The caption decoder's text without its font tags and placement codes.
std::string plainText(const std::string& text)
{
    return std::regex_replace(text, std::regex(R"(<[^>]*>|\{\\[^}]*\})"), "");
}

struct FileCase {
    const char* name;
    std::vector<PopOn> captions;
};

class SccToMp4 : public testing::TestWithParam<FileCase> {};

TEST_P(SccToMp4, FfmpegReadsTheSameCaptionsAtTheSameTimes)
{
    TempDir dir;
    const std::string scc = dir.file("captions.scc");
    writeFile(scc, sccFile(GetParam().captions));
    const std::string mp4 = dir.file("out.mp4");
    std::string why;
    ASSERT_TRUE(remuxToMp4(scc, mp4, &why)) << why;

    const QJsonObject stream = probeFirstStream(mp4, "s:0");
    EXPECT_EQ(stream["codec_name"].toString(), "eia_608");
    EXPECT_EQ(stream["codec_tag_string"].toString(), "c608");

    const std::vector<Cue> theirs = srtCues(ffmpegOutput({"-i", scc, "-f", "srt", "-"}));
    const std::vector<Cue> ours = srtCues(ffmpegOutput({"-i", mp4, "-map", "0:s", "-f", "srt", "-"}));
    ASSERT_EQ(theirs.size(), GetParam().captions.size());
    ASSERT_EQ(ours.size(), theirs.size());
    // ffmpeg reads a Scenarist time code as clock time with 33 ms frames;
    // the file's true times differ from that by less than a frame here.
    constexpr int64_t kFrameMs = 34;
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].text, theirs[i].text) << "caption " << i;
        EXPECT_EQ(plainText(ours[i].text), GetParam().captions[i].text) << "caption " << i;
        EXPECT_NEAR(ours[i].startMs, theirs[i].startMs, kFrameMs) << "caption " << i;
        EXPECT_NEAR(ours[i].endMs, theirs[i].endMs, kFrameMs) << "caption " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Timing, SccToMp4,
    testing::Values(FileCase{"NonDrop",
                             {{"00:00:01:00", "00:00:03:15", "HELLO WORLD"},
                              {"00:00:04:02", "00:00:06:29", "SECOND CAPTION"},
                              {"00:00:09:10", "00:00:12:00", "LAST ONE"}}},
                    // Across minute and ten-minute marks, where drop-frame
                    // time codes skip their labels; each caption early in
                    // its minute, where clock time and the time code agree.
                    FileCase{"DropFrame",
                             {{"00:00:01;00", "00:00:03;00", "FIRST"},
                              {"00:01:00;02", "00:01:04;10", "ONE MINUTE"},
                              {"00:10:00;00", "00:10:03;00", "TEN MINUTES"},
                              {"00:11:00;02", "00:11:05;00", "ELEVEN MINUTES"}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::test
