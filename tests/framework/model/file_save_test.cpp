// Saving the file object: in place, to a new place, as a new file, and
// optimizing; each checked with the outside tools. Failures injected at each
// step leave the user's file readable with its tracks and tags.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/framework/file_test_support.h"
#include "framework/model/KRAudioTrack.h"
#include "framework/model/KRChapterTrack.h"
#include "framework/model/KRFile.h"
#include "framework/model/KRMetadata.h"
#include "framework/model/KRSubtitleTrack.h"
#include "mux_fakes.h"
#include "platform/file_ops.h"
#include "support/test_support.h"

namespace {

using vantrel::test::copyFixture;
using vantrel::test::fixture;
using vantrel::test::packetSumLines;
using vantrel::test::TempDir;
using vantrel::test::walkBoxes;
using vantrel::test::file::atomicParsleyTags;
using vantrel::test::file::CopyingImporter;
using vantrel::test::file::CopyingMuxerInstalled;
using vantrel::test::file::firstPresentationTimes;
using vantrel::test::file::mediainfoTracks;
using vantrel::test::file::mutagenTags;
using vantrel::test::file::probe;
using vantrel::test::file::sha256;

// Stream specifiers in ffmpeg's syntax for video, audio and subtitles. Data streams are not among
// them, so sums over this list compare the media itself and not everything a file may carry.
const std::vector<std::string> kAllStreams = {"0:v", "0:a", "0:s"};

QUrl urlOf(const std::string& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path));
}

// Records what the file object reports during a save. The tests read endSaves to tell whether a
// save got as far as its closing notice, and use onProgress to act from inside a running save, for
// example to cancel it.
class RecordingDelegate : public KRFileDelegate {
public:
    bool answersProgressStatus() const override { return true; }
    void progressStatus(float percent) override
    {
        progress.push_back(percent);
        // The hook is empty unless a test sets it, and calling an empty std::function throws
        // std::bad_function_call, here in the middle of a save.
        if (onProgress)
            onProgress();
    }
    bool answersEndSave() const override { return true; }
    // Counts the calls instead of setting a flag, so that a notice sent twice is noticed. A save
    // that also optimizes is expected to send two.
    void endSave(KRFile&) override { endSaves++; }

    std::vector<float> progress;
    int endSaves = 0;
    std::function<void()> onProgress;
};

// What a reader of the file finds: its tracks (by format) and its title.
struct Contents {
    // In track order and with repeats, so a comparison also catches a moved track or one that was
    // added twice.
    std::vector<std::string> formats;
    std::string title;
    // The number of covers alone. Two files with different pictures but the same count compare
    // equal.
    size_t covers = 0;
    // The defaulted comparison takes in each member, so a field added here is checked by
    // expectUnchanged as soon as contentsOf fills it.
    bool operator==(const Contents&) const = default;
};
// Opens the file anew with a separate KRFile. The result is therefore what is on disk, not the
// edits an object under test still holds in memory.
Contents contentsOf(const std::string& path)
{
    Contents c;
    auto file = KRFile::initWithExistingFile(urlOf(path), nullptr);
    EXPECT_NE(file, nullptr) << path;
    // The failed expectation is already recorded. ASSERT_NE cannot be used in a function that
    // returns a value, so the empty result goes back and the caller's comparison runs without
    // touching a null file.
    if (!file)
        return c;
    for (const auto& track : file->tracks())
        c.formats.push_back(track->format().toStdString());
    c.title = file->metadata()->tagsDict().value("Name").toString().toStdString();
    c.covers = file->metadata()->artworks().size();
    return c;
}

// Writes to files of this process stop at the limit (and fail instead of
// raising a signal) while the object lives.
class FileSizeLimit {
public:
    // The limit is in bytes and counts for the whole process, so while this object lives other
    // writes to regular files, and child processes started meanwhile, are held to it too.
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &_previous);
        // The default action of SIGXFSZ ends the process. With the signal ignored, a write beyond
        // the limit returns EFBIG, and that is the error the save has to handle.
        _handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit next = _previous;
        // Lowers the soft limit and keeps the hard one. An unprivileged process can raise its soft
        // limit again up to the hard limit, but could not undo a lowered hard limit.
        next.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &next);
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the handler. In the other order a write between the two calls
        // could still hit the low limit and kill the process.
        setrlimit(RLIMIT_FSIZE, &_previous);
        std::signal(SIGXFSZ, _handler);
    }

private:
    rlimit _previous{};
    void (*_handler)(int) = nullptr;
};

