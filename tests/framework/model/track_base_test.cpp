// The base track: what its writer stores and when, the change marks, the
// archive, copies, and the hand-over of samples to the muxer.
#include <gtest/gtest.h>

#include <QCborMap>
#include <QJsonArray>
#include <functional>

#include "tests/framework/file_test_support.h"
#include "framework/model/KRAudioTrack.h"
#include "framework/mux/KRFileImporter.h"
#include "framework/mux/KRMP4Utilities.h"
#include "framework/store/KRKeyedArchiver.h"
#include "framework/model/KRSubtitleTrack.h"
#include "framework/model/KRTrack.h"
#include "framework/model/KRVideoTrack.h"
#include "support/test_support.h"

namespace {

using vantrel::test::copyFixture;
using vantrel::test::TempDir;
using vantrel::test::file::mediainfoTracks;

// An importer whose end of reading the test controls.
class FakeImporter : public KRFileImporter {
public:
    void setActiveTrack(const std::shared_ptr<KRTrack>&) override {}
    void startReading() override {}
    bool done() const override
    {
        // The hook runs before the flag is read, so a hook that sets isDone changes the answer of
        // this same call. The racing case in CopyNextSampleTakesEveryQueuedSample depends on that
        // order.
        if (onDone)
            onDone();
        return isDone;
    }
    float progress() const override { return 0; }
    void cancelReading() override {}

