// The chapter calls of the C interface, in both forms (the QuickTime chapter
// track and the Nero list), checked against ffprobe, mutagen and ffmpeg's
// frame sums.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "capi_test_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::capi;

// Builds the input for MP4SetChapters. Zeroing the record leaves titleLength at 0 and puts a NUL
// after the copied bytes, so the title can only be found by its terminator. The cut to
// sizeof(title) - 1 works on bytes and could split a character, so callers pass titles that fit.
MP4ChapterRecord record(uint64_t duration, const std::string& title)
{
    MP4ChapterRecord r{};
    r.duration = duration;
    std::memcpy(r.title, title.data(), std::min(title.size(), sizeof(r.title) - 1));
    return r;
}

// What the tests compare: the length of a chapter, not its start. Starts follow by adding up the
// durations before it.
struct Chapter {
    uint64_t duration;
    std::string title;
    bool operator==(const Chapter&) const = default;
};

// Found by GoogleTest through the argument's namespace, so it has to stay next to Chapter. Without
// it a failed comparison prints raw bytes.
void PrintTo(const Chapter& c, std::ostream* os)
{
    *os << c.duration << " \"" << c.title << "\"";
}

// MP4GetChapters as a list, checking the record's length field and NUL.
std::vector<Chapter> readChapters(MP4FileRef file, MP4ChapterKind kind, MP4ChapterKind* found = nullptr)
{
    // Deliberately wrong start values: when no chapters are found, the checks below prove that the
    // call itself reset both outputs.
    MP4ChapterRecord* records = reinterpret_cast<MP4ChapterRecord*>(0x1);
    uint32_t count = 99;
    MP4ChapterKind kindFound = MP4GetChapters(file, &records, &count, kind);
    if (found)
        *found = kindFound;
    std::vector<Chapter> chapters;
    // With no chapters there is no array to release, so this path returns before MP4ReleaseMemory.
    if (kindFound == MP4ChapterKindNone) {
        EXPECT_EQ(records, nullptr);
        EXPECT_EQ(count, 0u);
        return chapters;
    }
    for (uint32_t i = 0; i < count; i++) {
        const MP4ChapterRecord& r = records[i];
        // This bound is what keeps the next line's index inside the title array.
        EXPECT_LT(r.titleLength, sizeof(r.title));
        EXPECT_EQ(r.title[r.titleLength], '\0');
        // Holds only for titles without a zero byte inside. A test that stores UTF-16 text has to
        // read the records directly instead.
        EXPECT_EQ(std::strlen(r.title), r.titleLength);
        chapters.push_back({r.duration, std::string(r.title, r.titleLength)});
    }
    // The array belongs to the caller after a successful call. The titles were copied into strings
    // above, so nothing returned points into it.
    MP4ReleaseMemory(records);
    return chapters;
}

// Cuts at every bar and keeps empty fields: "0.000000|0.500000|Opening" gives three fields. A
// title with a bar in it would be split too, so the test titles have none.
std::vector<std::string> split(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
        fields.push_back(line.substr(start, bar - start));
    // The rest after the last bar is added even when empty, so the result has at least one field
    // and back() on it is valid.
    fields.push_back(line.substr(start));
    return fields;
}

std::string repeat(const std::string& text, size_t times)
{
    std::string out;
    for (size_t i = 0; i < times; i++)
        out += text;
    return out;
}

// Three chapters of 500, 700 and 800 ms, so they start at 0, 500 and 1200 ms and end at 2000 ms.
// The titles mix ASCII, two-byte and three-byte UTF-8 characters.
const std::vector<MP4ChapterRecord>& threeChapters()
{
    // The literal is split after \x9C because a hex escape takes in every hex digit that follows,
    // and the "be" of the next word would become part of it.
    static const std::vector<MP4ChapterRecord> records = {
        record(500, "Opening"),
        record(700, "\xC3\x9C" "berblick \xE2\x80\x93 Teil 2"),  // "Überblick – Teil 2"
        record(800, "\xE7\xAC\xAC\xE4\xB8\x89\xE7\xAB\xA0"),     // "第三章"
    };
    return records;
}

// ---- Writing each form ------------------------------------------------------------------------------

struct KindCase {
    // Passed to MP4SetChapters and also expected back from it, since the call returns the form it
    // wrote.
    MP4ChapterKind kind;
    bool quickTime;  // a chapter track is written
    bool nero;       // a "chpl" list is written
};

class Capi2SetChapters : public ::testing::TestWithParam<KindCase> {};

