// Saving a document: the written files as ffprobe and ffmpeg see them, and
// what the document keeps when a save fails, is cancelled or is cut short
// by quitting. Every save here runs on its worker while the test's thread
// turns the save's own event loop, with no user input at all: a save whose
// wait needed an event from the user would hang these tests.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/application/VNAppDelegate.h"
#include "app/application/VNDocumentController.h"
#include "app/document/VNDocument.h"
#include "app/document/VNDocumentWindow.h"
#include "app/document/VNTrackTableModel.h"
#include "app/prefs/VNPrefsController.h"
#include "framework/mux/KRFileImporter.h"
#include "framework/model/KRTrack.h"
#include "importers/KRFileImporterBase.h"
#include "mp4/mp4.h"
#include "tests/app/support/app_test_env.h"
#include "tests/app/support/save_fakes.h"
#include "tests/support/test_support.h"

using namespace vantrel::apptest;
using vantrel::test::TempDir;

namespace {

QUrl urlOf(const std::string& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path));
}

// The top-level boxes of a file, in order.
std::vector<std::string> topLevelBoxes(const std::string& path)
{
    // Boxes inside other boxes are skipped, so the list shows only how the file itself is laid
    // out.
    std::vector<std::string> types;
    for (const auto& box : vantrel::test::walkBoxes(path))
        if (box.depth == 0)
            types.push_back(box.type);
    return types;
}

// Gives the position of the first match, or the size of the list when the item is missing. A
// missing box therefore compares as later than every box that is there.
size_t indexOf(const std::vector<std::string>& list, const std::string& item)
{
    return size_t(std::find(list.begin(), list.end(), item) - list.begin());
}

std::string probe(const std::string& path, const std::string& entries)
{
    // Only the standard output is returned. When ffprobe cannot read the file the text is empty or
    // short, and the comparison with the expected lines fails.
    return vantrel::test::run({"ffprobe", "-v", "error", "-show_entries", entries, "-of", "csv=p=0", path}).out;
}

// The track names as exiftool reads them from the tracks' user data.
std::string trackNames(const std::string& path)
{
    // -a keeps tags that occur more than once, and the doubled -s prints plain tag names, which
    // gives lines such as "Track2Name: ...". The wildcard is there for these numbered names.
    return vantrel::test::run({"exiftool", "-a", "-s", "-s", "-TrackName", "-Track*Name", path}).out;
}

class DocumentSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before and after each test, so that neither an earlier test nor this one leaves
        // a setting that changes what a save does.
        clearSettings();
        VNPrefsController::registerUserDefaults();
        // Chapter pictures need frame grabs this build does not make.
        setSetting(QStringLiteral("chaptersPreviewTrack"), QStringLiteral("NO"));
    }
    void TearDown() override
    {
        closeAllWindows();
        clearSettings();
    }
};

}  // namespace

TEST_F(DocumentSaveTest, SaveAndOptimizePutsTheMovieBoxFirstAndKeepsTheFrames)
{
    TempDir dir;
    const std::string path = vantrel::test::copyFixture(dir, "app_movie_1080.mp4", "Film.mp4");
    const std::vector<std::string> before = topLevelBoxes(path);
    // The fixture must start with its media data first, or finding the movie box first afterwards
    // would prove nothing.
    ASSERT_LT(indexOf(before, "mdat"), indexOf(before, "moov"));
    const std::string frames = vantrel::test::packetSumLines(path, {"0:v", "0:a"});

    VNDocument document;
    ASSERT_TRUE(document.readFromURL(urlOf(path), nullptr));
    // Holding the old file object keeps its address in use. Without this a new object could land
    // at the same address, and the comparison of pointers below would mean nothing.
    const std::shared_ptr<KRFile> opened = document.mp4File();
    QSignalSpy labels(&document, &VNDocument::saveLabelChanged);
    KRError error;
    ASSERT_TRUE(document.saveAndOptimize(&error)) << error.localizedDescription().toStdString();

    const std::vector<std::string> after = topLevelBoxes(path);
    EXPECT_LT(indexOf(after, "moov"), indexOf(after, "mdat"));
    // Putting the movie box first moves the media data, so the chunk offsets must move with it.
    // Offsets left at their old values would make the decoder read the wrong bytes.
    EXPECT_EQ(vantrel::test::decodeErrors(path), "");
    // The packets are compared apart from their place in the file, which is meant to change.
    EXPECT_EQ(vantrel::test::packetSumLines(path, {"0:v", "0:a"}), frames);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path + ".tmp")));
    // The document now stands on the file as written, read afresh.
    EXPECT_NE(document.mp4File(), opened);
    EXPECT_FALSE(document.isDocumentEdited());
    // The request lasts for one save and is gone once the file is written.
    EXPECT_FALSE(document.optimizeRequested());
    // The label is announced once for the whole save, not again at each step.
    ASSERT_EQ(labels.count(), 1);
    EXPECT_EQ(labels.at(0).at(0).toString(), QStringLiteral("Optimizing…"));
}