    bool isDone = false;
    std::function<void()> onDone;
};

// Builds a sample with a track id and nothing else set here. That is enough for the queue tests,
// which compare the delivered pointer with null and do not look into the sample.
KRSampleRef sample(uint32_t trackId)
{
    auto s = std::make_shared<KRSampleBuffer>();
    s->trackId = trackId;
    return s;
}

std::string storedName(MP4FileRef file, MP4TrackId id)
{
    char* name = nullptr;
    if (!MP4GetTrackName(file, id, &name))
        return "<none>";
    // The library allocates the text, so it is copied before being handed back with
    // MP4ReleaseMemory.
    std::string out(name);
    MP4ReleaseMemory(name);
    return out;
}

uint64_t trackInteger(MP4FileRef file, MP4TrackId id, const char* path)
{
    uint64_t value = 0;
    // A failed read is recorded as a test failure naming the path, but the caller goes on with 0.
    EXPECT_TRUE(MP4GetTrackIntegerProperty(file, id, path, &value)) << path;
    return value;
}

TEST(TrackBase, NamesAreStoredAsTheFileExpects)
{
    struct Case {
        const char* set;       // UTF-8; "" asks for the default name
        const char* kept;      // the model's name after setName
        const char* stored;    // the name box afterwards, "<none>" for none
        const char* mediainfo; // mediainfo's title, "" for none
    };
    // The default names of either media type count as "no name": "Video Track" on this sound track
    // is kept by the model, yet no box is stored for it. An empty name becomes the default of the
    // track's own type.
    const Case cases[] = {
        {"", "Sound Track", "<none>", ""},
        {"Sound Track", "Sound Track", "<none>", ""},
        {"Video Track", "Video Track", "<none>", ""},
        {"Commentary", "Commentary", "Commentary", "Commentary"},
        // No Mac OS Roman form: stored as UTF-8 rather than dropped.
        {"Комментарий", "Комментарий", "Комментарий", "Комментарий"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        TempDir dir;
        // Each case gets its own copy, so a name stored by one case can't satisfy the next.
        const std::string path = copyFixture(dir, "file_movie.mp4");
        MP4FileRef file = MP4Modify(path.c_str());
        ASSERT_NE(file, nullptr);
        MP4SetTrackName(file, 2, "Old name");
        KRAudioTrack track(QUrl::fromLocalFile(QString::fromStdString(path)), 2, file);
        track.setName(QString::fromUtf8(c.set));
        EXPECT_EQ(track.name(), QString::fromUtf8(c.kept));
        // The mark is set even when the name given equals the default; without it the writer would
        // leave "Old name" in place.
        EXPECT_TRUE(track.isChanged(KRTrack::ChangedName));
        EXPECT_TRUE(track.isEdited());
        ASSERT_TRUE(track.writeToFile(file, nullptr));
        // The file is closed before it is read again, so the checks below see what was stored and
        // not the state of the open handle.
        ASSERT_TRUE(MP4Close(file, 0));

        file = MP4Read(path.c_str());
        EXPECT_EQ(storedName(file, 2), c.stored);
        MP4Close(file, 0);
        const QJsonArray tracks = mediainfoTracks(path);
        // Mediainfo lists the general entry first, so index 2 is the track with id 2.
        EXPECT_EQ(tracks.at(2).toObject().value("Title").toString().toStdString(), c.mediainfo);
    }
}

// A muxed track writes what changed; a track new in the file writes its
// name, group, language and enabled flag every time, its offset only when set.
TEST(TrackBase, WritesChangedFieldsOrAllOfANewTrack)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "file_movie.mp4");
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));

    // Muxed and unchanged: nothing is written, not even what differs.
    KRTrack unchanged(url, 2, file);
    // The file is altered behind the model's back, after the constructor has read it. A writer
    // that stored unmarked fields would put the old group and language back over 7 and "deu".
    MP4SetTrackIntegerProperty(file, 2, "tkhd.alternate_group", 7);
    MP4SetTrackLanguage(file, 2, "deu");
    ASSERT_TRUE(unchanged.writeToFile(file, nullptr));
    EXPECT_EQ(trackInteger(file, 2, "tkhd.alternate_group"), 7u);
    // Room for the three letters of the language code and the closing zero.
    char code[4] = {};
    MP4GetTrackLanguage(file, 2, code);
    EXPECT_STREQ(code, "deu");

    // New in the file (not muxed): every field but the start offset.
    KRTrack fresh(url, 3, file);
    // Clearing the muxed flag is what makes the writer treat the track as new in the file,
    // although the constructor read it from there.
    fresh.setMuxed(false);
    MP4SetTrackIntegerProperty(file, 3, "tkhd.alternate_group", 5);
    MP4SetTrackLanguage(file, 3, "deu");
    // Bit 1 of the flags means enabled and bit 2 in the movie, so 3 is both. The model read the
    // track as disabled before this line, so its write has to clear bit 1 and leave 2.
    MP4SetTrackIntegerProperty(file, 3, "tkhd.flags", 3);
    // The start offset is kept in the edit list, so an unchanged number of edits is the sign that
    // no offset was written.
    const uint32_t editsBefore = MP4GetTrackNumberOfEdits(file, 3);
    fresh.setDuration(fresh.duration());  // plain setter, no mark
    // Guards the premise of this part: with no marks set, whatever the write stores is due to the
    // cleared muxed flag alone.
    ASSERT_TRUE(fresh.updatedProperty().isEmpty());
    ASSERT_TRUE(fresh.writeToFile(file, nullptr));
    EXPECT_EQ(trackInteger(file, 3, "tkhd.alternate_group"), fresh.alternate_group());
    MP4GetTrackLanguage(file, 3, code);
    // "eng" is the language the model read at construction, before "deu" was put into the file.
    EXPECT_STREQ(code, "eng");
    EXPECT_EQ(trackInteger(file, 3, "tkhd.flags"), 2u);  // the fixture's AC-3 track is disabled
    EXPECT_EQ(MP4GetTrackNumberOfEdits(file, 3), editsBefore);

    // A marked offset is applied.
    KRTrack delayed(url, 1, file);
    // This track is still muxed, so the offset reaches the file through its change mark. It is
    // read back with the library's own reader from the open handle.
    delayed.setStartOffset(1000);
    ASSERT_TRUE(delayed.writeToFile(file, nullptr));
    EXPECT_EQ(readTrackStartOffset(file, 1), 1000);
    MP4Close(file, 0);
}

// Default-constructed tracks have no id. Each type must refuse the write and report the same
// domain and code, while the subtitle track has a description of its own.
TEST(TrackBase, WritesWithoutAnIdFailWithTheirError)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "file_movie.mp4");
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    struct Case {
        std::shared_ptr<KRTrack> track;
        const char* description;
    };
    const Case cases[] = {
        {std::make_shared<KRTrack>(), "Failed to modify track"},
        {std::make_shared<KRVideoTrack>(), "Failed to modify track"},
        {std::make_shared<KRAudioTrack>(), "Failed to modify track"},
        {std::make_shared<KRClosedCaptionTrack>(), "Failed to modify track"},
        {std::make_shared<KRSubtitleTrack>(), "Error: couldn't mux subtitle track"},
    };
    for (const Case& c : cases) {
        // An open file and a null handle must end in the same error, so the refusal can't depend
        // on the handle being usable.
        for (MP4FileRef handle : {file, MP4FileRef(nullptr)}) {
            // A new error object for each round keeps the result of an earlier failure from
            // passing as this one's.
            KRError error;
            EXPECT_FALSE(c.track->writeToFile(handle, &error)) << c.description;
            EXPECT_EQ(error.domain(), KRErrorDomain);
            EXPECT_EQ(error.code(), KRErrorTrackWrite);
            EXPECT_EQ(error.localizedDescription().toStdString(), c.description);
            // And without an error object to fill.
            EXPECT_FALSE(c.track->writeToFile(handle, nullptr));
        }
    }
    // The cast is unchecked and relies on the closed caption track being the fourth entry of the
    // table. A refused write must not leave the track marked as muxed.
    EXPECT_FALSE(std::static_pointer_cast<KRClosedCaptionTrack>(cases[3].track)->muxed());
    MP4Close(file, 0);
}

