// The file object made from an MP4 file, checked against ffprobe, mediainfo
// and mutagen; its track list operations; and its archive.
#include <gtest/gtest.h>

#include <QCborMap>
#include <QDir>
#include <QJsonArray>
#include <cmath>
#include <typeinfo>

#include "tests/framework/file_test_support.h"
#include "framework/model/KRAudioTrack.h"
#include "framework/model/KRChapterTrack.h"
#include "framework/model/KRFile.h"
#include "framework/store/KRKeyedArchiver.h"
#include "framework/base/KRLanguages.h"
#include "framework/model/KRMetadata.h"
#include "framework/model/KRSubtitleTrack.h"
#include "mux_fakes.h"
#include "support/test_support.h"

namespace {

using vantrel::test::fixture;
using vantrel::test::TempDir;
using vantrel::test::file::CopyingImporter;
using vantrel::test::file::mediainfoTracks;
using vantrel::test::file::mutagenTags;
using vantrel::test::file::probe;

QUrl urlOf(const std::string& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path));
}

// The dynamic class of a track.
const std::type_info& kindOf(const std::shared_ptr<KRTrack>& track)
{
    // typeid tells the dynamic class only when it is given a polymorphic object itself, so the
    // track is dereferenced first. A null track must not be passed in.
    const KRTrack& object = *track;
    return typeid(object);
}

