// The edit-list calls of the C interface: adding, removing, reading and
// changing edits, and reading samples by edited time, checked against
// ffprobe, ffmpeg's frame sums and the independent box walker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capi_test_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::capi;

// A new file whose only track has `count` samples of 100 units each, in a
// media time scale equal to the movie's (1000).
MP4TrackId addPlainTrack(MP4FileRef file, uint32_t count)
{
    // Scale 1000 and a fixed duration of 100 keep track units equal to movie units, so the tests
    // can use one set of numbers for media starts and edit durations without converting.
    MP4TrackId track = MP4AddAudioTrack(file, 1000, 100, 0x40);
    EXPECT_NE(track, MP4_INVALID_TRACK_ID);
    for (uint32_t i = 0; i < count; i++) {
        // The first byte is the zero-based index, so sample id n starts with n - 1.
        // ReadSampleByEditTime identifies samples by it, and the values repeat after 256 samples.
        uint8_t sample[3] = {uint8_t(i), uint8_t(i + 1), uint8_t(i + 2)};
        EXPECT_TRUE(MP4WriteSample(file, track, sample, sizeof(sample), 100, 0, true));
    }
    return track;
}

// Reads the list back in id order, so one comparison checks both the order and the length. A track
// without edits gives an empty vector, because its count is 0.
std::vector<MP4Duration> editDurations(MP4FileRef file, MP4TrackId track)
{
    std::vector<MP4Duration> durations;
    uint32_t count = MP4GetTrackNumberOfEdits(file, track);
    // Edit ids start at 1, so the loop includes `count` itself.
    for (MP4EditId id = 1; id <= count; id++)
        durations.push_back(MP4GetTrackEditDuration(file, track, id));
    return durations;
}

// The way the framework delays a track: an empty edit in front of the
// media. 300 units of a 600 movie scale are half a second.
TEST(Capi2Edits, EmptyEditDelaysTheTrackForFfprobe)
{
    TempDir dir;
    std::string source = fixture("aac_plain.m4a");
    std::string path = dir.file("delayed.m4a");
    MP4FileRef src = readOrFail(source);
    MP4FileRef file = createOrFail(path);
    ASSERT_TRUE(MP4SetTimeScale(file, 600));
    // The samples have to be in the new track before the edits are made, since the length of the
    // media edit is taken from the track's duration.
    MP4TrackId track = MP4DuplicateTrackWithSamples(src, MP4FindTrackId(src, 0, "soun", 0), file, false, 0);
    ASSERT_NE(track, MP4_INVALID_TRACK_ID);
    // Edit durations count in the movie time scale, while the track's duration counts in its own.
    // At a track scale of 48000, for example, 96000 units become 96000 * 600 / 48000 = 1200.
    MP4Duration media = MP4ConvertFromTrackDuration(file, track, MP4GetTrackDuration(file, track), 600);

    EXPECT_EQ(MP4AddTrackEdit(file, track, 0, 0, media, false), 1u);
    // Id 1 inserts in front, so the media edit added above becomes edit 2. The invalid timestamp
    // as media start is what makes this edit empty.
    EXPECT_EQ(MP4AddTrackEdit(file, track, 1, MP4_INVALID_TIMESTAMP, 300, false), 1u);
    EXPECT_EQ(MP4GetTrackNumberOfEdits(file, track), 2u);
    // The start is stored as a 32-bit -1 and comes back as 4294967295, not as the 64-bit
    // MP4_INVALID_TIMESTAMP that was passed in.
    EXPECT_EQ(MP4GetTrackEditMediaStart(file, track, 1), 4294967295u);  // a version-0 list
    EXPECT_EQ(MP4GetTrackEditMediaStart(file, track, 2), 0u);
    // Edit id 0 asks for the sum over the whole list, the empty edit included.
    EXPECT_EQ(MP4GetTrackEditTotalDuration(file, track, 0), media + 300);
    MP4Close(src, 0);
    // The probes below open the file by its path, so it has to be closed and complete first.
    ASSERT_TRUE(MP4Close(file, 0));

    EXPECT_EQ(probeEntries(path, "stream=start_time", "a:0"), "start_time=0.500000");
    // The samples themselves are the source's.
    EXPECT_EQ(streamSums(path, "0:a", true), streamSums(source, "0:a", true));
    EXPECT_EQ(decodeErrors(path), "");
}