// The importer's end is read before the queue: a last sample stored while
// the muxer looks is taken, not left behind.
TEST(TrackBase, CopyNextSampleTakesEveryQueuedSample)
{
    auto importer = std::make_shared<FakeImporter>();
    KRTrack track;
    // The helper holds the importer weakly, so the local shared pointer has to stay alive for as
    // long as samples are fetched.
    track.muxerHelper()->importer = importer;
    auto queue = std::make_shared<KRFifo>();
    track.muxerHelper()->sampleQueue = queue;

    queue->enqueue(sample(1));
    importer->isDone = true;
    // The importer has already ended, but one sample is queued. The call that takes it must not
    // set done; the following call, which finds the queue empty, does.
    EXPECT_NE(track.copyNextSample(), nullptr);
    EXPECT_FALSE(track.muxerHelper()->done);
    EXPECT_EQ(track.copyNextSample(), nullptr);
    EXPECT_TRUE(track.muxerHelper()->done);

    // The demux thread stores its last sample and ends between the muxer's
    // two tests (here: while the muxer asks whether it is done).
    KRTrack racing;
    auto racingImporter = std::make_shared<FakeImporter>();
    auto racingQueue = std::make_shared<KRFifo>();
    racing.muxerHelper()->importer = racingImporter;
    racing.muxerHelper()->sampleQueue = racingQueue;
    // The first query stores the sample and then ends the import; the isDone test keeps later
    // queries from adding another. A muxer that looked at the queue first would find it empty,
    // then see the import ended, and lose the sample.
    racingImporter->onDone = [&] {
        if (!racingImporter->isDone) {
            racingQueue->enqueue(sample(1));
            racingImporter->isDone = true;
        }
    };
    EXPECT_NE(racing.copyNextSample(), nullptr);
    EXPECT_FALSE(racing.muxerHelper()->done);
    EXPECT_EQ(racing.copyNextSample(), nullptr);
    EXPECT_TRUE(racing.muxerHelper()->done);

    // A track whose importer is gone delivers nothing and ends.
    KRTrack orphan;
    orphan.muxerHelper()->importer = std::make_shared<FakeImporter>();  // released at once
    EXPECT_EQ(orphan.copyNextSample(), nullptr);
    EXPECT_TRUE(orphan.muxerHelper()->done);
}

TEST(TrackBase, CopyKeepsFieldsAndOnlyTheImporter)
{
    auto importer = std::make_shared<FakeImporter>();
    KRAudioTrack track;
    track.setId(3);
    track.setSourceId(7);
    track.setFormat(QStringLiteral("AC-3"));
    track.setName(QStringLiteral("Commentary"));
    track.setChannels(6);
    track.setDataLength(1234);
    track.muxerHelper()->importer = importer;
    track.muxerHelper()->sampleQueue = std::make_shared<KRFifo>();
    track.muxerHelper()->converter = nullptr;
    track.muxerHelper()->done = true;
    track.setMuxed(true);
    track.setNeedConversion(true);

    // copy() returns a base pointer, so the dynamic cast also checks that the copy is still a
    // sound track and was not cut down to KRTrack.
    const auto copy = std::dynamic_pointer_cast<KRAudioTrack>(track.copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Id(), 3u);
    EXPECT_EQ(copy->sourceId(), 7u);
    EXPECT_EQ(copy->name(), QStringLiteral("Commentary"));
    EXPECT_EQ(copy->channels(), 6u);
    EXPECT_EQ(copy->dataLength(), 1234u);
    // The change marks travel with the copy, while the muxed, edited and conversion flags set on
    // the original start out false again.
    EXPECT_EQ(copy->updatedProperty(), track.updatedProperty());
    EXPECT_FALSE(copy->muxed());
    EXPECT_FALSE(copy->isEdited());
    EXPECT_FALSE(copy->needConversion());
    EXPECT_EQ(copy->mediaType(), QStringLiteral("Sound Track"));
    ASSERT_TRUE(copy->hasMuxerHelper());
    // Both tracks read from the same importer, but the queue and the done flag belong to one run
    // of the muxer. Sharing the queue would let the copy take samples meant for the original.
    EXPECT_EQ(copy->muxerHelper()->importer.lock(), importer);
    EXPECT_EQ(copy->muxerHelper()->sampleQueue, nullptr);
    EXPECT_FALSE(copy->muxerHelper()->done);
}