int openDescriptors()
{
    // The entries are links, and those to pipes, sockets or devices are listed only with
    // QDir::System. Reading the folder takes a descriptor of its own, so the number is good for
    // comparing two calls, not as an exact count.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// A failed open is reported here but does not stop the test, since ASSERT cannot be used in a
// function that returns a value. A caller that goes on to use the file has to assert it again.
std::shared_ptr<KRFile> openFixture(const std::string& name = "file_movie.mp4")
{
    auto file = KRFile::initWithExistingFile(urlOf(fixture(name)), nullptr);
    EXPECT_NE(file, nullptr) << name;
    return file;
}

// Class, format and media type come from a fixed table, while durations, offsets, languages,
// channels and chapters are measured by the outside tools on the same file, so a change of the
// fixture's timing needs no new numbers except the total duration at the end.
TEST(FileOpen, TracksAgreeWithFfprobeAndMediainfo)
{
    const std::string path = fixture("file_movie.mp4");
    auto file = openFixture();
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->hasFileRepresentation());
    EXPECT_EQ(file->URL(), urlOf(path));

    struct Row {
        // A reference, because std::type_info cannot be copied.
        const std::type_info& kind;
        const char* format;
        const char* mediaType;
    };
    const Row rows[] = {
        {typeid(KRVideoTrack), "H.264", "Video Track"},  {typeid(KRAudioTrack), "AAC", "Sound Track"},
        {typeid(KRAudioTrack), "AC-3", "Sound Track"},   {typeid(KRAudioTrack), "ALAC", "Sound Track"},
        {typeid(KRSubtitleTrack), "Tx3g", "Subtitle Track"}, {typeid(KRChapterTrack), "Text", "Text Track"},
    };
    // The loop indexes the rows by track number, so a different count has to stop the test before
    // it reads past the table.
    ASSERT_EQ(file->tracksCount(), std::size(rows));

    const QJsonArray plain = probe(path, {"-ignore_editlist", "1", "-show_streams"}).value("streams").toArray();
    // The same first presentation times, once with the edit lists applied and once without. Their
    // difference is the shift that the edit list alone causes, which is what startOffset() is held
    // against.
    const std::vector<double> edited = vantrel::test::file::firstPresentationTimes(path, false);
    const std::vector<double> unedited = vantrel::test::file::firstPresentationTimes(path, true);
    const QJsonArray info = mediainfoTracks(path);
    for (uint32_t i = 0; i < file->tracksCount(); i++) {
        SCOPED_TRACE(i);
        const auto track = file->trackAtIndex(i);
        EXPECT_EQ(kindOf(track), rows[i].kind);
        EXPECT_EQ(track->format().toStdString(), rows[i].format);
        EXPECT_EQ(track->mediaType().toStdString(), rows[i].mediaType);
        EXPECT_TRUE(track->muxed());
        // The fixture numbers its tracks from 1 without gaps, so index 0 has ID 1 and index 5 has
        // ID 6. Other tests here rely on this when they name tracks by ID.
        EXPECT_EQ(track->Id(), i + 1);

        // The media duration, as ffprobe reads it without edit lists.
        const QJsonObject stream = plain.at(int(i)).toObject();
        // ffprobe gives seconds as text and the model holds milliseconds. The tolerance of 1
        // leaves room for rounding to a whole millisecond.
        EXPECT_NEAR(double(track->duration()), stream.value("duration").toString().toDouble() * 1000.0, 1.0);
        // Index 5 is the chapter track; its offset and its language are left out of the
        // comparison.
        if (i < 5)
            EXPECT_NEAR(double(track->startOffset()), (edited[i] - unedited[i]) * 1000.0, 1.0);

        // Languages: ffprobe's code of the same row of the table.
        const QString code = stream.value("tags").toObject().value("language").toString();
        // The model keeps the English name of the language and ffprobe prints the ISO 639-2 code,
        // so the name is sent through the language table before the two are compared.
        if (i < 5)
            EXPECT_EQ(QString::fromUtf8(languageByEnglishName(track->language()).iso6392), code);
        if (auto audio = std::dynamic_pointer_cast<KRAudioTrack>(track))
            EXPECT_EQ(int(audio->channels()), stream.value("channels").toInt());

        // mediainfo tells the enabled flag ("Default") and the group of the
        // sound and text tracks.
        const QJsonObject mi = info.at(int(i) + 1).toObject();
        // Entry i + 1 is read because mediainfo's list opens with an entry for the file as a
        // whole. A field that mediainfo leaves out is skipped, as a missing value would otherwise
        // read as "No" or group 0.
        if (mi.contains("Default"))
            EXPECT_EQ(track->enabled(), mi.value("Default").toString() == "Yes");
        if (mi.contains("AlternateGroup"))
            EXPECT_EQ(track->alternate_group(), mi.value("AlternateGroup").toString().toULongLong());
    }
    // The fixture has a disabled AC-3 track and groups for sound and text.
    EXPECT_FALSE(file->trackAtIndex(2)->enabled());
    // Asserted by value as well, so the test still holds something if mediainfo stops printing the
    // group.
    EXPECT_EQ(file->trackAtIndex(1)->alternate_group(), 1u);

    const auto chapters = file->chapters();
    ASSERT_NE(chapters, nullptr);
    const QJsonArray probed = probe(path, {"-show_chapters"}).value("chapters").toArray();
    // Both lists are walked with one index below, so the counts must match first.
    ASSERT_EQ(chapters->chapterCount(), probed.size());
    for (qsizetype i = 0; i < chapters->chapterCount(); i++) {
        const QJsonObject c = probed.at(int(i)).toObject();
        // Rounded, not cut: seconds times 1000 in floating point can fall just short, and 799.9999
        // has to become 800, not 799.
        EXPECT_EQ(chapters->chapterAtIndex(i)->timestamp(),
                  uint64_t(llround(c.value("start_time").toString().toDouble() * 1000)));
        EXPECT_EQ(chapters->chapterAtIndex(i)->title(), c.value("tags").toObject().value("title").toString());
    }
    EXPECT_EQ(file->duration(), 4021u);  // the AAC media with its priming
}