TEST(FileSave, InPlaceEditsShowInEveryToolAndKeepTheFrames)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "file_movie.mp4");
    // Taken before the save, because the save changes this same file and leaves no original to
    // compare with.
    const std::string sumsBefore = packetSumLines(path, kAllStreams, true);
    RecordingDelegate delegate;
    auto file = KRFile::initWithExistingFile(urlOf(path), &delegate);
    ASSERT_NE(file, nullptr);

    const auto metadata = file->metadata();
    metadata->setTag(QStringLiteral("Saved Title"), QStringLiteral("Name"));
    metadata->setTag(QStringLiteral("Other Artist"), QStringLiteral("Artist"));
    metadata->setTag(QStringLiteral("5/9"), QStringLiteral("Track #"));
    metadata->removeTagForKey(QStringLiteral("Comments"));

    // The casts are unchecked and rely on the order of the fixture's tracks: H.264 at 0, AAC at 1,
    // AC-3 at 2, ALAC at 3, then the subtitles at 4 and the chapter text at 5.
    auto video = std::static_pointer_cast<KRVideoTrack>(file->trackAtIndex(0));
    auto aac = std::static_pointer_cast<KRAudioTrack>(file->trackAtIndex(1));
    auto ac3 = std::static_pointer_cast<KRAudioTrack>(file->trackAtIndex(2));
    auto alac = std::static_pointer_cast<KRAudioTrack>(file->trackAtIndex(3));
    video->setName(QStringLiteral("Main picture"));
    // The two spacings form the pixel aspect as a ratio: 4 and 3 come back from ffprobe as a
    // sample_aspect_ratio of 4:3.
    video->setHSpacing(4);
    video->setVSpacing(3);
    // A name outside ASCII, as with the first chapter title below, so that a wrong text encoding
    // shows in the outside tools.
    aac->setName(QStringLiteral("Французский"));
    aac->setEnabled(false);
    ac3->setLanguage(QStringLiteral("German"));
    ac3->setEnabled(true);
    alac->setAlternate_group(3);
    // In milliseconds: 1000 here is expected as a first presentation time of 1.0 second in the
    // fourth stream.
    alac->setStartOffset(1000);
    auto chapters = file->chapters();
    // Takes the old chapters out before adding the new ones. That exactly two are found after the
    // save shows that the old ones were not kept beside them.
    chapters->removeChaptersAtIndexes({0, 1});
    chapters->addChapter(QStringLiteral("Первая"), 0);
    // Chapter times are in milliseconds too, so 2000 becomes the start time 2.000000 that ffprobe
    // prints.
    chapters->addChapter(QStringLiteral("Second"), 2000);

    KRError error;
    ASSERT_TRUE(file->updateMP4FileWithAttributes({}, &error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(delegate.endSaves, 1);

    // Tags: the new values, and the items the model does not hold survive.
    const QJsonObject tags = mutagenTags(path);
    EXPECT_EQ(tags.value("\xC2\xA9nam").toArray().at(0).toString(), QStringLiteral("Saved Title"));
    // The literal is split because a hex escape takes in all hex digits that follow it. Unsplit,
    // the A of ART would join A9 to form one value too large for a char. The c of cmt below needs
    // the same split, while the n of nam is no hex digit.
    EXPECT_EQ(tags.value("\xC2\xA9" "ART").toArray().at(0).toString(), QStringLiteral("Other Artist"));
    // The text "5/9" that was set is stored as a pair of numbers, track 5 of 9, and not as a
    // string.
    EXPECT_EQ(tags.value("trkn").toArray().at(0).toArray(), (QJsonArray{5, 9}));
    EXPECT_FALSE(tags.contains("\xC2\xA9" "cmt"));
    // From here to the covers nothing was edited above. These items must come through a save that
    // rewrites their neighbours.
    EXPECT_TRUE(tags.value("cpil").toBool());
    EXPECT_EQ(tags.value("akID").toArray().at(0).toInt(), 1);
    EXPECT_EQ(tags.value("----:org.example:EVAL").toArray().at(0).toString(), QStringLiteral("kept"));
    EXPECT_EQ(tags.value("----:com.apple.iTunes:iTunEXTC").toArray().at(0).toString(),
              QStringLiteral("mpaa|PG-13|300|"));
    EXPECT_EQ(tags.value("covr").toArray().size(), 2);
    const std::string ap = atomicParsleyTags(path);
    EXPECT_NE(ap.find("contains: Saved Title"), std::string::npos) << ap;
    EXPECT_NE(ap.find("Atom \"cpil\" contains: true"), std::string::npos) << ap;

    // Tracks: names, enabled flags, languages and groups as mediainfo reads them.
    const QJsonArray info = mediainfoTracks(path);
    // Positions here are one higher than in trackAtIndex, because mediainfo puts an entry for the
    // whole file first: the video at index 0 is entry 1, the AAC track at index 1 is entry 2.
    EXPECT_EQ(info.at(1).toObject().value("Title").toString(), QStringLiteral("Main picture"));
    EXPECT_EQ(info.at(2).toObject().value("Title").toString(), QStringLiteral("Французский"));
    EXPECT_EQ(info.at(2).toObject().value("Default").toString(), QStringLiteral("No"));
    EXPECT_EQ(info.at(3).toObject().value("Default").toString(), QStringLiteral("Yes"));
    // One language in three spellings: set as "German", shown as "de" by mediainfo and as "deu" by
    // ffprobe.
    EXPECT_EQ(info.at(3).toObject().value("Language").toString(), QStringLiteral("de"));
    EXPECT_EQ(info.at(4).toObject().value("AlternateGroup").toString(), QStringLiteral("3"));

    // Pixel aspect, start offset and chapters as ffprobe reads them.
    const QJsonArray streams = probe(path, {"-show_streams"}).value("streams").toArray();
    EXPECT_EQ(streams.at(0).toObject().value("sample_aspect_ratio").toString(), QStringLiteral("4:3"));
    EXPECT_EQ(streams.at(2).toObject().value("tags").toObject().value("language").toString(), QStringLiteral("deu"));
    // Index 3 is the ALAC track that was given the offset. The tolerance of a millisecond leaves
    // room for rounding to the time units of the file.
    EXPECT_NEAR(firstPresentationTimes(path, false)[3], 1.0, 0.001);
    const QJsonArray probed = probe(path, {"-show_chapters"}).value("chapters").toArray();
    ASSERT_EQ(probed.size(), 2);
    EXPECT_EQ(probed.at(0).toObject().value("tags").toObject().value("title").toString(), QStringLiteral("Первая"));
    EXPECT_EQ(probed.at(1).toObject().value("start_time").toString(), QStringLiteral("2.000000"));

    // Every stream keeps its frames.
    EXPECT_EQ(packetSumLines(path, kAllStreams, true), sumsBefore);
    EXPECT_EQ(vantrel::test::decodeErrors(path), "");
}

TEST(FileSave, ToItsOwnUrlUpdatesInPlace)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "file_movie.mp4");
    auto file = KRFile::initWithExistingFile(urlOf(path), nullptr);
    ASSERT_NE(file, nullptr);
    // The word struct is needed, since the function stat hides the type of the same name.
    struct stat before{};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    file->metadata()->setTag(QStringLiteral("In place"), QStringLiteral("Name"));
    // The destination equals the object's own URL, so this has to behave like
    // updateMP4FileWithAttributes and not make a copy.
    ASSERT_TRUE(file->writeToUrl(urlOf(path), {}, nullptr));
    struct stat after{};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    // The same inode means that the existing file was written to. A new file renamed over the old
    // one would have the same path but another inode.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(contentsOf(path).title, "In place");
}

TEST(FileSave, ToAnotherUrlCopiesAndLeavesTheSourceAlone)
{
    TempDir dir;
    const std::string source = copyFixture(dir, "file_movie.mp4");
    const std::string target = dir.file("copy.m4v");
    // A digest and not a comparison of contents: a save to another place must not change a single
    // byte of the source.
    const std::string digest = sha256(source);
    RecordingDelegate delegate;
    auto file = KRFile::initWithExistingFile(urlOf(source), &delegate);
    ASSERT_NE(file, nullptr);
    // The edit is made in the object only. It must reach the copy, while the source keeps the
    // title "Fixture Movie".
    file->metadata()->setTag(QStringLiteral("The copy"), QStringLiteral("Name"));
    KRError error;
    ASSERT_TRUE(file->writeToUrl(urlOf(target), {}, &error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(sha256(source), digest);
    // After a successful save the object stands for the new file, so a later update would go there
    // and no longer to the source.
    EXPECT_EQ(file->URL(), urlOf(target));
    EXPECT_EQ(contentsOf(target).title, "The copy");
    EXPECT_EQ(contentsOf(source).title, "Fixture Movie");
    // The source can serve as the reference here because its digest was just found unchanged.
    EXPECT_EQ(packetSumLines(target, kAllStreams, true), packetSumLines(source, kAllStreams, true));
    for (float percent : delegate.progress)
        EXPECT_TRUE(percent >= 0 && percent <= 100) << percent;
    // Nothing but the two files.
    EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files).size(), 2);

    // A copy that cannot be made changes nothing.
    file = KRFile::initWithExistingFile(urlOf(source), nullptr);
    // The parent folder does not exist, so no file can be made at the destination. The object must
    // keep pointing at its source, or its next update would aim at a file that is not there.
    EXPECT_FALSE(file->writeToUrl(urlOf(dir.file("missing/folder/x.mp4")), {}, &error));
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    EXPECT_EQ(file->URL(), urlOf(source));
    EXPECT_EQ(sha256(source), digest);

    // An empty URL has its own message and suggestion, which differ from those of a destination
    // that cannot be written.
    EXPECT_FALSE(file->writeToUrl(QUrl(), {}, &error));
    EXPECT_EQ(error.code(), KRErrorFile);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Invalid path."));
    EXPECT_EQ(error.localizedRecoverySuggestion(), QStringLiteral("The destination path cannot be empty."));
}

