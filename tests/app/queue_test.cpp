// The batch queue without its window: items and their archive, the saved
// queue across a restart, and runs of the worker over Matroska files made
// by mkvmerge, with ffprobe reading what the queue wrote.
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "app/queue/VNQueueController.h"
#include "app/queue/VNQueueItem.h"
#include "app/prefs/VNPrefsController.h"
#include "framework/model/KRAudioTrack.h"
#include "framework/model/KRFile.h"
#include "framework/store/KRKeyedArchiver.h"
#include "framework/model/KRMetadata.h"
#include "framework/model/KRTrack.h"
#include "metadata/VNDownloadCache.h"
#include "mp4/mp4.h"
#include "tests/app/support/app_test_env.h"
#include "tests/app/support/queue_test_support.h"
#include "tests/metadata/support/fake_http_server.h"
#include "tests/support/test_support.h"

using namespace vantrel::apptest;
using vantrel::test::FakeHttpServer;
using vantrel::test::FakeResponse;

namespace {

// Puts the streams of a file into one line, in file order, such as "h264 aac/2 ac3/6 mov_text".
// One comparison then checks number, order, codecs and channel counts together.
QString codecs(const QList<QJsonObject>& streams)
{
    QStringList names;
    for (const QJsonObject& stream : streams) {
        QString name = stream.value("codec_name").toString();
        // Only streams that report channels get the count, so video and subtitles stay bare names.
        if (stream.contains("channels"))
            name += QStringLiteral("/%1").arg(stream.value("channels").toInt());
        names.append(name);
    }
    return names.join(QLatin1Char(' '));
}

// A stream without tags gives an empty string, because Qt turns a missing JSON value into an empty
// object or string.
QString language(const QJsonObject& stream)
{
    return stream.value("tags").toObject().value("language").toString();
}

// Sorted by name, so it can be compared with a fixed list. Hidden files are not listed; a test
// that looks for leftovers has to ask for them itself.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The program's log messages (Qt's) while one lives.
class LoggedMessages {
public:
    // Qt has one message handler for the whole process. The one replaced is kept and put back by
    // the destructor, so two of these must end in the reverse order of their making.
    LoggedMessages() { _previous = qInstallMessageHandler(&LoggedMessages::handler); }
    ~LoggedMessages() { qInstallMessageHandler(_previous); }
    // Static because the handler is a plain function without an object. The lines therefore stay
    // after the object is gone, and a test has to clear them before it starts to collect.
    static QStringList& lines()
    {
        static QStringList all;
        return all;
    }

private:
    // Messages are recorded but not passed on to the earlier handler, so they do not show in the
    // test's output.
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message) { lines().append(message); }
    QtMessageHandler _previous = nullptr;
};

}  // namespace

// ---- Items ----------------------------------------------------------------------------------------------

TEST(QueueItem, SixtyFourBitDataFromTheSourceSizeAbove4200000000Bytes)
{
    vantrel::test::TempDir dir;
    struct Case {
        const char* name;
        qint64 size;  // -1: no such file
        bool sixtyFour;
    };
    // The first two sizes differ by one byte and stand on either side of the limit, which shows
    // that the comparison is strict. A file that does not exist counts as small.
    const Case cases[] = {
        {"exactly.mkv", 4200000000LL, false},
        {"one-more.mkv", 4200000001LL, true},
        {"small.mkv", 10, false},
        {"missing.mkv", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QString::fromStdString(dir.file(c.name));
        if (c.size >= 0) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Sets the length without writing the bytes, so on a file system with sparse files a
            // case of over four gigabytes takes hardly any room or time.
            ASSERT_TRUE(file.resize(c.size));  // sparse
        }
        const VNQueueItemRef item = VNQueueItem::itemWithURL(QUrl::fromLocalFile(path));
        EXPECT_EQ(item->attributes().value(KR64BitData).toBool(), c.sixtyFour);
        // For a small source the key is absent and not stored as false, so the attributes are
        // wholly empty.
        EXPECT_EQ(item->attributes().isEmpty(), !c.sixtyFour);
        EXPECT_EQ(item->status(), VNQueueItemNew);
        EXPECT_TRUE(item->destURL().isEmpty());
        EXPECT_EQ(item->mp4File(), nullptr);
    }
}

TEST(QueueItem, FileItemsTakeTheirSourceAndCompletionLetsTheFileGo)
{
    auto file = std::make_shared<KRFile>();
    auto track = std::make_shared<KRAudioTrack>();
    track->setSourceURL(QUrl::fromLocalFile("/films/Film.mkv"));
    file->addTrack(track);
    // Without a destination the item takes its URL from the source of its track, and the
    // destination stays empty. With a chosen one, as below, both URLs are the chosen place.
    const VNQueueItemRef unsaved = VNQueueItem::itemWithMP4(file);
    EXPECT_EQ(unsaved->URL(), QUrl::fromLocalFile("/films/Film.mkv"));
    EXPECT_EQ(unsaved->status(), VNQueueItemReady);
    EXPECT_TRUE(unsaved->destURL().isEmpty());

    const QUrl chosen = QUrl::fromLocalFile("/films/Chosen.m4v");
    const VNQueueItemRef toPlace = VNQueueItem::itemWithMP4(file, chosen, {{KR64BitTime, true}});
    EXPECT_EQ(toPlace->URL(), chosen);
    EXPECT_EQ(toPlace->destURL(), chosen);
    EXPECT_TRUE(toPlace->destinationChosen());
    EXPECT_TRUE(toPlace->attributes().value(KR64BitTime).toBool());

    // While it is being written its file object is the worker's: the
    // archive leaves it out.
    toPlace->setStatus(VNQueueItemWorking);
    // Archived and read back in memory, which is the path an item takes through the saved queue.
    const VNQueueItemRef saved =
        KRKeyedUnarchiver::unarchivedObject<VNQueueItem>(KRKeyedArchiver::archivedDataWithRootObject(*toPlace));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->mp4File(), nullptr);
    // Leaving the file object out of the archive must not take it from the live item, which still
    // needs it for the writing.
    EXPECT_NE(toPlace->mp4File(), nullptr);

    toPlace->setStatus(VNQueueItemCompleted);
    // Completion goes further than the working state: the live item drops its file object too, not
    // just the archived copy.
    EXPECT_EQ(toPlace->mp4File(), nullptr);
    const VNQueueItemRef back =
        KRKeyedUnarchiver::unarchivedObject<VNQueueItem>(KRKeyedArchiver::archivedDataWithRootObject(*toPlace));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->mp4File(), nullptr);
    EXPECT_EQ(back->status(), VNQueueItemCompleted);
}