TEST(TrackBase, ArchiveRoundTripAndAnOldVersionWithoutDataLength)
{
    KRTrack track;
    track.setId(4);
    track.setSourceId(9);
    track.setSourceURL(QUrl::fromLocalFile(QStringLiteral("/films/source.mkv")));
    track.setFormat(QStringLiteral("Text"));
    track.setSourceFormat(QStringLiteral("SSA"));
    track.setName(QStringLiteral("Signs"));
    track.setLanguage(QStringLiteral("Russian"));
    track.setEnabled(false);
    track.setAlternate_group(2);
    // A negative offset shows that the sign survives the archive, which an unsigned field would
    // lose.
    track.setStartOffset(-1500);
    track.setDataLength(99999);
    track.setDuration(60000);
    track.setNeedConversion(true);

    KRError error;
    const QByteArray data = KRKeyedArchiver::archivedDataWithRootObject(track, &error);
    auto back = KRKeyedUnarchiver::unarchivedObject<KRTrack>(data, &error);
    ASSERT_NE(back, nullptr) << error.localizedRecoverySuggestion().toStdString();
    EXPECT_EQ(back->Id(), 4u);
    EXPECT_EQ(back->sourceId(), 9u);
    EXPECT_EQ(back->sourceURL(), track.sourceURL());
    EXPECT_EQ(back->format(), track.format());
    EXPECT_EQ(back->sourceFormat(), track.sourceFormat());
    EXPECT_EQ(back->name(), track.name());
    EXPECT_EQ(back->language(), track.language());
    EXPECT_FALSE(back->enabled());
    EXPECT_EQ(back->alternate_group(), 2u);
    EXPECT_EQ(back->startOffset(), -1500);
    EXPECT_EQ(back->dataLength(), 99999u);
    EXPECT_EQ(back->duration(), 60000u);
    EXPECT_TRUE(back->needConversion());
    EXPECT_TRUE(back->isEdited());
    EXPECT_EQ(back->updatedProperty(), track.updatedProperty());
    // The muxer helper is state of a running job and is not restored, so an unarchived track comes
    // back without one.
    EXPECT_FALSE(back->hasMuxerHelper());

    // The same archive as version 1, which had no data length.
    QCborMap root = QCborValue::fromCbor(data).toMap();
    QCborMap object = root.value(QStringLiteral("root")).toMap();
    // Just the version number is lowered and the other entries stay as they were. The expected
    // length of 0 therefore shows that the reader goes by the version and not by whether an entry
    // is present.
    object.insert(QStringLiteral("KRTrackVersion"), 1);
    // QCborMap is a value type and object is a copy, so the change has no effect until it is put
    // back into the root.
    root.insert(QStringLiteral("root"), object);
    back = KRKeyedUnarchiver::unarchivedObject<KRTrack>(root.toCborValue().toCbor(), &error);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->dataLength(), 0u);
    EXPECT_EQ(back->duration(), 60000u);
}

TEST(TrackBase, DescriptionRateOfATrackWithoutDuration)
{
    KRTrack track;
    track.setDataLength(5000);
    track.setFormat(QStringLiteral("AAC"));
    // With a duration of 0 the rate can't be divided out, and the description must say 0. The
    // commas on both sides make the whole number match.
    EXPECT_TRUE(track.description().contains(QStringLiteral(", 0 kbit/s,"))) << track.description().toStdString();
    // 5000 bytes in 1000 ms are 5 bytes, or 40 bits, per millisecond, and that equals 40 kbit/s.
    track.setDuration(1000);  // 5 bytes per millisecond
    EXPECT_TRUE(track.description().contains(QStringLiteral(", 40 kbit/s,"))) << track.description().toStdString();
}

}  // namespace