// An edit id of 0 appends, while an existing id inserts in front of that edit and moves the later
// ones up by one.
TEST(Capi2Edits, IdsInsertAndAppend)
{
    TempDir dir;
    MP4FileRef file = createOrFail(dir.file("order.mp4"));
    MP4TrackId track = addPlainTrack(file, 3);

    EXPECT_EQ(MP4AddTrackEdit(file, track, 0, 0, 100, false), 1u);  // creates the list
    EXPECT_EQ(trackInteger(file, track, "edts.elst.version"), 0u);
    EXPECT_EQ(MP4AddTrackEdit(file, track, 0, 100, 200, false), 2u);
    EXPECT_EQ(MP4AddTrackEdit(file, track, 1, 0, 50, false), 1u);    // in front: the former first is now 2
    // The two appends give {100, 200}, and inserting 50 at id 1 gives {50, 100, 200}.
    EXPECT_EQ(editDurations(file, track), (std::vector<MP4Duration>{50, 100, 200}));
    // The media start moves with its edit: the one appended as edit 2 with start 100 is now edit
    // 3.
    EXPECT_EQ(MP4GetTrackEditMediaStart(file, track, 3), 100u);

    {
        LogCapture log;
        // With three edits in the list, id 5 is no place to insert at. The odd duration 999 would
        // show in the comparison below if an entry had been made all the same.
        EXPECT_EQ(MP4AddTrackEdit(file, track, 5, 0, 999, false), 0u);  // beyond the end
        EXPECT_TRUE(log.containsError("illegal array index")) << log.all();
    }
    EXPECT_EQ(editDurations(file, track), (std::vector<MP4Duration>{50, 100, 200}));
    MP4Close(file, 0);
}

TEST(Capi2Edits, DwellIsAMediaRateOfZero)
{
    TempDir dir;
    MP4FileRef file = createOrFail(dir.file("dwell.mp4"));
    MP4TrackId track = addPlainTrack(file, 3);
    ASSERT_EQ(MP4AddTrackEdit(file, track, 0, 100, 300, true), 1u);
    // The getter answers an int, 1 or 0 for the flag and -1 for failure, so the result is compared
    // with numbers and not tested as a bool.
    EXPECT_EQ(MP4GetTrackEditDwell(file, track, 1), 1);
    // Property paths count entries from 0, so entries[0] is the edit with id 1.
    EXPECT_EQ(trackInteger(file, track, "edts.elst.entries[0].mediaRate"), 0u);
    ASSERT_TRUE(MP4SetTrackEditDwell(file, track, 1, false));
    EXPECT_EQ(MP4GetTrackEditDwell(file, track, 1), 0);
    EXPECT_EQ(trackInteger(file, track, "edts.elst.entries[0].mediaRate"), 1u);
    ASSERT_TRUE(MP4SetTrackEditMediaStart(file, track, 1, 200));
    ASSERT_TRUE(MP4SetTrackEditDuration(file, track, 1, 100));
    // Both fields are read after both setters have run, so a setter that disturbed the other's
    // field would show here.
    EXPECT_EQ(MP4GetTrackEditMediaStart(file, track, 1), 200u);
    EXPECT_EQ(MP4GetTrackEditDuration(file, track, 1), 100u);
    MP4Close(file, 0);
}

// A duration that 32 bits cannot hold is kept whole: the list moves to 64-bit fields.
TEST(Capi2Edits, LongDurationIsKept)
{
    TempDir dir;
    std::string path = dir.file("long.mp4");
    MP4FileRef file = createOrFail(path);
    MP4TrackId track = addPlainTrack(file, 3);
    ASSERT_EQ(MP4AddTrackEdit(file, track, 0, 0, 300, false), 1u);
    // The largest 32-bit value is 4294967295. Cut to 32 bits, 5000000000 would read back as
    // 705032704.
    ASSERT_TRUE(MP4SetTrackEditDuration(file, track, 1, 5000000000ull));
    EXPECT_EQ(MP4GetTrackEditDuration(file, track, 1), 5000000000ull);
    ASSERT_TRUE(MP4Close(file, 0));

    // Reading the closed file again shows that the wide value was written out and not just held in
    // memory.
    file = readOrFail(path);
    EXPECT_EQ(MP4GetTrackEditDuration(file, track, 1), 5000000000ull);
    MP4Close(file, 0);
}

