// Edit lists on small movies whose tables the tests write: adding and
// deleting edits and the boxes that come and go with them, the edited
// timeline's sums, the sample that plays at an edited time (with walks that
// must end, also over samples of duration 0), edits whose values need more
// than 32 bits, the field accessors and their errors, conversions between
// time scales and the duration per chunk.
#include <gtest/gtest.h>

#include "tests/src/engine/read_support.h"

namespace vantrel::test::engine {
namespace {

// Ten samples of 100 units in one "stts" row (media time scale 1000).
TrackTables tenSamples()
{
    TrackTables t;
    t.stts = {{10, 100}};
    t.sizes = std::vector<uint32_t>(10, 4);
    t.stsc = {{1, 10, 1}};
    t.entry = "ulaw";  // a sound entry without children
    return t;
}

struct Edit {
    uint64_t mediaTime;
    uint64_t duration;
    bool dwell = false;
};

// A movie opened for modification, so that the guarded operations run.
class EditableMovie {
public:
    explicit EditableMovie(const TrackTables& t)
    {
        path_ = dir_.file("movie.mp4");
        writeFile(path_, buildMovie({t}));
        ok_ = file_.Modify(path_.c_str());
    }
    bool ok() const { return ok_; }
    MP4File& file() { return file_; }
    MP4Track& track() { return *file_.GetTrackAt(0); }
    uint32_t id() { return track().GetId(); }
    MP4Atom* trak() { return track().GetTrakAtom(); }