// Writes the same three chapters in one form or both, then reads them with two outside tools and
// with the library. The frame sums taken before the edit show at the end that video and audio were
// left alone.
TEST_P(Capi2SetChapters, AreSeenByFfprobeAndMutagen)
{
    const KindCase& c = GetParam();
    TempDir dir;
    std::string path = copyFixture(dir, "h264_aac.mp4");
    std::string videoBefore = streamSums(path, "0:v");
    std::string audioBefore = streamSums(path, "0:a");

    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(MP4GetTimeScale(file), 1000u);  // mutagen's reading of Nero starts assumes it
    const std::vector<MP4ChapterRecord>& records = threeChapters();
    EXPECT_EQ(MP4SetChapters(file, records.data(), uint32_t(records.size()), c.kind), c.kind);
    // The outside tools read the file from disk, so the handle has to be closed before they run.
    ASSERT_TRUE(MP4Close(file, 0));

    std::vector<std::string> probed = probeChapters(path);
    ASSERT_EQ(probed.size(), 3u);
    // Running sums of the durations: 0, then 500 ms, then 500 + 700 = 1200 ms.
    const char* starts[] = {"0.000000", "0.500000", "1.200000"};
    // Only two entries, because the end of the last chapter depends on the form. The i < 2 test
    // below also keeps the index in range.
    const char* ends[] = {"0.500000", "1.200000"};
    for (size_t i = 0; i < probed.size(); i++) {
        SCOPED_TRACE(probed[i]);
        std::vector<std::string> fields = split(probed[i]);
        ASSERT_EQ(fields.size(), 3u);
        EXPECT_EQ(fields[0], starts[i]);
        if (i < 2) {
            EXPECT_EQ(fields[1], ends[i]);
        } else if (c.quickTime) {
            EXPECT_EQ(fields[1], "2.000000");  // the track's own end; a Nero list ends with the file
        }
        EXPECT_EQ(fields[2], records[i].title);
    }

    std::vector<std::string> nero = mutagenChapters(path);
    if (c.nero) {
        EXPECT_EQ(nero, (std::vector<std::string>{"0.000|Opening", std::string("0.500|") + records[1].title,
                                                  std::string("1.200|") + records[2].title}));
    } else {
        // An empty list also rules out a refused file, because mutagenChapters turns an exception
        // into an "error: ..." line.
        EXPECT_TRUE(nero.empty()) << nero.size() << " Nero chapters";
    }

    file = readOrFail(path);
    std::vector<Chapter> expected = {{500, records[0].title}, {700, records[1].title}, {800, records[2].title}};
    if (c.quickTime) {
        EXPECT_EQ(readChapters(file, MP4ChapterKindQuickTime), expected);
    }
    if (c.nero) {
        // The last Nero chapter lasts until the movie ends.
        std::vector<Chapter> read = readChapters(file, MP4ChapterKindNero);
        ASSERT_EQ(read.size(), 3u);
        // The Nero list holds starts only, so the 800 ms of the last record are not kept. Its
        // length is read as the movie's length in milliseconds minus its start, 500 + 700 = 1200.
        expected[2].duration = MP4ConvertFromMovieDuration(file, MP4GetDuration(file), 1000) - 1200;
        EXPECT_EQ(read, expected);
    }
    MP4Close(file, 0);

    // The media is untouched.
    EXPECT_EQ(streamSums(path, "0:v"), videoBefore);
    EXPECT_EQ(streamSums(path, "0:a"), audioBefore);
    EXPECT_EQ(decodeErrors(path), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, Capi2SetChapters,
                         ::testing::Values(KindCase{MP4ChapterKindAny, true, true},
                                           KindCase{MP4ChapterKindQuickTime, true, false},
                                           KindCase{MP4ChapterKindNero, false, true}),
                         [](const auto& info) {
                             // Becomes the last part of the test name, so the results must differ
                             // and hold only letters, digits or underscores. A further kind added
                             // to the list above would need its own branch here, or it would be
                             // named "Nero" a second time.
                             return info.param.kind == MP4ChapterKindAny         ? std::string("Any")
                                    : info.param.kind == MP4ChapterKindQuickTime ? std::string("QuickTime")
                                                                                 : std::string("Nero");
                         });

// ---- Reading what ffmpeg wrote -------------------------------------------------------------------------

TEST(Capi2GetChapters, EachKindGivesFfmpegsList)
{
    // The fixture is only read here, so it is used in place instead of being copied to a temporary
    // directory.
    std::string path = fixture("chapters.mp4");
    std::vector<std::string> probed = probeChapters(path);
    ASSERT_EQ(probed.size(), 2u);
    std::vector<Chapter> fromProbe;
    for (const std::string& line : probed) {
        std::vector<std::string> f = split(line);
        ASSERT_EQ(f.size(), 3u);
        // Adding 0.5 before the cast rounds to the nearest millisecond. A product that lands just
        // below a whole number, such as 1199.9999, would otherwise be truncated to 1199.
        uint64_t start = uint64_t(std::stod(f[0]) * 1000 + 0.5);
        uint64_t end = uint64_t(std::stod(f[1]) * 1000 + 0.5);
        fromProbe.push_back({end - start, f[2]});
    }

    MP4FileRef file = readOrFail(path);
    MP4ChapterKind found = MP4ChapterKindNone;
    // The file holds both forms, and asking for any kind gives the chapter track first.
    EXPECT_EQ(readChapters(file, MP4ChapterKindAny, &found), fromProbe);
    EXPECT_EQ(found, MP4ChapterKindQuickTime);
    EXPECT_EQ(readChapters(file, MP4ChapterKindQuickTime, &found), fromProbe);
    EXPECT_EQ(found, MP4ChapterKindQuickTime);

    std::vector<Chapter> nero = readChapters(file, MP4ChapterKindNero, &found);
    EXPECT_EQ(found, MP4ChapterKindNero);
    ASSERT_EQ(nero.size(), fromProbe.size());
    EXPECT_EQ(nero[0], fromProbe[0]);
    EXPECT_EQ(nero[1].title, fromProbe[1].title);
    // The last Nero chapter runs to the end of the movie, which need not be where ffprobe ends it.
    // Its length is therefore checked through the sum: both chapters together must fill the whole
    // movie.
    EXPECT_EQ(nero[0].duration + nero[1].duration, MP4ConvertFromMovieDuration(file, MP4GetDuration(file), 1000));
    MP4Close(file, 0);
}

// ---- Titles at the byte limits ---------------------------------------------------------------------------

struct TitleCase {
    const char* what;
    std::string title;
    // The most whole characters that fit the limit, counted in bytes.
    size_t kept;  // bytes
};

// Adds titles over the limit in both forms and checks the stored text with the library, mutagen
// and ffprobe. Character widths of one to four bytes make the cut fall at different distances from
// the limit.
TEST(Capi2ChapterTitles, AreCutOnACharacterBoundary)
{
    // The limit is 1023 bytes. 600 two-byte characters are 1200 bytes, of which 511 characters or
    // 1022 bytes fit; three-byte ones fill it exactly (341 * 3 = 1023), and four-byte ones stop at
    // 255 * 4 = 1020.
    const TitleCase quickTime[] = {
        {"ascii", std::string(2000, 'a'), 1023},
        {"two-byte", repeat("\xC3\xA9", 600), 1022},
        {"three-byte", repeat("\xE2\x82\xAC", 400), 1023},
        {"four-byte", repeat("\xF0\x9F\x98\x80", 300), 1020},
        {"fits", "short", 5},
    };
    // The limit is 255 bytes: 127 * 2 = 254, 85 * 3 = 255 and 63 * 4 = 252.
    const TitleCase nero[] = {
        {"ascii", std::string(300, 'b'), 255},
        {"two-byte", repeat("\xC3\xA9", 200), 254},
        {"three-byte", repeat("\xE2\x82\xAC", 100), 255},
        {"four-byte", repeat("\xF0\x9F\x98\x80", 100), 252},
    };

    TempDir dir;
    std::string path = copyFixture(dir, "h264_aac.mp4");
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    MP4TrackId video = MP4FindTrackId(file, 0, "vide", 0);
    // With a time scale of 1000 the durations given to MP4AddChapter are milliseconds.
    MP4TrackId chapterTrack = MP4AddChapterTextTrack(file, video, 1000);
    ASSERT_NE(chapterTrack, MP4_INVALID_TRACK_ID);
    for (const TitleCase& c : quickTime)
        MP4AddChapter(file, chapterTrack, 200, c.title.c_str());
    uint64_t start = 0;
    for (const TitleCase& c : nero) {
        MP4AddNeroChapter(file, start, c.title.c_str());
        // Nero starts count units of 100 ns, so 2000000 is 200 ms, the same step as the chapter
        // track above.
        start += 2000000;
    }
    ASSERT_TRUE(MP4Close(file, 0));

    file = readOrFail(path);
    std::vector<Chapter> read = readChapters(file, MP4ChapterKindQuickTime);
    // Has to stop the test on a mismatch, because the loop uses the same index for both lists.
    ASSERT_EQ(read.size(), std::size(quickTime));
    for (size_t i = 0; i < read.size(); i++) {
        SCOPED_TRACE(quickTime[i].what);
        EXPECT_EQ(read[i].title, quickTime[i].title.substr(0, quickTime[i].kept));
        // A chapter sample is a two-byte length, the title and a 12-byte "encd" box, so 14 bytes
        // more than the title: "short" takes 5 + 14 = 19. Sample ids start at 1, hence i + 1.
        EXPECT_EQ(MP4GetSampleSize(file, chapterTrack, MP4SampleId(i + 1)), quickTime[i].kept + 14);
    }
    read = readChapters(file, MP4ChapterKindNero);
    ASSERT_EQ(read.size(), std::size(nero));
    for (size_t i = 0; i < read.size(); i++) {
        SCOPED_TRACE(nero[i].what);
        EXPECT_EQ(read[i].title, nero[i].title.substr(0, nero[i].kept));
    }
    MP4Close(file, 0);

    // Every stored title is whole text: mutagen decodes each Nero title as
    // UTF-8 and refuses the list when one is cut inside a character.
    std::vector<std::string> fromMutagen = mutagenChapters(path);
    ASSERT_EQ(fromMutagen.size(), std::size(nero));
    for (size_t i = 0; i < fromMutagen.size(); i++)
        EXPECT_EQ(split(fromMutagen[i]).back(), nero[i].title.substr(0, nero[i].kept)) << nero[i].what;
    std::vector<std::string> probed = probeChapters(path);
    ASSERT_EQ(probed.size(), std::size(quickTime));
    for (size_t i = 0; i < probed.size(); i++)
        EXPECT_EQ(split(probed[i]).back(), quickTime[i].title.substr(0, quickTime[i].kept)) << quickTime[i].what;
}

// A record holds one title for both forms: the chapter track keeps all of
// it, the Nero entry its first 255 bytes' worth of whole characters.
TEST(Capi2ChapterTitles, SetChaptersCutsTheNeroCopyOnly)
{
    TempDir dir;
    std::string path = copyFixture(dir, "h264_aac.mp4");
    // Fits the 1023 bytes of a record, so record() does not cut it, but is far over the 255 of a
    // Nero entry. What remains there is 127 characters, or 254 bytes.
    std::string title = repeat("\xC3\xA9", 511);  // 1022 bytes
    MP4ChapterRecord records[] = {record(1000, title), record(1000, "Two")};
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(MP4SetChapters(file, records, 2, MP4ChapterKindAny), MP4ChapterKindAny);
    ASSERT_TRUE(MP4Close(file, 0));

    file = readOrFail(path);
    EXPECT_EQ(readChapters(file, MP4ChapterKindQuickTime)[0].title, title);
    EXPECT_EQ(readChapters(file, MP4ChapterKindNero)[0].title, title.substr(0, 254));
    MP4Close(file, 0);
    EXPECT_EQ(mutagenChapters(path), (std::vector<std::string>{"0.000|" + title.substr(0, 254), "1.000|Two"}));
}

// Titles longer than a record come back cut as well, without a partial character.
TEST(Capi2ChapterTitles, LongStoredTitlesReadBackCut)
{
    // The UTF-16 title is a two-byte mark and 999 two-byte units, 2000 bytes in all. It is cut at
    // the plain limit of 1023 bytes, in the middle of a unit, because the character rule is
    // applied to UTF-8 only.
    struct Case {
        const char* what;
        std::string title;
        size_t kept;
    } cases[] = {
        {"ascii", std::string(2000, 'x'), 1023},
        {"two-byte", repeat("\xC3\xA9", 1000), 1022},
        {"utf-16", "\xFE\xFF" + repeat(std::string("\x00\x41", 2), 999), 1023},  // left as the bytes are
    };
    TempDir dir;
    std::string path = copyFixture(dir, "h264_aac.mp4");
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    MP4TrackId chapterTrack = MP4AddChapterTextTrack(file, MP4FindTrackId(file, 0, "vide", 0), 1000);
    // The samples are put together by hand, because MP4AddChapter would cut the titles before they
    // were stored.
    for (const Case& c : cases) {
        std::string sample;
        // The length is a big-endian 16-bit number: 2000 is 0x07D0, stored as 07 D0.
        sample += char(c.title.size() >> 8);
        sample += char(c.title.size() & 0xFF);
        sample += c.title;
        // The explicit length of 12 is needed because the box contains zero bytes, and a plain C
        // string would end at the first one.
        sample += std::string("\x00\x00\x00\x0C" "encd" "\x00\x00\x01\x00", 12);
        ASSERT_TRUE(MP4WriteSample(file, chapterTrack, reinterpret_cast<const uint8_t*>(sample.data()),
                                   uint32_t(sample.size()), 500, 0, true));
    }
    ASSERT_TRUE(MP4Close(file, 0));

    file = readOrFail(path);
    MP4ChapterRecord* records = nullptr;
    uint32_t count = 0;
    // Called directly and not through readChapters, whose strlen check would fail on the zero
    // bytes of the UTF-16 title.
    ASSERT_EQ(MP4GetChapters(file, &records, &count, MP4ChapterKindQuickTime), MP4ChapterKindQuickTime);
    ASSERT_EQ(count, std::size(cases));
    for (uint32_t i = 0; i < count; i++) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(records[i].titleLength, cases[i].kept);
        EXPECT_EQ(records[i].title[cases[i].kept], '\0');
        EXPECT_EQ(std::string(records[i].title, records[i].titleLength), cases[i].title.substr(0, cases[i].kept));
        EXPECT_EQ(records[i].duration, 500u);
    }
    MP4ReleaseMemory(records);
    MP4Close(file, 0);
}