TEST_F(DocumentSaveTest, SaveAsWritesANameEditedInTheTableAndTheDocumentMovesToTheCopy)
{
    TempDir dir;
    const std::string source = vantrel::test::copyFixture(dir, "app_movie_1080.mp4", "Film.mp4");
    const std::string destination = dir.file("Фильм.m4v");
    VNDocument document;
    ASSERT_TRUE(document.readFromURL(urlOf(source), nullptr));
    // The model works on the document alone, so renaming needs no window.
    VNTrackTableModel model(&document);
    const QModelIndex name = model.index(1, VNTrackTableModel::TrackName);
    // Setting the name a track already has is refused and does not count as an edit. Otherwise
    // opening a cell and leaving it unchanged would mark the document as edited.
    EXPECT_FALSE(model.setData(name, document.mp4File()->trackAtIndex(1)->name(), Qt::EditRole));
    EXPECT_FALSE(document.isDocumentEdited());
    ASSERT_TRUE(model.setData(name, QStringLiteral("Русская дорожка"), Qt::EditRole));
    EXPECT_TRUE(document.isDocumentEdited());

    KRError error;
    ASSERT_TRUE(document.writeSafelyToURL(urlOf(destination), VNSaveOperation::SaveAs, &error))
        << error.localizedDescription().toStdString();
    EXPECT_NE(trackNames(destination).find("Track2Name: Русская дорожка"), std::string::npos)
        << trackNames(destination);
    // All four tracks reached the copy, so renaming one of them dropped none.
    EXPECT_EQ(probe(destination, "stream=codec_name"), "h264\naac\nmov_text\nbin_data\n");
    // After Save As the document stands on the new file: its URL, its shown name and its unedited
    // state all belong to the copy.
    EXPECT_EQ(document.fileURL(), urlOf(destination));
    EXPECT_EQ(document.displayName(), QStringLiteral("Фильм.m4v"));
    EXPECT_FALSE(document.isDocumentEdited());
    EXPECT_EQ(document.mp4File()->trackAtIndex(1)->name(), QStringLiteral("Русская дорожка"));
    // The source was left alone.
    EXPECT_EQ(trackNames(source).find("Русская"), std::string::npos);
}

TEST_F(DocumentSaveTest, ChaptersEveryFiveMinutesOnATwelveMinuteFileGiveThreeInTheFile)
{
    TempDir dir;
    const std::string path = vantrel::test::copyFixture(dir, "app_sound_12min.m4a", "Long.m4a");
    VNDocument document;
    ASSERT_TRUE(document.readFromURL(urlOf(path), nullptr));
    // Chapters start at 0, 5 and 10 minutes. The next would be at 15, past the end at 12, which
    // leaves three.
    document.addChaptersEvery(5);
    VNTrackTableModel model(&document);
    // The chapter track just added is the last row. It shows "na" because it has no track id
    // before it is written.
    const int last = model.rowCount() - 1;
    EXPECT_EQ(model.data(model.index(last, VNTrackTableModel::TrackId), Qt::DisplayRole).toString(), QStringLiteral("na"));

    KRError error;
    ASSERT_TRUE(document.writeSafelyToURL(document.fileURL(), VNSaveOperation::Save, &error))
        << error.localizedDescription().toStdString();
    // ffprobe gives the starts in seconds, so five minutes reads as 300 and ten as 600.
    EXPECT_EQ(probe(path, "chapter=start_time:chapter_tags=title"),
              "0.000000,Chapter 1\n300.000000,Chapter 2\n600.000000,Chapter 3\n");
    // A fresh model reads the track as the document holds it after the save, by then with an id of
    // its own.
    VNTrackTableModel reread(&document);
    EXPECT_NE(reread.data(reread.index(reread.rowCount() - 1, VNTrackTableModel::TrackId), Qt::DisplayRole).toString(),
              QStringLiteral("na"));
}