TEST(QueueItem, ArchiveKeepsEveryStatusAndRefusesANewerVersion)
{
    auto file = std::make_shared<KRFile>();
    file->addTrack(std::make_shared<KRAudioTrack>());
    // A cancelled item is used because it keeps its file object in the archive, so the track count
    // can be checked after reading. A working or completed one would come back without it.
    const VNQueueItemRef item = VNQueueItem::itemWithMP4(file, QUrl::fromLocalFile("/out/A.mp4"), {{KR64BitData, true}});
    item->setStatus(VNQueueItemCancelled);
    item->setStatusText("why");
    const QByteArray data = KRKeyedArchiver::archivedDataWithRootObject(*item);
    KRError error;
    const VNQueueItemRef back = KRKeyedUnarchiver::unarchivedObject<VNQueueItem>(data, &error);
    ASSERT_TRUE(back) << error.localizedDescription().toStdString();
    EXPECT_EQ(back->status(), VNQueueItemCancelled);
    EXPECT_EQ(back->destURL(), QUrl::fromLocalFile("/out/A.mp4"));
    EXPECT_TRUE(back->attributes().value(KR64BitData).toBool());
    EXPECT_TRUE(back->destinationChosen());
    EXPECT_EQ(back->statusText(), "why");
    ASSERT_TRUE(back->mp4File());
    EXPECT_EQ(back->mp4File()->tracksCount(), 1u);

    // The version, then unknown statuses and attribute values.
    struct Case {
        const char* name;
        QString key;
        QVariant value;
        bool readable;
    };
    // The first row shows that an archive written by hand with so few keys can be read, even with
    // no status in it. The last row has the status as text: a digit in a string is refused and not
    // converted.
    const Case cases[] = {
        {"version 1", "VNQueueItemTagEncodeVersion", 1, true},
        {"version 2", "VNQueueItemTagEncodeVersion", 2, false},
        {"status 9", "VNQueueItemStatus", 9, false},
        {"status text", "VNQueueItemStatus", QString("3"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KRKeyedArchiver archiver;
        // Writes under the class name of a queue item, so the unarchiver reads it as one, but with
        // just a file URL and the key of the case. A local struct cannot capture variables, so it
        // holds a pointer to the case.
        struct Writer {
            const Case* c;
            static QString classArchiveName() { return QStringLiteral("VNQueueItem"); }
            void encodeWithCoder(KRKeyedArchiver& coder) const
            {
                coder.encodeUrl("VNQueueItemFileURL", QUrl::fromLocalFile("/a.mkv"));
                coder.encodeVariant(c->key, c->value);
            }
        } writer{&c};
        archiver.encodeObject("root", writer);
        const bool read = bool(KRKeyedUnarchiver::unarchivedObject<VNQueueItem>(archiver.encodedData()));
        EXPECT_EQ(read, c.readable);
    }
}

// ---- The saved queue ------------------------------------------------------------------------------------

TEST(QueueArchive, TheQueueSurvivesARestartAndTheWorkingItemComesBackFailed)
{
    QueueFolders folders;
    {
        // The block ends the first queue's life before the second is made, so whatever the second
        // shows has come from the file.
        auto queue = makeQueue(folders);
        queue->addItems({VNQueueItem::itemWithURL(QUrl::fromLocalFile("/films/a.mkv")),
                         VNQueueItem::itemWithURL(QUrl::fromLocalFile("/films/b.mkv")),
                         VNQueueItem::itemWithURL(QUrl::fromLocalFile("/films/c.mkv"))},
                        {0, 1, 2});
        // The statuses are set by hand, without a run, to save the queue as it would look if the
        // program ended in the middle of an item.
        queue->items()[1]->setStatus(VNQueueItemWorking);
        queue->items()[2]->setStatus(VNQueueItemCancelled);
        // The folder of the queue file is made by the save.
        ASSERT_FALSE(QFileInfo::exists(QFileInfo(folders.queueFile()).absolutePath()));
        ASSERT_TRUE(queue->saveQueueToDisk());
    }
    auto queue = makeQueue(folders);
    ASSERT_EQ(queue->items().size(), 3);
    EXPECT_EQ(queue->items()[0]->URL().fileName(), "a.mkv");
    EXPECT_EQ(queue->items()[0]->status(), VNQueueItemNew);
    // Nothing is working on the item after a restart, so it cannot keep the working status. It
    // comes back failed, with a text that tells the user why.
    EXPECT_EQ(queue->items()[1]->status(), VNQueueItemFailed);
    EXPECT_FALSE(queue->items()[1]->statusText().isEmpty());
    EXPECT_EQ(queue->items()[2]->status(), VNQueueItemCancelled);
    // The failed one is not picked again.
    EXPECT_EQ(queue->firstItemInQueue(), queue->items()[0]);
    // The badge counts the items that are not completed: one new, one failed and one cancelled
    // give 3. In the run of three files below, two completed and one failed give 1.
    EXPECT_EQ(queue->dockBadge(), "3");
}

TEST(QueueArchive, AnUnreadableOrNewerQueueFileIsMovedAsideNotDeleted)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    KRKeyedArchiver newer;
    // Holds nothing but a version number, 7, which is above the version 1 that can be read.
    struct NewerItem {
        static QString classArchiveName() { return QStringLiteral("VNQueueItem"); }
        void encodeWithCoder(KRKeyedArchiver& coder) const { coder.encodeInt32("VNQueueItemTagEncodeVersion", 7); }
    };
    newer.encodeObjectList("root", std::vector<std::shared_ptr<NewerItem>>{std::make_shared<NewerItem>()});
    KRKeyedArchiver wrongClass;
    // A well-formed archive whose list element carries the name of another class: the bytes
    // decode, but the element is not a queue item.
    struct Stranger {
        static QString classArchiveName() { return QStringLiteral("KRFile"); }
        void encodeWithCoder(KRKeyedArchiver&) const {}
    };
    wrongClass.encodeObjectList("root", std::vector<std::shared_ptr<Stranger>>{std::make_shared<Stranger>()});
    const Case cases[] = {
        {"garbage", QByteArray("not an archive at all")},
        {"newer", newer.encodedData()},
        {"a class that is no item", wrongClass.encodedData()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueueFolders folders;
        // No save has run for these folders, so the folder of the queue file has to be made here.
        QDir().mkpath(QFileInfo(folders.queueFile()).absolutePath());
        QFile file(folders.queueFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        // Closed before the queue is made, so that all the bytes are on disk when it reads them.
        file.close();

        // The list is shared by all cases, so the messages of the case before would be counted
        // again without this.
        LoggedMessages::lines().clear();
        // Declared outside the block so that the queue outlives the log: messages are collected
        // just while the saved file is being loaded.
        std::unique_ptr<VNQueueController> queue;
        {
            LoggedMessages log;
            queue = makeQueue(folders);
        }
        EXPECT_TRUE(queue->items().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(folders.queueFile()));
        ASSERT_FALSE(queue->setAsideQueuePath().isEmpty());
        QFile aside(queue->setAsideQueuePath());
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        // The bytes are compared whole, so setting the file aside may neither rewrite nor shorten
        // it.
        EXPECT_EQ(aside.readAll(), c.bytes);
        // Said once, naming where the file went.
        const QStringList said = LoggedMessages::lines().filter(QStringLiteral("queue"), Qt::CaseInsensitive);
        // Of the messages logged, those that mention the queue are counted, so an unrelated
        // message from Qt does not fail the test.
        ASSERT_EQ(said.size(), 1) << LoggedMessages::lines().join(u'\n').toStdString();
        EXPECT_TRUE(said.first().contains(QDir::toNativeSeparators(queue->setAsideQueuePath())))
            << said.first().toStdString();
    }
}

// ---- Runs ------------------------------------------------------------------------------------------------

class QueueRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearSettings();
        VNPrefsController::registerUserDefaults();
        // Set after the defaults are registered. The tests compare exact lists of streams, which
        // an additional track would break.
        setSetting("chaptersPreviewTrack", "NO");
    }
    void TearDown() override { clearSettings(); }

    // A member, so the folders are still there when a queue that a test holds as a local variable
    // is destroyed.
    QueueFolders folders;
};

TEST_F(QueueRun, ThreeFilesGiveTwoOutputsAndAFailureWithItsReason)
{
    const QUrl film = folders.source("queue_film.mkv", "Name.mkv");
    // The sidecar of the first film: it begins with the same base name, and the rus in its name is
    // the language expected of the fourth stream.
    folders.source("queue_film.rus.srt", "Name.rus.srt");
    // Neither is Name.mkv's: a shorter base name, and upper case.
    folders.source("queue_film.rus.srt", "Nam.srt");
    folders.source("queue_film.rus.srt", "Name.eng.SRT");
    const QUrl plain = folders.source("queue_plain.mkv", "Plain.mkv");
    // A block of one repeated byte has no Matroska header, so the item fails at opening and not in
    // the middle of writing.
    const QUrl damaged = folders.writeSource("Damaged.mkv", QByteArray(4096, '\x5a'));

    // The counter is handed to the queue and is expected to reach 1: once for the run, not once
    // for each of the three items.
    int assertions = 0;
    auto queue = makeQueue(folders, &assertions);
    // Attached before the items are added, so no error signal can be missed.
    QSignalSpy errors(queue.get(), &VNQueueController::errorPresented);
    queue->addItems({VNQueueItem::itemWithURL(film), VNQueueItem::itemWithURL(plain),
                     VNQueueItem::itemWithURL(damaged)},
                    {0, 1, 2});
    ASSERT_TRUE(runToEnd(*queue));

    EXPECT_EQ(queue->countLabel(), "Done.");
    EXPECT_EQ(queue->status(), VNQueueDone);
    EXPECT_EQ(queue->startTitle(), "Start");
    EXPECT_FALSE(queue->progressVisible());
    EXPECT_EQ(assertions, 1);
    ASSERT_EQ(queue->items().size(), 3);
    EXPECT_EQ(queue->items()[0]->status(), VNQueueItemCompleted);
    EXPECT_EQ(queue->items()[1]->status(), VNQueueItemCompleted);
    EXPECT_EQ(queue->items()[2]->status(), VNQueueItemFailed);
    EXPECT_TRUE(queue->items()[2]->statusText().contains("could not be opened")) << queue->items()[2]->statusText().toStdString();
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(queue->dockBadge(), "1");
    // The failed item leaves nothing in the output folder, not even a partial file.
    EXPECT_EQ(filesIn(folders.out()), QStringList({"Name.mp4", "Plain.mp4"}));

    const QList<QJsonObject> first = probeStreams(folders.out() + "/Name.mp4");
    // The AC-3 track gives two streams, a stereo AAC copy and the original with six channels. A
    // single subtitle stream shows that the two files with other names were not taken.
    EXPECT_EQ(codecs(first), "h264 aac/2 ac3/6 mov_text");
    ASSERT_EQ(first.size(), 4);
    EXPECT_EQ(language(first[3]), "rus");
    EXPECT_EQ(vantrel::test::decodeErrors((folders.out() + "/Name.mp4").toStdString()), "");
    EXPECT_EQ(codecs(probeStreams(folders.out() + "/Plain.mp4")), "h264 aac/2");
    EXPECT_EQ(vantrel::test::decodeErrors((folders.out() + "/Plain.mp4").toStdString()), "");

    // The saved queue holds the outcome.
    auto restarted = makeQueue(folders);
    // Read from disk by a second queue while the first still exists, so the run itself must have
    // saved the outcome.
    ASSERT_EQ(restarted->items().size(), 3);
    EXPECT_EQ(restarted->items()[2]->status(), VNQueueItemFailed);
    EXPECT_EQ(restarted->items()[0]->destURL(), QUrl::fromLocalFile(folders.out() + "/Name.mp4"));
}

// A source cut short is written with what it holds: its item completes,
// shows what was lost as its status text, under the warning mark rather
// than the plain tick, and presents no error; a whole source beside it
// keeps the tick. The saved queue keeps the mark.
TEST_F(QueueRun, ASourceCutShortCompletesWithAWarning)
{
    const QUrl cut = folders.source("queue_cut.mkv", "Cut.mkv");
    const QUrl plain = folders.source("queue_plain.mkv", "Plain.mkv");
    auto queue = makeQueue(folders);
    QSignalSpy errors(queue.get(), &VNQueueController::errorPresented);
    queue->addItems({VNQueueItem::itemWithURL(cut), VNQueueItem::itemWithURL(plain)}, {0, 1});
    ASSERT_TRUE(runToEnd(*queue));

    const VNQueueItemRef item = queue->items()[0];
    ASSERT_EQ(item->status(), VNQueueItemCompleted) << item->statusText().toStdString();
    EXPECT_TRUE(item->hasWarnings());
    // The match stops before the total size, so it fixes the number of bytes that were there but
    // not the length the source claims.
    EXPECT_TRUE(item->statusText().startsWith("\"Cut.mkv\" could not be read whole: it ends early (30000 of its "))
        << item->statusText().toStdString();
    EXPECT_EQ(VNQueueController::statusImageName(*item), "EncodeWarning");
    const QModelIndex status = queue->index(0, VNQueueController::StatusColumn);
    EXPECT_EQ(queue->data(status, Qt::DisplayRole).toString(), item->statusText());
    // QIcon has no comparison operator, so the cache keys are compared: different keys show that
    // the two rows do not share one picture.
    EXPECT_NE(queue->data(status, Qt::DecorationRole).value<QIcon>().cacheKey(),
              queue->data(queue->index(1, VNQueueController::StatusColumn), Qt::DecorationRole)
                  .value<QIcon>()
                  .cacheKey());
    EXPECT_TRUE(QFileInfo::exists(folders.out() + "/Cut.mp4"));
    EXPECT_EQ(errors.count(), 0);

    const VNQueueItemRef whole = queue->items()[1];
    ASSERT_EQ(whole->status(), VNQueueItemCompleted) << whole->statusText().toStdString();
    EXPECT_FALSE(whole->hasWarnings());
    // An empty text on the whole source shows that the warning belongs to its item and does not
    // carry over to the next.
    EXPECT_EQ(whole->statusText(), "");
    EXPECT_EQ(VNQueueController::statusImageName(*whole), "EncodeComplete");

    auto restarted = makeQueue(folders);
    ASSERT_EQ(restarted->items().size(), 2);
    EXPECT_EQ(VNQueueController::statusImageName(*restarted->items()[0]), "EncodeWarning");
    EXPECT_EQ(restarted->items()[0]->statusText(), item->statusText());
}

TEST_F(QueueRun, AnAC3TrackGetsItsProLogicIICopyBeforeItStillEnabled)
{
    setSetting("VNAudioConvertAC3", "YES");
    const QUrl film = folders.source("queue_film.mkv", "Film.mkv");
    auto queue = makeQueue(folders);
    // What the muxer is asked for: an AAC copy with the Pro Logic II
    // mixdown, the fallback of the AC-3 track after it.
    KRError error;
    // Prepares the file object as a run would but writes nothing, so the tracks can be looked at
    // before the muxer gets them. The same source is queued separately afterwards.
    const std::shared_ptr<KRFile> prepared = queue->prepareQueueItem(film, &error);
    ASSERT_TRUE(prepared);
    // Three tracks: the video, the AAC copy at index 1 and the AC-3 original at index 2. The copy
    // has to come first, since the order here becomes the order in the output.
    ASSERT_EQ(prepared->tracksCount(), 3u);
    const auto copy = std::dynamic_pointer_cast<KRAudioTrack>(prepared->trackAtIndex(1));
    const auto original = std::dynamic_pointer_cast<KRAudioTrack>(prepared->trackAtIndex(2));
    ASSERT_TRUE(copy && original);
    EXPECT_TRUE(copy->needConversion());
    EXPECT_EQ(copy->format(), "AAC");
    EXPECT_EQ(copy->mixdownType(), "VNDolbyPlIIMixdown");
    EXPECT_FALSE(original->needConversion());
    EXPECT_EQ(original->format(), "AC-3");
    // The link runs from the AC-3 track back to the copy, so a player that cannot decode AC-3 can
    // be led to the AAC track.
    EXPECT_EQ(original->fallbackTrack(), copy);

    queue->addItem(VNQueueItem::itemWithURL(film));
    ASSERT_TRUE(runToEnd(*queue));
    const VNQueueItemRef item = queue->items().first();
    ASSERT_EQ(item->status(), VNQueueItemCompleted) << item->statusText().toStdString();

    const QString output = folders.out() + "/Film.mp4";
    EXPECT_EQ(codecs(probeStreams(output)), "h264 aac/2 ac3/6");
    EXPECT_EQ(vantrel::test::decodeErrors(output.toStdString()), "");
    // The output is opened again with the framework, because the line of codec names shows neither
    // the enabled flag nor the fallback link.
    const std::shared_ptr<KRFile> written = KRFile::initWithExistingFile(QUrl::fromLocalFile(output), nullptr);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->tracksCount(), 3u);
    const auto aac = written->trackAtIndex(1);
    const auto ac3 = std::dynamic_pointer_cast<KRAudioTrack>(written->trackAtIndex(2));
    ASSERT_TRUE(ac3);
    EXPECT_TRUE(ac3->enabled());
    // Compares object identity within the reopened file: the link has to lead to the very track at
    // index 1, not to one that merely resembles it.
    EXPECT_EQ(ac3->fallbackTrack(), aac);
}