    void addEdits(const std::vector<Edit>& edits)
    {
        for (const Edit& e : edits) {
            uint32_t editId = file_.AddTrackEdit(id());
            file_.SetTrackEditMediaStart(id(), editId, e.mediaTime);
            file_.SetTrackEditDuration(id(), editId, e.duration);
            file_.SetTrackEditDwell(id(), editId, e.dwell);
        }
    }

private:
    TempDir dir_;
    std::string path_;
    MP4File file_;
    bool ok_ = false;
};

std::vector<std::string> childTypes(MP4Atom* atom)
{
    std::vector<std::string> types;
    for (uint32_t i = 0; i < atom->GetNumberOfChildAtoms(); i++)
        types.push_back(atom->GetChildAtom(i)->GetType());
    return types;
}

TEST(EditList, AddingCreatesTheBoxesAndInsertsWhereAsked)
{
    EditableMovie movie(tenSamples());
    ASSERT_TRUE(movie.ok());
    MP4File& f = movie.file();
    uint32_t id = movie.id();
    EXPECT_FALSE(movie.track().HasEditList());

    EXPECT_EQ(f.AddTrackEdit(id), 1u);
    EXPECT_EQ(childTypes(movie.trak()).back(), "edts");
    MP4Atom* elst = movie.trak()->FindAtom("trak.edts.elst");
    ASSERT_NE(elst, nullptr);
    EXPECT_EQ(elst->CurrentVersion(), 0);
    EXPECT_EQ(f.GetTrackEditMediaStart(id, 1), 0u);
    EXPECT_EQ(f.GetTrackEditDuration(id, 1), 0u);
    EXPECT_FALSE(f.GetTrackEditDwell(id, 1));

    f.SetTrackEditDuration(id, 1, 111);
    EXPECT_EQ(f.AddTrackEdit(id, 0), 2u);
    f.SetTrackEditDuration(id, 2, 222);
    // Inserting before the first moves the others one down.
    EXPECT_EQ(f.AddTrackEdit(id, 1), 1u);
    EXPECT_EQ(f.GetTrackNumberOfEdits(id), 3u);
    EXPECT_EQ(f.GetTrackEditDuration(id, 1), 0u);
    EXPECT_EQ(f.GetTrackEditDuration(id, 2), 111u);
    EXPECT_EQ(f.GetTrackEditDuration(id, 3), 222u);
}

TEST(EditList, AnIdBeyondTheEndLeavesAnEmptyListAndFails)
{
    EditableMovie movie(tenSamples());
    ASSERT_TRUE(movie.ok());
    EXPECT_EQ(thrownText([&] { movie.file().AddTrackEdit(movie.id(), 3); }), "illegal array index");
    EXPECT_TRUE(movie.track().HasEditList());
    EXPECT_EQ(movie.file().GetTrackNumberOfEdits(movie.id()), 0u);
}

TEST(EditList, DeletingTheLastEditRemovesTheBoxes)
{
    EditableMovie movie(tenSamples());
    ASSERT_TRUE(movie.ok());
    MP4File& f = movie.file();
    uint32_t id = movie.id();
    movie.addEdits({{0, 500}, {200, 300}});

    EXPECT_EQ(thrownText([&] { f.DeleteTrackEdit(id, 0); }), "edit id can't be zero");
    EXPECT_EQ(thrownText([&] { f.DeleteTrackEdit(id, 3); }).rfind("illegal array index: ", 0), 0u);
    EXPECT_EQ(f.GetTrackNumberOfEdits(id), 2u);

    f.DeleteTrackEdit(id, 1);
    EXPECT_EQ(f.GetTrackEditMediaStart(id, 1), 200u);
    f.DeleteTrackEdit(id, 1);
    EXPECT_EQ(movie.trak()->FindAtom("trak.edts"), nullptr);
    EXPECT_FALSE(movie.track().HasEditList());
    EXPECT_EQ(thrownText([&] { f.GetTrackNumberOfEdits(id); }),
              "no such property - moov.trak[0].edts.elst.entryCount");
    EXPECT_EQ(thrownText([&] { f.DeleteTrackEdit(id, 1); }), "no edits exist");

    // The next edit makes a new list.
    EXPECT_EQ(f.AddTrackEdit(id), 1u);
    EXPECT_EQ(f.GetTrackNumberOfEdits(id), 1u);
}

TEST(EditList, StartsAndTotalsOnTheEditedTimeline)
{
    EditableMovie movie(tenSamples());
    ASSERT_TRUE(movie.ok());
    MP4Track& track = movie.track();
    // Without a list only the first edit has a start.
    EXPECT_EQ(track.GetEditStart(1), 0u);
    EXPECT_EQ(track.GetEditStart(2), MP4_INVALID_TIMESTAMP);
    EXPECT_EQ(track.GetEditTotalDuration(0), MP4_INVALID_DURATION);

    movie.addEdits({{0, 1000}, {0, 500}, {0, 2000}});
    const struct {
        uint32_t editId;
        uint64_t start;
        uint64_t total;
    } cases[] = {
        {0, MP4_INVALID_TIMESTAMP, 3500}, {1, 0, 1000},    {2, 1000, 1500},
        {3, 1500, 3500},                  {4, 3500, MP4_INVALID_DURATION}, {5, MP4_INVALID_TIMESTAMP, MP4_INVALID_DURATION},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(track.GetEditStart(c.editId), c.start) << "edit " << c.editId;
        EXPECT_EQ(track.GetEditTotalDuration(c.editId), c.total) << "edit " << c.editId;
    }
    EXPECT_EQ(movie.file().GetTrackEditTotalDuration(movie.id()), 3500u);
    EXPECT_EQ(movie.file().GetTrackEditStart(movie.id(), 3), 1500u);
}

TEST(EditList, FieldsAreReachedThroughTheirPaths)
{
    EditableMovie movie(tenSamples());
    ASSERT_TRUE(movie.ok());
    MP4File& f = movie.file();
    uint32_t id = movie.id();
    movie.addEdits({{250, 300}});

    EXPECT_STREQ(f.MakeTrackEditName(id, 1, "mediaTime"), "moov.trak[0].edts.elst.entries[0].mediaTime");
    EXPECT_EQ(thrownText([&] { f.GetTrackEditMediaStart(id, 0); }),
              "no such property - moov.trak[0].edts.elst.entries[4294967295].mediaTime");
    EXPECT_EQ(thrownText([&] { f.GetTrackEditDuration(id, 2); }),
              "no such property - moov.trak[0].edts.elst.entries[1].segmentDuration");
    EXPECT_EQ(thrownText([&] { f.GetTrackEditDwell(7, 1); }), "Track id 7 doesn't exist");

    f.SetTrackEditDwell(id, 1, true);
    MP4Property* rate = nullptr;
    ASSERT_TRUE(movie.trak()->FindProperty("trak.edts.elst.entries.mediaRate", &rate));
    EXPECT_EQ(static_cast<MP4IntegerProperty*>(rate)->GetValue(0), 0u);
    EXPECT_TRUE(f.GetTrackEditDwell(id, 1));
    f.SetTrackEditDwell(id, 1, false);
    EXPECT_EQ(static_cast<MP4IntegerProperty*>(rate)->GetValue(0), 1u);
    static_cast<MP4IntegerProperty*>(rate)->SetValue(2, 0);
    EXPECT_FALSE(f.GetTrackEditDwell(id, 1));
}

TEST(EditList, ChangesAreRefusedOnAFileOpenForReading)
{
    TrackTables t = tenSamples();
    MovieFile movie(buildMovie({t}));
    ASSERT_EQ(movie.open(), "");
    MP4File& f = movie.file();
    uint32_t id = movie.track().GetId();
    EXPECT_EQ(thrownText([&] { f.AddTrackEdit(id); }), "operation not permitted in read mode");
    EXPECT_FALSE(movie.track().HasEditList());
    // The track's own operation carries no guard: the refusals below come
    // from the file's setters, before anything is looked up or changed.
    movie.track().AddEdit();
    EXPECT_EQ(thrownText([&] { f.DeleteTrackEdit(id, 1); }), "operation not permitted in read mode");
    EXPECT_EQ(thrownText([&] { f.SetTrackEditDuration(id, 1, 5); }), "operation not permitted in read mode");
    EXPECT_EQ(thrownText([&] { f.SetTrackEditDuration(id, 2, 5); }), "operation not permitted in read mode");
    EXPECT_EQ(f.GetTrackEditDuration(id, 1), 0u);
}

// ---- Values beyond 32 bits ---------------------------------------------------------------------

TEST(EditList, AValueBeyond32BitsMovesTheListToVersion1)
{
    EditableMovie movie(tenSamples());
    ASSERT_TRUE(movie.ok());
    MP4File& f = movie.file();
    uint32_t id = movie.id();
    movie.addEdits({{UINT64_MAX, 700}, {250, 300, true}});
    EXPECT_FALSE(movie.track().EditListIsWide());
    // An empty edit's media time fits the 32-bit list as it is.
    EXPECT_EQ(f.GetTrackEditMediaStart(id, 1), 0xFFFFFFFFu);

    const uint64_t big = (uint64_t(1) << 32) + 5;
    f.SetTrackEditDuration(id, 2, big);
    EXPECT_TRUE(movie.track().EditListIsWide());
    EXPECT_EQ(movie.trak()->FindAtom("trak.edts.elst")->CurrentVersion(), 1);
    EXPECT_EQ(f.GetTrackNumberOfEdits(id), 2u);
    EXPECT_EQ(f.GetTrackEditDuration(id, 2), big);
    EXPECT_EQ(f.GetTrackEditDuration(id, 1), 700u);
    EXPECT_EQ(f.GetTrackEditMediaStart(id, 2), 250u);
    EXPECT_TRUE(f.GetTrackEditDwell(id, 2));
    // The empty edit is still empty in 64 bits.
    EXPECT_EQ(f.GetTrackEditMediaStart(id, 1), UINT64_MAX);
    EXPECT_EQ(movie.track().GetEditTotalDuration(0), big + 700);

    f.SetTrackEditMediaStart(id, 2, big + 1);
    EXPECT_EQ(f.GetTrackEditMediaStart(id, 2), big + 1);
    // The track keeps working on the new list.
    EXPECT_EQ(f.AddTrackEdit(id), 3u);
    f.DeleteTrackEdit(id, 1);
    EXPECT_EQ(f.GetTrackEditDuration(id, 1), big);
}

TEST(EditList, AWidenedListIsWrittenAsVersion1)
{
    TempDir dir;
    std::string path = dir.file("wide.mp4");
    writeFile(path, buildMovie({tenSamples()}));
    const uint64_t big = (uint64_t(1) << 33) + 7;
    {
        MP4File f;
        ASSERT_TRUE(f.Modify(path.c_str()));
        uint32_t id = f.GetTrackAt(0)->GetId();
        f.AddTrackEdit(id);
        f.SetTrackEditMediaStart(id, 1, 100);
        f.SetTrackEditDuration(id, 1, big);
        f.Close();
    }
    MP4File f;
    f.Read(path.c_str());
    uint32_t id = f.GetTrackAt(0)->GetId();
    EXPECT_EQ(f.GetTrackEditDuration(id, 1), big);
    EXPECT_EQ(f.GetTrackEditMediaStart(id, 1), 100u);
    EXPECT_EQ(f.FindAtom("moov.trak.edts.elst")->CurrentVersion(), 1);
}

// ---- The sample at an edited time ---------------------------------------------------------------

struct EditTimeCase {
    uint64_t when;
    uint32_t sampleId;
    uint64_t start;
    uint64_t duration;
};

void expectEditTimes(MP4Track& track, const std::vector<EditTimeCase>& cases)
{
    for (const EditTimeCase& c : cases) {
        uint64_t start = 0;
        uint64_t duration = 0;
        EXPECT_EQ(track.GetSampleIdFromEditTime(c.when, &start, &duration), c.sampleId) << "time " << c.when;
        EXPECT_EQ(start, c.start) << "time " << c.when;
        EXPECT_EQ(duration, c.duration) << "time " << c.when;
    }
}

// Times visited from 0 by advancing with each duration, until "time out of range".
std::vector<uint64_t> walk(MP4Track& track, size_t limit = 100)
{
    std::vector<uint64_t> times;
    uint64_t when = 0;
    while (times.size() < limit) {
        uint64_t duration = 0;
        std::string error = thrownText([&] { track.GetSampleIdFromEditTime(when, nullptr, &duration); });
        if (error != "<none>") {
            EXPECT_EQ(error, "time out of range");
            break;
        }
        times.push_back(when);
        when += duration;
    }
    return times;
}

TEST(EditTime, TwoEditsMapTheirMediaInOrder)
{
    EditableMovie movie(tenSamples());
    ASSERT_TRUE(movie.ok());
    movie.addEdits({{250, 300}, {0, 200}});
    MP4Track& track = movie.track();

    LogCapture log(MP4_LOG_VERBOSE2);
    expectEditTimes(track, {{0, 3, 0, 50},
                            {50, 4, 50, 100},
                            {250, 6, 250, 50},
                            {300, 1, 300, 100},
                            {400, 2, 400, 100}});
    EXPECT_TRUE(log.contains("GetSampleIdFromEditTime: when 250 sampleId 6 start 250 duration 50"));
    EXPECT_EQ(thrownText([&] { track.GetSampleIdFromEditTime(500); }), "time out of range");
    EXPECT_EQ(walk(track), (std::vector<uint64_t>{0, 50, 150, 250, 300, 400}));
    EXPECT_EQ(movie.file().GetSampleIdFromEditTime(movie.id(), 300), 1u);
}

TEST(EditTime, ADwellIsOneSampleForItsWholeLength)
{
    EditableMovie movie(tenSamples());
    ASSERT_TRUE(movie.ok());
    movie.addEdits({{250, 300, true}, {0, 200}});
    expectEditTimes(movie.track(), {{0, 3, 0, 300}});
    EXPECT_EQ(walk(movie.track()), (std::vector<uint64_t>{0, 300, 400}));
}

TEST(EditTime, ASampleLongerThanItsEditIsCutToTheEdit)
{
    TrackTables t;
    t.stts = {{1, 1000}};
    t.sizes = {4};
    t.stsc = {{1, 1, 1}};
    EditableMovie movie(t);
    ASSERT_TRUE(movie.ok());
    movie.addEdits({{200, 300}});
    expectEditTimes(movie.track(), {{0, 1, 0, 300}, {100, 1, 0, 300}});
}

TEST(EditTime, WithoutAnEditListTheSampleKeepsItsOwnTimes)
{
    TrackTables t = tenSamples();
    MovieFile movie(buildMovie({t}));
    ASSERT_EQ(movie.open(), "");
    LogCapture log(MP4_LOG_VERBOSE4);
    expectEditTimes(movie.track(), {{250, 3, 200, 100}});
    EXPECT_FALSE(log.contains("GetSampleIdFromEditTime"));
}

TEST(EditTime, WalksMoveOnOverSamplesOfDurationZero)
{
    // Durations 100, 0, 0, 100, 100, 0: the empty samples take no time.
    TrackTables t;
    t.stts = {{1, 100}, {2, 0}, {2, 100}, {1, 0}};
    t.sizes = std::vector<uint32_t>(6, 4);
    t.stsc = {{1, 6, 1}};
    EditableMovie movie(t);
    ASSERT_TRUE(movie.ok());
    LogCapture quiet(MP4_LOG_NONE);

    // One edit over all the media, and one that runs on past its end: the
    // last sample then stands until the edit ends.
    movie.addEdits({{0, 300}, {250, 100}});
    expectEditTimes(movie.track(), {{100, 4, 100, 100}, {300, 5, 300, 50}, {350, 6, 350, 50}});
    EXPECT_EQ(walk(movie.track()), (std::vector<uint64_t>{0, 100, 200, 300, 350}));
}

TEST(EditTime, ARowOfBillionsOfEmptySamplesIsPassedInOneStep)
{
    // 4294967294 samples of duration 0 in one "stts" row, then one of 100:
    // the walk to the sample that lasts goes row by row, not sample by
    // sample. One shared size, so the tables stay a few bytes.
    TrackTables t;
    t.entry = "ulaw";
    t.fixedSize = 1;
    t.fixedCount = 0xFFFFFFFF;
    t.stts = {{0xFFFFFFFE, 0}, {1, 100}};
    t.stsc = {{1, 0xFFFFFFFF, 1}};
    t.writeMedia = false;
    t.chunkOffsets = std::vector<uint64_t>{32};
    EditableMovie movie(t);
    ASSERT_TRUE(movie.ok());
    LogCapture quiet(MP4_LOG_NONE);
    movie.addEdits({{0, 100}});
    expectEditTimes(movie.track(), {{0, 0xFFFFFFFF, 0, 100}, {50, 0xFFFFFFFF, 0, 100}});
}

TEST(EditTime, AnEmptyEditInA64BitListFindsNoMedia)
{
    EditableMovie movie(tenSamples());
    ASSERT_TRUE(movie.ok());
    movie.addEdits({{0, 100}});
    movie.file().SetTrackEditDuration(movie.id(), 1, uint64_t(1) << 32);
    movie.file().SetTrackEditMediaStart(movie.id(), 1, UINT64_MAX);
    // All ones plus an offset must not wrap around to a small media time.
    EXPECT_EQ(thrownText([&] { movie.track().GetSampleIdFromEditTime(5); }), "time out of range");
}

// ---- Conversions and the duration per chunk -----------------------------------------------------

TEST(TimeConversion, BetweenTheCallersAndTheTracksScales)
{
    TrackTables t = tenSamples();
    t.timeScale = 90000;
    TrackTables slow = tenSamples();
    slow.trackId = 2;
    slow.timeScale = 3;
    MovieFile movie(buildMovie({t, slow}));
    ASSERT_EQ(movie.open(), "");
    MP4File& f = movie.file();

    EXPECT_EQ(f.ConvertToTrackTimestamp(1, 1000, 1000), 90000u);
    EXPECT_EQ(f.ConvertToTrackDuration(1, 3, 2), 135000u);
    EXPECT_EQ(f.ConvertFromTrackTimestamp(2, 1, 2), 0u);  // rounded down
    EXPECT_EQ(f.ConvertFromMovieDuration(1500, 2), 3u);   // the movie's scale is 1000
    EXPECT_EQ(thrownText([&] { f.ConvertToTrackTimestamp(1, 1, 0); }), "division by zero");
    EXPECT_EQ(thrownText([&] { f.ConvertFromTrackTimestamp(9, 1, 2); }), "Track id 9 doesn't exist");
}

TEST(DurationPerChunk, IsKeptAsGivenAlsoOnAFileOpenForReading)
{
    TrackTables t = tenSamples();
    MovieFile movie(buildMovie({t}));
    ASSERT_EQ(movie.open(), "");
    MP4File& f = movie.file();
    EXPECT_EQ(f.GetTrackDurationPerChunk(1), 1000u);  // one second of media
    f.AssignTrackDurationPerChunk(1, 125);
    EXPECT_EQ(f.GetTrackDurationPerChunk(1), 125u);
}

}  // namespace
}  // namespace vantrel::test::engine