TEST_F(DocumentSaveTest, AFailedSaveKeepsTheDocumentAndEveryEditAndTellsWhy)
{
    TempDir dir;
    const std::string source = vantrel::test::copyFixture(dir, "app_movie_1080.mp4", "Film.mp4");
    VNDocument document;
    ASSERT_TRUE(document.readFromURL(urlOf(source), nullptr));
    VNDocumentWindow* window = new VNDocumentWindow(&document);
    window->show();
    const std::shared_ptr<KRFile> file = document.mp4File();
    file->trackAtIndex(0)->setName(QStringLiteral("Edited"));
    // Setting the name on the track itself goes past the model, so the change has to be counted by
    // hand. Without this the document would be unedited from the start and could not show that a
    // failed save keeps its edits.
    document.updateChangeCount(VNChangeType::Done);
    QSignalSpy ended(&document, &VNDocument::saveEnded);
    QSignalSpy closed(&document, &VNDocument::closeRequested);

    KRError error;
    // The folder does not exist, so the output cannot be created there.
    EXPECT_FALSE(document.writeSafelyToURL(urlOf(dir.file("missing/folder/Film.m4v")), VNSaveOperation::SaveAs, &error));
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    // The end of the save is reported once, with false, and a failed save asks for no close, which
    // would throw the edits away.
    ASSERT_EQ(ended.count(), 1);
    EXPECT_FALSE(ended.at(0).at(0).toBool());
    EXPECT_EQ(closed.count(), 0);
    // The same object, not one read again from disk: the edits live only in it and would be lost
    // by a reread.
    EXPECT_EQ(document.mp4File(), file);
    EXPECT_TRUE(document.isDocumentEdited());
    EXPECT_EQ(document.fileURL(), urlOf(source));
    EXPECT_EQ(file->trackAtIndex(0)->name(), QStringLiteral("Edited"));
    EXPECT_FALSE(document.isSaving());

    // The window ended its saving sheet and shows the error in one.
    QMessageBox* sheet = nullptr;
    // The sheet comes up only as the event loop turns, so it is waited for. The pointer is tested
    // first because the search gives null until the sheet exists.
    ASSERT_TRUE(spinUntil([&] {
        sheet = window->findChild<QMessageBox*>(QStringLiteral("errorSheet"));
        return sheet && sheet->isVisible();
    }));
    EXPECT_EQ(sheet->text(), error.localizedDescription());
    EXPECT_FALSE(window->savingSheet()->isVisible());
    saveScreenshot(sheet, QStringLiteral("document_window_save_failed_sheet"));
    // The window goes before its document does (its sheet first: a window
    // under a sheet takes no close).
    sheet->done(0);
    window->closeWithoutAsking();
    ASSERT_FALSE(window->isVisible());
    spinFor(std::chrono::milliseconds(20));
}

// Tracks of a source cut short are saved with what it holds; the save
// succeeds and the window then shows, in a sheet, what could not be read.
TEST_F(DocumentSaveTest, ASaveOfASourceCutShortSucceedsAndShowsWhatWasLost)
{
    TempDir dir;
    const std::string source = vantrel::test::copyFixture(dir, "queue_cut.mkv", "Cut.mkv");
    KRError error;
    const std::shared_ptr<KRFileImporter> importer = KRFileImporter::initWithURL(urlOf(source), &error);
    ASSERT_TRUE(importer) << error.localizedDescription().toStdString();
    VNDocument document;
    VNDocumentWindow* window = new VNDocumentWindow(&document);
    window->show();
    // Hands the tracks over as a finished import does. The static_cast is not checked at run time,
    // so it holds only while the importer made for this file derives from KRFileImporterBase.
    document.importDoneWithTracks(static_cast<KRFileImporterBase&>(*importer).tracks(), nullptr);
    QSignalSpy presented(&document, &VNDocument::errorPresented);

    const std::string out = dir.file("Cut.m4v");
    // What could not be read does not make the save fail: the call gives true and the document
    // moves to the new file. The loss is told by errorPresented alone, so a caller that looks only
    // at the result does not learn of it.
    ASSERT_TRUE(document.writeSafelyToURL(urlOf(out), VNSaveOperation::SaveAs, &error))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(document.fileURL(), urlOf(out));
    EXPECT_FALSE(document.isDocumentEdited());
    EXPECT_FALSE(probe(out, "stream=codec_name").empty());
    ASSERT_EQ(presented.count(), 1);
    const KRError shown = presented.at(0).at(0).value<KRError>();
    // The warning has a code of its own, which tells a save with losses from one that failed.
    EXPECT_EQ(shown.code(), KRErrorSaveWarnings);
    EXPECT_EQ(shown.localizedDescription(), "The file was saved, but not all of its sources could be read.");
    // Only the start is compared: the name of the source and what was wrong with it. The text may
    // go on after that.
    EXPECT_TRUE(shown.localizedRecoverySuggestion().startsWith("\"Cut.mkv\" could not be read whole: it ends early"))
        << shown.localizedRecoverySuggestion().toStdString();

    QMessageBox* sheet = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        sheet = window->findChild<QMessageBox*>(QStringLiteral("errorSheet"));
        return sheet && sheet->isVisible();
    }));
    EXPECT_EQ(sheet->text(), shown.localizedDescription());
    // The sheet shows both parts of the error, the message as its text and the suggestion below
    // it, where the file is named.
    EXPECT_EQ(sheet->informativeText(), shown.localizedRecoverySuggestion());
    EXPECT_FALSE(window->savingSheet()->isVisible());
    saveScreenshot(sheet, QStringLiteral("document_window_save_warnings_sheet"));
    sheet->done(0);
    window->closeWithoutAsking();
    ASSERT_FALSE(window->isVisible());
    spinFor(std::chrono::milliseconds(20));
}