// Each value that the model read is compared with what mutagen reads from the same file, so the
// expected tags are not written out here.
TEST(FileOpen, TagsAgreeWithMutagen)
{
    const std::string path = fixture("file_movie.mp4");
    auto file = openFixture();
    ASSERT_NE(file, nullptr);
    const QJsonObject tags = mutagenTags(path);
    const auto metadata = file->metadata();
    const QVariantMap dict = metadata->tagsDict();
    struct Text {
        // The item is the name under which mutagen lists the tag, the key is the model's name for
        // it.
        const char* item;
        const char* key;
    };
    const Text texts[] = {{"\xC2\xA9nam", "Name"},         {"\xC2\xA9" "ART", "Artist"},
                          {"\xC2\xA9" "alb", "Album"},     {"\xC2\xA9gen", "Genre"},
                          {"\xC2\xA9too", "Encoding Tool"}, {"\xC2\xA9" "cmt", "Comments"},
                          {"desc", "Description"}};
    for (const Text& t : texts)
        EXPECT_EQ(dict.value(QString::fromUtf8(t.key)).toString(),
                  tags.value(QString::fromUtf8(t.item)).toArray().at(0).toString())
            << t.key;
    // mutagen gives a list of number and total pairs, of which the first is taken. A pair of 3 and
    // 12 has to appear in the model as the text "3/12".
    const QJsonArray track = tags.value("trkn").toArray().at(0).toArray();
    EXPECT_EQ(dict.value("Track #").toString(), QStringLiteral("%1/%2").arg(track.at(0).toInt()).arg(track.at(1).toInt()));
    const QJsonArray disk = tags.value("disk").toArray().at(0).toArray();
    EXPECT_EQ(dict.value("Disk #").toString(), QStringLiteral("%1/%2").arg(disk.at(0).toInt()).arg(disk.at(1).toInt()));
    EXPECT_EQ(metadata->mediaKind(), tags.value("stik").toArray().at(0).toInt());
    EXPECT_EQ(metadata->hdVideo(), tags.value("hdvd").toArray().at(0).toInt());
    EXPECT_EQ(metadata->ratingiTunesCode(),
              tags.value("----:com.apple.iTunes:iTunEXTC").toArray().at(0).toString());

    // The covers, in order, with their bytes and kinds (mutagen: 13 JPEG, 14 PNG).
    const QJsonArray covers = tags.value("covr").toArray();
    // Checked before the loop, which uses one index for both lists.
    ASSERT_EQ(metadata->artworks().size(), size_t(covers.size()));
    for (int i = 0; i < covers.size(); i++) {
        const QJsonObject cover = covers.at(i).toObject();
        // mutagen's helper passes on the size of a cover, so the length of the data is compared
        // here, not its content.
        EXPECT_EQ(metadata->artworks()[size_t(i)]->data().size(), cover.value("size").toInt());
        // The model has its own numbers for the kinds: 13 from mutagen must be 3 here, and 14 must
        // be 4.
        EXPECT_EQ(metadata->artworks()[size_t(i)]->type(), cover.value("format").toInt() == 13 ? 3 : 4);
    }
    // Filling in the tags while opening must not count as an edit by the user.
    EXPECT_FALSE(metadata->isEdited());
}

TEST(FileOpen, AQuickTimeMovieIsRefusedAndLeftClosed)
{
    const std::string path = fixture("h264_aac.mov");
    // Taken before the first open, so that a descriptor left behind by any of the opens below
    // shows up as a higher count.
    const int before = openDescriptors();
    EXPECT_EQ(KRFile::initWithExistingFile(urlOf(path), nullptr), nullptr);
    EXPECT_EQ(openDescriptors(), before);
    // A path that does not exist ends in the same null result, also when no error object is
    // passed.
    EXPECT_EQ(KRFile::initWithExistingFile(urlOf("/nonexistent/movie.mp4"), nullptr), nullptr);
    // A file opened as a model keeps no file open either.
    auto file = openFixture();
    EXPECT_EQ(openDescriptors(), before);
}

TEST(FileOpen, OnlyTheReferencedTextTrackIsTheChapterTrack)
{
    TempDir dir;
    const std::string path = dir.file("two_text.mp4");
    MP4FileRef handle = MP4CreateEx(path.c_str(), 0, 1, 1, nullptr, 0, nullptr, 0);
    ASSERT_NE(handle, nullptr);
    // Tracks get their IDs and places in the order they are added: video first, then the plain
    // text track, then the chapter track.
    const MP4TrackId video = MP4AddH264VideoTrack(handle, 1000, 1000, 320, 240, 66, 0, 30, 3);
    const uint8_t byte = 0;
    // Five samples of 1000 ticks at a timescale of 1000 make five seconds, the same length as the
    // one chapter of 5000 ms below. The single zero byte is no real picture, but nothing here
    // decodes it.
    for (int i = 0; i < 5; i++)
        MP4WriteSample(handle, video, &byte, 1, 1000, 0, true);
    MP4AddTextTrack(handle, video);
    // This call also makes the video track refer to the new track as its chapters. MP4AddTextTrack
    // above adds no such reference, and that is the one difference the model can go by, as both
    // are text tracks.
    const MP4TrackId chapters = MP4AddChapterTextTrack(handle, video, 1000);
    MP4AddChapter(handle, chapters, 5000, "Only");
    // Closing completes the file on disk, so it has to come before the model opens the path.
    ASSERT_TRUE(MP4Close(handle, 0));

    auto file = KRFile::initWithExistingFile(urlOf(path), nullptr);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->tracksCount(), 3u);
    // The text track without a reference falls back to the plain base class, so it is not mistaken
    // for a second chapter list.
    EXPECT_EQ(kindOf(file->trackAtIndex(1)), typeid(KRTrack));
    EXPECT_EQ(kindOf(file->trackAtIndex(2)), typeid(KRChapterTrack));
    // chapters() gives the very object from the track list, not a copy, so edits through either
    // are seen by both.
    EXPECT_EQ(file->chapters(), file->trackAtIndex(2));
}

