// The panes inside a document window: the pane follows the selected track's
// kind, its edits are changes of the document that undo takes back, and a
// save writes them into the file, where outside tools read them: pixel
// aspect 4:3 and "Main 3.1" as SAR 4:3 (ffprobe) and avcC 77/31, and a
// track renamed in Cyrillic (mediainfo).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSplitter>
#include <QTest>

#include "app/document/VNDocument.h"
#include "app/document/VNDocumentParts.h"
#include "app/document/VNDocumentWindow.h"
#include "app/document/VNTrackTableModel.h"
#include "app/panes/VNChapterView.h"
#include "app/panes/VNSoundView.h"
#include "app/panes/VNVideoView.h"
#include "app/prefs/VNPrefsController.h"
#include "framework/model/KRChapterTrack.h"
#include "tests/app/support/app_test_env.h"
#include "tests/support/test_support.h"

namespace {

using namespace vantrel::apptest;
using namespace vantrel::test;
using F = VNVideoViewController;

// QLineEdit::setText would change the text without the signals a user's typing sends, so the text
// goes in as key presses. selectAll makes the first key replace the old value; otherwise "1280"
// would be typed into "1920". Return ends the edit.
void type(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

class DocumentPanes : public ::testing::Test {
protected:
    void SetUp() override
    {
        VNPrefsController::registerUserDefaults();
        installDocumentParts();
        // The tests save over this file, so each works on its own copy.
        path = copyFixture(dir, "app_h264_1080.mp4");
        KRError error;
        ASSERT_TRUE(document.readFromURL(QUrl::fromLocalFile(QString::fromStdString(path)), &error));
        window = new VNDocumentWindow(&document);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // Room for the pane under the table in the screenshots.
        if (auto* split = window->findChild<QSplitter*>(QStringLiteral("splitView")))
            split->setSizes({180, 380});
    }
    void TearDown() override
    {
        // An assertion that fails in SetUp still leads here, so the window may be null. A test may
        // leave the document edited, and a question about that would wait for an answer nobody
        // gives.
        if (window)
            window->closeWithoutAsking();
        // Lets the work posted by closing run while the document, a member of the fixture, still
        // exists.
        spinFor(std::chrono::milliseconds(20));
    }
    // The pane of the selected row, once the window has made it.
    template <class Pane>
    Pane* paneFor(int row)
    {
        window->selectRow(row);
        Pane* pane = nullptr;
        // The wait checks only the pane's class, not which track it shows. If it ends without a
        // match, pane holds null, so callers assert on the result.
        spinUntil([&] { return (pane = qobject_cast<Pane*>(window->detailPane())) != nullptr; });
        return pane;
    }
    bool save()
    {
        window->saveDocument();
        // Both conditions are needed: a save that has not begun is not saving either, and a failed
        // save ends with the edits still there. Only a finished, successful save gives true.
        return spinUntil([&] { return !document.isSaving() && !document.isDocumentEdited(); });
    }

    // Members are destroyed in reverse order, so the document goes before the directory that holds
    // its file.
    TempDir dir;
    std::string path;
    VNDocument document;
    VNDocumentWindow* window = nullptr;
};

TEST_F(DocumentPanes, VideoPaneEditsAreUndoableChangesOfTheDocument)
{
    auto* pane = paneFor<VNVideoView>(0);
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->field(F::TrackWidth)->text(), "1920");

    type(pane->field(F::TrackWidth), "1280");
    // The height follows the width at the old ratio: 1280 * 1080 / 1920 = 720.
    EXPECT_EQ(pane->field(F::TrackHeight)->text(), "720");
    EXPECT_TRUE(document.isDocumentEdited());
    saveScreenshot(window, "document_window_video_pane");

    // One undo takes back both numbers, the typed width and the height that followed it, and the
    // document counts as unedited again.
    document.undoStack()->undo();
    EXPECT_FALSE(document.isDocumentEdited());
    EXPECT_EQ(pane->field(F::TrackWidth)->text(), "1920");
    EXPECT_EQ(pane->field(F::TrackHeight)->text(), "1080");

    // With no row selected the pane is not a track pane.
    window->selectRow(-1);
    spinFor(std::chrono::milliseconds(20));
    EXPECT_EQ(qobject_cast<VNVideoView*>(window->detailPane()), nullptr);
}

TEST_F(DocumentPanes, PixelAspectProfileAndACyrillicNameSaveAndReadBack)
{
    auto* pane = paneFor<VNVideoView>(0);
    ASSERT_TRUE(pane);
    // Taken before any edit, to show later that the save left the video packets as they were.
    const std::string framesBefore = packetSumLines(path, {"0:v"});
    type(pane->field(F::HSpacing), "4");
    type(pane->field(F::VSpacing), "3");
    // The item is looked up by its value, not its place in the list. findData gives -1 when there
    // is no such item.
    const int main31 = pane->videoProfile()->findData(F::ProfileMain31);
    ASSERT_GE(main31, 0);
    EXPECT_EQ(pane->videoProfile()->itemText(main31), "Main 3.1");
    pane->videoProfile()->setCurrentIndex(main31);
    // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user, so
    // the test sends it.
    emit pane->videoProfile()->activated(main31);

    const QString name = QStringLiteral("Фильм — режиссёрская версия");
    VNTrackTableModel* table = window->trackModel();
    ASSERT_TRUE(table->setData(table->index(0, VNTrackTableModel::TrackName), name, Qt::EditRole));
    ASSERT_TRUE(document.isDocumentEdited());
    ASSERT_TRUE(save());

    const CommandResult probe = run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                     "stream=sample_aspect_ratio,codec_name", "-of", "csv=p=0", path});
    // ffprobe prints fields in its own order, not the order asked for, so the codec name comes
    // first.
    EXPECT_EQ(probe.out, "h264,4:3\n") << probe.err;
    const std::vector<uint8_t> bytes = readFile(path);
    const std::string text(bytes.begin(), bytes.end());
    const size_t avcC = text.find("avcC");
    ASSERT_NE(avcC, std::string::npos);
    // The found position is that of the four letters of the box type. The content starts at +4
    // with the version byte, then +5 is the profile, +6 the compatibility flags and +7 the level.
    EXPECT_EQ(int(bytes[avcC + 5]), 77);  // AVCProfileIndication
    EXPECT_EQ(int(bytes[avcC + 7]), 31);  // AVCLevelIndication
    EXPECT_EQ(packetSumLines(path, {"0:v"}), framesBefore);

    // ffprobe 5.1 leaves a track's "udta.name" unread; mediainfo reads it.
    const CommandResult info = run({"mediainfo", "--Output=JSON", path});
    QString title;
    for (const QJsonValue& track : QJsonDocument::fromJson(QByteArray::fromStdString(info.out))
                                       .object().value("media").toObject().value("track").toArray())
        if (track.toObject().value("@type").toString() == "Video")
            title = track.toObject().value("Title").toString();
    // If mediainfo gave no readable JSON, the loop runs over nothing, title stays empty and this
    // fails.
    EXPECT_EQ(title, name);

    // The document reads the written file back.
    EXPECT_EQ(table->data(table->index(0, VNTrackTableModel::TrackName), Qt::DisplayRole).toString(), name);
    auto* again = paneFor<VNVideoView>(0);
    ASSERT_TRUE(again);
    // The first item describes the profile the file has now, so after the save it names the chosen
    // one.
    EXPECT_EQ(again->videoProfile()->itemText(0), "Current profile: Main @ 3.1");
    EXPECT_EQ(again->field(F::HSpacing)->text(), "4");
}

TEST_F(DocumentPanes, ChaptersGetTheChapterPane)
{
    document.addChaptersEvery(5);
    spinFor(std::chrono::milliseconds(20));
    const int rows = window->trackModel()->rowCount();
    // The video track and the new chapter track, which is row 1.
    ASSERT_EQ(rows, 2);
    auto* pane = paneFor<VNChapterView>(1);
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->controller().rowCount(), 1);
    pane->controller().setTimeText(0, "0:00:00:20");
    // Chapter times are in milliseconds. The last part of the text counts hundredths of a second
    // here: 20 * 10 = 200.
    EXPECT_EQ(document.mp4File()->chapters()->chapterAtIndex(0)->timestamp(), 200u);
    saveScreenshot(window, "document_window_chapter_pane");
}

}  // namespace