// Saving in place opens the file as every in-place edit of the library
// does, holding the editors' lock: while another program has the file
// open for changing it, the save is refused with the reason, the file and
// the document's edits stay, and the next save goes through.
TEST_F(DocumentSaveTest, ASaveInPlaceWaitsForNoOtherEditorAndSaysWhy)
{
    TempDir dir;
    const std::string path = vantrel::test::copyFixture(dir, "app_movie_1080.mp4", "Film.mp4");
    VNDocument document;
    ASSERT_TRUE(document.readFromURL(urlOf(path), nullptr));
    document.mp4File()->trackAtIndex(0)->setName(QStringLiteral("Edited"));
    document.updateChangeCount(VNChangeType::Done);
    // Read after the edit in memory and before the save is tried, so that the comparison below
    // covers just the refused save.
    const auto before = vantrel::test::readFile(path);

    // A second handle in this same process plays the other program. The lock has to hold between
    // two handles of one process too, or the save would go through.
    MP4FileRef other = MP4Modify(path.c_str());
    ASSERT_NE(other, nullptr);
    KRError error;
    EXPECT_FALSE(document.writeSafelyToURL(document.fileURL(), VNSaveOperation::Save, &error));
    EXPECT_EQ(error.code(), KRErrorFile);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Unable to open the file"));
    EXPECT_TRUE(error.localizedRecoverySuggestion().contains(QStringLiteral("being changed by another program")));
    EXPECT_TRUE(document.isDocumentEdited());
    // Compared byte by byte, so that even a small change made before the refusal would show.
    EXPECT_EQ(vantrel::test::readFile(path), before);
    // Gives up the lock. The save below would be refused like the first one while this handle
    // stayed open.
    ASSERT_TRUE(MP4Close(other, 0));

    // The same document is saved with no edit made again, so the name reaches the file only if the
    // refused save kept it.
    ASSERT_TRUE(document.writeSafelyToURL(document.fileURL(), VNSaveOperation::Save, &error))
        << error.localizedDescription().toStdString();
    EXPECT_NE(trackNames(path).find("Edited"), std::string::npos) << trackNames(path);
}

