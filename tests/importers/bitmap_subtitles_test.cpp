// Bitmap subtitles become timed text: PGS pictures of known sentences (and
// the same turned into DVD subpictures by ffmpeg), in Matroska, through
// `vantrel-remux --convert`, come out as tx3g cues holding those sentences
// at the source's times, forced where the source is, one cue per subtitle
// however many pictures it has.
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <string>
#include <vector>

#include "mp4/mp4.h"
#include "remux_support.h"
#include "support/pgs_writer.h"
#include "support/test_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::remux;

// Each parameterised run writes the sentences in kCues as a PGS stream, muxes it with a video,
// optionally has ffmpeg turn it into DVD subpictures, and converts the result. textCues then reads
// the output's text track back sample by sample, and the test drops the empty samples and pairs
// the rest with kCues by index. Times and forced flags are checked per cue, while text is scored
// by edit distance summed over all cues, so a few misread letters are tolerated.
struct Cue {
    uint64_t startMs = 0;
    uint64_t durationMs = 0;
    std::string text;
    bool forced = false;
};

// The tx3g samples of the file's text track: text, forced box, times.
std::vector<Cue> textCues(const std::string& path)
{
    // A file that cannot be opened gives an empty list, which the caller's count assertion then
    // reports.
    std::vector<Cue> cues;
    MP4FileRef file = MP4Read(path.c_str());
    if (!file)
        return cues;
    for (uint32_t i = 0; i < MP4GetNumberOfTracks(file, nullptr, 0); ++i) {
        const MP4TrackId id = MP4FindTrackId(file, uint16_t(i), nullptr, 0);
        const char* type = MP4GetTrackType(file, id);
        if (!type || (std::string(type) != "sbtl" && std::string(type) != "text"))
            continue;
        const uint32_t scale = MP4GetTrackTimeScale(file, id);
        // Sample ids count from 1, so the last id equals the number of samples.
        for (MP4SampleId s = 1; s <= MP4GetTrackNumberOfSamples(file, id); ++s) {
            uint8_t* bytes = nullptr;
            uint32_t size = 0;
            MP4Timestamp start = 0;
            MP4Duration duration = 0;
            if (!MP4ReadSample(file, id, s, &bytes, &size, &start, &duration, nullptr, nullptr))
                continue;
            Cue cue;
            cue.startMs = start * 1000 / scale;
            cue.durationMs = duration * 1000 / scale;
            // A sample is a two-byte big-endian text length, the text, then optional boxes: 00 05
            // means five bytes of text and boxes from offset 7. The length is clamped to the bytes
            // present, and when it overruns them the box loop does not start.
            if (size >= 2) {
                const uint32_t length = uint32_t(bytes[0]) << 8 | bytes[1];
                cue.text.assign(reinterpret_cast<const char*>(bytes) + 2, std::min(length, size - 2));
                for (uint32_t at = 2 + length; at + 8 <= size;) {
                    const uint32_t boxSize = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                                             uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
                    if (std::string(reinterpret_cast<const char*>(bytes) + at + 4, 4) == "frcd")
                        cue.forced = true;
                    // A size below the 8-byte header, such as 0, could keep the walk on the same
                    // box for good.
                    if (boxSize < 8)
                        break;
                    at += boxSize;
                }
            }
            // The library allocated this buffer because bytes was null; the text has been copied
            // out by now.
            MP4ReleaseMemory(bytes);
            cues.push_back(cue);
        }
        // Only the first text track is read.
        break;
    }
    MP4Close(file, 0);
    return cues;
}