TEST(FileOpen, ReferencesAreLinkedAndClearedWithTheirTrack)
{
    TempDir dir;
    const std::string path = vantrel::test::copyFixture(dir, "file_movie.mp4");
    MP4FileRef handle = MP4Modify(path.c_str());
    ASSERT_NE(handle, nullptr);
    // The first number is the track referred to and the second the one that carries the reference:
    // track 3 falls back on track 2, track 2 follows track 5, and track 5 names itself as its
    // forced track.
    ASSERT_TRUE(MP4AddTrackReference(handle, "tref.fall", 2, 3));
    ASSERT_TRUE(MP4AddTrackReference(handle, "tref.folw", 5, 2));
    ASSERT_TRUE(MP4AddTrackReference(handle, "tref.forc", 5, 5));
    ASSERT_TRUE(MP4Close(handle, 0));

    auto file = KRFile::initWithExistingFile(urlOf(path), nullptr);
    ASSERT_NE(file, nullptr);
    // The references use IDs and the model uses indexes, so IDs 3, 2 and 5 are found at 2, 1 and
    // 4. The static casts rely on the classes these tracks have in the fixture.
    auto ac3 = std::static_pointer_cast<KRAudioTrack>(file->trackAtIndex(2));
    auto aac = std::static_pointer_cast<KRAudioTrack>(file->trackAtIndex(1));
    auto subs = std::static_pointer_cast<KRSubtitleTrack>(file->trackAtIndex(4));
    EXPECT_EQ(ac3->fallbackTrack(), aac);
    EXPECT_EQ(aac->followsTrack(), subs);
    EXPECT_EQ(subs->forcedTrack(), subs);
    // Linking marks them, so the references are written at the next save.
    EXPECT_TRUE(ac3->isChanged(KRAudioTrack::ChangedFallback));

    // The higher index goes first, so that index 1 still means the AAC track afterwards. Removing
    // a track has to clear the links that others hold to it, or they would go on naming a track
    // that is no longer in the list.
    file->removeTrackAtIndex(4);
    EXPECT_EQ(aac->followsTrack(), nullptr);
    // This track exists in the file on disk, so the model remembers it for deletion at the next
    // save.
    EXPECT_EQ(file->tracksToBeDeleted().size(), 1u);
    file->removeTrackAtIndex(1);
    EXPECT_EQ(ac3->fallbackTrack(), nullptr);
    EXPECT_EQ(file->tracksCount(), 4u);
}

