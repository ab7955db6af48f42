// The document window over an MP4 file: its track table shows the file's
// tracks, the pane place under it follows the selection.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "app/document/VNDocument.h"
#include "app/document/VNDocumentWindow.h"
#include "app/document/VNTrackTableModel.h"
#include "app/document/VNTrackTableView.h"
#include "app/prefs/VNPrefsController.h"
#include "framework/model/KRAudioTrack.h"
#include "framework/model/KRChapterTrack.h"
#include "framework/store/KRSettings.h"
#include "framework/model/KRSubtitleTrack.h"
#include "tests/app/support/app_test_env.h"
#include "tests/support/test_support.h"

using namespace vantrel::apptest;

// Opens a fixture movie in a document, shows a window on it and compares the table with the
// document's own track list. The document is a local and the window is only given its address, so
// the window has to be closed before the test body ends.
TEST(DocumentWindow, ShowsTheTracksOfAnOpenedMp4)
{
    VNDocument document;
    KRError error;
    ASSERT_TRUE(document.readFromURL(QUrl::fromLocalFile(QString::fromStdString(vantrel::test::fixture("file_movie.mp4"))), &error));
    auto* window = new VNDocumentWindow(&document);
    window->show();
    ASSERT_TRUE(spinUntil([&] { return window->isVisible(); }));

    VNTrackTableModel* model = window->trackModel();
    // An assertion that stops the test, as the cell read at row 0 below needs a filled table.
    ASSERT_EQ(model->rowCount(), int(document.mp4File()->tracksCount()));
    EXPECT_GE(model->rowCount(), 5);
    // "[*]" is Qt's placeholder for the modified mark. windowTitle() returns it literally, and the
    // title bar shows an asterisk there only while the window is flagged as modified.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("file_movie.mp4[*]"));
    EXPECT_EQ(model->data(model->index(0, VNTrackTableModel::TrackId), Qt::DisplayRole).toString(), QStringLiteral("1"));
    EXPECT_NE(window->detailPane(), nullptr);

    window->selectRow(1);
    EXPECT_EQ(window->selectedRow(), 1);
    saveScreenshot(window, QStringLiteral("document_window_tracks"));
    window->closeWithoutAsking();
    // Gives the closing window 50 ms before the document on the stack is destroyed.
    spinFor(std::chrono::milliseconds(50));
}

namespace {

// The visible file panel of the window with that name.
QFileDialog* panelNamed(QWidget* window, const char* name)
{
    QFileDialog* panel = nullptr;
    // The lookup runs again on each pass, as the panel may not exist at the first one. The result
    // of the wait is dropped: the caller gets what the last pass found, null if there was no such
    // child, and checks that itself.
    spinUntil([&] {
        panel = window->findChild<QFileDialog*>(QString::fromLatin1(name));
        return panel && panel->isVisible();
    });
    return panel;
}

// Index of the first subtitle track, or with false of the first chapter track, or -1 if there is
// none. The index is used as a table row too, since the table lists the file's tracks one to a
// row.
int rowOfKind(VNDocument& document, bool subtitles)
{
    for (uint32_t i = 0; i < document.mp4File()->tracksCount(); i++) {
        const auto track = document.mp4File()->trackAtIndex(i);
        // The track's class decides, not its format name.
        if (subtitles ? bool(dynamic_cast<KRSubtitleTrack*>(track.get())) : bool(dynamic_cast<KRChapterTrack*>(track.get())))
            return int(i);
    }
    return -1;
}

}  // namespace