TEST_F(QueueRun, AnOutputNeverReplacesAFileItDidNotWrite)
{
    // A file of the output's name is there; two sources share a base name.
    const QUrl film = folders.source("queue_plain.mkv", "Film.mkv");
    // Two files of one name cannot share a folder, so the twin gets a folder of its own and is
    // copied there directly.
    QDir().mkpath(folders.src() + "/other");
    const QString twinPath = folders.src() + "/other/Film.mkv";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(vantrel::test::fixture("queue_plain.mkv")), twinPath));
    const QString existing = folders.out() + "/Film.mp4";
    {
        // The block closes the file, so its text is on disk before the queue looks for a free
        // name.
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's own file");
    }
    auto queue = makeQueue(folders);
    // Both sources ask for Film.mp4. That name is taken by the existing file, so the first output
    // becomes "Film (2).mp4"; this is then taken as well, and the second becomes "Film (3).mp4".
    queue->addItems({VNQueueItem::itemWithURL(film), VNQueueItem::itemWithURL(QUrl::fromLocalFile(twinPath))}, {0, 1});
    ASSERT_TRUE(runToEnd(*queue));

    QFile kept(existing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the user's own file");
    // The numbered names come first in the list because a space sorts before a dot.
    EXPECT_EQ(filesIn(folders.out()), QStringList({"Film (2).mp4", "Film (3).mp4", "Film.mp4"}));
    EXPECT_EQ(queue->items()[0]->destURL().fileName(), "Film (2).mp4");
    EXPECT_EQ(queue->items()[1]->destURL().fileName(), "Film (3).mp4");
    // The user did not ask for the new name, so the item's status text has to mention it.
    EXPECT_TRUE(queue->items()[0]->statusText().contains("Film (2).mp4"));
    EXPECT_EQ(codecs(probeStreams(folders.out() + "/Film (3).mp4")), "h264 aac/2");

    // Without the output folder the output goes beside the source, and a
    // subtitle source neither matches itself nor replaces anything.
    const QUrl subtitles = folders.source("queue_film.rus.srt", "Lines.srt");
    // From here on an output has no common folder; it goes to the folder of its own source.
    queue->setCustomDestination(false);
    queue->addItem(VNQueueItem::itemWithURL(subtitles));
    ASSERT_TRUE(runToEnd(*queue));
    const VNQueueItemRef item = queue->items().last();
    ASSERT_EQ(item->status(), VNQueueItemCompleted) << item->statusText().toStdString();
    EXPECT_EQ(item->destURL(), QUrl::fromLocalFile(folders.src() + "/Lines.mp4"));
    // A single subtitle stream: had the source been found again as its own sidecar, there would be
    // two.
    EXPECT_EQ(codecs(probeStreams(folders.src() + "/Lines.mp4")), "mov_text");
}