TEST(FileModel, AddingTracks)
{
    // A file object made without a URL has to answer these questions while it is empty.
    KRFile file;
    EXPECT_EQ(file.duration(), 0u);
    EXPECT_EQ(file.chapters(), nullptr);
    EXPECT_FALSE(file.hasFileRepresentation());

    // A FLAC track converted with the Pro Logic II mixdown.
    auto flac = std::make_shared<KRAudioTrack>();
    // Format, channels and ID are set before addTrack, because adding turns them into the source
    // values: six FLAC channels become sourceChannels 6 and channels 2, and ID 3 becomes sourceId
    // 3 and Id 0.
    flac->setFormat(QStringLiteral("FLAC"));
    flac->setChannels(6);
    flac->setId(3);
    file.addTrack(flac);
    EXPECT_EQ(flac->format(), QStringLiteral("AAC"));
    EXPECT_EQ(flac->sourceFormat(), QStringLiteral("FLAC"));
    EXPECT_EQ(flac->sourceChannels(), 6u);
    EXPECT_EQ(flac->channels(), 2u);
    EXPECT_TRUE(flac->needConversion());
    EXPECT_EQ(flac->sourceId(), 3u);
    EXPECT_EQ(flac->Id(), 0u);
    EXPECT_FALSE(flac->muxed());
    // Name and language are marked as changed on a new track although nobody set them, since the
    // file has no earlier value that could stay in place.
    EXPECT_TRUE(flac->isChanged(KRTrack::ChangedName) && flac->isChanged(KRTrack::ChangedLanguage));

    struct Mix {
        const char* mixdown;
        uint32_t channels, expected;
    };
    // Mono brings six channels down to 1, an empty mixdown keeps all 6, and a stereo mixdown of a
    // single channel stays at 1 because mixing down does not add channels.
    for (const Mix& m : {Mix{"VNMonoMixdown", 6, 1}, Mix{"", 6, 6}, Mix{"VNStereoMixdown", 1, 1}}) {
        auto vorbis = std::make_shared<KRAudioTrack>();
        vorbis->setFormat(QStringLiteral("Vorbis"));
        vorbis->setMixdownType(QString::fromUtf8(m.mixdown));
        vorbis->setChannels(m.channels);
        file.addTrack(vorbis);
        EXPECT_EQ(vorbis->channels(), m.expected) << m.mixdown;
    }
    auto ssa = std::make_shared<KRSubtitleTrack>();
    ssa->setFormat(QStringLiteral("SSA"));
    file.addTrack(ssa);
    EXPECT_EQ(ssa->format(), QStringLiteral("Tx3g"));
    EXPECT_EQ(ssa->sourceFormat(), QStringLiteral("SSA"));

    // A second chapter track replaces the first and goes to the end.
    auto first = std::make_shared<KRChapterTrack>();
    auto second = std::make_shared<KRChapterTrack>();
    file.addTrack(first);
    // An audio track is put between the two chapter tracks on purpose. Without it, replacing the
    // first in its place and moving the second to the end would give the same list.
    file.addTrack(std::make_shared<KRAudioTrack>());
    file.addTrack(second);
    EXPECT_EQ(file.chapters(), second);
    EXPECT_EQ(file.tracks().back(), second);
    EXPECT_EQ(std::count_if(file.tracks().begin(), file.tracks().end(),
                            [](const auto& t) { return kindOf(t) == typeid(KRChapterTrack); }),
              1);
    // The replaced chapter track was not yet in any file on disk, so there is nothing to delete at
    // a save.
    EXPECT_TRUE(file.tracksToBeDeleted().empty());

    // Two tracks of one source file share the first one's importer.
    const std::string source = fixture("file_movie.mp4");
    // The helpers hold their importers weakly, as the lock() below shows, so these two variables
    // keep both alive for the checks.
    auto importerA = std::make_shared<CopyingImporter>(source);
    auto importerB = std::make_shared<CopyingImporter>(source);
    auto a = std::make_shared<KRAudioTrack>();
    auto b = std::make_shared<KRAudioTrack>();
    a->setSourceURL(urlOf(source));
    b->setSourceURL(urlOf(source));
    a->muxerHelper()->importer = importerA;
    b->muxerHelper()->importer = importerB;
    file.addTrack(a);
    file.addTrack(b);
    // The source URL decides: b arrives with importerB, but a came first from the same URL, so b
    // is switched to importerA and the file lists one importer.
    EXPECT_EQ(b->muxerHelper()->importer.lock(), importerA);
    EXPECT_EQ(file.importers().size(), 1);
}

TEST(FileModel, MovingAndRemovingTracks)
{
    KRFile file;
    std::vector<std::shared_ptr<KRTrack>> tracks;
    for (int i = 0; i < 4; i++) {
        tracks.push_back(std::make_shared<KRAudioTrack>());
        file.addTrack(tracks.back());
    }
    // The target is a gap in the list as it was before the move. Tracks 0 1 2 3 become 1 2 0 3:
    // once track 0 is out, everything behind it moves up, so target 3 turns into index 2.
    file.moveTrackAtIndex(0, 3);
    EXPECT_EQ(file.trackAtIndex(2), tracks[0]);
    // A move towards the front needs no such correction, and the list becomes 3 1 2 0.
    file.moveTrackAtIndex(3, 0);
    EXPECT_EQ(file.trackAtIndex(0), tracks[3]);
    // A target beyond the shortened list counts one less.
    file.moveTrackAtIndex(1, 4);
    // The list is now 3 2 0 1, with target 4 landing on the last index.
    EXPECT_EQ(file.trackAtIndex(3), tracks[1]);

    // Removing new tracks remembers none of them.
    file.removeTracksAtIndexes({0, 2});
    EXPECT_EQ(file.tracksCount(), 2u);
    EXPECT_TRUE(file.tracksToBeDeleted().empty());
    // An ID that no track has gives null, not a failure.
    EXPECT_EQ(file.trackWithTrackID(77), nullptr);

    auto opened = openFixture();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->tracksWithMediaType(QStringLiteral("Sound Track")).size(), 3u);
    EXPECT_EQ(opened->trackWithTrackID(3), opened->trackAtIndex(2));
    // dataSize() has to be the plain sum over the tracks. The check above zero below keeps the
    // test from passing when every length is 0.
    uint64_t total = 0;
    for (const auto& t : opened->tracks())
        total += t->dataLength();
    EXPECT_EQ(opened->dataSize(), total);
    EXPECT_GT(total, 0u);
}