// Drives the export panel once for subtitles and once for chapters, then reads both written files
// back.
TEST(DocumentWindow, ExportWritesSubtitlesAsSrtAndChaptersAsText)
{
    vantrel::test::TempDir dir;
    // The copy's name matters: the names proposed by the panel are built from "Film".
    const std::string movie = vantrel::test::copyFixture(dir, "app_movie_1080.mp4", "Film.m4v");
    VNDocument document;
    ASSERT_TRUE(document.readFromURL(QUrl::fromLocalFile(QString::fromStdString(movie)), nullptr));
    auto* window = new VNDocumentWindow(&document);
    window->show();
    ASSERT_TRUE(spinUntil([&] { return window->isVisible(); }));

    // The proposed name serves twice: as the name expected in the panel and as the file then
    // written into the temporary folder.
    struct Case {
        bool subtitles;
        const char* proposed;
    } cases[] = {{true, "Film.Russian.srt"}, {false, "Film - Chapters.txt"}};
    for (const Case& c : cases) {
        // The selection comes before the validation, because the Export command is judged by the
        // selected track. A disabled QAction ignores trigger(), so its state is asserted first.
        window->selectRow(rowOfKind(document, c.subtitles));
        window->validateCommands();
        ASSERT_TRUE(window->action(VNDocumentAction::Export)->isEnabled());
        window->action(VNDocumentAction::Export)->trigger();
        QFileDialog* panel = panelNamed(window, "exportPanel");
        ASSERT_NE(panel, nullptr);
        ASSERT_EQ(panel->selectedFiles().size(), 1);
        EXPECT_EQ(QFileInfo(panel->selectedFiles().first()).fileName(), QString::fromUtf8(c.proposed));
        EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
        if (c.subtitles)
            saveScreenshot(panel, QStringLiteral("export_panel"));
        panel->selectFile(QString::fromStdString(dir.file(c.proposed)));
        // accept() is protected in QFileDialog. As it is a slot, it can still be called by name
        // through the meta-object.
        QMetaObject::invokeMethod(panel, "accept");
        // Waits for the file itself, so that the reads after the loop find both exports.
        ASSERT_TRUE(spinUntil([&] { return QFileInfo::exists(QString::fromStdString(dir.file(c.proposed))); }));
    }

    const std::string srt = dir.file("Film.Russian.srt");
    std::vector<uint8_t> bytes = vantrel::test::readFile(srt);
    const std::string text(bytes.begin(), bytes.end());
    // Only the first cue's times and the start of its text are searched for, so the cue number
    // before them is not checked.
    EXPECT_NE(text.find("00:00:00,200 --> 00:00:00,900\nПривет, мир"), std::string::npos) << text;
    // ffmpeg reads the file back as two cues.
    EXPECT_EQ(vantrel::test::run({"ffprobe", "-v", "error", "-show_entries", "packet=pts_time", "-of", "csv=p=0", srt}).out,
              "0.200000\n1.000000\n");
    bytes = vantrel::test::readFile(dir.file("Film - Chapters.txt"));
    // The whole file is compared, which fixes the numbering from 00, the three digits of
    // milliseconds and the newline at the end.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "CHAPTER00=00:00:00.000\nCHAPTER00NAME=Начало\nCHAPTER01=00:00:01.000\nCHAPTER01NAME=End\n");

    // The folder "missing" was not created, so the export has to report failure, here with no
    // error object to fill.
    EXPECT_FALSE(document.exportTrack(rowOfKind(document, true),
                                      QUrl::fromLocalFile(QString::fromStdString(dir.file("missing/Film.srt"))), nullptr));
    window->closeWithoutAsking();
}