TEST_F(QueueRun, EachItemKeepsItsOwnSaveAttributes)
{
    // A document's file object written with 64-bit data, then a plain source.
    const QUrl first = folders.source("queue_plain.mkv", "First.mkv");
    const QUrl second = folders.source("queue_plain.mkv", "Second.mkv");
    auto queue = makeQueue(folders);
    KRError error;
    std::shared_ptr<KRFile> file = queue->prepareQueueItem(first, &error);
    ASSERT_TRUE(file) << error.localizedDescription().toStdString();
    const QUrl chosen = QUrl::fromLocalFile(folders.out() + "/Big.mp4");
    // The item with the 64-bit flag comes first on purpose. If the worker kept attributes from one
    // item to the next, the second file would get 64-bit offsets as well.
    queue->addItems({VNQueueItem::itemWithMP4(file, chosen, {{KR64BitData, true}}), VNQueueItem::itemWithURL(second)},
                    {0, 1});
    ASSERT_TRUE(runToEnd(*queue));
    ASSERT_EQ(queue->items()[0]->status(), VNQueueItemCompleted);
    ASSERT_EQ(queue->items()[1]->status(), VNQueueItemCompleted);

    // Lists the chunk offset boxes in file order, one per track: stco holds 32-bit offsets, co64
    // holds 64-bit ones. With a video and an audio track, two entries are expected for each file.
    const auto offsets = [](const QString& path) {
        QStringList kinds;
        for (const auto& box : vantrel::test::walkBoxes(path.toStdString()))
            if (box.type == "stco" || box.type == "co64")
                kinds.append(QString::fromStdString(box.type));
        return kinds;
    };
    EXPECT_EQ(offsets(chosen.toLocalFile()), QStringList({"co64", "co64"}));
    EXPECT_EQ(offsets(folders.out() + "/Second.mp4"), QStringList({"stco", "stco"}));
}