TEST(FileModel, AlternateGroups)
{
    KRFile file;
    auto video = std::make_shared<KRVideoTrack>();
    auto audio1 = std::make_shared<KRAudioTrack>();
    auto audio2 = std::make_shared<KRAudioTrack>();
    auto subs1 = std::make_shared<KRSubtitleTrack>();
    auto subs2 = std::make_shared<KRSubtitleTrack>();
    auto chapters = std::make_shared<KRChapterTrack>();
    // Both subtitle tracks start out disabled, so that the one found enabled later can only have
    // been switched on by organizeAlternateGroups().
    subs1->setEnabled(false);
    subs2->setEnabled(false);
    for (const auto& t : std::vector<std::shared_ptr<KRTrack>>{video, audio1, audio2, subs1, subs2, chapters})
        file.addTrack(t);
    // Switched on after it was added, so that the check below shows the grouping itself turning
    // the chapter track off.
    chapters->setEnabled(true);
    file.organizeAlternateGroups();
    // In a group of which several could play, the first track stays enabled and the other is
    // switched off. Sound gets group 1 and subtitles group 2, while the single video track keeps
    // 0, which means no group.
    EXPECT_TRUE(audio1->enabled());
    EXPECT_FALSE(audio2->enabled());
    EXPECT_EQ(audio1->alternate_group(), 1u);
    EXPECT_EQ(audio2->alternate_group(), 1u);
    EXPECT_TRUE(subs1->enabled());
    EXPECT_FALSE(subs2->enabled());
    EXPECT_EQ(subs2->alternate_group(), 2u);
    EXPECT_EQ(video->alternate_group(), 0u);
    EXPECT_FALSE(chapters->enabled());
    // The new group has to be marked as a change on the track, like an edit made by hand.
    EXPECT_TRUE(subs1->isChanged(KRTrack::ChangedAlternateGroup));
}