// ---- Single chapters ------------------------------------------------------------------------------------------

TEST(Capi2AddChapter, NullTitlesAreNumbered)
{
    TempDir dir;
    std::string path = copyFixture(dir, "h264_aac.mp4");
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    MP4TrackId chapterTrack = MP4AddChapterTextTrack(file, MP4FindTrackId(file, 0, "vide", 0), 1000);
    // Four titled chapters come first, so the one with the null title is the fifth. The number in
    // a made-up title counts all chapters of the track, not just the untitled ones.
    for (int i = 0; i < 4; i++)
        MP4AddChapter(file, chapterTrack, 400, "x");
    MP4AddChapter(file, chapterTrack, 400, nullptr);
    MP4AddChapter(file, chapterTrack, 400, "");
    // "Chapter 005" is 11 bytes, plus 14 for the length and the "encd" box. An empty string is a
    // title of its own and is not replaced, which leaves 14.
    EXPECT_EQ(MP4GetSampleSize(file, chapterTrack, 5), 25u);
    EXPECT_EQ(MP4GetSampleSize(file, chapterTrack, 6), 14u);
    MP4AddNeroChapter(file, 0, "First");
    // One second in units of 100 ns. It is the second entry of the Nero list, which is numbered
    // apart from the chapter track.
    MP4AddNeroChapter(file, 10000000, nullptr);

    std::vector<Chapter> quickTime = readChapters(file, MP4ChapterKindQuickTime);
    ASSERT_EQ(quickTime.size(), 6u);
    EXPECT_EQ(quickTime[4].title, "Chapter 005");
    EXPECT_EQ(quickTime[5].title, "");
    std::vector<Chapter> nero = readChapters(file, MP4ChapterKindNero);
    ASSERT_EQ(nero.size(), 2u);
    EXPECT_EQ(nero[1].title, "Chapter 002");

    // MP4AddChapter returns nothing, so the log is the only sign that track id 0 was refused. The
    // count of six after reopening shows that nothing was added.
    LogCapture log;
    MP4AddChapter(file, 0, 100, "nowhere");
    EXPECT_TRUE(log.contains("No chapter track given")) << log.all();
    ASSERT_TRUE(MP4Close(file, 0));

    file = readOrFail(path);
    EXPECT_EQ(readChapters(file, MP4ChapterKindQuickTime).size(), 6u);
    MP4Close(file, 0);
}