TEST_F(QueueRun, AnMP4ItemIsUpdatedInPlaceAndAnEmptyRunEndsAtOnce)
{
    auto queue = makeQueue(folders);
    // With no items there is nothing to wait for, yet the run still has to reach its end and show
    // the same final label.
    ASSERT_TRUE(runToEnd(*queue));
    EXPECT_EQ(queue->countLabel(), "Done.");

    const QUrl movie = folders.source("src_queue_plain.mp4", "Movie.m4v");
    folders.source("queue_film.rus.srt", "Movie.rus.srt");
    queue->addItem(VNQueueItem::itemWithURL(movie));
    ASSERT_TRUE(runToEnd(*queue));
    const VNQueueItemRef item = queue->items().first();
    ASSERT_EQ(item->status(), VNQueueItemCompleted) << item->statusText().toStdString();
    // Its destination is named all the same; nothing is written there.
    EXPECT_EQ(item->destURL().fileName(), "Movie.mp4");
    // An empty output folder shows that the named destination is not where the work was done.
    EXPECT_TRUE(filesIn(folders.out()).isEmpty());
    // The subtitle stream was added to the source file itself, after the two streams it had.
    EXPECT_EQ(codecs(probeStreams(movie.toLocalFile())), "h264 aac/2 mov_text");
}