// Every field that the archive keeps comes back.
void expectSameTrack(const KRTrack& a, const KRTrack& b)
{
    // Both arguments are references to the base class, so typeid compares their dynamic classes. A
    // track restored as the wrong class is reported here before its fields are.
    EXPECT_EQ(typeid(a), typeid(b));
    EXPECT_EQ(a.Id(), b.Id());
    EXPECT_EQ(a.sourceId(), b.sourceId());
    EXPECT_EQ(a.sourceURL(), b.sourceURL());
    EXPECT_EQ(a.format(), b.format());
    EXPECT_EQ(a.sourceFormat(), b.sourceFormat());
    EXPECT_EQ(a.mediaType(), b.mediaType());
    EXPECT_EQ(a.name(), b.name());
    EXPECT_EQ(a.language(), b.language());
    EXPECT_EQ(a.enabled(), b.enabled());
    EXPECT_EQ(a.alternate_group(), b.alternate_group());
    EXPECT_EQ(a.startOffset(), b.startOffset());
    EXPECT_EQ(a.isEdited(), b.isEdited());
    EXPECT_EQ(a.muxed(), b.muxed());
    EXPECT_EQ(a.needConversion(), b.needConversion());
    EXPECT_EQ(a.timescale(), b.timescale());
    EXPECT_EQ(a.bitrate(), b.bitrate());
    EXPECT_EQ(a.duration(), b.duration());
    EXPECT_EQ(a.dataLength(), b.dataLength());
    EXPECT_EQ(a.updatedProperty(), b.updatedProperty());
    // The class blocks are separate ifs and not an else chain, so a track that passes more than
    // one of the casts has the fields of each class compared.
    if (auto va = dynamic_cast<const KRVideoTrack*>(&a)) {
        auto vb = dynamic_cast<const KRVideoTrack*>(&b);
        EXPECT_EQ(va->width(), vb->width());
        EXPECT_EQ(va->height(), vb->height());
        EXPECT_EQ(va->trackWidth(), vb->trackWidth());
        EXPECT_EQ(va->trackHeight(), vb->trackHeight());
        EXPECT_EQ(va->hSpacing(), vb->hSpacing());
        EXPECT_EQ(va->vSpacing(), vb->vSpacing());
        EXPECT_EQ(va->offsetX(), vb->offsetX());
        EXPECT_EQ(va->offsetY(), vb->offsetY());
        EXPECT_EQ(va->origProfile(), vb->origProfile());
        EXPECT_EQ(va->origLevel(), vb->origLevel());
        EXPECT_EQ(va->newProfile(), vb->newProfile());
        EXPECT_EQ(va->newLevel(), vb->newLevel());
    }
    if (auto sa = dynamic_cast<const KRSubtitleTrack*>(&a)) {
        auto sb = dynamic_cast<const KRSubtitleTrack*>(&b);
        EXPECT_EQ(sa->verticalPlacement(), sb->verticalPlacement());
        EXPECT_EQ(sa->someSamplesAreForced(), sb->someSamplesAreForced());
        EXPECT_EQ(sa->allSamplesAreForced(), sb->allSamplesAreForced());
    }
    if (auto aa = dynamic_cast<const KRAudioTrack*>(&a)) {
        auto ab = dynamic_cast<const KRAudioTrack*>(&b);
        EXPECT_EQ(aa->volume(), ab->volume());
        EXPECT_EQ(aa->channels(), ab->channels());
        EXPECT_EQ(aa->sourceChannels(), ab->sourceChannels());
        EXPECT_EQ(aa->channelLayoutTag(), ab->channelLayoutTag());
        EXPECT_EQ(aa->mixdownType(), ab->mixdownType());
        // The linked tracks are compared by ID, because the two files hold different objects and
        // pointers could not be equal.
        EXPECT_EQ(aa->fallbackTrackId(), ab->fallbackTrackId());
        EXPECT_EQ(aa->followsTrackId(), ab->followsTrackId());
    }
    if (auto ca = dynamic_cast<const KRChapterTrack*>(&a)) {
        auto cb = dynamic_cast<const KRChapterTrack*>(&b);
        // ASSERT returns from this helper only. The calling test goes on with its next track.
        ASSERT_EQ(ca->chapterCount(), cb->chapterCount());
        for (qsizetype i = 0; i < ca->chapterCount(); i++) {
            EXPECT_EQ(ca->chapterAtIndex(i)->timestamp(), cb->chapterAtIndex(i)->timestamp());
            EXPECT_EQ(ca->chapterAtIndex(i)->title(), cb->chapterAtIndex(i)->title());
        }
    }
}