TEST(FileSave, ANewFileGetsItsBrandsLayoutAndMuxedTracks)
{
    CopyingMuxerInstalled muxer;
    TempDir dir;
    const std::string source = fixture("file_movie.mp4");
    // The importer reads the fixture, and the track below names the same file and track id 2, the
    // AAC track, so the muxed result can be compared with a known source.
    auto importer = std::make_shared<CopyingImporter>(source);
    auto aac = std::make_shared<KRAudioTrack>(urlOf(source), 2, importer->source);
    aac->muxerHelper()->importer = importer;

    KRFile file;
    file.addTrack(aac);
    importer.reset();  // the file object's importer map keeps it
    const std::string target = dir.file("new.m4v");
    KRError error;
    // KR64BitData asks for 64-bit chunk offsets. The check for a co64 box below shows that the
    // attribute reached the file, as the size of this movie alone would not call for them.
    ASSERT_TRUE(file.writeToUrl(urlOf(target), {{KR64BitData, true}}, &error))
        << error.localizedDescription().toStdString();
    // The object began without a file. Success gives it both a file on disk and a URL, so that it
    // can be updated in place from now on.
    EXPECT_TRUE(file.hasFileRepresentation());
    EXPECT_EQ(file.URL(), urlOf(target));

    const QJsonObject format = probe(target, {"-show_format"}).value("format").toObject();
    const QJsonObject formatTags = format.value("tags").toObject();
    // A brand has four characters, so the three letters are filled up with a space. The extension
    // .m4v of the target leads to this brand, as .m4a leads to "M4A " below.
    EXPECT_EQ(formatTags.value("major_brand").toString(), QStringLiteral("M4V "));
    EXPECT_EQ(formatTags.value("compatible_brands").toString(), QStringLiteral("M4V M4A mp42isom"));
    bool co64 = false;
    // Looks through the boxes at all depths that walkBoxes returns, since co64 lies deep inside a
    // track and not at the top level.
    for (const auto& box : walkBoxes(target))
        co64 |= box.type == "co64";
    EXPECT_TRUE(co64);
    MP4FileRef handle = MP4Read(target.c_str());
    EXPECT_EQ(MP4GetTimeScale(handle), 600u);
    MP4Close(handle, 0);
    // The specifier picks a stream by its id: the track has id 2 in the source and id 1 as the
    // first track of the new file. Comparing inside EXPECT_TRUE keeps a mismatch from printing
    // both packet lists.
    EXPECT_TRUE(packetSumLines(target, {"0:i:1"}, true) == packetSumLines(source, {"0:i:2"}, true));
    EXPECT_EQ(vantrel::test::decodeErrors(target), "");

    // An empty object saved as M4A.
    KRFile empty;
    const std::string m4a = dir.file("empty.m4a");
    // With no tracks there is nothing to mux, yet the save must still produce a readable file with
    // its brand and its time scale of 600.
    ASSERT_TRUE(empty.writeToUrl(urlOf(m4a), {}, nullptr));
    handle = MP4Read(m4a.c_str());
    // The text is not copied here, so it is compared while the handle is still open.
    const char* brand = nullptr;
    ASSERT_TRUE(MP4GetStringProperty(handle, "ftyp.majorBrand", &brand));
    EXPECT_STREQ(brand, "M4A ");
    EXPECT_EQ(MP4GetTimeScale(handle), 600u);
    MP4Close(handle, 0);
    EXPECT_FALSE(KRFile().writeToUrl(urlOf(dir.file("missing/folder/x.mp4")), {}, nullptr));
}

// After a save the tracks keep no importer; a second save of the same
// object adds only what is new, and deletes nothing twice.
TEST(FileSave, MuxingTwiceWithTheSameObject)
{
    CopyingMuxerInstalled muxer;
    TempDir dir;
    const std::string path = copyFixture(dir, "file_movie.mp4");
    const std::string source = fixture("file_movie.mp4");
    auto file = KRFile::initWithExistingFile(urlOf(path), nullptr);
    ASSERT_NE(file, nullptr);

    auto importer = std::make_shared<CopyingImporter>(source);
    // Watches the importer without keeping it alive. Once the local pointer is reset, the importer
    // lives only as long as the file object or the track holds it.
    std::weak_ptr<CopyingImporter> released = importer;
    auto aac = std::make_shared<KRAudioTrack>(urlOf(source), 2, importer->source);
    aac->muxerHelper()->importer = importer;
    aac->setName(QStringLiteral("Added"));
    file->addTrack(aac);
    importer.reset();
    // The new track was added at the end, so index 2 still means the AC-3 track of the fixture.
    file->removeTrackAtIndex(2);  // the AC-3 track
    KRError error;
    ASSERT_TRUE(file->updateMP4FileWithAttributes({}, &error)) << error.localizedDescription().toStdString();
    // An expired pointer proves that neither the file object nor the track kept the importer after
    // the save, so whatever it holds open is released.
    EXPECT_TRUE(released.expired());
    EXPECT_FALSE(aac->hasMuxerHelper());
    // Marked as muxed and with an id of its own, the track now counts as part of the file.
    // Otherwise the next save would take it for a new track and add it again.
    EXPECT_TRUE(aac->muxed());
    EXPECT_NE(aac->Id(), 0u);
    // The list of pending removals must be empty after success, or the second save would try to
    // delete a track that is already gone.
    EXPECT_TRUE(file->tracksToBeDeleted().empty());
    // AC-3 is missing from its old place and the added AAC stands at the end.
    EXPECT_EQ(contentsOf(path).formats, (std::vector<std::string>{"H.264", "AAC", "ALAC", "Tx3g", "Text", "AAC"}));

    // The second save needs an importer of its own, as the first one is gone by now.
    auto second = std::make_shared<CopyingImporter>(source);
    auto video = std::make_shared<KRVideoTrack>(urlOf(source), 1, second->source);
    video->muxerHelper()->importer = second;
    file->addTrack(video);
    second.reset();
    ASSERT_TRUE(file->updateMP4FileWithAttributes({}, &error)) << error.localizedDescription().toStdString();
    // One muxer for each of the two saves.
    EXPECT_EQ(muxer.knobs.muxers, 2);
    EXPECT_EQ(contentsOf(path).formats,
              (std::vector<std::string>{"H.264", "AAC", "ALAC", "Tx3g", "Text", "AAC", "H.264"}));
    // The new tracks by their ids.
    EXPECT_EQ(aac->Id(), 7u);
    EXPECT_EQ(video->Id(), 8u);
    EXPECT_TRUE(packetSumLines(path, {"0:i:7"}, true) == packetSumLines(source, {"0:i:2"}, true));
    EXPECT_TRUE(packetSumLines(path, {"0:i:8"}, true) == packetSumLines(source, {"0:i:1"}, true));
    const QJsonArray info = mediainfoTracks(path);
    bool named = false;
    // Searches all entries, so the check does not depend on where mediainfo lists the added track.
    for (const QJsonValue& t : info)
        named |= t.toObject().value("Title").toString() == QStringLiteral("Added");
    EXPECT_TRUE(named);
    EXPECT_EQ(vantrel::test::decodeErrors(path), "");
}