// The order of the cases matters: "no list" has to run before the loop gives the track its edit.
TEST(Capi2Edits, MissingEditsFailWithTheirValues)
{
    TempDir dir;
    MP4FileRef file = createOrFail(dir.file("missing.mp4"));
    MP4TrackId track = addPlainTrack(file, 2);
    struct Case {
        const char* what;
        MP4EditId editId;
    } cases[] = {{"no list", 1}, {"edit 0", 0}, {"past the end", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Skipped for id 1, so that the first case meets a track without a list. The second case
        // adds one edit and the third finds it there, so ids 0 and 2 lie on either side of the one
        // valid id.
        if (c.editId != 1 && MP4GetTrackNumberOfEdits(file, track) == 0) {
            ASSERT_EQ(MP4AddTrackEdit(file, track, 0, 0, 200, false), 1u);
        }
        LogCapture log;
        EXPECT_EQ(MP4GetTrackEditDuration(file, track, c.editId), MP4_INVALID_DURATION);
        EXPECT_EQ(MP4GetTrackEditMediaStart(file, track, c.editId), MP4_INVALID_TIMESTAMP);
        EXPECT_EQ(MP4GetTrackEditDwell(file, track, c.editId), -1);
        EXPECT_FALSE(MP4SetTrackEditDuration(file, track, c.editId, 5));
        // One line for each of the four calls above. The capture starts after the edit was added,
        // so that call is not counted.
        ASSERT_EQ(log.errors().size(), 4u) << log.all();
        for (const std::string& line : log.errors())
            EXPECT_NE(line.find("no such property - "), std::string::npos) << line;
    }
    // A null handle gives the same failure values but no log line, unlike a missing edit.
    LogCapture log;
    EXPECT_EQ(MP4GetTrackEditDuration(nullptr, track, 1), MP4_INVALID_DURATION);
    EXPECT_EQ(MP4GetTrackEditDwell(nullptr, track, 1), -1);
    EXPECT_EQ(MP4AddTrackEdit(nullptr, track, 0, 0, 1, false), 0u);
    EXPECT_TRUE(log.lines().empty()) << log.all();
    MP4Close(file, 0);
}

TEST(Capi2Edits, DeletingTheLastEditRemovesTheList)
{
    TempDir dir;
    std::string path = dir.file("deleted.mp4");
    MP4FileRef file = createOrFail(path);
    MP4TrackId track = addPlainTrack(file, 3);
    ASSERT_EQ(MP4AddTrackEdit(file, track, 0, MP4_INVALID_TIMESTAMP, 100, false), 1u);
    ASSERT_EQ(MP4AddTrackEdit(file, track, 0, 0, 300, false), 2u);

    // Leading empty edits go one by one from the front.
    ASSERT_TRUE(MP4DeleteTrackEdit(file, track, 1));
    EXPECT_EQ(editDurations(file, track), (std::vector<MP4Duration>{300}));
    // The media edit took over id 1 when the empty one went, so the same id is deleted again.
    ASSERT_TRUE(MP4DeleteTrackEdit(file, track, 1));
    EXPECT_EQ(MP4GetTrackNumberOfEdits(file, track), 0u);
    EXPECT_FALSE(MP4HaveTrackAtom(file, track, "edts"));

    LogCapture log;
    EXPECT_FALSE(MP4DeleteTrackEdit(file, track, 1));
    EXPECT_TRUE(log.containsError("no edits exist")) << log.all();
    log.clear();
    // The list is gone by now, yet the message is about the id: zero is refused before the missing
    // list is noticed.
    EXPECT_FALSE(MP4DeleteTrackEdit(file, track, 0));
    EXPECT_TRUE(log.containsError("edit id can't be zero")) << log.all();
    ASSERT_TRUE(MP4Close(file, 0));

    // Checked in the written file too: neither the container nor an empty list box stays behind.
    EXPECT_TRUE(boxesOfType(path, "edts").empty());
    EXPECT_TRUE(boxesOfType(path, "elst").empty());
}

// Here a list exists, so id 2 fails as an index beyond its single entry and not with "no edits
// exist".
TEST(Capi2Edits, DeletingPastTheEndChangesNothing)
{
    TempDir dir;
    MP4FileRef file = createOrFail(dir.file("past.mp4"));
    MP4TrackId track = addPlainTrack(file, 3);
    ASSERT_EQ(MP4AddTrackEdit(file, track, 0, 0, 300, false), 1u);
    LogCapture log;
    EXPECT_FALSE(MP4DeleteTrackEdit(file, track, 2));
    EXPECT_TRUE(log.containsError("illegal array index: ")) << log.all();
    EXPECT_EQ(editDurations(file, track), (std::vector<MP4Duration>{300}));
    MP4Close(file, 0);
}

TEST(Capi2Edits, ReadOnlyFilesAreReadNotChanged)
{
    MP4FileRef file = readOrFail(fixture("h264_aac.mp4"));
    MP4TrackId video = MP4FindTrackId(file, 0, "vide", 0);
    ASSERT_EQ(MP4GetTrackNumberOfEdits(file, video), 1u);
    // Kept to compare with the value after the refused changes.
    MP4Duration duration = MP4GetTrackEditDuration(file, video, 1);
    EXPECT_NE(duration, MP4_INVALID_DURATION);
    EXPECT_EQ(MP4GetTrackEditDwell(file, video, 1), 0);

    LogCapture log;
    EXPECT_EQ(MP4AddTrackEdit(file, video, 0, 0, 10, false), 0u);
    EXPECT_FALSE(MP4DeleteTrackEdit(file, video, 1));
    EXPECT_FALSE(MP4SetTrackEditDuration(file, video, 1, 10));
    EXPECT_FALSE(MP4SetTrackEditDwell(file, video, 1, true));
    // Edit 1 exists, so the read mode and not the id is what refuses these calls, with one line
    // each.
    ASSERT_EQ(log.errors().size(), 4u) << log.all();
    for (const std::string& line : log.errors())
        EXPECT_NE(line.find("operation not permitted in read mode"), std::string::npos) << line;
    EXPECT_EQ(MP4GetTrackEditDuration(file, video, 1), duration);
    MP4Close(file, 0);
}

TEST(Capi2Edits, ReadSampleByEditTime)
{
    TempDir dir;
    MP4FileRef file = createOrFail(dir.file("bytime.mp4"));
    MP4TrackId track = addPlainTrack(file, 4);  // media 0..400
    // 0-100 empty, 100-300 the media from 100 (samples 2 and 3).
    ASSERT_EQ(MP4AddTrackEdit(file, track, 0, MP4_INVALID_TIMESTAMP, 100, false), 1u);
    ASSERT_EQ(MP4AddTrackEdit(file, track, 0, 100, 200, false), 2u);

    struct Case {
        MP4Timestamp when;
        MP4SampleId sample;  // 0: nothing plays
        MP4Timestamp start;
        // Time 150 lies 50 into the second edit, which is media 100 + 50 = 150 and so sample 2.
        // Time 250 is media 250, sample 3. Time 50 falls in the empty edit, and 300 is already
        // past the end, since an edit's end is exclusive.
        MP4Duration duration;
    } cases[] = {{50, 0, 0, 0}, {150, 2, 100, 100}, {250, 3, 200, 100}, {300, 0, 0, 0}, {5000, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        uint8_t* bytes = nullptr;
        // Size and offset start at values that no case expects, so the checks show that the call
        // wrote them.
        uint32_t size = 99;
        MP4Timestamp start = 0;
        MP4Duration duration = 0;
        MP4Duration offset = 7;
        bool sync = false;
        LogCapture log;
        bool read = MP4ReadSampleByEditTime(file, track, c.when, &bytes, &size, &start, &duration, &offset, &sync);
        if (c.sample == 0) {
            EXPECT_FALSE(read);
            // A failed read sets the size to 0 and leaves the pointer null, so there is nothing to
            // release before going on.
            EXPECT_EQ(size, 0u);
            EXPECT_EQ(bytes, nullptr);
            EXPECT_EQ(log.errors().size(), 1u) << log.all();
            continue;
        }
        ASSERT_TRUE(read) << log.all();
        ASSERT_EQ(size, 3u);
        EXPECT_EQ(bytes[0], uint8_t(c.sample - 1));  // the sample's own bytes
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(duration, c.duration);
        EXPECT_EQ(offset, 0u);
        EXPECT_TRUE(sync);
        // The buffer was allocated by the library, because `bytes` went in as null, and the caller
        // has to give it back.
        MP4ReleaseMemory(bytes);
    }
    MP4Close(file, 0);
}

}  // namespace
