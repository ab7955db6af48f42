// The chapter track: reading the QuickTime chapters, replacing both chapter
// forms in a file, the end of the last chapter, the chapter text export, the
// list's order and its archive.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>

#include "tests/framework/file_test_support.h"
#include "framework/model/KRChapterTrack.h"
#include "framework/store/KRKeyedArchiver.h"
#include "framework/mux/KRMP4Utilities.h"
#include "support/test_support.h"

namespace {

using vantrel::test::copyFixture;
using vantrel::test::fixture;
using vantrel::test::TempDir;
using vantrel::test::file::probe;

QUrl urlOf(const std::string& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path));
}

struct Chapter {
    uint64_t start;
    std::string title;
    bool operator==(const Chapter&) const = default;
};

// Copies the list into plain values, so that a whole list can be compared in one expectation.
std::vector<Chapter> chaptersOf(const KRChapterTrack& track)
{
    std::vector<Chapter> out;
    for (const auto& c : track.chapters())
        out.push_back({c->timestamp(), c->title().toStdString()});
    return out;
}

// ffprobe's chapters: start and end in milliseconds, and the title.
struct Probed {
    int64_t start, end;
    std::string title;
    bool operator==(const Probed&) const = default;
};
std::vector<Probed> probedChapters(const std::string& path)
{
    std::vector<Probed> out;
    for (const QJsonValue& v : probe(path, {"-show_chapters"}).value("chapters").toArray()) {
        const QJsonObject c = v.toObject();
        // The times arrive as decimal seconds; rounding keeps a product such as 1000.9999 from
        // losing a millisecond.
        out.push_back({llround(c.value("start_time").toString().toDouble() * 1000),
                       llround(c.value("end_time").toString().toDouble() * 1000),
                       c.value("tags").toObject().value("title").toString().toStdString()});
    }
    return out;
}

// The durations of the records one chapter form of the file holds.
std::vector<uint64_t> recordDurations(MP4FileRef file, MP4ChapterKind kind)
{
    MP4ChapterRecord* records = nullptr;
    uint32_t count = 0;
    std::vector<uint64_t> out;
    // The call returns the kind it found, so a file that holds only the other form gives an empty
    // list here.
    if (MP4GetChapters(file, &records, &count, kind) == kind)
        for (uint32_t i = 0; i < count; i++)
            out.push_back(records[i].duration);
    MP4ReleaseMemory(records);
    return out;
}

// A file whose only track is a video track of the given length (one-second
// samples) in a movie of time scale 600.
std::string movieOfSeconds(const TempDir& dir, uint32_t seconds)
{
    const std::string path = dir.file("movie.mp4");
    MP4FileRef file = MP4CreateEx(path.c_str(), 0, 1, 1, nullptr, 0, nullptr, 0);
    EXPECT_NE(file, nullptr);
    MP4SetTimeScale(file, 600);
    // Time scale 1000 and sample duration 1000 make each sample last one second, so `seconds` is
    // also the sample count.
    const MP4TrackId video = MP4AddH264VideoTrack(file, 1000, 1000, 320, 240, 66, 0, 30, 3);
    const uint8_t byte = 0;
    for (uint32_t i = 0; i < seconds; i++)
        MP4WriteSample(file, video, &byte, 1, 1000, 0, true);
    EXPECT_TRUE(MP4Close(file, 0));
    return path;
}

TEST(ChapterTrack, ReadsTheFfmpegChaptersAsFfprobeDoes)
{
    const std::string path = fixture("file_movie.mp4");
    MP4FileRef file = MP4Read(path.c_str());
    ASSERT_NE(file, nullptr);
    KRChapterTrack track(urlOf(path), int32_t(chapterReferenceTrack(file)), file);
    // The track is examined only after the handle is closed, so it has to own its chapters and
    // names rather than read them from the file on demand.
    MP4Close(file, 0);
    EXPECT_EQ(chaptersOf(track), (std::vector<Chapter>{{0, "Opening"}, {1500, "Ending"}}));
    const std::vector<Probed> probed = probedChapters(path);
    ASSERT_EQ(probed.size(), 2u);
    EXPECT_EQ(probed[1].start, 1500);
    EXPECT_EQ(track.name(), QStringLiteral("Chapter Track"));
    EXPECT_EQ(track.mediaType(), QStringLiteral("Text Track"));
    EXPECT_FALSE(track.isEdited());
    EXPECT_FALSE(track.areChaptersEdited());
}