TEST(FileSave, RemovingTheChapterTrackRemovesTheChapters)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "file_movie.mp4");
    auto file = KRFile::initWithExistingFile(urlOf(path), nullptr);
    ASSERT_NE(file, nullptr);
    // Index 5 is the text track that carries the chapter titles. Its removal has to take away the
    // chapters as well, which ffprobe confirms, and not just the entry in the track list.
    file->removeTrackAtIndex(5);
    ASSERT_TRUE(file->updateMP4FileWithAttributes({}, nullptr));
    EXPECT_TRUE(probe(path, {"-show_chapters"}).value("chapters").toArray().isEmpty());
    EXPECT_EQ(contentsOf(path).formats, (std::vector<std::string>{"H.264", "AAC", "AC-3", "ALAC", "Tx3g"}));
}

TEST(FileSave, AlternateGroupsOnSave)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "file_movie.mp4");
    auto file = KRFile::initWithExistingFile(urlOf(path), nullptr);
    ASSERT_NE(file, nullptr);
    // Switches on the AC-3 and ALAC tracks, so that the attribute below has several enabled audio
    // tracks to sort out.
    file->trackAtIndex(2)->setEnabled(true);
    file->trackAtIndex(3)->setEnabled(true);
    ASSERT_TRUE(file->updateMP4FileWithAttributes({{KRAlternateGroups, true}}, nullptr));
    const QJsonArray info = mediainfoTracks(path);
    // Entry 2 is the AAC track. Of the enabled audio tracks the first keeps its flag and the two
    // after it lose theirs, although they were switched on just before the save.
    EXPECT_EQ(info.at(2).toObject().value("Default").toString(), QStringLiteral("Yes"));
    EXPECT_EQ(info.at(3).toObject().value("Default").toString(), QStringLiteral("No"));
    EXPECT_EQ(info.at(4).toObject().value("Default").toString(), QStringLiteral("No"));
    // Entry 5 is the subtitle track, which is put into group 2.
    EXPECT_EQ(info.at(5).toObject().value("AlternateGroup").toString(), QStringLiteral("2"));
}

// ---- Failures ---------------------------------------------------------------------------

struct Injected {
    std::string path;
    std::string sums;
    Contents contents;
    std::shared_ptr<KRFile> file;
    // The file object is given the address of this member, so an Injected must stay where it is
    // once prepared. That is why prepare fills one in by reference and does not return it.
    RecordingDelegate delegate;
};

// An opened copy of the fixture with a removed track and a new track fed by
// the copying importer, and its title changed.
void prepare(Injected& s, const TempDir& dir)
{
    s.path = copyFixture(dir, "file_movie.mp4");
    // The sums and the contents are taken before the edits and give the state that expectUnchanged
    // later demands.
    s.sums = packetSumLines(s.path, kAllStreams, true);
    s.contents = contentsOf(s.path);
    s.file = KRFile::initWithExistingFile(urlOf(s.path), &s.delegate);
    // A fatal assertion needs a function that returns void, hence the result passed by reference.
    ASSERT_NE(s.file, nullptr);
    const std::string source = fixture("file_movie.mp4");
    auto importer = std::make_shared<CopyingImporter>(source);
    auto added = std::make_shared<KRAudioTrack>(urlOf(source), 2, importer->source);
    added->muxerHelper()->importer = importer;
    s.file->addTrack(added);
    // The removal comes after the addition, but the new track was put at the end, so index 2 is
    // still the AC-3 track.
    s.file->removeTrackAtIndex(2);
    // Should this title show up in the file later, a failed save has let part of the edits
    // through.
    s.file->metadata()->setTag(QStringLiteral("Not saved"), QStringLiteral("Name"));
}

void expectUnchanged(const Injected& s)
{
    // Compares what a reader finds and not the bytes of the file. A failed update in place may
    // leave other bytes behind, as long as tracks, title, covers and packets are the same.
    EXPECT_EQ(contentsOf(s.path), s.contents);
    EXPECT_EQ(packetSumLines(s.path, kAllStreams, true), s.sums);
    EXPECT_EQ(vantrel::test::decodeErrors(s.path), "");
}