// ---- Removing and replacing ------------------------------------------------------------------------------------

TEST(Capi2DeleteChapters, QuickTimeFormLeavesNoReferenceBehind)
{
    TempDir dir;
    std::string path = copyFixture(dir, "chapters.mp4");
    std::string videoBefore = streamSums(path, "0:v");
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    // Video, sound and the chapter text track.
    EXPECT_EQ(MP4GetNumberOfTracks(file, nullptr, 0), 3u);
    // Track id 0 leaves it to the library to find the chapter track. The return value names the
    // form that was removed.
    EXPECT_EQ(MP4DeleteChapters(file, MP4ChapterKindQuickTime, 0), MP4ChapterKindQuickTime);
    EXPECT_EQ(MP4GetNumberOfTracks(file, nullptr, 0), 2u);
    expectReferencesConsistent(file);
    ASSERT_TRUE(MP4Close(file, 0));

    // Removing the track alone is not enough: a "chap" box left in the video track would refer to
    // an id that is gone.
    EXPECT_TRUE(boxesOfType(path, "chap").empty());
    // ffmpeg now reads the Nero list that is left.
    EXPECT_EQ(probeChapters(path).size(), 2u);
    EXPECT_EQ(mutagenChapters(path).size(), 2u);
    EXPECT_EQ(streamSums(path, "0:v"), videoBefore);

    file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    // The chapter track went in the first round, so any kind now means the Nero list. The repeated
    // call finds neither form and says so.
    EXPECT_EQ(MP4DeleteChapters(file, MP4ChapterKindAny, 0), MP4ChapterKindNero);
    EXPECT_EQ(MP4DeleteChapters(file, MP4ChapterKindAny, 0), MP4ChapterKindNone);
    ASSERT_TRUE(MP4Close(file, 0));
    EXPECT_TRUE(probeChapters(path).empty());
}