TEST(FileArchive, GivesBackTheSameModel)
{
    auto file = openFixture();
    ASSERT_NE(file, nullptr);
    // Edits of every kind, and one track removed.
    file->trackAtIndex(0)->setName(QStringLiteral("Видео"));
    // The casts depend on the fixture's order: index 1 is a sound track and index 4 the subtitle
    // track. The removal of index 3 comes after them because it moves the later tracks up.
    std::static_pointer_cast<KRAudioTrack>(file->trackAtIndex(1))->setSourceChannels(6);
    std::static_pointer_cast<KRSubtitleTrack>(file->trackAtIndex(4))->setSomeSamplesAreForced(true);
    file->chapters()->addChapter(QStringLiteral("Middle"), 800);
    file->metadata()->setTag(QStringLiteral("Other"), QStringLiteral("Artist"));
    file->removeTrackAtIndex(3);

    KRError error;
    const QByteArray data = KRKeyedArchiver::archivedDataWithRootObject(*file, &error);
    // An empty result is the sign of a failed archive; the message then comes from the error
    // object.
    ASSERT_FALSE(data.isEmpty()) << error.localizedRecoverySuggestion().toStdString();
    auto back = KRKeyedUnarchiver::unarchivedObject<KRFile>(data, &error);
    ASSERT_NE(back, nullptr) << error.localizedRecoverySuggestion().toStdString();

    EXPECT_EQ(back->URL(), file->URL());
    EXPECT_TRUE(back->hasFileRepresentation());
    EXPECT_TRUE(back->importers().isEmpty());
    ASSERT_EQ(back->tracksCount(), file->tracksCount());
    for (uint32_t i = 0; i < file->tracksCount(); i++) {
        SCOPED_TRACE(i);
        expectSameTrack(*file->trackAtIndex(i), *back->trackAtIndex(i));
    }
    // The removed track must survive the archive in its own list. If it were lost, a save of the
    // restored file would no longer know that the track is to be deleted.
    ASSERT_EQ(back->tracksToBeDeleted().size(), 1u);
    expectSameTrack(*file->tracksToBeDeleted()[0], *back->tracksToBeDeleted()[0]);

    const auto m = file->metadata();
    const auto n = back->metadata();
    EXPECT_EQ(n->tagsDict(), m->tagsDict());
    EXPECT_EQ(n->mediaKind(), m->mediaKind());
    EXPECT_EQ(n->hdVideo(), m->hdVideo());
    // The tag edit above set this flag, so the comparison also shows that a restored file still
    // knows of unsaved changes.
    EXPECT_EQ(n->isEdited(), m->isEdited());
    ASSERT_EQ(n->artworks().size(), m->artworks().size());
    for (size_t i = 0; i < m->artworks().size(); i++) {
        // Compared byte for byte and in order, as artworks have no name by which they could be
        // matched.
        EXPECT_EQ(n->artworks()[i]->data(), m->artworks()[i]->data());
        EXPECT_EQ(n->artworks()[i]->type(), m->artworks()[i]->type());
    }
}

TEST(FileArchive, DamagedOrHostileArchivesAreRefused)
{
    auto file = openFixture();
    ASSERT_NE(file, nullptr);
    const QByteArray data = KRKeyedArchiver::archivedDataWithRootObject(*file);
    ASSERT_FALSE(data.isEmpty());

    // Starts from the good archive each time, lets the caller change the map under "root" and
    // encodes it again, so a case differs from a valid archive in one place. The map is a copy
    // taken out by value, which is why it has to be inserted again after the change.
    const auto withRoot = [&](const std::function<void(QCborMap&)>& change) {
        QCborMap root = QCborValue::fromCbor(data).toMap();
        QCborMap object = root.value(QStringLiteral("root")).toMap();
        change(object);
        root.insert(QStringLiteral("root"), object);
        return root.toCborValue().toCbor();
    };
    const QByteArray hostile[] = {
        data.left(data.size() / 2),
        withRoot([](QCborMap& o) { o.insert(QStringLiteral("tracks"), QStringLiteral("not a list")); }),
        withRoot([](QCborMap& o) { o.insert(QStringLiteral("fileUrl"), 42); }),
        withRoot([](QCborMap& o) {
            // The same holds one level down: the list and its first track are copies, so the track
            // is put back into the list and the list into the object.
            QCborArray tracks = o.value(QStringLiteral("tracks")).toArray();
            QCborMap first = tracks.at(0).toMap();
            // KRMetadata is a class that the archive of a file does contain, but not as an entry
            // of the track list. Knowing the class name is therefore not enough; the class has to
            // fit the place where it stands.
            first.insert(QStringLiteral("$class"), QStringLiteral("KRMetadata"));
            tracks[0] = first;
            o.insert(QStringLiteral("tracks"), tracks);
        }),
        withRoot([](QCborMap& o) {
            QCborArray tracks = o.value(QStringLiteral("tracks")).toArray();
            QCborMap first = tracks.at(0).toMap();
            // The wrong type sits in a field of a track here, so a failure deep inside has to
            // refuse the whole file and not just drop that field or track.
            first.insert(QStringLiteral("name"), 7);
            tracks[0] = first;
            o.insert(QStringLiteral("tracks"), tracks);
        }),
    };
    // All cases must end the same way: no object at all, an error in the framework's own domain,
    // and a description that can be shown.
    for (const QByteArray& bytes : hostile) {
        KRError error;
        EXPECT_EQ(KRKeyedUnarchiver::unarchivedObject<KRFile>(bytes, &error), nullptr);
        EXPECT_EQ(error.domain(), KRErrorDomain);
        EXPECT_FALSE(error.localizedDescription().isEmpty());
    }
}

}  // namespace