TEST(FileSaveFailure, EachStepLeavesTheFileReadable)
{
    struct Case {
        const char* name;
        // Runs after prepare and before the save, and either turns a knob of the muxer or changes
        // the prepared object.
        std::function<void(CopyingMuxerInstalled&, Injected&)> inject;
        qint32 code;
        const char* description;
    };
    const Case cases[] = {
        {"muxer setup", [](CopyingMuxerInstalled& m, Injected&) { m.knobs.failSetup = true; }, 130, "Unknown Error."},
        {"sample write", [](CopyingMuxerInstalled& m, Injected&) { m.knobs.failWriteAtSample = 40; }, 120,
         "Failed to write samples into the mp4 file"},
        {"cancel", [](CopyingMuxerInstalled& m, Injected& s) {
             // The muxer waits for a cancel, and the cancel comes from the progress callback, that
             // is from inside the save. Thus it arrives while the muxing is under way and not
             // before or after it, without a timer.
             m.knobs.waitForCancel = true;
             s.delegate.onProgress = [&s] { s.file->cancel(); };
         }, KRErrorSaveCancelled, "The save was cancelled."},
        {"missing source", [](CopyingMuxerInstalled&, Injected& s) {
             // A track with a source path that does not exist and no importer. Neither samples nor
             // a file to read them from can be found, so the save has to give up.
             auto lost = std::make_shared<KRAudioTrack>();
             lost->setSourceURL(QUrl::fromLocalFile(QStringLiteral("/nonexistent/source.mkv")));
             s.file->addTrack(lost);
         }, KRErrorMissingSource, "Missing sources."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new muxer, folder and object for each case, so that the knobs and leftovers of one
        // failure do not reach the next.
        CopyingMuxerInstalled muxer;
        TempDir dir;
        Injected s;
        prepare(s, dir);
        c.inject(muxer, s);
        KRError error;
        EXPECT_FALSE(s.file->updateMP4FileWithAttributes({}, &error));
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.localizedDescription().toStdString(), c.description);
        // These failures end the save before it completes, and the delegate gets no closing
        // notice. The caller learns of them from the return value and the error.
        EXPECT_EQ(s.delegate.endSaves, 0);
        // The removal stays pending because it never reached the file. Dropping it here would make
        // a repeated save keep the track.
        EXPECT_EQ(s.file->tracksToBeDeleted().size(), 1u);
        expectUnchanged(s);
    }
}

TEST(FileSaveFailure, AFailedCloseKeepsTheOriginal)
{
    TempDir dir;
    Injected s;
    prepare(s, dir);
    // The new track goes (there is no muxer here), and the chapter track with it.
    s.file->removeTrackAtIndex(s.file->tracksCount() - 1);
    // Six tracks are left by prepare: H.264, AAC, ALAC, Tx3g, Text and the new AAC. The first call
    // removes the new one at index 5, this one the chapter text, by then the last at index 4.
    s.file->removeTrackAtIndex(s.file->tracksCount() - 1);
    KRError error;
    // Declared outside the block so that the result can be checked after the limit is lifted. The
    // outside tools started by expectUnchanged must not inherit the limit.
    bool saved = true;
    {
        // Room for the new media data header, none for the new movie box.
        FileSizeLimit limit(rlim_t(QFileInfo(QString::fromStdString(s.path)).size() + 16));
        // The file may grow by 16 bytes at most. The save can begin its additions but fails on the
        // larger movie box, so the error appears late, when the file is being completed.
        saved = s.file->updateMP4FileWithAttributes({}, &error);
    }
    EXPECT_FALSE(saved);
    // The system's reason, not the 4 GB text of 32-bit chunk offsets.
    EXPECT_EQ(error.code(), KRErrorFile);
    // The description is general, and the suggestion carries the system's text for EFBIG, which is
    // what the ignored signal turned the write into.
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Unable to write the file"));
    EXPECT_EQ(error.localizedRecoverySuggestion(), QStringLiteral("File too large."));
    EXPECT_EQ(s.delegate.endSaves, 0);
    expectUnchanged(s);
}

TEST(FileSaveFailure, AFailedTrackWriteStillSavesTheRest)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "file_movie.mp4");
    RecordingDelegate delegate;
    auto file = KRFile::initWithExistingFile(urlOf(path), &delegate);
    ASSERT_NE(file, nullptr);
    // A new track that nothing feeds never gets an id, so it cannot be written.
    file->addTrack(std::make_shared<KRAudioTrack>());
    // An edit that has nothing to do with the bad track. It shows whether the rest of the save was
    // carried out.
    file->metadata()->setTag(QStringLiteral("Still saved"), QStringLiteral("Name"));
    KRError error;
    // False here does not mean that nothing was written. The error tells of the track that failed,
    // while the other changes are in the file.
    EXPECT_FALSE(file->updateMP4FileWithAttributes({}, &error));
    EXPECT_EQ(error.code(), KRErrorTrackWrite);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Failed to modify track"));
    // Unlike the failures that stop a save, this one lets it run to its end, so the closing notice
    // is sent.
    EXPECT_EQ(delegate.endSaves, 1);
    EXPECT_EQ(contentsOf(path).title, "Still saved");
}

TEST(FileSaveFailure, AFileThatCannotBeModified)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "file_movie.mp4");
    auto file = KRFile::initWithExistingFile(urlOf(path), nullptr);
    ASSERT_NE(file, nullptr);
    // Replaces the bytes after the object has read the movie. The object still knows its tracks,
    // and the fault first shows when the save opens the file again.
    vantrel::test::writeFile(path, std::string("not a movie any more"));
    KRError error;
    EXPECT_FALSE(file->updateMP4FileWithAttributes({}, &error));
    EXPECT_EQ(error.code(), KRErrorFile);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Unable to open the file"));
    // No suggestion comes with a file that cannot be parsed. The next test expects one for the
    // same description, so the suggestion is what tells a busy file from a broken one.
    EXPECT_EQ(error.localizedRecoverySuggestion(), QString());
}