// With the optimize option a written file is optimized before it takes its
// destination's place, and a file updated in place after its update.
TEST_F(QueueRun, OptimizedOutputsPutTheMovieFirstAndLeaveNothingBeside)
{
    const QUrl film = folders.source("queue_plain.mkv", "Film.mkv");
    const QUrl movie = folders.source("src_queue_plain.mp4", "Movie.m4v");
    auto queue = makeQueue(folders);
    queue->setOptimizeOption(true);
    QStringList labels;
    // Collects the labels as they change during the run, since the label of a step is gone once
    // the run is over. A label equal to the last one is skipped, because the signal also comes for
    // other changes.
    QObject::connect(queue.get(), &VNQueueController::stateChanged, [&] {
        if (labels.isEmpty() || labels.last() != queue->countLabel())
            labels.append(queue->countLabel());
    });
    queue->addItems({VNQueueItem::itemWithURL(film), VNQueueItem::itemWithURL(movie)}, {0, 1});
    ASSERT_TRUE(runToEnd(*queue));
    ASSERT_EQ(queue->items()[0]->status(), VNQueueItemCompleted) << queue->items()[0]->statusText().toStdString();
    ASSERT_EQ(queue->items()[1]->status(), VNQueueItemCompleted) << queue->items()[1]->statusText().toStdString();
    EXPECT_TRUE(labels.contains("Optimizing file 1 of 2.")) << labels.join(" | ").toStdString();
    EXPECT_TRUE(labels.contains("Optimizing file 2 of 2.")) << labels.join(" | ").toStdString();

    // Looks at the top level of the file only and keeps the order of moov and mdat. With moov
    // first, a player can start before it has the whole file.
    const auto movieFirst = [](const QString& path) {
        QStringList top;
        for (const auto& box : vantrel::test::walkBoxes(path.toStdString()))
            if (box.depth == 0 && (box.type == "moov" || box.type == "mdat"))
                top.append(QString::fromStdString(box.type));
        return top.join(' ');
    };
    EXPECT_EQ(movieFirst(folders.out() + "/Film.mp4"), "moov mdat");
    EXPECT_EQ(movieFirst(movie.toLocalFile()), "moov mdat");
    EXPECT_EQ(codecs(probeStreams(folders.out() + "/Film.mp4")), "h264 aac/2");
    // Hidden files are listed too, so a temporary file with a leading dot left by the optimizing
    // would be noticed.
    EXPECT_EQ(QDir(folders.out()).entryList(QDir::Files | QDir::Hidden), QStringList({"Film.mp4"}));
    EXPECT_EQ(QDir(folders.src()).entryList(QDir::Files | QDir::Hidden), QStringList({"Film.mkv", "Movie.m4v"}));
}