// Checks the save panel twice: first with the default format, then after the format was changed
// and that panel was cancelled.
TEST(DocumentWindow, SaveAsPanelOffersTheFormatsAndTheSixtyFourBitBoxes)
{
    VNPrefsController::registerUserDefaults();
    vantrel::test::TempDir dir;
    VNDocument document;
    auto track = std::make_shared<KRAudioTrack>();
    track->setSourceURL(QUrl::fromLocalFile(QStringLiteral("/films/Holiday.mkv")));
    // One byte above 4200000000 and still below 4294967295, the most that 32 bits hold. The 64-bit
    // data box is expected to be ticked at this length already.
    track->setDataLength(4200000001ull);
    document.mp4File()->addTrack(track);
    auto* window = new VNDocumentWindow(&document);
    window->show();
    // Ctrl+Shift+S, also where the desktop binds no Save As key.
    window->activateWindow();
    // Qt delivers a window's shortcuts only while that window is active, so the key press has to
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QFileDialog* panel = panelNamed(window, "savePanel");
    ASSERT_NE(panel, nullptr);
    // The document has no file of its own yet, so the name comes from the track's source,
    // Holiday.mkv, with the extension of the chosen format.
    EXPECT_EQ(QFileInfo(panel->selectedFiles().first()).fileName(), QStringLiteral("Holiday.m4v"));
    auto* format = panel->findChild<QComboBox*>(QStringLiteral("fileFormat"));
    auto* data64 = panel->findChild<QCheckBox*>(QStringLiteral("_64bit_data"));
    ASSERT_NE(format, nullptr);
    ASSERT_NE(data64, nullptr);
    EXPECT_EQ(format->count(), 3);
    EXPECT_EQ(format->currentIndex(), 0);
    EXPECT_TRUE(data64->isChecked());
    saveScreenshot(panel, QStringLiteral("save_panel"));
    // The choice is stored and the suffix changed at once. Rejecting the panel afterwards does not
    // undo the setting.
    format->setCurrentIndex(1);
    EXPECT_EQ(KRSettings::standard().stringForKey(QStringLiteral("VNSaveFormat")), QStringLiteral("mp4"));
    EXPECT_EQ(panel->defaultSuffix(), QStringLiteral("mp4"));
    panel->reject();
    // The old panel has to be gone before the next one opens: both have the same object name, and
    // panelNamed could return the old one.
    ASSERT_TRUE(spinUntil([&] { return window->findChild<QFileDialog*>(QStringLiteral("savePanel")) == nullptr; }));

    // The next panel remembers the format: box, name and filter all say MP4.
    window->saveDocument();
    panel = panelNamed(window, "savePanel");
    ASSERT_NE(panel, nullptr);
    format = panel->findChild<QComboBox*>(QStringLiteral("fileFormat"));
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->currentIndex(), 1);
    EXPECT_EQ(format->currentText(), QStringLiteral("MPEG-4 (.mp4)"));
    EXPECT_EQ(QFileInfo(panel->selectedFiles().first()).fileName(), QStringLiteral("Holiday.mp4"));
    EXPECT_EQ(panel->selectedNameFilter(), QStringLiteral("Файлы MP4 (*.mp4)"));
    saveScreenshot(panel, QStringLiteral("save_panel_mp4"));
    panel->reject();
    window->closeWithoutAsking();
    // The stored "mp4" would otherwise carry over into later tests that expect the default format.
    clearSettings();
}

// Opens the offset sheet for row 1, types a value with a unit and checks the track, the document
// and the window.
TEST(DocumentWindow, TrackOffsetSheetSetsTheFieldsNumber)
{
    VNDocument document;
    ASSERT_TRUE(document.readFromURL(QUrl::fromLocalFile(QString::fromStdString(vantrel::test::fixture("app_movie_1080.mp4"))), nullptr));
    auto* window = new VNDocumentWindow(&document);
    window->show();
    window->selectRow(1);
    window->showTrackOffsetSheet();
    QDialog* sheet = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        sheet = window->findChild<QDialog*>(QStringLiteral("offsetWindow"));
        return sheet && sheet->isVisible();
    }));
    auto* field = sheet->findChild<QLineEdit*>(QStringLiteral("offset"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QString::number(document.mp4File()->trackAtIndex(1)->startOffset()));
    saveScreenshot(sheet, QStringLiteral("offset_sheet"));
    // The number is taken from the start of the text and the unit is ignored: "-1500 ms" gives
    // -1500, sign included.
    field->setText(QStringLiteral("-1500 ms"));
    sheet->accept();
    EXPECT_EQ(document.mp4File()->trackAtIndex(1)->startOffset(), -1500);
    EXPECT_TRUE(document.isDocumentEdited());
    // Qt's modified flag on the window has to follow the document's edited state.
    EXPECT_TRUE(window->isWindowModified());
    window->closeWithoutAsking();
}