// A file that another editor holds open is fine, only busy: the save is
// refused at once and says why, the file stays as the other editor has it,
// and once that one has closed it the same save goes through.
TEST(FileSaveFailure, AFileThatAnotherProgramIsChanging)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "file_movie.mp4");
    auto file = KRFile::initWithExistingFile(urlOf(path), nullptr);
    ASSERT_NE(file, nullptr);
    file->metadata()->setTag(QStringLiteral("Saved later"), QStringLiteral("Name"));
    // The bytes are kept whole, because a refused save must not have written anything at all.
    const auto before = vantrel::test::readFile(path);
    // A second handle in the same process stands in for the other program. The refusal must
    // therefore work between two handles of one process too.
    MP4FileRef other = MP4Modify(path.c_str());
    ASSERT_NE(other, nullptr);
    KRError error;
    EXPECT_FALSE(file->updateMP4FileWithAttributes({}, &error));
    EXPECT_EQ(error.code(), KRErrorFile);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Unable to open the file"));
    EXPECT_TRUE(error.localizedRecoverySuggestion().contains(QStringLiteral("being changed by another program")))
        << error.localizedRecoverySuggestion().toStdString();
    EXPECT_EQ(vantrel::test::readFile(path), before);
    ASSERT_TRUE(MP4Close(other, 0));

    // The same object and the same edit as before: being refused has neither dropped the new title
    // nor left the object unable to save.
    ASSERT_TRUE(file->updateMP4FileWithAttributes({}, &error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(contentsOf(path).title, "Saved later");
}

// A new file that cannot be completed is not left behind for players to
// open; nor is a copy that could not be updated.
TEST(FileSaveFailure, NewFilesAreRemoved)
{
    // fromDisk chooses between an object opened from a file and a new one, and cancel between a
    // cancelled save and a failed muxer setup.
    struct Case {
        const char* name;
        bool fromDisk;
        bool cancel;
        qint32 code;
    };
    for (const Case& c : {Case{"new, cancelled", false, true, KRErrorSaveCancelled},
                          Case{"new, setup failed", false, false, 130},
                          Case{"copy, cancelled", true, true, KRErrorSaveCancelled}}) {
        SCOPED_TRACE(c.name);
        CopyingMuxerInstalled muxer;
        TempDir dir;
        const std::string source = fixture("file_movie.mp4");
        auto importer = std::make_shared<CopyingImporter>(source);
        auto track = std::make_shared<KRAudioTrack>(urlOf(source), 2, importer->source);
        track->muxerHelper()->importer = importer;
        // Declared before the file object that is given its address, so it is destroyed after that
        // object.
        RecordingDelegate delegate;
        std::shared_ptr<KRFile> file;
        std::string original;
        if (c.fromDisk) {
            original = copyFixture(dir, "file_movie.mp4");
            file = KRFile::initWithExistingFile(urlOf(original), &delegate);
        } else {
            file = std::make_shared<KRFile>(&delegate);
        }
        file->addTrack(track);
        // Each case injects one failure. The cancel comes from the progress callback, which fires
        // while the muxer is waiting for it.
        if (c.cancel) {
            muxer.knobs.waitForCancel = true;
            delegate.onProgress = [&] { file->cancel(); };
        } else {
            muxer.knobs.failSetup = true;
        }
        const std::string target = dir.file("target.mp4");
        KRError error;
        EXPECT_FALSE(file->writeToUrl(urlOf(target), {}, &error));
        EXPECT_EQ(error.code(), c.code);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(target)));
        // A failed save must not move the object to the destination: an opened one keeps its
        // original URL, a new one still has none.
        EXPECT_EQ(file->URL(), c.fromDisk ? urlOf(original) : QUrl());
        EXPECT_EQ(file->hasFileRepresentation(), c.fromDisk);
        // What remains is the original for a copy and nothing for a new file.
        EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files).size(), c.fromDisk ? 1 : 0);
    }
}

// ---- Saving to another file ------------------------------------------------------------------

namespace fs = std::filesystem;

// Every name under the folder, recursively and relative to it, sorted
// (links listed, not followed): hidden temporary files show too.
std::vector<std::string> namesUnder(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder).string());
    // The order in which a directory is read is unspecified, so two listings can be compared only
    // after sorting.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives a path without a file a value of its own that no digest can equal. A destination that was
// absent before and after a failed save then compares as unchanged, and one that appeared does
// not.
std::string digestOf(const std::string& path)
{
    return fs::exists(path) ? sha256(path) : std::string("<none>");
}

// Replacement files with a name of their own (as on file systems without
// unnamed files) or none, for the life of the object.
class ReplacementKind {
public:
    // The switch is static and acts on the whole process. The destructor sets it to true and not
    // to an earlier value, so these objects are not meant to be nested.
    explicit ReplacementKind(bool named) { mp4::platform::io::ReplacementFile::s_allowUnnamed = !named; }
    ~ReplacementKind() { mp4::platform::io::ReplacementFile::s_allowUnnamed = true; }
};

// A destination of the table: the argument the save is given and where
// its bytes land, made in the folder beside the object's own file.
struct Elsewhere {
    const char* name;
    // Returns first the path handed to the save, then the path where the bytes are expected. The
    // two differ where the argument goes through a link or is spelled differently.
    std::function<std::pair<std::string, std::string>(const std::string& folder, const std::string& own)> prepare;
    // Whether the destination is there before the save. If not, a successful save has to add
    // exactly one name to the folder.
    bool exists;
    bool ownFile;  // the object's own file under another name: saved in place
};

// SetupFails stops the muxer before it has written samples and WriteFails in the middle of them,
// so both an untouched and a half-filled new file have to be cleaned up.
enum class Ending { Success, Cancelled, SetupFails, WriteFails };