// Starts from chapters at 0 and 1500 ms, drops the second and adds two, then checks the result
// three ways: through the open handle, with ffprobe once the file is closed, and by loading a new
// track from it.
TEST(ChapterTrack, WritesBothFormsThatFfprobeReads)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "file_movie.mp4");
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    KRChapterTrack track(urlOf(path), int32_t(chapterReferenceTrack(file)), file);
    track.removeChapterAtIndex(1);
    // The return value is the index in the sorted list: 1000 falls after the chapter at 0.
    EXPECT_EQ(track.addChapter(QStringLiteral("Начало"), 1000), 1);
    track.addChapter(QStringLiteral("Third"), 2500);
    track.setName(QStringLiteral("Главы"));
    track.setLanguage(QStringLiteral("Russian"));
    KRError error;
    ASSERT_TRUE(track.writeToFile(file, &error)) << error.localizedDescription().toStdString();
    EXPECT_NE(track.Id(), 0u);
    EXPECT_EQ(track.Id(), chapterReferenceTrack(file));
    // Each chapter lasts until the next one starts, and the last until the movie's end at 4000 ms:
    // 1000 - 0, 2500 - 1000, 4000 - 2500.
    EXPECT_EQ(recordDurations(file, MP4ChapterKindNero), (std::vector<uint64_t>{1000, 1500, 1500}));
    ASSERT_TRUE(MP4Close(file, 0));

    EXPECT_EQ(probedChapters(path),
              (std::vector<Probed>{{0, 1000, "Opening"}, {1000, 2500, "Начало"}, {2500, 4000, "Third"}}));
    // One chapter track, carrying the track's name and language.
    file = MP4Read(path.c_str());
    // The fixture already had a chapter track; a count of 1 shows that writing replaced it instead
    // of adding another.
    EXPECT_EQ(MP4GetNumberOfTracks(file, "text", 0), 1u);
    EXPECT_EQ(describeTrackName(file, track.Id()), QStringLiteral("Главы"));
    EXPECT_EQ(describeTrackLanguage(file, track.Id()), QStringLiteral("Russian"));
    KRChapterTrack back(urlOf(path), int32_t(track.Id()), file);
    EXPECT_EQ(chaptersOf(back), chaptersOf(track));
    MP4Close(file, 0);
    EXPECT_EQ(vantrel::test::decodeErrors(path), "");
}

TEST(ChapterTrack, TheLastChapterEndsAtTheReferenceTrackOrTheMovie)
{
    struct Case {
        const char* name;
        std::vector<uint64_t> starts;
        std::vector<uint64_t> durations;  // as written
        std::vector<uint64_t> list;       // the model's starts afterwards
    };
    // The movie is 150000 ms long. Starts of 5000 and 9000 get a chapter at 0 in front, in the
    // file and in the model, and the last lasts 150000 - 9000 = 141000. With a start at 160000,
    // only two records are written and the second ends at 150000, yet the model keeps all three
    // chapters.
    const Case cases[] = {
        {"ends at 150 s", {0, 60000, 120000}, {60000, 60000, 30000}, {0, 60000, 120000}},
        {"a first chapter at 0 is added", {5000, 9000}, {5000, 4000, 141000}, {0, 5000, 9000}},
        {"past the end", {0, 100000, 160000}, {100000, 50000}, {0, 100000, 160000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = movieOfSeconds(dir, 150);
        MP4FileRef file = MP4Modify(path.c_str());
        ASSERT_NE(file, nullptr);
        KRChapterTrack track;
        for (uint64_t start : c.starts)
            track.addChapter(QStringLiteral("C"), start);
        ASSERT_TRUE(track.writeToFile(file, nullptr));
        // Both forms must hold the same durations, since a player may read either one.
        EXPECT_EQ(recordDurations(file, MP4ChapterKindQuickTime), c.durations);
        EXPECT_EQ(recordDurations(file, MP4ChapterKindNero), c.durations);
        std::vector<uint64_t> list;
        for (const auto& chapter : track.chapters())
            list.push_back(chapter->timestamp());
        EXPECT_EQ(list, c.list);
        MP4Close(file, 0);
    }
}

TEST(ChapterTrack, AnEmptyListRemovesTheChapters)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "file_movie.mp4");
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    KRChapterTrack track(urlOf(path), int32_t(chapterReferenceTrack(file)), file);
    // The fixture has exactly these two chapters, so the list is now empty; writing it deletes the
    // text track and resets the track's id to 0.
    track.removeChaptersAtIndexes({0, 1});
    ASSERT_TRUE(track.writeToFile(file, nullptr));
    EXPECT_EQ(track.Id(), 0u);
    ASSERT_TRUE(MP4Close(file, 0));
    EXPECT_TRUE(probedChapters(path).empty());
    file = MP4Read(path.c_str());
    EXPECT_EQ(chapterReferenceTrack(file), 0u);
    EXPECT_EQ(MP4GetNumberOfTracks(file, "text", 0), 0u);
    MP4Close(file, 0);
}