// The sound track is a real track but no chapter reference names it. Giving its id must fail
// instead of deleting the sound, and must not fall back to the actual chapter track.
TEST(Capi2DeleteChapters, AnUnreferencedTrackIsNotTouched)
{
    TempDir dir;
    std::string path = copyFixture(dir, "chapters.mp4");
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    MP4TrackId audio = MP4FindTrackId(file, 0, "soun", 0);
    EXPECT_EQ(MP4DeleteChapters(file, MP4ChapterKindQuickTime, audio), MP4ChapterKindNone);
    EXPECT_EQ(MP4GetNumberOfTracks(file, nullptr, 0), 3u);
    EXPECT_EQ(readChapters(file, MP4ChapterKindQuickTime).size(), 2u);
    MP4Close(file, 0);
}

TEST(Capi2SetChaptersEdges, EmptyQuickTimeListLeavesAnEmptyTrack)
{
    TempDir dir;
    std::string path = copyFixture(dir, "chapters.mp4");
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    // A null array is accepted together with a count of 0. It replaces the old chapters by a track
    // without samples.
    EXPECT_EQ(MP4SetChapters(file, nullptr, 0, MP4ChapterKindQuickTime), MP4ChapterKindQuickTime);
    // Exactly one text track: the old one was removed, not left beside the new one.
    EXPECT_EQ(MP4GetNumberOfTracks(file, "text", 0), 1u);
    expectReferencesConsistent(file);
    MP4ChapterKind found = MP4ChapterKindNone;
    EXPECT_TRUE(readChapters(file, MP4ChapterKindQuickTime, &found).empty());
    // A chapter track without samples counts as no chapters when read, even though the track and
    // its reference exist.
    EXPECT_EQ(found, MP4ChapterKindNone);
    // Any falls back to the Nero list when the chapter track is empty.
    EXPECT_EQ(readChapters(file, MP4ChapterKindAny, &found).size(), 2u);
    EXPECT_EQ(found, MP4ChapterKindNero);
    ASSERT_TRUE(MP4Close(file, 0));

    file = readOrFail(path);
    MP4TrackId video = MP4FindTrackId(file, 0, "vide", 0);
    MP4TrackId text = MP4FindTrackId(file, 0, "text", 0);
    // One entry and no more: the reference to the replaced track must be gone, and the new one
    // must survive closing and reopening.
    EXPECT_EQ(referenceIds(file, video, "tref.chap"), (std::vector<uint32_t>{text}));
    MP4Close(file, 0);
}