// Every save to another place, from an object with a file on disk (a copy
// is updated) and from a new one (a new file is made), runs on a new file
// beside the destination: the destination keeps its bytes until the save
// succeeded, and the object is as it was after a failure. Saving the
// object's own file by another name is an update in place.
TEST(FileSaveElsewhere, TheDestinationKeepsItsBytesUntilTheSaveSucceeded)
{
    // Another movie than the one being saved, so the old bytes of a destination cannot be mistaken
    // for the new ones.
    const std::string other = fixture("file_video_nopasp.mp4");
    const Elsewhere destinations[] = {
        {"new path",
         [](const std::string& f, const std::string&) {
             return std::pair{f + "/new.m4v", f + "/new.m4v"};
         },
         false, false},
        {"existing file",
         [&](const std::string& f, const std::string&) {
             fs::copy_file(other, f + "/other.mp4");
             return std::pair{f + "/other.mp4", f + "/other.mp4"};
         },
         true, false},
        {"through a symbolic link to its folder",
         [&](const std::string& f, const std::string&) {
             fs::create_directory(f + "/real");
             fs::copy_file(other, f + "/real/other.mp4");
             fs::create_directory_symlink("real", f + "/link");
             // The link has the relative target "real", which is resolved from its own folder. The
             // save must replace the file in the real folder and leave the link a link, which the
             // list of names also covers.
             return std::pair{f + "/link/other.mp4", f + "/real/other.mp4"};
         },
         true, false},
        {"a ./ spelling",
         [&](const std::string& f, const std::string&) {
             fs::copy_file(other, f + "/other.mp4");
             return std::pair{f + "/./other.mp4", f + "/other.mp4"};
         },
         true, false},
        {"its own file by a ./ spelling",
         [](const std::string& f, const std::string& own) {
             // Compared as text, this path differs from the object's URL, though it names the same
             // file. Taken for another destination, it would be replaced instead of updated.
             return std::pair{f + "/./own.mp4", own};
         },
         true, true},
        {"its own file through a hard link",
         [](const std::string& f, const std::string& own) {
             // A hard link gives the same file a second, unrelated name, so that not even a
             // cleaned-up path shows the match; the file's identity has to be compared. The call
             // sits in EXPECT_EQ since the lambda returns a value.
             EXPECT_EQ(link(own.c_str(), (f + "/hard.mp4").c_str()), 0);
             return std::pair{f + "/hard.mp4", own};
         },
         true, true},
    };
    const std::pair<const char*, Ending> endings[] = {{"success", Ending::Success},
                                                      {"cancelled", Ending::Cancelled},
                                                      {"setup fails", Ending::SetupFails},
                                                      {"a sample write fails", Ending::WriteFails}};
    const std::string movie = fixture("file_movie.mp4");

    // For each kind of replacement file an opened object meets six destinations and a new one
    // four, each with four endings: 2 x (6 + 4) x 4 makes 80 runs.
    for (bool named : {false, true}) {
        ReplacementKind kind(named);
        for (bool fromDisk : {true, false}) {
            for (const Elsewhere& d : destinations) {
                // A new object has no file of its own that could be reached by another name.
                if (d.ownFile && !fromDisk)
                    continue;
                for (const auto& [endingName, ending] : endings) {
                    SCOPED_TRACE(std::string(named ? "named, " : "unnamed, ") + (fromDisk ? "copy, " : "new, ") +
                                 d.name + ", " + endingName);
                    CopyingMuxerInstalled muxer;
                    TempDir dir;
                    // Resolves links in the path of the temporary folder, so that the links and
                    // odd spellings in the arguments are those the table put there.
                    const std::string folder = fs::canonical(dir.path()).string();
                    const std::string own = copyFixture(dir, "file_movie.mp4", "own.mp4");
                    // Comes before the listing and the digests, so the files and links made for
                    // the destination count as already present.
                    const auto [argument, landing] = d.prepare(folder, own);
                    const std::vector<std::string> before = namesUnder(folder);
                    const std::string landingBytes = digestOf(landing);
                    const std::string ownBytes = digestOf(own);
                    const Contents ownContents = contentsOf(own);

                    RecordingDelegate delegate;
                    std::shared_ptr<KRFile> file = fromDisk ? KRFile::initWithExistingFile(urlOf(own), &delegate)
                                                            : std::make_shared<KRFile>(&delegate);
                    ASSERT_NE(file, nullptr);
                    auto importer = std::make_shared<CopyingImporter>(movie);
                    auto added = std::make_shared<KRAudioTrack>(urlOf(movie), 2, importer->source);
                    added->muxerHelper()->importer = importer;
                    file->addTrack(added);
                    importer.reset();
                    if (fromDisk)
                        file->removeTrackAtIndex(2);
                    file->metadata()->setTag(QStringLiteral("Saved elsewhere"), QStringLiteral("Name"));
                    // The URL, the ids and the muxed flags make up the state a failed save to
                    // another place has to restore. A track that kept an id from the discarded
                    // file would be taken for one the object's own file holds.
                    const QUrl urlBefore = file->URL();
                    std::vector<std::pair<uint32_t, bool>> tracksBefore;
                    for (const auto& track : file->tracks())
                        tracksBefore.emplace_back(track->Id(), track->muxed());

                    qint32 code = 0;
                    if (ending == Ending::Cancelled) {
                        muxer.knobs.waitForCancel = true;
                        delegate.onProgress = [&] { file->cancel(); };
                        code = KRErrorSaveCancelled;
                    } else if (ending == Ending::SetupFails) {
                        muxer.knobs.failSetup = true;
                        code = 130;
                    } else if (ending == Ending::WriteFails) {
                        // By the tenth sample the new file already holds data, so this failure
                        // comes with a partly written replacement.
                        muxer.knobs.failWriteAtSample = 10;
                        code = KRErrorTrackWrite;
                    }
                    KRError error;
                    const bool saved = file->writeToUrl(urlOf(argument), {}, &error);

                    EXPECT_EQ(saved, ending == Ending::Success) << error.localizedDescription().toStdString();
                    // Holds for success and failure alike: a save to another place reads the
                    // object's own file but does not change it.
                    if (!d.ownFile)
                        EXPECT_EQ(digestOf(own), ownBytes);
                    if (ending == Ending::Success) {
                        // The URL is the one the caller gave, with its link or ./ spelling, and
                        // not the resolved path where the bytes are.
                        EXPECT_EQ(file->URL(), urlOf(argument));
                        EXPECT_TRUE(file->hasFileRepresentation());
                        const Contents now = contentsOf(landing);
                        EXPECT_EQ(now.title, "Saved elsewhere");
                        // A new object holds the added AAC track alone. An opened one has lost
                        // AC-3 at index 2 and gained the AAC track at its end.
                        std::vector<std::string> formats = {"AAC"};
                        if (fromDisk)
                            formats = {"H.264", "AAC", "ALAC", "Tx3g", "Text", "AAC"};
                        EXPECT_EQ(now.formats, formats);
                        EXPECT_EQ(vantrel::test::decodeErrors(landing), "");
                        std::vector<std::string> after = before;
                        // The new destination is the one name that may be added. A temporary file
                        // left behind would make the lists differ.
                        if (!d.exists)
                            after.push_back("new.m4v");
                        std::sort(after.begin(), after.end());
                        EXPECT_EQ(namesUnder(folder), after);
                        continue;
                    }
                    EXPECT_EQ(error.code(), code);
                    EXPECT_EQ(delegate.endSaves, 0);
                    if (d.ownFile) {
                        // In place: the file keeps what it had.
                        EXPECT_EQ(contentsOf(own), ownContents);
                    } else {
                        EXPECT_EQ(digestOf(landing), landingBytes);
                        EXPECT_EQ(file->URL(), urlBefore);
                        EXPECT_EQ(file->hasFileRepresentation(), fromDisk);
                        std::vector<std::pair<uint32_t, bool>> tracksNow;
                        for (const auto& track : file->tracks())
                            tracksNow.emplace_back(track->Id(), track->muxed());
                        EXPECT_EQ(tracksNow, tracksBefore);
                        // An opened object still has its removal of the AC-3 track pending, so the
                        // save can be tried again. A new object had nothing to remove.
                        EXPECT_EQ(file->tracksToBeDeleted().size(), fromDisk ? 1u : 0u);
                    }
                    EXPECT_EQ(namesUnder(folder), before);
                }
            }
        }
    }
}

// With "KROptimize" the new file is optimized before it takes the
// destination's place; the copy it was made from does not stay.
TEST(FileSaveElsewhere, OptimizingComesBeforeTheRename)
{
    TempDir dir;
    const std::string own = copyFixture(dir, "file_movie.mp4", "own.mp4");
    const std::string target = copyFixture(dir, "file_video_nopasp.mp4", "target.mp4");
    // Mode 0640 differs from what a newly made file usually gets, so the check below can tell
    // taken-over permissions from default ones.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    RecordingDelegate delegate;
    auto file = KRFile::initWithExistingFile(urlOf(own), &delegate);
    ASSERT_NE(file, nullptr);
    file->metadata()->setTag(QStringLiteral("Optimized"), QStringLiteral("Name"));
    KRError error;
    ASSERT_TRUE(file->writeToUrl(urlOf(target), {{KROptimize, true}}, &error))
        << error.localizedDescription().toStdString();
    std::vector<std::string> top;
    for (const auto& box : walkBoxes(target))
        if (box.depth == 0)
            top.push_back(box.type);
    const auto moov = std::find(top.begin(), top.end(), "moov");
    // Fatal, because the position of moov means nothing in the comparison below if the box was not
    // found.
    ASSERT_NE(moov, top.end());
    EXPECT_LT(moov, std::find(top.begin(), top.end(), "mdat"));
    EXPECT_EQ(contentsOf(target).title, "Optimized");
    // The object's own file was not written to and still serves as the reference for the packets.
    EXPECT_EQ(packetSumLines(target, kAllStreams, true), packetSumLines(own, kAllStreams, true));
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type, which st_mode holds as well.
    EXPECT_EQ(st.st_mode & 07777, 0640u);  // the destination's permissions
    EXPECT_EQ(delegate.endSaves, 2);       // the update's, the optimization's
    // The listing includes hidden names, so neither the updated copy nor the optimized file may
    // linger under a temporary name.
    EXPECT_EQ(namesUnder(dir.path()), (std::vector<std::string>{"own.mp4", "target.mp4"}));
}