// Levenshtein distance in bytes, keeping a single row of the table: "ab" against "b" gives 1.
size_t editDistance(const std::string& a, const std::string& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // The old value is saved before it is overwritten, as it is the diagonal neighbour of
            // the next column.
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Only the middle cue is forced, and the last has two pictures that must come out as one cue of
// two lines.
const std::vector<PgsCue> kCues = {
    {500, 2000, QStringLiteral("The quick brown fox jumps over the lazy dog"), false, {}},
    {2500, 4000, QStringLiteral("Pack my box with five dozen liquor jugs"), true, {}},
    {4500, 6000, QStringLiteral("How vexingly quick daft zebras jump"), false,
     QStringLiteral("Sphinx of black quartz, judge my vow")},
};

// What each shown cue must read: the upper picture's line first.
std::string expectedText(const PgsCue& cue)
{
    std::string text = cue.text.toStdString();
    if (!cue.upperText.isEmpty())
        text = cue.upperText.toStdString() + "\n" + text;
    return text;
}

// A kind of bitmap subtitles at the size its discs have: PGS over 1080
// lines, DVD subpictures over 480 with smaller letters.
struct Kind {
    // Names the test instance and also selects the DVD branch, which compares it with "VobSub".
    const char* name;
    PgsOptions picture;
};

class BitmapSubtitles : public ::testing::TestWithParam<Kind> {};

TEST_P(BitmapSubtitles, BecomeTimedTextOfTheirSentences)
{
    const std::string kind = GetParam().name;
    TempDir dir;
    const std::string sup = dir.file("subs.sup");
    ASSERT_TRUE(writePgsFile(sup, kCues, GetParam().picture));
    // Under a small picture that starts the movie's time line at 0.
    std::string source = dir.file("pgs.mkv");
    // The video comes first, so the subtitles are the second stream; the language option applies
    // to the file named after it.
    CommandResult made = run({"mkvmerge", "-q", "-o", source, fixture("conv_small_video.mp4"), "--language", "0:eng",
                              sup});
    ASSERT_EQ(made.exitCode, 0) << made.err << made.out;
    if (kind == "VobSub") {
        const std::string vob = dir.file("vobsub.mkv");
        // (Each picture lasting until the next event, the clearing one.)
        made = run({"ffmpeg", "-v", "error", "-nostdin", "-y", "-fix_sub_duration", "-i", source, "-map", "0",
                    "-c:v", "copy", "-c:s", "dvdsub",
                    "-metadata:s:s:0", "language=eng", "-f", "matroska", vob});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        source = vob;
    }
    const std::string out = dir.file("out.m4v");
    const CommandResult r = runDriver({"--convert", source, out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonArray list = streams(out);
    // Must stop the test here, since the next line indexes the second stream.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].toObject().value("codec_name").toString(), "mov_text");

    std::vector<Cue> shown;
    for (const Cue& cue : textCues(out))
        if (!cue.text.empty())
            shown.push_back(cue);
    // Pairing by index below relies on equal counts.
    ASSERT_EQ(shown.size(), kCues.size()) << "one cue per subtitle";
    size_t characters = 0;
    size_t wrong = 0;
    for (size_t i = 0; i < kCues.size(); ++i) {
        const std::string expected = expectedText(kCues[i]);
        characters += expected.size();
        wrong += editDistance(shown[i].text, expected);
        EXPECT_NEAR(double(shown[i].startMs), double(kCues[i].startMs), 12) << i;
        // The first cue, 500 to 2000, must last 1500 ms, give or take 12.
        EXPECT_NEAR(double(shown[i].durationMs), double(kCues[i].endMs - kCues[i].startMs), 12) << i;
        EXPECT_EQ(shown[i].forced, kCues[i].forced) << i;
        std::printf("%s cue %zu%s: \"%s\"\n", kind.c_str(), i, shown[i].forced ? " (forced)" : "", shown[i].text.c_str());
    }
    // The expected texts hold 43 + 39 + 72 = 154 bytes, line break included, so seven errors pass
    // (0.954) and eight fail (0.948).
    EXPECT_GE(1.0 - double(wrong) / double(characters), 0.95) << wrong << " of " << characters << " wrong";
}

INSTANTIATE_TEST_SUITE_P(Kinds, BitmapSubtitles,
                         ::testing::Values(Kind{"PGS", {1920, 1080, 48}}, Kind{"VobSub", {720, 480, 22}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