// A chapter track has to be referenced from a video or sound track, and this file has only
// subtitles. Asking for any kind still succeeds with the Nero list, while asking for the QuickTime
// form alone gives none.
TEST(Capi2SetChaptersEdges, WithoutVideoOrSoundOnlyTheNeroListIsWritten)
{
    TempDir dir;
    MP4FileRef file = createOrFail(dir.file("subs.mp4"));
    ASSERT_NE(MP4AddSubtitleTrack(file, 1000, 320, 60), MP4_INVALID_TRACK_ID);
    const std::vector<MP4ChapterRecord>& records = threeChapters();
    EXPECT_EQ(MP4SetChapters(file, records.data(), uint32_t(records.size()), MP4ChapterKindAny), MP4ChapterKindNero);
    EXPECT_EQ(MP4SetChapters(file, records.data(), uint32_t(records.size()), MP4ChapterKindQuickTime),
              MP4ChapterKindNone);
    // Still just the subtitle track: the calls that could not write a chapter track left no stray
    // one behind.
    EXPECT_EQ(MP4GetNumberOfTracks(file, nullptr, 0), 1u);
    EXPECT_EQ(readChapters(file, MP4ChapterKindNero).size(), 3u);
    // 3 is not one of the named kinds, so the call writes nothing and reports none.
    EXPECT_EQ(MP4SetChapters(file, records.data(), uint32_t(records.size()), MP4ChapterKind(3)),
              MP4ChapterKindNone);
    MP4Close(file, 0);
}