// The queue updates an MP4 item in place through the same open as every
// in-place edit, so another program holding the file open for changing it
// fails the item with the reason, leaves the file as it is, and a later
// run, once the file is free, does the item.
TEST_F(QueueRun, AnMP4ItemThatAnotherProgramIsChangingFailsWithTheReason)
{
    const QUrl movie = folders.source("src_queue_plain.mp4", "Movie.m4v");
    folders.source("queue_film.rus.srt", "Movie.rus.srt");
    const std::string path = movie.toLocalFile().toStdString();
    // The bytes are read before the file is opened for changing, to have a state that neither the
    // handle nor the queue has touched.
    const auto before = vantrel::test::readFile(path);
    // The open handle plays the part of the other program, and it stays open during the first run.
    MP4FileRef other = MP4Modify(path.c_str());
    ASSERT_NE(other, nullptr);

    auto queue = makeQueue(folders);
    queue->addItem(VNQueueItem::itemWithURL(movie));
    ASSERT_TRUE(runToEnd(*queue));
    const VNQueueItemRef item = queue->items().first();
    EXPECT_EQ(item->status(), VNQueueItemFailed);
    EXPECT_TRUE(item->statusText().contains("being changed by another program")) << item->statusText().toStdString();
    // Compared before the handle is closed, since closing a file opened for changing may itself
    // write to it.
    EXPECT_EQ(vantrel::test::readFile(path), before);
    ASSERT_TRUE(MP4Close(other, 0));

    // The source is queued again as a new item, because a failed one is not picked up by a later
    // run.
    queue->addItem(VNQueueItem::itemWithURL(movie));
    ASSERT_TRUE(runToEnd(*queue));
    const VNQueueItemRef again = queue->items().last();
    ASSERT_EQ(again->status(), VNQueueItemCompleted) << again->statusText().toStdString();
    EXPECT_EQ(codecs(probeStreams(movie.toLocalFile())), "h264 aac/2 mov_text");
}

TEST(QueueSidecars, SubtitlesNamedAfterTheSourceAreTaken)
{
    QueueFolders folders;
    // The content does not matter here: the sidecars are found by comparing names, so one byte is
    // enough.
    const QUrl movie = folders.writeSource("Movie.mkv", "x");
    struct Case {
        const char* name;
        bool taken;
    };
    // The base name has to start the file's name, in any case of letters, and need not be followed
    // by a dot: both MOVIE.fr.srt and Movies.srt are taken. The extension has to match exactly, so
    // SRT in capitals is not, nor is a name with a leading dot.
    const Case cases[] = {
        {"Movie.en.srt", true},   {"MOVIE.fr.srt", true}, {"Movie.srt", true},      {"Movie_ukr.srt", true},
        {"Movie-spa.srt", true},  {"Movies.srt", true},   {"Movie.SRT", false},     {"Mov.srt", false},
        {".Movie.de.srt", false}, {"Movie.en.txt", false},
    };
    for (const Case& c : cases)
        folders.source("queue_film.rus.srt", c.name);
    // A folder named like a sidecar. It is not in the table, so the comparison fails if it is
    // taken.
    QDir().mkpath(folders.src() + "/Movie.sub");
    auto queue = makeQueue(folders);
    QStringList taken;
    for (const auto& track : queue->loadSubtitles(movie))
        taken.append(QFileInfo(track->sourceURL().toLocalFile()).fileName());
    // Both lists are sorted, so the order in which the folder is read does not count.
    taken.sort();
    QStringList expected;
    for (const Case& c : cases)
        if (c.taken)
            expected.append(c.name);
    expected.sort();
    EXPECT_EQ(taken, expected);

    // A subtitle source is not its own sidecar.
    for (const auto& track : queue->loadSubtitles(QUrl::fromLocalFile(folders.src() + "/Movie.srt")))
        EXPECT_NE(QFileInfo(track->sourceURL().toLocalFile()).fileName(), "Movie.srt");
}

// ---- Unattended tagging ----------------------------------------------------------------------------------

class QueueTagging : public QueueRun {
protected:
    void SetUp() override
    {
        // The base class goes first because it clears the settings, which would wipe the addresses
        // stored below.
        QueueRun::SetUp();
        // The download cache is shared by the whole process. Its folder is remembered and replaced
        // by a temporary one, so replies kept from another test cannot answer for the server.
        _previousCache = VNDownloadCache::shared().folder();
        VNDownloadCache::shared().setFolder(QString::fromStdString(folders.dir.file("cache")));
        // This and the store addresses below point to the local server, so searches do not leave
        // the machine.
        setSetting("VNTheMovieDBAddress", server.url("tmdb/").toString());
        setSetting("VNTheMovieDBKey", "0123456789abcdef0123456789abcdef");
        setSetting("VNiTunesStoreAddress", server.url("store/").toString());
        setSetting("VNiTunesStoreSearchAddress", server.url("find/").toString());
    }
    void TearDown() override
    {
        VNDownloadCache::shared().setFolder(_previousCache);
        QueueRun::TearDown();
    }

    // Sets up the chain of requests that leads to a poster. The search gives id 348, the movie's
    // details give the path /alien.jpg, and the configuration gives the base address and the size
    // names. Joined, img/ with original and /alien.jpg makes /img/original/alien.jpg.
    void routeMovie()
    {
        server.routePath("/tmdb/3/search/movie",
                         FakeResponse::json(R"({"results": [{"id": 348, "title": "Alien", "release_date": "1979-05-25"}]})"));
        server.routePath("/tmdb/3/movie/348",
                         FakeResponse::json(R"({"id": 348, "title": "Alien", "release_date": "1979-05-25",
                             "overview": "In space no one can hear you scream.",
                             "images": {"posters": [{"file_path": "/alien.jpg"}]}})"));
        // The server's address is known only at run time, so the configuration reply is put
        // together here and not written as one fixed text.
        const QByteArray base = server.url("img/").toString().toUtf8();
        server.routePath("/tmdb/3/configuration",
                         FakeResponse::json(R"({"images": {"base_url": ")" + base + R"(", "secure_base_url": ")" + base +
                                            R"(", "poster_sizes": ["w92", "original"], "backdrop_sizes": ["w300"]}})"));
        // A real picture is encoded as JPEG, so that the downloaded bytes can go into the file as
        // cover art.
        QImage poster(40, 60, QImage::Format_RGB32);
        poster.fill(Qt::darkRed);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        poster.save(&buffer, "JPEG");
        server.routePath("/img/original/alien.jpg", FakeResponse::ok(jpeg, "image/jpeg"));
    }

    // Constructed before SetUp() runs, so its addresses are ready when the settings are written.
    FakeHttpServer server;