// A save killed halfway on a file system without unnamed files leaves its
// named new file beside the destination, which keeps its bytes; the next
// save to the same destination removes it.
TEST(FileSaveElsewhere, WhatAKilledSaveLeftIsRemovedByTheNextSave)
{
    // Set before the fork, so the child inherits it. An unnamed file would vanish with the killed
    // process and leave nothing for the next save to remove.
    ReplacementKind kind(true);
    TempDir dir;
    const std::string target = copyFixture(dir, "file_video_nopasp.mp4", "target.mp4");
    const std::string bytes = digestOf(target);
    const std::string movie = fixture("file_movie.mp4");

    // Through this pipe the child reports that its save is under way, which spares the parent from
    // guessing with a delay.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        // Saves until it is killed: the muxer waits for a cancel that never comes.
        CopyingMuxerInstalled muxer;
        muxer.knobs.waitForCancel = true;
        RecordingDelegate delegate;
        bool told = false;
        // Writes a byte at the first progress report and none after it. By then the muxer is
        // running and the new file beside the destination has been made.
        delegate.onProgress = [&] {
            if (!told) {
                told = true;
                (void)!write(ready[1], "x", 1);
            }
        };
        KRFile file(&delegate);
        auto importer = std::make_shared<CopyingImporter>(movie);
        auto track = std::make_shared<KRAudioTrack>(urlOf(movie), 2, importer->source);
        track->muxerHelper()->importer = importer;
        file.addTrack(track);
        importer.reset();
        file.writeToUrl(urlOf(target), {}, nullptr);
        // Ends the child without running the destructors of the objects it shares with the parent
        // by copy, such as dir, or the rest of the test program.
        _exit(0);
    }
    char done = 0;
    // Blocks until the child has reported. The kill therefore hits a save in progress and not one
    // that has yet to start.
    ASSERT_EQ(read(ready[0], &done, 1), 1);
    close(ready[0]);
    close(ready[1]);
    // SIGKILL cannot be caught, so no cleanup in the child gets a chance to run.
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone before the folder is looked at, and collects its exit
    // status.
    waitpid(child, &status, 0);
    // Makes sure that the signal ended the child. Had the save returned by itself, the child would
    // have left through _exit and the test would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(digestOf(target), bytes);
    const std::vector<std::string> left = namesUnder(dir.path());
    ASSERT_EQ(left.size(), 2u);
    // The leading dot sorts before the t of target.mp4, so the leftover comes first. Finding the
    // text at position 0 is a test for a prefix; the rest of the name is left open.
    EXPECT_EQ(left[0].rfind(".target.mp4.vantrel-", 0), 0u) << left[0];

    CopyingMuxerInstalled muxer;
    KRFile file;
    auto importer = std::make_shared<CopyingImporter>(movie);
    auto track = std::make_shared<KRAudioTrack>(urlOf(movie), 2, importer->source);
    track->muxerHelper()->importer = importer;
    file.addTrack(track);
    importer.reset();
    KRError error;
    // An ordinary save from a new object in the surviving process. It has to recognize the
    // leftover by its name alone, as it shares no state with the killed save.
    ASSERT_TRUE(file.writeToUrl(urlOf(target), {}, &error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(namesUnder(dir.path()), (std::vector<std::string>{"target.mp4"}));
    EXPECT_EQ(contentsOf(target).formats, (std::vector<std::string>{"AAC"}));
}

// ---- Optimizing ---------------------------------------------------------------------------

TEST(FileOptimize, PutsTheMovieFirstAndKeepsTheFrames)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "file_movie.mp4");
    const std::string sums = packetSumLines(path, kAllStreams, true);
    RecordingDelegate delegate;
    auto file = KRFile::initWithExistingFile(urlOf(path), &delegate);
    ASSERT_NE(file, nullptr);
    // Works on the object's own file, without a destination or attributes.
    ASSERT_TRUE(file->optimize());
    EXPECT_EQ(delegate.endSaves, 1);
    std::vector<std::string> top;
    // Depth 0 keeps the boxes at the top level, whose order in the file is what optimizing
    // changes.
    for (const auto& box : walkBoxes(path))
        if (box.depth == 0)
            top.push_back(box.type);
    const auto moov = std::find(top.begin(), top.end(), "moov");
    const auto mdat = std::find(top.begin(), top.end(), "mdat");
    ASSERT_NE(moov, top.end());
    // Both are positions in the same list, so less means earlier in the file. With the movie box
    // in front, a player can begin before it has read all the media data.
    EXPECT_LT(moov, mdat);
    EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files), QStringList{"file_movie.mp4"});
    // The media data moved within the file, which changes the chunk offsets. Equal sums show that
    // the offsets were adjusted to match.
    EXPECT_EQ(packetSumLines(path, kAllStreams, true), sums);
    EXPECT_EQ(contentsOf(path).title, "Fixture Movie");
}

TEST(FileOptimize, AFailureTellsTheDelegateAndLeavesNoTemporaryFile)
{
    TempDir dir;
    // A fragmented file is not optimized.
    const std::string path = copyFixture(dir, "h264_aac_fragmented.mp4");
    const std::string digest = sha256(path);
    RecordingDelegate delegate;
    auto file = KRFile::initWithExistingFile(urlOf(path), &delegate);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->optimize());
    // The closing notice comes even though the optimization failed, whereas a stopped save sends
    // none.
    EXPECT_EQ(delegate.endSaves, 1);
    EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(sha256(path), digest);

    // An object that was never saved has no file to optimize. It fails as well but still notifies
    // the delegate, which is shared with the first object, so the count goes from 1 to 2.
    KRFile unsaved(&delegate);
    EXPECT_FALSE(unsaved.optimize());
    EXPECT_EQ(delegate.endSaves, 2);
}

}  // namespace