// ---- Converting -------------------------------------------------------------------------------------------------

TEST(Capi2ConvertChapters, BuildsTheOtherForm)
{
    TempDir dir;
    std::string path = copyFixture(dir, "h264_aac.mp4");
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    {
        // The inner scope ends the capture before the conversions that are meant to succeed.
        LogCapture log;
        // The argument is the form to build, so the message names the other one, the missing
        // source.
        EXPECT_EQ(MP4ConvertChapters(file, MP4ChapterKindNero), MP4ChapterKindNone);
        EXPECT_TRUE(log.contains("Could not find QuickTime chapter markers")) << log.all();
        // Without this the messages of the first call would still be in the log when the second
        // one is checked.
        log.clear();
        EXPECT_EQ(MP4ConvertChapters(file, MP4ChapterKindQuickTime), MP4ChapterKindNone);
        EXPECT_TRUE(log.contains("Could not find Nero chapter markers")) << log.all();
        // Any is not a form that can be built, so it is refused as a target.
        EXPECT_EQ(MP4ConvertChapters(file, MP4ChapterKindAny), MP4ChapterKindNone);
    }

    // QuickTime titles too long for Nero entries are cut on a character boundary.
    std::string longTitle = repeat("\xC3\xA9", 300);
    MP4ChapterRecord records[] = {record(800, longTitle), record(1200, "Second")};
    ASSERT_EQ(MP4SetChapters(file, records, 2, MP4ChapterKindQuickTime), MP4ChapterKindQuickTime);
    EXPECT_EQ(MP4ConvertChapters(file, MP4ChapterKindNero), MP4ChapterKindNero);
    EXPECT_EQ(readChapters(file, MP4ChapterKindQuickTime).size(), 2u);  // the source form stays
    ASSERT_TRUE(MP4Close(file, 0));
    EXPECT_EQ(mutagenChapters(path), (std::vector<std::string>{"0.000|" + longTitle.substr(0, 254), "0.800|Second"}));

    // And back: a Nero list alone becomes a chapter track ffprobe reads.
    file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    // With the chapter track gone, the Nero list is the only source left for the conversion back.
    ASSERT_EQ(MP4DeleteChapters(file, MP4ChapterKindQuickTime, 0), MP4ChapterKindQuickTime);
    EXPECT_EQ(MP4ConvertChapters(file, MP4ChapterKindQuickTime), MP4ChapterKindQuickTime);
    std::vector<Chapter> quickTime = readChapters(file, MP4ChapterKindQuickTime);
    ASSERT_EQ(quickTime.size(), 2u);
    // The 254-byte title shows that the text came from the Nero list and not from the 600-byte
    // original. The duration is rebuilt from the starts: 800 - 0 ms.
    EXPECT_EQ(quickTime[0], (Chapter{800, longTitle.substr(0, 254)}));
    ASSERT_TRUE(MP4Close(file, 0));
    std::vector<std::string> probed = probeChapters(path);
    ASSERT_EQ(probed.size(), 2u);
    EXPECT_EQ(split(probed[1])[0], "0.800000");
    EXPECT_EQ(split(probed[1])[2], "Second");
}

// ---- Movie time scale ---------------------------------------------------------------------------------------------

