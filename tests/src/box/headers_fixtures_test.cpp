// The header boxes of real files: the values they hold agree with ffprobe,
// and the movie box written back gives the file's own bytes (QuickTime's
// counted handler names come back NUL-terminated) that ffprobe still reads
// the same way.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "src/util/enum_table.h"
#include "tests/src/box/tree_support.h"

namespace vantrel::test::tree {
namespace {

// Both parameterized suites below run once for each name here, so a file added to the list comes
// under the ffprobe comparison and the write-back comparison together. The ending matters: a
// ".mov" file must have handler names that change on writing, and a file with another ending must
// have none.
const char* const kFixtures[] = {"h264_aac.mp4",  "h264_aac_faststart.mp4", "h264_aac_fragmented.mp4",
                                 "h264_aac.mov",  "mov_text.mp4",           "chapters.mp4",
                                 "aac_plain.m4a", "tagged.m4a",             "v1_headers.mp4"};

// ffprobe's "flat" output as a map from key to value, quotes removed.
std::map<std::string, std::string> probe(const std::string& path)
{
    // EXPECT is used because gtest's ASSERT macros need a function returning void. After a failed
    // run the map holds whatever output there was.
    CommandResult r = run({"ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "flat", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, std::string> values;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        // The split is at the first '=', so a value that itself contains '=' stays whole.
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string value = line.substr(eq + 1);
        // The size check keeps a lone quote from counting as both ends. Escapes inside the quotes
        // stay as ffprobe printed them.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        values[line.substr(0, eq)] = value;
    }
    return values;
}

class OpenFile {
public:
    explicit OpenFile(const std::string& path)
    {
        file_.Open(path.c_str(), mp4::platform::io::MODE_READ);
        error_ = thrownText([&] { file_.ReadFromFile(); });
    }
    MP4File& file() { return file_; }
    const std::string& error() const { return error_; }

    uint64_t integer(const std::string& path) { return file_.GetIntegerProperty(path.c_str()); }
    float number(const std::string& path) { return file_.GetFloatProperty(path.c_str()); }
    std::string text(const std::string& path)
    {
        // Building a std::string from a null pointer is undefined, so a null value is turned into
        // empty text first.
        const char* value = file_.GetStringProperty(path.c_str());
        return value ? value : "";
    }

private:
    MP4File file_;
    std::string error_;
};

// ---- Values against ffprobe --------------------------------------------------------------

class HeaderValuesTest : public ::testing::TestWithParam<const char*> {};

TEST_P(HeaderValuesTest, AgreeWithFfprobe)
{
    std::string path = fixture(GetParam());
    std::map<std::string, std::string> oracle = probe(path);
    OpenFile f(path);
    ASSERT_EQ(f.error(), "<none>");

    uint64_t movieTimeScale = f.integer("moov.mvhd.timeScale");
    uint64_t movieDuration = f.integer("moov.mvhd.duration");
    // The tolerance is half a millisecond. A missing format.duration would read as empty text, and
    // std::stod would throw on it.
    if (movieDuration != 0)
        EXPECT_NEAR(double(movieDuration) / double(movieTimeScale), std::stod(oracle["format.duration"]), 0.0005);

    // Cover art shows as streams of their own; the others are the tracks, in order.
    uint32_t track = 0;
    // The loop ends at the first stream index without a key. It must test with count(), because
    // operator[] would insert the key it looked for.
    for (uint32_t stream = 0; oracle.count("streams.stream." + std::to_string(stream) + ".index"); stream++) {
        std::string s = "streams.stream." + std::to_string(stream) + ".";
        if (oracle[s + "disposition.attached_pic"] == "1")
            continue;
        char trak[32];
        // The track number advances only for streams that are not cover art. With art as stream 1,
        // stream 2 is compared with trak[1].
        std::snprintf(trak, sizeof(trak), "moov.trak[%u].", track++);
        std::string t = trak;
        SCOPED_TRACE(t + " as stream " + std::to_string(stream));

        if (oracle[s + "codec_type"] == "video") {
            EXPECT_EQ(std::to_string(int(f.number(t + "tkhd.width"))), oracle[s + "width"]);
            EXPECT_EQ(std::to_string(int(f.number(t + "tkhd.height"))), oracle[s + "height"]);
        }

        uint64_t mediaTimeScale = f.integer(t + "mdia.mdhd.timeScale");
        EXPECT_EQ("1/" + std::to_string(mediaTimeScale), oracle[s + "time_base"]);

        // ffprobe gives the duration the edit list presents, in the media
        // time scale; a fragmented file's headers say 0 and it counts the
        // fragments instead.
        uint64_t mediaDuration = f.integer(t + "mdia.mdhd.duration");
        if (mediaDuration != 0) {
            uint64_t expected = mediaDuration;
            MP4Property* count = nullptr;
            // A single edit gives the expected duration, converted from the movie to the media
            // time scale. Multiplying first keeps the precision: 500 * 44100 / 1000 is 22050,
            // while 500 / 1000 would already be 0. The largest product checked for v1_headers.mp4,
            // 4000000000 * 2000000000, still fits in 64 unsigned bits. With no edit list, or
            // several entries, the mdhd duration stands.
            if (f.file().FindProperty((t + "edts.elst.entryCount").c_str(), &count) &&
                static_cast<MP4IntegerProperty*>(count)->GetValue() == 1)
                expected = f.integer(t + "edts.elst.entries[0].segmentDuration") * mediaTimeScale / movieTimeScale;
            EXPECT_EQ(std::to_string(expected), oracle[s + "duration_ts"]);
        }

        // QuickTime's Macintosh language codes have no ISO code: compare only ISO ones.
        MP4Property* language = nullptr;
        ASSERT_TRUE(f.file().FindProperty((t + "mdia.mdhd.language").c_str(), &language));
        int32_t value = static_cast<MP4LanguageCodeProperty*>(language)->GetValue();
        if (value != LanguageCodeTable.undefined && oracle.count(s + "tags.language"))
            EXPECT_EQ(LanguageCodeTable.ValueToName(value), oracle[s + "tags.language"]);

        EXPECT_EQ(f.text(t + "mdia.hdlr.name"), oracle[s + "tags.handler_name"]);
    }
    // Counting the trak boxes separately catches tracks that ffprobe did not list; without it, a
    // probe that returned no streams would pass the loop unchecked.
    uint32_t traks = 0;
    MP4Atom* moov = f.file().FindAtom("moov");
    for (uint32_t i = 0; i < moov->GetNumberOfChildAtoms(); i++)
        traks += std::strncmp(moov->GetChildAtom(i)->GetType(), "trak", 4) == 0;
    EXPECT_EQ(track, traks);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, HeaderValuesTest, ::testing::ValuesIn(kFixtures), fixtureTestName);

TEST(SixtyFourBitHeaders, TheFixtureHoldsVersionOneTrackMediaAndEditHeaders)
{
    OpenFile f(fixture("v1_headers.mp4"));
    ASSERT_EQ(f.error(), "<none>");
    EXPECT_EQ(f.integer("moov.mvhd.version"), 0u);
    EXPECT_EQ(f.integer("moov.trak.tkhd.version"), 1u);
    // 4000000000 still fits an unsigned 32-bit field, so the value alone does not prove the wide
    // layout. The version checks and the property kind below do.
    EXPECT_EQ(f.integer("moov.trak.tkhd.duration"), 4000000000ull);
    EXPECT_EQ(f.integer("moov.trak.mdia.mdhd.version"), 1u);
    EXPECT_EQ(f.integer("moov.trak.mdia.mdhd.timeScale"), 2000000000u);
    EXPECT_EQ(f.integer("moov.trak.edts.elst.version"), 1u);
    EXPECT_EQ(f.integer("moov.trak.edts.elst.entries[0].segmentDuration"), 4000000000ull);
    MP4Property* p = nullptr;
    ASSERT_TRUE(f.file().FindProperty("moov.trak.mdia.mdhd.duration", &p));
    EXPECT_EQ(p->GetType(), KindInteger64);
}

// ---- The movie box written back ------------------------------------------------------------

class MovieRoundTripTest : public ::testing::TestWithParam<const char*> {};

TEST_P(MovieRoundTripTest, WritesTheMovieBoxBackAndFfprobeReadsItAlike)
{
    std::string path = fixture(GetParam());
    Bytes original = readFile(path);
    uint32_t changed = 0;
    Bytes expected = withNulTerminatedHandlerNames(path, original, &changed);
    // Only QuickTime files hold counted names; MP4 files come back byte for byte.
    EXPECT_EQ(changed > 0, std::string(GetParam()).ends_with(".mov"));

    OpenFile f(path);
    ASSERT_EQ(f.error(), "<none>");
    MP4Atom* moov = f.file().FindAtom("moov");
    ASSERT_NE(moov, nullptr);
    uint64_t start = moov->GetStart(), end = moov->GetEnd();
    Bytes written = writeToMemory(f.file(), moov);
    // Equal length is what allows the splice below: the new box covers exactly the old one's
    // bytes, and everything after it keeps its file offset.
    ASSERT_EQ(written.size(), end - start);
    EXPECT_EQ(hex(written), hex(Bytes(expected.begin() + long(start), expected.begin() + long(end))));

    // The same file with the movie box we wrote.
    TempDir dir;
    // The copy keeps the fixture's extension, as in "rewritten.mov".
    std::string copy = dir.file("rewritten" + path.substr(path.rfind('.')));
    Bytes spliced = original;
    std::copy(written.begin(), written.end(), spliced.begin() + long(start));
    writeFile(copy, spliced);
    auto before = probe(path);
    auto after = probe(copy);
    // The two paths differ by design, so the file name is dropped from both maps. Every other key
    // and value must match.
    before.erase("format.filename");
    after.erase("format.filename");
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MovieRoundTripTest, ::testing::ValuesIn(kFixtures), fixtureTestName);

}  // namespace
}  // namespace vantrel::test::tree