TEST(ChapterTrack, AMovieWithoutATimeScaleIsRefused)
{
    TempDir dir;
    const std::string path = movieOfSeconds(dir, 10);
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    // With a time scale of 0, movie durations cannot be converted to milliseconds. The write must
    // return false with an error set.
    ASSERT_TRUE(MP4SetIntegerProperty(file, "moov.mvhd.timeScale", 0));
    ASSERT_EQ(MP4GetTimeScale(file), 0u);
    KRChapterTrack track;
    track.addChapter(QStringLiteral("One"), 0);
    KRError error;
    EXPECT_FALSE(track.writeToFile(file, &error));
    EXPECT_EQ(error.code(), KRErrorTrackWrite);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Failed to mux chapters into mp4 file"));
    MP4Close(file, 0);
}

TEST(ChapterTrack, ATitleStoredAsUtf16ReadsAsItsText)
{
    TempDir dir;
    const std::string path = movieOfSeconds(dir, 10);
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    const MP4TrackId chapters = MP4AddChapterTextTrack(file, 1, 1000);
    // The bytes FE FF mark big-endian UTF-16. The title can be passed as a C string only because
    // each of these Cyrillic letters has the high byte 04; a Latin letter would bring a zero byte
    // and end the string early.
    MP4AddChapter(file, chapters, 4000, "\xFE\xFF\x04\x13\x04\x3B\x04\x30\x04\x32\x04\x30");
    MP4AddChapter(file, chapters, 6000, "Plain");
    KRChapterTrack track(urlOf(path), int32_t(chapters), file);
    // `MP4AddChapter` was given durations, not starts: the first chapter lasts 4000 ms, so the
    // second starts at 4000.
    EXPECT_EQ(chaptersOf(track), (std::vector<Chapter>{{0, "Глава"}, {4000, "Plain"}}));
    MP4Close(file, 0);
}

TEST(ChapterTrack, ExportsTheChapterTextFile)
{
    KRChapterTrack track;
    // 3723456 ms is 1 h, 2 min, 3 s and 456 ms. It is added first but exported as chapter 01,
    // because numbering follows the sorted list and counts from 00.
    track.addChapter(QStringLiteral("Part 2"), 3723456);
    track.addChapter(QStringLiteral("Intro"), 0);
    TempDir dir;
    const QString path = QString::fromStdString(dir.file("chapters.txt"));
    ASSERT_TRUE(track.exportToURL(QUrl::fromLocalFile(path), nullptr));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(),
              "CHAPTER00=00:00:00.000\nCHAPTER00NAME=Intro\nCHAPTER01=01:02:03.456\nCHAPTER01NAME=Part 2\n");

    KRError error;
    EXPECT_FALSE(track.exportToURL(QUrl::fromLocalFile(QStringLiteral("/nonexistent/dir/c.txt")), &error));
    EXPECT_FALSE(error.localizedDescription().isEmpty());
}

TEST(ChapterTrack, ListStaysSortedAndEveryChangeMarksIt)
{
    KRChapterTrack track;
    // A track not loaded from a file counts as edited from the start, whereas the one read from
    // the fixture does not.
    EXPECT_TRUE(track.isEdited());
    EXPECT_FALSE(track.enabled());
    EXPECT_EQ(track.language(), QStringLiteral("English"));
    track.addChapter(QStringLiteral("A"), 0);
    track.addChapter(QStringLiteral("C"), 60000);
    EXPECT_EQ(track.addChapter(QStringLiteral("B"), 30000), 1);
    // Keeps a reference to the chapter itself, since its index changes when the new time moves it
    // from position 0 to 2.
    const KRTextSampleRef first = track.chapterAtIndex(0);
    track.setTimestamp(90000, first);
    EXPECT_EQ(track.indexOfChapter(first), 2);
    EXPECT_EQ(track.indexOfChapter(std::make_shared<KRTextSample>()), -1);
    track.setTitle(QStringLiteral("Z"), first);
    EXPECT_EQ(chaptersOf(track), (std::vector<Chapter>{{30000, "B"}, {60000, "C"}, {90000, "Z"}}));
    EXPECT_TRUE(track.areChaptersEdited());

    KRError error;
    auto back = KRKeyedUnarchiver::unarchivedObject<KRChapterTrack>(
        KRKeyedArchiver::archivedDataWithRootObject(track), &error);
    ASSERT_NE(back, nullptr) << error.localizedRecoverySuggestion().toStdString();
    EXPECT_EQ(chaptersOf(*back), chaptersOf(track));
    // The archive carries the chapters but not their edited mark, so a restored list counts as
    // unchanged.
    EXPECT_FALSE(back->areChaptersEdited());
    EXPECT_EQ(back->mediaType(), QStringLiteral("Text Track"));
}

}  // namespace