TEST(Capi2ChangeMovieTimeScale, ConvertsMovieAndTrackDurations)
{
    TempDir dir;
    std::string path = dir.file("scale.mp4");
    MP4FileRef file = createOrFail(path);
    ASSERT_TRUE(MP4SetTimeScale(file, 600));
    // Each sample lasts 1000 ticks of a 1000 Hz track, or one second. MP4_INVALID_DURATION below
    // selects this fixed duration, so ten samples make 10 s, which is 6000 at the movie scale of
    // 600.
    MP4TrackId track = MP4AddAudioTrack(file, 1000, 1000, 0x40);
    const uint8_t sample[2] = {1, 2};
    for (int i = 0; i < 10; i++)
        ASSERT_TRUE(MP4WriteSample(file, track, sample, sizeof(sample), MP4_INVALID_DURATION, 0, true));
    ASSERT_EQ(MP4GetDuration(file), 6000u);
    ASSERT_EQ(trackInteger(file, track, "tkhd.duration"), 6000u);

    // Durations in movie units must be converted with the scale: 6000 * 1000 / 600 = 10000.
    MP4ChangeMovieTimeScale(file, 1000);
    EXPECT_EQ(MP4GetTimeScale(file), 1000u);
    EXPECT_EQ(MP4GetDuration(file), 10000u);
    EXPECT_EQ(trackInteger(file, track, "tkhd.duration"), 10000u);
    EXPECT_EQ(MP4GetTrackTimeScale(file, track), 1000u);  // the media keeps its own

    LogCapture log;
    // A scale of 0 would make every duration meaningless. It must be refused with both the scale
    // and the durations as they were.
    MP4ChangeMovieTimeScale(file, 0);
    EXPECT_TRUE(log.contains("invalid value")) << log.all();
    EXPECT_EQ(MP4GetTimeScale(file), 1000u);
    EXPECT_EQ(MP4GetDuration(file), 10000u);
    ASSERT_TRUE(MP4Close(file, 0));
    // Still ten seconds for an outside reader. Had only the scale changed, 6000 / 1000 would read
    // as six.
    EXPECT_EQ(probeEntries(path, "format=duration"), "duration=10.000000");
}

// ---- Failure conventions ------------------------------------------------------------------------------------------

TEST(Capi2ChapterFailures, NullsAndReadModeHandles)
{
    MP4FileRef file = readOrFail(fixture("chapters.mp4"));
    LogCapture log(MP4_LOG_WARNING);
    MP4ChapterRecord* records = nullptr;
    uint32_t count = 0;
    MP4ChapterRecord one = record(100, "x");
    EXPECT_EQ(MP4GetChapters(nullptr, &records, &count, MP4ChapterKindAny), MP4ChapterKindNone);
    EXPECT_EQ(MP4SetChapters(nullptr, &one, 1, MP4ChapterKindAny), MP4ChapterKindNone);
    EXPECT_EQ(MP4DeleteChapters(nullptr, MP4ChapterKindAny, 0), MP4ChapterKindNone);
    EXPECT_EQ(MP4ConvertChapters(nullptr, MP4ChapterKindNero), MP4ChapterKindNone);
    // These three return nothing, so they are covered by the check for an empty log further down.
    MP4AddChapter(nullptr, 1, 1, "x");
    MP4AddNeroChapter(nullptr, 1, "x");
    MP4ChangeMovieTimeScale(nullptr, 1000);
    EXPECT_EQ(MP4GetChapters(file, nullptr, &count, MP4ChapterKindAny), MP4ChapterKindNone);
    EXPECT_EQ(MP4GetChapters(file, &records, nullptr, MP4ChapterKindAny), MP4ChapterKindNone);
    // A null array with a count above 0 is refused, unlike the null array with a count of 0 that
    // stands for an empty list.
    EXPECT_EQ(MP4SetChapters(file, nullptr, 2, MP4ChapterKindAny), MP4ChapterKindNone);
    // Null arguments fail without a message. This check has to come before the read-mode calls,
    // which do log.
    EXPECT_TRUE(log.lines().empty()) << log.all();
    EXPECT_EQ(readChapters(file, MP4ChapterKindQuickTime).size(), 2u);  // nothing was removed

    // Writing a chapter track needs a file open for writing.
    EXPECT_EQ(MP4SetChapters(file, &one, 1, MP4ChapterKindQuickTime), MP4ChapterKindNone);
    EXPECT_TRUE(log.contains("operation not permitted in read mode")) << log.all();
    // Cleared so that the delete call has to produce the message itself.
    log.clear();
    EXPECT_EQ(MP4DeleteChapters(file, MP4ChapterKindQuickTime, 0), MP4ChapterKindNone);
    EXPECT_TRUE(log.contains("operation not permitted in read mode")) << log.all();
    MP4Close(file, 0);
}

}  // namespace