private:
    QString _previousCache;
};

TEST_F(QueueTagging, TheFileNameFindsTheTitleAndTheVideoSizeTheHDFlag)
{
    routeMovie();
    const QUrl film = folders.source("queue_film.mkv", "Alien.mkv");
    auto queue = makeQueue(folders);
    // Tagging is an option of the queue, and the runs without it do not set it.
    queue->setMetadataOption(true);
    queue->addItem(VNQueueItem::itemWithURL(film));
    ASSERT_TRUE(runToEnd(*queue));
    ASSERT_EQ(queue->items().first()->status(), VNQueueItemCompleted) << queue->items().first()->statusText().toStdString();

    const QString output = folders.out() + "/Alien.mp4";
    const QJsonObject tags = probeFormatTags(output);
    EXPECT_EQ(tags.value("title").toString(), "Alien");
    // None of the server's replies mentions a picture size, so the flag has to come from the video
    // track itself.
    EXPECT_EQ(tags.value("hd_video").toString(), "1");
    // One hit: the full-size poster is downloaded once for the item.
    EXPECT_EQ(server.pathHits("/img/original/alien.jpg"), 1);
    // The poster went in as cover art.
    bool cover = false;
    // Cover art shows up in the probe as a stream of its own with the codec mjpeg, next to the
    // film's video stream.
    for (const QJsonObject& stream : probeStreams(output))
        cover = cover || stream.value("codec_name").toString() == "mjpeg";
    EXPECT_TRUE(cover);
}

TEST_F(QueueTagging, StopDuringASearchEndsTheRunAtOnceWithNoOutput)
{
    FakeResponse hang;
    // A reply that does not come keeps the search open, so stop() has to interrupt a request that
    // is under way.
    hang.hang = true;
    server.routePath("/tmdb/3/search/movie", hang);
    const QUrl film = folders.source("queue_film.mkv", "Alien.mkv");
    auto queue = makeQueue(folders);
    queue->setMetadataOption(true);
    queue->addItem(VNQueueItem::itemWithURL(film));
    queue->start();
    // Waits until the request has reached the server. A stop before that would end the run without
    // testing the interruption.
    ASSERT_TRUE(spinUntil([&] { return server.pathHits("/tmdb/3/search/movie") > 0; }));
    QElapsedTimer stopping;
    stopping.start();
    queue->stop();
    // The wait allows ten seconds while the check below allows five, so a stop that is merely slow
    // is reported with its time and not as a wait that ran out.
    ASSERT_TRUE(spinUntil([&] { return queue->status() != VNQueueWorking; }, std::chrono::milliseconds(10000)));
    EXPECT_LT(stopping.elapsed(), 5000);
    EXPECT_EQ(queue->countLabel(), "Cancelled.");
    EXPECT_EQ(queue->status(), VNQueueCancelled);
    // Cancelled and not failed, which is what lets the next run take the item again.
    EXPECT_EQ(queue->items().first()->status(), VNQueueItemCancelled);
    EXPECT_TRUE(filesIn(folders.out()).isEmpty());

    // The next run takes the cancelled item again.
    routeMovie();
    // The movie route set just now takes the place of the hanging one, so the same item can be
    // searched and written.
    ASSERT_TRUE(runToEnd(*queue));
    EXPECT_EQ(queue->items().first()->status(), VNQueueItemCompleted);
    EXPECT_EQ(filesIn(folders.out()), QStringList({"Alien.mp4"}));
}

TEST(QueueTaggingArtwork, OneFullSizePictureIsChosenAsTheCoverArt)
{
    struct Case {
        const char* name;
        bool movie;
        QStringList providers;
        int chosen;  // index into the list, or -1 for none
    };
    // For a film the first picture is taken. For an episode a lone picture is taken whatever it
    // shows, two episode pictures give none, and in the list of three the season picture at index
    // 2 is chosen, past the two before it.
    const Case cases[] = {
        {"movie: the first", true, {"iTunes", "TheMovieDB|poster"}, 0},
        {"tv: one episode picture is taken", false, {"TheTVDB|episode"}, 0},
        {"tv: the first that is no episode's", false, {"TheTVDB|episode", "iTunes", "TheTVDB|season 1"}, 2},
        {"tv: only episodes", false, {"TheTVDB|episode", "TheTVDB|episode"}, -1},
        {"no pictures", true, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KRMetadata result;
        QList<QUrl> thumbs;
        QList<QUrl> full;
        // The three lists belong together by index: entry i of each describes the same picture.
        for (int i = 0; i < c.providers.size(); ++i) {
            thumbs.append(QUrl(QStringLiteral("http://127.0.0.1/t%1.jpg").arg(i)));
            full.append(QUrl(QStringLiteral("http://127.0.0.1/f%1.jpg").arg(i)));
        }
        result.setArtworkThumbURLs(thumbs);
        result.setArtworkFullsizeURLs(full);
        result.setArtworkProviderNames(c.providers);
        // The full-size address is expected, not the thumbnail with the same index. An empty URL
        // means that no picture is to be loaded.
        EXPECT_EQ(VNQueueController::artworkToLoad(result, c.movie), c.chosen < 0 ? QUrl() : full[c.chosen]);
    }
}
