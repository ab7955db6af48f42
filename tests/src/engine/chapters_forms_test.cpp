// Chapters in both forms, judged by outside readers: ffprobe lists the
// chapters of the QuickTime chapter track and of the Nero list, mutagen
// reads the Nero list, and the chapter samples are found byte for byte in
// the file. Writing each form, converting between them, removing them (and
// only the chapter reference), and the rules of titles, default titles and
// durations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/src/engine/file_support.h"

namespace vantrel::test::engine_file {
namespace {

// Puts chapters into scratch copies of movies through the library, then compares what outside
// readers and the library itself get back. The library's records hold only durations, ffprobe
// reports start and end times and mutagen reports starts, so the helpers bring all of them to
// milliseconds. A test that runs an outside reader on its changes closes the file first, because
// those tools read the path on disk. Lists returned by GetChapters belong to the test, which
// releases them. The last test builds its movie from sample tables instead, to claim more chapter
// samples than the file can hold.
struct Chapter {
    int64_t startMs;
    int64_t endMs;
    std::string title;
    bool operator==(const Chapter&) const = default;
};

void PrintTo(const Chapter& c, std::ostream* os)
{
    *os << "{" << c.startMs << ".." << c.endMs << " \"" << c.title << "\"}";
}

// Rounds rather than truncates, since a product that falls just below a whole number would lose a
// millisecond. "1.500000" gives 1500.
int64_t toMs(const std::string& seconds)
{
    return int64_t(std::llround(std::stod(seconds) * 1000));
}

std::vector<Chapter> probeChapters(const std::string& path)
{
    // p=0 drops the section name that ffprobe's csv writer puts first, so field 0 is the start
    // time.
    CommandResult r = run({"ffprobe", "-v", "error", "-show_entries", "chapter=start_time,end_time:chapter_tags=title",
                           "-of", "csv=p=0", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<Chapter> chapters;
    std::stringstream ss(r.out);
    std::string line;
    while (std::getline(ss, line)) {
        std::vector<std::string> f = splitCsv(line);
        // A chapter without a title tag may have only the two times; it is kept below with an
        // empty title.
        if (f.size() < 2)
            continue;
        chapters.push_back({toMs(f[0]), toMs(f[1]), f.size() > 2 ? f[2] : ""});
    }
    return chapters;
}

// The Nero list as mutagen reads it: start (ms) and title per chapter;
// "none" when it finds no list.
std::vector<std::string> mutagenChapters(const std::string& path)
{
    // The path goes in as an argument of its own, so it needs no quoting inside the script. The
    // first line printed is the count or "none", so a list of three chapters gives four lines.
    CommandResult r = run({"/usr/bin/python3", "-c",
                           "import sys\n"
                           "from mutagen.mp4 import MP4\n"
                           "c = MP4(sys.argv[1]).chapters\n"
                           "print('none' if c is None else len(c))\n"
                           "for x in (c or []): print('%d %s' % (round(x.start * 1000), x.title))\n",
                           path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines;
    std::stringstream ss(r.out);
    std::string line;
    while (std::getline(ss, line))
        lines.push_back(line);
    return lines;
}

// Flattens the tree: nested boxes are listed like top-level ones, so a count over the result
// covers the whole file.
std::vector<std::string> boxTypes(const std::string& path)
{
    std::vector<std::string> types;
    for (const WalkedBox& b : walkBoxes(path))
        types.push_back(b.type);
    return types;
}

size_t countOf(const std::vector<std::string>& types, const std::string& type)
{
    return size_t(std::count(types.begin(), types.end(), type));
}

// snprintf cuts a long title to the array and always terminates it. The length field stays 0, so a
// length that is right on reading back was taken from the text.
MP4ChapterRecord record(uint64_t durationMs, const std::string& title)
{
    MP4ChapterRecord r{};
    r.duration = durationMs;
    std::snprintf(r.title, sizeof(r.title), "%s", title.c_str());
    return r;
}

// What a chapter sample holds: the title's length, the title, the "encd" box.
Bytes chapterSample(const std::string& title)
{
    // The fixed parts are 2 bytes of length and 12 of box, so a sample is 14 bytes plus its title:
    // 19 for "Intro", 14 for an empty title.
    return cat({be16(uint16_t(title.size())), text(title), Bytes{0, 0, 0, 0x0C}, text("encd"), Bytes{0, 0, 1, 0}});
}

bool contains(const Bytes& haystack, const Bytes& needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// A copy of h264_aac.mp4 (2 s of video and audio, no chapters).
class ChapterFile {
public:
    // Works on a copy, so the shared fixture is never modified. A failed Modify shows only in
    // ok(), which a test must check before it uses file().
    ChapterFile(const std::string& source = "h264_aac.mp4")
    {
        path_ = dir_.file("chapters.mp4");
        copyFile(fixture(source), path_);
        file_ = std::make_unique<MP4File>();
        ok_ = file_->Modify(path_.c_str());
    }
    bool ok() const { return ok_; }
    MP4File& file() { return *file_; }
    const std::string& path() const { return path_; }
    void close() { file_->Close(); }
    // Closes and opens the file again for modification.
    MP4File& reopen()
    {
        file_->Close();
        // Replaces the object, so a reference taken from file() before this call is dead; use the
        // one returned.
        file_ = std::make_unique<MP4File>();
        ok_ = file_->Modify(path_.c_str());
        EXPECT_TRUE(ok_);
        return *file_;
    }

private:
    // Declared ahead of file_, so the file object is destroyed first and the directory holding its
    // file last.
    TempDir dir_;
    std::string path_;
    std::unique_ptr<MP4File> file_;
    bool ok_ = false;
};

// The durations add up to the 2 seconds of the movie. That matters for the Nero list, which stores
// only starts: its last chapter runs to the end of the movie, 2000 - 1500 = 500 ms.
const std::vector<MP4ChapterRecord> kThree = {record(500, "Intro"), record(1000, "Middle"), record(500, "End")};
const std::vector<Chapter> kThreeProbed = {{0, 500, "Intro"}, {500, 1500, "Middle"}, {1500, 2000, "End"}};

// kind is what the test asks for and stored is what StoreChapters must return. The two flags say
// which boxes the file must then contain.
struct FormCase {
    const char* name;
    MP4ChapterKind kind;
    MP4ChapterKind stored;
    bool chapterTrack;
    bool neroList;
};

class ChapterFormTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(ChapterFormTest, WrittenChaptersReadBackInFfprobeAndMutagen)
{
    const FormCase& c = GetParam();
    ChapterFile chapters;
    ASSERT_TRUE(chapters.ok());
    // Taken before anything is stored, as the reference for the comparison after the file is
    // closed.
    std::string before = packetSums(chapters.path());
    EXPECT_EQ(chapters.file().StoreChapters(kThree.data(), uint32_t(kThree.size()), c.kind), c.stored);
    chapters.close();

    // The expectation is the same for every form: with both present, ffprobe must still list three
    // chapters and not six.
    EXPECT_EQ(probeChapters(chapters.path()), kThreeProbed);
    std::vector<std::string> types = boxTypes(chapters.path());
    EXPECT_EQ(countOf(types, "chap"), c.chapterTrack ? 1u : 0u);
    EXPECT_EQ(countOf(types, "chpl"), c.neroList ? 1u : 0u);
    // mutagen reads only the Nero list, so a file with just a chapter track counts as having none.
    if (c.neroList)
        EXPECT_EQ(mutagenChapters(chapters.path()),
                  (std::vector<std::string>{"3", "0 Intro", "500 Middle", "1500 End"}));
    else
        EXPECT_EQ(mutagenChapters(chapters.path()), std::vector<std::string>{"none"});
    // The movie's own streams are untouched.
    EXPECT_EQ(packetSums(chapters.path()), before);

    if (c.chapterTrack) {
        Bytes all = readFile(chapters.path());
        for (const char* title : {"Intro", "Middle", "End"})
            EXPECT_TRUE(contains(all, chapterSample(title))) << title;
    }

    // Our own reader agrees.
    MP4File f;
    f.Read(chapters.path().c_str());
    MP4ChapterRecord* list = nullptr;
    uint32_t count = 0;
    // With kind Any the chapter track comes first and the Nero list is used only when the track
    // gives nothing, so a file with both reports QuickTime.
    EXPECT_EQ(f.GetChapters(&list, &count, MP4ChapterKindAny),
              c.chapterTrack ? MP4ChapterKindQuickTime : MP4ChapterKindNero);
    ASSERT_EQ(count, 3u);
    for (uint32_t i = 0; i < count; i++) {
        EXPECT_STREQ(list[i].title, kThree[i].title);
        EXPECT_EQ(list[i].titleLength, std::strlen(kThree[i].title));
        EXPECT_EQ(list[i].duration, kThree[i].duration);
    }
    MP4ReleaseMemory(list);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ChapterFormTest,
    ::testing::Values(FormCase{"ChapterTrack", MP4ChapterKindQuickTime, MP4ChapterKindQuickTime, true, false},
                      FormCase{"NeroList", MP4ChapterKindNero, MP4ChapterKindNero, false, true},
                      FormCase{"Both", MP4ChapterKindAny, MP4ChapterKindAny, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChapterForms, TheChapterTrackIsADisabledTextTrackReferencedByTheVideo)
{
    ChapterFile chapters;
    ASSERT_TRUE(chapters.ok());
    MP4File& f = chapters.file();
    // GetTrackAt counts from 0, so this is the second track. It serves as the reference here: the
    // chapter track takes its time scale, and the "chap" entry lands in its "tref", which is why
    // the path below has trak[1].
    uint32_t audio = f.GetTrackAt(1)->GetId();
    EXPECT_EQ(thrownText([&] { f.AddChapterTrack(42); }), "Track id 42 doesn't exist");
    uint32_t chapterTrack = f.AddChapterTrack(audio);
    EXPECT_EQ(f.GetTrackTimeScale(chapterTrack), 44100u);  // the reference track's
    EXPECT_STREQ(f.GetTrackType(chapterTrack), "text");
    // 14 is 2 + 4 + 8, so the lowest bit, which marks a track as enabled, is clear.
    EXPECT_EQ(f.GetTrackIntegerValue(chapterTrack, "tkhd.flags"), 14u);
    EXPECT_EQ(f.GetTrackIntegerValue(chapterTrack, "mdia.minf.stbl.stsd.entryCount"), 1u);
    EXPECT_NE(f.FindTrackAtom(chapterTrack, "mdia.minf.gmhd.text"), nullptr);
    EXPECT_NE(f.FindTrackAtom(chapterTrack, "mdia.minf.stbl.stsd.text"), nullptr);
    char path[64] = {};
    // The size counts characters without the terminator, so the buffer must have one byte more.
    // The call below with size 6 shows it: path still holds a longer text, and byte 6 has to
    // become zero for "moov.t" to match.
    EXPECT_EQ(f.FindChapterTrack(path, sizeof(path) - 1), chapterTrack);
    EXPECT_STREQ(path, "moov.trak[1].tref.chap");
    // The path is cut to the size given.
    EXPECT_EQ(f.FindChapterReferenceTrack(chapterTrack, path, 6), audio);
    EXPECT_STREQ(path, "moov.t");

    // Durations are in ticks of the track, 44100 to the second. One second and four halves put the
    // fifth chapter at 2500 to 3000 ms.
    f.AddChapter(chapterTrack, 44100, "One");
    // An empty title is stored as it is; only a call without a title gets the numbered default.
    for (int i = 0; i < 3; i++)
        f.AddChapter(chapterTrack, 22050, "");
    f.AddChapter(chapterTrack, 22050);  // the fifth: "Chapter 005"
    // Samples count from 1, so this is the first one with an empty title, 2 + 0 + 12 bytes. The
    // fifth has the 11 characters of "Chapter 005", so 2 + 11 + 12 = 25.
    EXPECT_EQ(f.GetSampleSize(chapterTrack, 2), 14u);
    EXPECT_EQ(f.GetSampleSize(chapterTrack, 5), 25u);
    EXPECT_EQ(thrownText([&] { f.AddChapter(0, 1000, "x"); }), "No chapter track given");
    chapters.close();

    Bytes all = readFile(chapters.path());
    EXPECT_TRUE(contains(all, chapterSample("One")));
    EXPECT_TRUE(contains(all, chapterSample("Chapter 005")));
    std::vector<Chapter> probed = probeChapters(chapters.path());
    ASSERT_EQ(probed.size(), 5u);
    EXPECT_EQ(probed[0], (Chapter{0, 1000, "One"}));
    EXPECT_EQ(probed[4], (Chapter{2500, 3000, "Chapter 005"}));
}

TEST(ChapterForms, AFileMadeByFfmpegReadsInBothForms)
{
    MP4File f;
    f.Read(fixture("chapters.mp4").c_str());
    std::vector<Chapter> probed = probeChapters(fixture("chapters.mp4"));
    ASSERT_EQ(probed.size(), 2u);
    for (MP4ChapterKind kind : {MP4ChapterKindQuickTime, MP4ChapterKindNero}) {
        MP4ChapterRecord* list = nullptr;
        uint32_t count = 0;
        // Asked for one form by name, the reader must answer with that form, so each pass really
        // tests its own.
        ASSERT_EQ(f.GetChapters(&list, &count, kind), kind);
        ASSERT_EQ(count, probed.size());
        for (uint32_t i = 0; i < count; i++) {
            EXPECT_EQ(list[i].title, probed[i].title) << "kind " << kind;
            // The records carry no start times, so the length of ffprobe's interval is compared.
            EXPECT_EQ(int64_t(list[i].duration), probed[i].endMs - probed[i].startMs) << "kind " << kind;
        }
        MP4ReleaseMemory(list);
    }
}

// ---- Converting and removing -----------------------------------------------------------------------

TEST(ChapterConversion, EachFormIsBuiltFromTheOther)
{
    // Nero list -> chapter track, then the Nero list goes: ffprobe reads the track.
    ChapterFile toTrack;
    ASSERT_TRUE(toTrack.ok());
    ASSERT_EQ(toTrack.file().StoreChapters(kThree.data(), 3, MP4ChapterKindNero), MP4ChapterKindNero);
    EXPECT_EQ(toTrack.file().ConvertChapters(MP4ChapterKindQuickTime), MP4ChapterKindQuickTime);
    // Converting leaves the source form in place, so it has to be removed separately before the
    // readers can show that the new form stands alone.
    EXPECT_EQ(toTrack.file().RemoveChapters(MP4ChapterKindNero), MP4ChapterKindNero);
    toTrack.close();
    EXPECT_EQ(probeChapters(toTrack.path()), kThreeProbed);
    EXPECT_EQ(mutagenChapters(toTrack.path()), std::vector<std::string>{"none"});

    // Chapter track -> Nero list, then the track goes: mutagen reads the list.
    ChapterFile toNero;
    ASSERT_TRUE(toNero.ok());
    ASSERT_EQ(toNero.file().StoreChapters(kThree.data(), 3, MP4ChapterKindQuickTime), MP4ChapterKindQuickTime);
    // The track is written out and opened again first, so the conversion works from samples stored
    // in the file.
    MP4File& f = toNero.reopen();
    EXPECT_EQ(f.ConvertChapters(MP4ChapterKindNero), MP4ChapterKindNero);
    EXPECT_EQ(f.RemoveChapters(MP4ChapterKindQuickTime), MP4ChapterKindQuickTime);
    // Back to video and audio: the text track itself is gone, not just the reference to it.
    EXPECT_EQ(f.GetNumberOfTracks(), 2u);
    toNero.close();
    EXPECT_EQ(mutagenChapters(toNero.path()), (std::vector<std::string>{"3", "0 Intro", "500 Middle", "1500 End"}));
    EXPECT_EQ(probeChapters(toNero.path()), kThreeProbed);
    EXPECT_EQ(countOf(boxTypes(toNero.path()), "chap"), 0u);
}

TEST(ChapterConversion, NothingToConvertFromIsAWarning)
{
    ChapterFile chapters;
    ASSERT_TRUE(chapters.ok());
    LogCapture log(MP4_LOG_WARNING);
    // The argument names the form to build, so the search is for the other one. Any names no
    // single target, and the call below gives None.
    EXPECT_EQ(chapters.file().ConvertChapters(MP4ChapterKindNero), MP4ChapterKindNone);
    EXPECT_TRUE(log.contains("ConvertChapters: \"" + chapters.path() + "\": Could not find QuickTime chapter markers"));
    EXPECT_EQ(chapters.file().ConvertChapters(MP4ChapterKindQuickTime), MP4ChapterKindNone);
    EXPECT_TRUE(log.contains("Could not find Nero chapter markers"));
    EXPECT_EQ(chapters.file().ConvertChapters(MP4ChapterKindAny), MP4ChapterKindNone);
}

TEST(ChapterRemoval, RemovingBothFormsLeavesNoChapters)
{
    ChapterFile chapters("chapters.mp4");
    ASSERT_TRUE(chapters.ok());
    std::string before = packetSums(chapters.path());
    MP4File& f = chapters.file();
    ASSERT_EQ(f.GetNumberOfTracks(), 3u);
    // The result tells which forms were really removed, so a second call on the same file returns
    // None.
    EXPECT_EQ(f.RemoveChapters(MP4ChapterKindAny), MP4ChapterKindAny);
    EXPECT_EQ(f.GetNumberOfTracks(), 2u);
    EXPECT_EQ(f.FindChapterTrack(), 0u);
    EXPECT_EQ(f.RemoveChapters(MP4ChapterKindAny), MP4ChapterKindNone);
    chapters.close();

    EXPECT_TRUE(probeChapters(chapters.path()).empty());
    EXPECT_EQ(mutagenChapters(chapters.path()), std::vector<std::string>{"none"});
    std::vector<std::string> types = boxTypes(chapters.path());
    EXPECT_EQ(countOf(types, "chap"), 0u);
    EXPECT_EQ(countOf(types, "tref"), 0u);  // both were left empty
    EXPECT_EQ(countOf(types, "chpl"), 0u);
    EXPECT_EQ(packetSums(chapters.path()), before);
}

TEST(ChapterRemoval, OnlyTheChapterReferenceGoes)
{
    ChapterFile chapters;
    ASSERT_TRUE(chapters.ok());
    MP4File& f = chapters.file();
    uint32_t video = f.GetTrackAt(0)->GetId();
    uint32_t audio = f.GetTrackAt(1)->GetId();
    // The video track also names the audio track as its sync source.
    f.LinkTrackReference("tref.sync", audio, video);
    // With video present the chapter track is tied to the video track, whose "tref" now holds both
    // "sync" and "chap".
    ASSERT_EQ(f.StoreChapters(kThree.data(), 3, MP4ChapterKindQuickTime), MP4ChapterKindQuickTime);
    ASSERT_NE(f.FindTrackAtom(video, "tref.chap"), nullptr);

    // A track that no track references is not a chapter track to remove.
    EXPECT_EQ(f.RemoveChapters(MP4ChapterKindQuickTime, audio), MP4ChapterKindNone);
    EXPECT_EQ(f.GetNumberOfTracks(), 3u);

    EXPECT_EQ(f.RemoveChapters(MP4ChapterKindQuickTime), MP4ChapterKindQuickTime);
    EXPECT_EQ(f.FindTrackAtom(video, "tref.chap"), nullptr);
    EXPECT_EQ(f.FindTrackReferenceEntry(f.MakeTrackName(video, "tref.sync"), audio), 1u);
    chapters.close();
    EXPECT_TRUE(probeChapters(chapters.path()).empty());
    std::vector<std::string> types = boxTypes(chapters.path());
    // "sync" still needs its parent, so here "tref" must stay, unlike in a file where "chap" was
    // its only child.
    EXPECT_EQ(countOf(types, "sync"), 1u);
    EXPECT_EQ(countOf(types, "chap"), 0u);
}

// ---- Rules of the two forms ------------------------------------------------------------------------

TEST(NeroChapters, StartTimesTitlesAndDurations)
{
    ChapterFile chapters;
    ASSERT_TRUE(chapters.ok());
    MP4File& f = chapters.file();
    // The starts are running sums of the durations: 0, 1000 and 3000 ms. The list stores them in
    // units of 100 ns, so 1000 ms becomes 10000000 and 3000 ms becomes 30000000.
    std::vector<MP4ChapterRecord> records = {record(1000, "A"), record(2000, "B"), record(0, "")};
    ASSERT_EQ(f.StoreChapters(records.data(), 3, MP4ChapterKindNero), MP4ChapterKindNero);

    MP4Atom* chpl = f.FindAtom("moov.udta.chpl");
    ASSERT_NE(chpl, nullptr);
    MP4Property* starts = nullptr;
    MP4Property* titles = nullptr;
    ASSERT_TRUE(chpl->FindProperty("chpl.chapters.starttime", &starts));
    ASSERT_TRUE(chpl->FindProperty("chpl.chapters.title", &titles));
    auto* s = static_cast<MP4IntegerProperty*>(starts);
    auto* t = static_cast<MP4StringProperty*>(titles);
    EXPECT_EQ(s->GetValue(0), 0u);
    EXPECT_EQ(s->GetValue(1), 10000000u);
    EXPECT_EQ(s->GetValue(2), 30000000u);
    EXPECT_STREQ(t->GetValue(0), "A");
    // An empty title in a record stays empty and is not replaced by a numbered one.
    EXPECT_STREQ(t->GetValue(2), "");

    MP4ChapterRecord* list = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(f.GetChapters(&list, &count, MP4ChapterKindNero), MP4ChapterKindNero);
    ASSERT_EQ(count, 3u);
    uint64_t movieMs = f.ConvertFromMovieDuration(f.GetDuration(), 1000);
    EXPECT_EQ(list[0].duration, 1000u);
    EXPECT_EQ(list[1].duration, 2000u);
    // The last ends with the movie, which here ends before it starts.
    EXPECT_EQ(list[2].duration, movieMs > 3000 ? movieMs - 3000 : 0u);
    MP4ReleaseMemory(list);

    // Kind 2 finds no chapter track; kind 1 falls back to the list.
    EXPECT_EQ(f.GetChapters(&list, &count, MP4ChapterKindQuickTime), MP4ChapterKindNone);
    // list still held the address released above, so the call must overwrite it even when it finds
    // nothing.
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(f.GetChapters(&list, &count, MP4ChapterKindAny), MP4ChapterKindNero);
    MP4ReleaseMemory(list);
}

TEST(NeroChapters, DurationsNeverWrapWhenStartsDoNotAscend)
{
    ChapterFile chapters;
    ASSERT_TRUE(chapters.ok());
    MP4File& f = chapters.file();
    // Stored by another tool: the first start is not 0 and the third goes back.
    f.AppendNeroChapter(2000000, "A");   // 0.2 s
    f.AppendNeroChapter(12000000, "B");  // 1.2 s
    f.AppendNeroChapter(5000000);        // 0.5 s, "Chapter 003"
    f.AppendNeroChapter(15000000, "D");  // 1.5 s
    MP4ChapterRecord* list = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(f.GetChapters(&list, &count, MP4ChapterKindNero), MP4ChapterKindNero);
    ASSERT_EQ(count, 4u);
    EXPECT_STREQ(list[2].title, "Chapter 003");
    // The first begins at 0; a start that goes back gives a chapter of no length.
    EXPECT_EQ(list[0].duration, 1200u);
    EXPECT_EQ(list[1].duration, 0u);
    EXPECT_EQ(list[2].duration, 300u);
    EXPECT_EQ(list[3].duration, 500u);  // to the end of the 2-second movie
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; i++)
        total += list[i].duration;
    EXPECT_EQ(total, 2000u);
    MP4ReleaseMemory(list);
}

TEST(ChapterTitles, LongTitlesAreCutToWhatEachFormHolds)
{
    ChapterFile chapters;
    ASSERT_TRUE(chapters.ok());
    // A running alphabet, so that a title cut at the wrong place or taken from the wrong offset
    // shows up in the comparison.
    std::string title(2000, 'x');
    for (size_t i = 0; i < title.size(); i++)
        title[i] = char('a' + i % 26);
    MP4ChapterRecord r = record(1000, "");
    std::memset(r.title, 'q', sizeof(r.title));  // no terminator at all: at most 1023 bytes are taken
    std::vector<MP4ChapterRecord> records = {r};
    MP4File& f = chapters.file();
    ASSERT_EQ(f.StoreChapters(records.data(), 1, MP4ChapterKindAny), MP4ChapterKindAny);
    uint32_t chapterTrack = f.FindChapterTrack();
    f.AddChapter(chapterTrack, 500, title.c_str());
    // 10000000 units of 100 ns are 1 s, where the first chapter of 1000 ms ends.
    f.AppendNeroChapter(10000000, title.c_str());

    MP4ChapterRecord* list = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(f.GetChapters(&list, &count, MP4ChapterKindQuickTime), MP4ChapterKindQuickTime);
    ASSERT_EQ(count, 2u);
    // 1023 characters and the terminator fill the record's title array.
    EXPECT_EQ(list[0].titleLength, 1023u);
    EXPECT_EQ(std::string(list[0].title), std::string(1023, 'q'));
    EXPECT_EQ(list[1].titleLength, 1023u);
    EXPECT_EQ(std::string(list[1].title), title.substr(0, 1023));
    EXPECT_EQ(f.GetSampleSize(chapterTrack, 2), 1023u + 14u);
    MP4ReleaseMemory(list);

    ASSERT_EQ(f.GetChapters(&list, &count, MP4ChapterKindNero), MP4ChapterKindNero);
    ASSERT_EQ(count, 2u);
    // The Nero list keeps the length of a title in one byte, so 255 is the most it can hold.
    EXPECT_EQ(std::string(list[0].title), std::string(255, 'q'));
    EXPECT_EQ(std::string(list[1].title), title.substr(0, 255));
    MP4ReleaseMemory(list);
    chapters.close();
    std::vector<std::string> nero = mutagenChapters(chapters.path());
    // The count line and two chapters.
    ASSERT_EQ(nero.size(), 3u);
    EXPECT_EQ(nero[2], "1000 " + title.substr(0, 255));
}

TEST(ChapterStore, WithoutVideoOrSoundOnlyTheNeroListIsWritten)
{
    TempDir dir;
    std::string path = dir.file("subtitles.mp4");
    MP4File f;
    f.CreateWithDefaults(path.c_str());
    f.AddSubtitleTrack(1000, 320, 60);
    // A chapter track needs a video or audio track to refer to it. A subtitle track does not
    // serve, so nothing is added, and the call below with Any reports only the form that was
    // written.
    EXPECT_EQ(f.StoreChapters(kThree.data(), 3, MP4ChapterKindQuickTime), MP4ChapterKindNone);
    EXPECT_EQ(f.StoreChapters(kThree.data(), 3, MP4ChapterKindAny), MP4ChapterKindNero);
    EXPECT_EQ(f.GetNumberOfTracks(), 1u);
    EXPECT_EQ(f.StoreChapters(kThree.data(), 3, MP4ChapterKind(3)), MP4ChapterKindNone);
    f.Close();
}

TEST(ChapterStore, AnEmptyListLeavesAnEmptyChapterTrack)
{
    ChapterFile chapters("chapters.mp4");
    ASSERT_TRUE(chapters.ok());
    MP4File& f = chapters.file();
    // Storing replaces the chapters of the form asked for: the track loses its samples, while the
    // two entries of the Nero list stay and are found below.
    EXPECT_EQ(f.StoreChapters(nullptr, 0, MP4ChapterKindQuickTime), MP4ChapterKindQuickTime);
    uint32_t chapterTrack = f.FindChapterTrack();
    ASSERT_NE(chapterTrack, 0u);
    EXPECT_EQ(f.GetTrackNumberOfSamples(chapterTrack), 0u);
    // Kind 1 then finds no chapters in the track and reads the Nero list.
    MP4ChapterRecord* list = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(f.GetChapters(&list, &count, MP4ChapterKindAny), MP4ChapterKindNero);
    EXPECT_EQ(count, 2u);
    MP4ReleaseMemory(list);
}

TEST(ChapterStore, ChapterSamplesNeedAWritableFile)
{
    MP4File f;
    // Read opens the file without write access, which is what both calls below must run into.
    f.Read(fixture("chapters.mp4").c_str());
    uint32_t chapterTrack = f.FindChapterTrack();
    ASSERT_NE(chapterTrack, 0u);
    EXPECT_EQ(thrownText([&] { f.AddChapter(chapterTrack, 1000, "x"); }), "operation not permitted in read mode");
    EXPECT_EQ(thrownText([&] { f.AddChapterTrack(1); }), "operation not permitted in read mode");
}

// A chapter track whose size table claims more bytes than the file holds
// (a shared size and a count of billions, or sizes beyond the file) is
// refused before any record is allocated: one record per claimed sample
// would be terabytes.
struct HugeChapterTrackCase {
    const char* name;
    // One size for all samples takes a single field in the size table, so a tiny file can claim
    // billions of samples.
    uint32_t sharedSize;
    uint32_t count;
};

class HugeChapterTrack : public ::testing::TestWithParam<HugeChapterTrackCase> {};

TEST_P(HugeChapterTrack, IsRefusedBeforeTheListIsAllocated)
{
    TrackTables sound;
    sound.entry = "ulaw";
    sound.sizes = {4};
    sound.stts = {{1, 10}};
    sound.stsc = {{1, 1, 1}};
    TrackTables text;
    text.trackId = 2;
    text.handler = "text";
    text.entry = "ulaw";
    text.fixedSize = GetParam().sharedSize;
    text.fixedCount = GetParam().count;
    // One run of times and one chunk cover all the samples, so these tables agree with the count
    // and only the total size is out of bounds.
    text.stts = {{GetParam().count, 1}};
    text.stsc = {{1, GetParam().count, 1}};
    // The claimed bytes are left out; writing them would take up to 4 GB.
    text.writeMedia = false;
    text.chunkOffsets = std::vector<uint64_t>{32};

    // The sound track names the text track in "tref.chap".
    TempDir dir;
    std::string plain = dir.file("plain.mp4");
    writeFile(plain, buildMovie({sound, text}));
    EditFile edit(plain);
    EditBox* trak = edit.find("moov.trak[0]");
    ASSERT_TRUE(trak);
    // trak points into the tree held by edit, so the new child is part of what edit.bytes()
    // returns. The 2 is the trackId of the text track.
    trak->children.push_back(EditBox{"tref", box("chap", be32(2)), {}, false});
    MovieFile movie(edit.bytes());
    ASSERT_EQ(movie.open(), "");
    // Shows that the crafted reference is understood, so the error below comes from reading the
    // chapters and not from a track that was never found.
    ASSERT_EQ(movie.file().FindChapterTrack(), 2u);

    // Neither starting value can be a result, so null and 0 afterwards prove that the call reset
    // both although it threw. A caller that releases the list after an error depends on this.
    MP4ChapterRecord* list = reinterpret_cast<MP4ChapterRecord*>(1);
    uint32_t count = 7;
    std::string error = thrownText([&] { movie.file().GetChapters(&list, &count, MP4ChapterKindQuickTime); });
    // rfind from position 0 tests only the beginning of the text; what follows the bracket is left
    // open.
    EXPECT_EQ(error.rfind("chapter track of " + std::to_string(GetParam().count) + " samples does not fit in the file (",
                          0),
              0u)
        << error;
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0u);
}

// The first case claims 4294967295 samples of 1 byte. The second claims just 2 of 100000 bytes
// each, so the limit has to be on bytes and not on the number of samples.
INSTANTIATE_TEST_SUITE_P(Tables, HugeChapterTrack,
                         ::testing::Values(HugeChapterTrackCase{"SharedSizeOfOneByteForBillions", 1, 0xFFFFFFFF},
                                           HugeChapterTrackCase{"TwoSamplesLargerThanTheFile", 100000, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::test::engine_file