TEST_F(DocumentSaveTest, ACancelledSaveLeavesTheFileAsItWasAndKeepsTheNewTrack)
{
    TempDir dir;
    const std::string path = vantrel::test::copyFixture(dir, "app_movie_1080.mp4", "Film.mp4");
    const std::string streams = probe(path, "stream=codec_name");
    WaitingMuxerInstalled muxer;
    auto importer = std::make_shared<IdleImporter>();
    VNDocument document;
    ASSERT_TRUE(document.readFromURL(urlOf(path), nullptr));
    // A track that still has to be written into the file makes the save run the muxer, which is
    // where this test cancels it.
    document.importDoneWithTracks({newTrackFedBy(importer)}, nullptr);
    const uint32_t tracks = document.mp4File()->tracksCount();

    QSignalSpy progress(&document, &VNDocument::saveProgress);
    QTimer cancel;
    cancel.setInterval(5);
    // writeSafelyToURL does not return until the save ends, but it turns the event loop while it
    // waits. This timer therefore fires inside that call, and the cancel reaches a save that is
    // running.
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        // Both are required: a muxer at work and at least one progress signal. An earlier cancel
        // could come before the writing it is meant to stop. The timer repeats, so the cancel may
        // be sent more than once.
        if (muxer.working && progress.count() > 0)
            document.cancelSaveOperation();
    });
    cancel.start();
    KRError error;
    EXPECT_FALSE(document.writeSafelyToURL(document.fileURL(), VNSaveOperation::Save, &error));
    // A cancel has an error code of its own, so it can be told from a save that went wrong.
    EXPECT_EQ(error.code(), KRErrorSaveCancelled);
    EXPECT_GT(progress.count(), 0);
    EXPECT_TRUE(document.isDocumentEdited());
    ASSERT_EQ(document.mp4File()->tracksCount(), tracks);
    // The new track is the last one. It stays marked as not written, so it is still there for a
    // later save.
    EXPECT_FALSE(document.mp4File()->trackAtIndex(tracks - 1)->muxed());
    // The file on disk lists the same streams as before, without the new track, and still decodes
    // without errors.
    EXPECT_EQ(probe(path, "stream=codec_name"), streams);
    EXPECT_EQ(vantrel::test::decodeErrors(path), "");
}

TEST_F(DocumentSaveTest, QuittingDuringASaveCancelsItWaitsWithoutBlockingThenQuits)
{
    TempDir dir;
    const std::string path = vantrel::test::copyFixture(dir, "app_movie_1080.mp4", "Film.mp4");
    const std::string streams = probe(path, "stream=codec_name");
    auto importer = std::make_shared<IdleImporter>();

    VNAppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    WaitingMuxerInstalled waiting;
    // The muxer goes on for 150 ms after the cancel. With a tick every 5 ms that leaves time for
    // up to about 30 ticks between the quit and the end of the save, provided the event loop keeps
    // turning.
    waiting.lingerAfterCancel = std::chrono::milliseconds(150);
    VNDocument* document = delegate.documentController()->openDocumentWithContentsOfURL(urlOf(path), true, nullptr);
    ASSERT_NE(document, nullptr);
    document->importDoneWithTracks({newTrackFedBy(importer)}, nullptr);
    VNDocumentWindow* window = delegate.documentController()->windowForDocument(document);
    ASSERT_NE(window, nullptr);

    QSignalSpy terminating(&delegate, &VNAppDelegate::terminating);
    // -1 stands for "not yet". ticksAtQuit also keeps the timer below from quitting a second time.
    int ticks = 0, ticksAtQuit = -1, ticksAtEnd = -1;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticks++; });
    ticker.start();
    QObject::connect(document, &VNDocument::saveEnded, [&] { ticksAtEnd = ticks; });
    // Once the save has run a while, the user quits.
    QTimer quit;
    quit.setInterval(20);
    QObject::connect(&quit, &QTimer::timeout, [&] {
        // The user quits once, and only while the muxer is at work, so that the quit falls within
        // a save.
        if (!waiting.working || ticksAtQuit >= 0)
            return;
        ticksAtQuit = ticks;
        delegate.terminate();
        // terminate has returned while the save still runs: the quit is noted and carried out
        // later.
        EXPECT_TRUE(delegate.isTerminationPending());
    });
    quit.start();
    // The edited document then asks about its changes: they are dropped.
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        // The question blocks its window until answered, so a timer looks for it and clicks. The
        // object name is checked so that no other message box is answered by mistake.
        auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (question && question->objectName() == QStringLiteral("closeQuestion"))
            question->button(QMessageBox::Discard)->click();
    });
    answer.start();

    // The timers are started before this call, since they must fire while the save is running.
    window->saveDocument();
    ASSERT_TRUE(spinUntil([&] { return terminating.count() == 1; }));
    // Had the quit blocked the thread until the save ended, no tick would have been counted in
    // between and the two numbers would be equal.
    EXPECT_GT(ticksAtEnd, ticksAtQuit);
    // Shows that the quit took place during the save. If it never had, ticksAtQuit would still be
    // -1 and the comparison above would pass for nothing.
    EXPECT_GE(ticksAtQuit, 0);
    EXPECT_TRUE(delegate.documentController()->documents().isEmpty());
    // The changes were dropped, so the file still has the streams it started with.
    EXPECT_EQ(probe(path, "stream=codec_name"), streams);
}
