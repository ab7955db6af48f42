// The import sheet on real files, on the offscreen platform: an mkvmerge
// film with H.264, AC-3 (no AAC beside it) and VobSub, opened together with
// a subtitle file "Film.rus.srt". The rows, their default actions as the
// pop-ups show them, the subtitle's language, and what the add button
// hands back, alone and over a document window; a screenshot of the sheet
// goes into the build tree.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "app/document/VNDocument.h"
#include "app/document/VNDocumentParts.h"
#include "app/document/VNDocumentWindow.h"
#include "app/document/VNTrackTableModel.h"
#include "app/import/VNFileImportSheet.h"
#include "app/prefs/VNPrefsController.h"
#include "framework/model/KRAudioTrack.h"
#include "framework/base/KRFormats.h"
#include "framework/store/KRResourceLocator.h"
#include "framework/store/KRSettings.h"
#include "framework/model/KRSubtitleTrack.h"
#include "support/test_support.h"
#include "tests/app/support/app_test_env.h"

namespace {

using namespace vantrel::test;
using vantrel::apptest::saveScreenshot;
using vantrel::apptest::spinFor;
using vantrel::apptest::spinUntil;

// Receives the hand-back in place of a document. The call count tells "never called" from "called
// with nothing", and the shared track references stay valid after the sheet has closed, so a test
// can examine them afterwards.
struct Recorder : VNFileImportDelegate {
    std::vector<KRTrackRef> tracks;
    std::shared_ptr<KRMetadata> metadata;
    int calls = 0;
    void importDoneWithTracks(const std::vector<KRTrackRef>& t, const std::shared_ptr<KRMetadata>& m) override
    {
        calls++;
        tracks = t;
        metadata = m;
    }
};

class ImportSheet : public ::testing::Test {
protected:
    // Defaults are registered into a settings object backed by a file in this test's own
    // directory, so the default actions checked below don't depend on what another test has
    // stored. It has to happen before a test builds its VNFileImport, which is given these
    // settings.
    void SetUp() override
    {
        settings = std::make_unique<KRSettings>(QString::fromStdString(dir.file("settings.ini")));
        VNPrefsController::registerUserDefaults(*settings);
        film = QUrl::fromLocalFile(QString::fromStdString(copyFixture(dir, "app_import_film.mkv")));
        // Two Cyrillic cues and no language field: the format has none. The "Russian" expected of
        // this track can therefore come only from outside a declared language, that is from the
        // file's name or its text.
        writeFile(dir.file("Film.rus.srt"), std::string("1\n00:00:00,500 --> 00:00:01,500\nПривет\n\n"
                                                        "2\n00:00:02,000 --> 00:00:03,000\nМир\n"));
        srt = QUrl::fromLocalFile(QString::fromStdString(dir.file("Film.rus.srt")));
    }

    // The text the row's pop-up shows.
    static QString shownAction(VNFileImportSheet& sheet, int row)
    {
        // A cell without a widget gives null here, and qobject_cast passes null on, so a row with
        // no pop-up yields the placeholder text and a readable mismatch instead of a crash.
        QWidget* editor =
            sheet.tableView()->indexWidget(sheet.fileImport().index(row, VNFileImport::ColumnTrackAction));
        auto* popUp = qobject_cast<QComboBox*>(editor);
        return popUp ? popUp->currentText() : QStringLiteral("(no pop-up)");
    }

    // Declared first, hence destroyed last: the settings object, whose file lies in this
    // directory, is gone by then.
    TempDir dir;
    std::unique_ptr<KRSettings> settings;
    QUrl film;
    QUrl srt;
    Recorder recorder;
};

TEST_F(ImportSheet, FilmAndSubtitleFileOpenWithTheirDefaults)
{
    KRError error;
    // The settings are passed in explicitly, and the order of the two URLs is the order of their
    // groups in the sheet.
    auto logic = VNFileImport::initWithDelegate(&recorder, {film, srt}, &error, settings.get());
    ASSERT_TRUE(logic) << error.localizedDescription().toStdString();
    VNFileImportSheet sheet(std::move(logic));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // The sheet has taken over the logic object, so it is reached through the sheet from here on;
    // the moved-from pointer is empty.
    VNFileImport& rows = sheet.fileImport();

    struct Row {
        QString name;    // the file's name on a file row
        QString format;  // a track row's format
        QString action;  // what its pop-up shows
        QString language;
    };
    // One entry for each row of the sheet, file rows included. The film takes rows 0 to 3 and the
    // subtitle file rows 4 and 5, so the AC-3 track is row 2 and VobSub row 3. The other tests use
    // the same numbers.
    const std::vector<Row> expected = {
        {"app_import_film.mkv", "", "", ""},
        {"", KRFormatNameH264, "Passthru", "English"},
        {"", KRFormatNameAC3, "AAC + AC-3", "English"},
        {"", KRFormatNameVobSub, "Tx3g", "English"},
        {"Film.rus.srt", "", "", ""},
        {"", KRFormatNameTx3g, "Passthru", "Russian"},
    };
    // Fatal, because the loop below indexes the expected rows by the sheet's row number and would
    // run past their end if the sheet had more.
    ASSERT_EQ(rows.rowCount(), int(expected.size()));
    for (int row = 0; row < rows.rowCount(); ++row) {
        SCOPED_TRACE(row);
        const Row& want = expected[size_t(row)];
        // An expected row with a name stands for a file row, one with an empty name for a track
        // row. File rows have no track to look at, so the loop leaves them after the name.
        EXPECT_EQ(rows.isGroupRow(row), !want.name.isEmpty());
        if (rows.isGroupRow(row)) {
            EXPECT_EQ(rows.fileNameAtRow(row), want.name);
            continue;
        }
        const KRTrackRef track = rows.trackAtRow(row);
        EXPECT_EQ(track->format(), want.format);
        EXPECT_EQ(track->language(), want.language);
        EXPECT_TRUE(rows.isChecked(row));
        EXPECT_EQ(shownAction(sheet, row), want.action);
    }
    saveScreenshot(&sheet, "import_sheet");

    // Five tracks come out of four ticked rows: "AAC + AC-3" on row 2 yields two, a converted copy
    // and the original. The list handed back is therefore H.264, AAC copy, AC-3, VobSub, Tx3g, and
    // its indexes no longer match the sheet's rows.
    QTest::mouseClick(sheet.addTracksButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.result(), 1);
    EXPECT_FALSE(sheet.isVisible());
    ASSERT_EQ(recorder.calls, 1);
    // The AAC copy comes before the AC-3 track, which is kept disabled.
    ASSERT_EQ(recorder.tracks.size(), 5u);
    EXPECT_EQ(recorder.tracks[0], rows.trackAtRow(1));
    auto copy = std::dynamic_pointer_cast<KRAudioTrack>(recorder.tracks[1]);
    auto ac3 = std::dynamic_pointer_cast<KRAudioTrack>(recorder.tracks[2]);
    // Both casts must have worked before either pointer is used. A track of another class in these
    // places would give null.
    ASSERT_TRUE(copy && ac3);
    EXPECT_EQ(ac3, rows.trackAtRow(2));
    EXPECT_TRUE(copy->needConversion());
    EXPECT_FALSE(ac3->enabled());
    // The two audio tracks are tied together: the disabled AC-3 original names the enabled copy as
    // its fallback, and it must be the very same object that was handed back.
    EXPECT_EQ(ac3->fallbackTrack(), copy);
    // VobSub is a bitmap format and has to be converted to become Tx3g, while the track from the
    // .srt file is Tx3g already and passes through.
    EXPECT_TRUE(recorder.tracks[3]->needConversion());
    EXPECT_FALSE(recorder.tracks[4]->needConversion());
}

TEST_F(ImportSheet, ChoicesMadeInThePopUpsAndTicksAreHandedBack)
{
    auto logic = VNFileImport::initWithDelegate(&recorder, {film}, nullptr, settings.get());
    ASSERT_TRUE(logic);
    VNFileImportSheet sheet(std::move(logic));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    VNFileImport& rows = sheet.fileImport();

    auto* popUp = qobject_cast<QComboBox*>(
        sheet.tableView()->indexWidget(rows.index(2, VNFileImport::ColumnTrackAction)));
    ASSERT_TRUE(popUp);
    // The choice below is made by position, so the number of entries is pinned first. If an entry
    // is added or removed, this fails before index 3 can mean something else.
    ASSERT_EQ(popUp->count(), 7);
    // Setting the index from code changes what the box shows but doesn't emit activated(), which
    // Qt reserves for a choice by the user. The signal is sent by hand so that the sheet hears of
    // the choice.
    popUp->setCurrentIndex(3);
    emit popUp->activated(3);  // "AAC - Stereo"
    EXPECT_EQ(rows.action(2), 3);

    // Untick the VobSub track through its check box.
    const QRect cell = sheet.tableView()->visualRect(rows.index(3, VNFileImport::ColumnCheck));
    // Item views take mouse events on their viewport, and visualRect() gives viewport coordinates,
    // so the click goes there and not to the table itself.
    QTest::mouseClick(sheet.tableView()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_FALSE(rows.isChecked(3));

    QTest::mouseClick(sheet.addTracksButton(), Qt::LeftButton);
    // H.264 and the AC-3 track remain. The unticked VobSub track is left out, and "AAC - Stereo"
    // converts the AC-3 track itself, so no extra copy is added and the track stays enabled.
    ASSERT_EQ(recorder.tracks.size(), 2u);
    auto ac3 = std::dynamic_pointer_cast<KRAudioTrack>(recorder.tracks[1]);
    ASSERT_TRUE(ac3);
    EXPECT_TRUE(ac3->needConversion());
    EXPECT_EQ(ac3->mixdownType(), "VNStereoMixdown");
    EXPECT_TRUE(ac3->enabled());
}

TEST_F(ImportSheet, EscapeCancelsWithoutHandingBack)
{
    auto logic = VNFileImport::initWithDelegate(&recorder, {film}, nullptr, settings.get());
    ASSERT_TRUE(logic);
    VNFileImportSheet sheet(std::move(logic));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), 1);
    // The delegate isn't called at all on cancelling, not even with an empty list.
    EXPECT_EQ(recorder.calls, 0);
}

TEST_F(ImportSheet, OpensOverTheDocumentWindowAndAddsTheChosenTracks)
{
    VNPrefsController::registerUserDefaults();
    installDocumentParts();
    // The window works on this local object, so the window has to be closed before the test
    // returns.
    VNDocument document;
    auto* window = new VNDocumentWindow(&document);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    window->showImportSheet({film, srt});
    auto* sheet = qobject_cast<VNFileImportSheet*>(window->importWindow());
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_TRUE(sheet->isModal());
    EXPECT_EQ(sheet->addTracksButton()->text(), QStringLiteral("Добавить"));
    QTest::mouseClick(sheet->addTracksButton(), Qt::LeftButton);
    // Waits until the window has let go of the sheet. The sheet pointer must not be used after
    // this.
    ASSERT_TRUE(spinUntil([&] { return window->importWindow() == nullptr; }));

    std::vector<QString> formats;
    for (const KRTrackRef& track : document.mp4File()->tracks())
        formats.push_back(track->format());
    // The document holds the target formats at once, before any conversion has run: VobSub is
    // already listed as Tx3g. Index 2 is the disabled AC-3 track and index 4 the Russian
    // subtitles.
    EXPECT_EQ(formats, (std::vector<QString>{KRFormatNameH264, KRFormatNameAAC, KRFormatNameAC3, KRFormatNameTx3g,
                                             KRFormatNameTx3g}));
    EXPECT_EQ(document.mp4File()->trackAtIndex(4)->language(), "Russian");
    EXPECT_FALSE(document.mp4File()->trackAtIndex(2)->enabled());
    EXPECT_TRUE(document.isDocumentEdited());
    // The table is brought up to date through the event loop, so its row count is waited for
    // rather than read directly.
    ASSERT_TRUE(spinUntil([&] { return window->trackModel()->rowCount() == 5; }));
    saveScreenshot(window, "document_window_imported_tracks");
    window->closeWithoutAsking();
    // Gives the event loop time to finish what closing has posted while the document still exists.
    spinFor(std::chrono::milliseconds(20));
}

TEST_F(ImportSheet, SaveAsThroughThePanelWritesTheConvertedTracksAndKeepsTheFrames)
{
    VNPrefsController::registerUserDefaults();
    installDocumentParts();
    const std::string destination = dir.file("Film.m4v");
    VNDocument document;
    auto* window = new VNDocumentWindow(&document);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->showImportSheet({film, srt});
    auto* sheet = qobject_cast<VNFileImportSheet*>(window->importWindow());
    ASSERT_TRUE(sheet);
    QTest::mouseClick(sheet->addTracksButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return window->importWindow() == nullptr; }));

    window->saveDocument();
    QFileDialog* panel = nullptr;
    // The panel may not exist yet when saveDocument() returns, so it is looked up by object name
    // on each turn until it is visible.
    ASSERT_TRUE(spinUntil([&] {
        panel = window->findChild<QFileDialog*>(QStringLiteral("savePanel"));
        return panel && panel->isVisible();
    }));
    panel->selectFile(QString::fromStdString(destination));
    // QFileDialog::accept() is protected, so it is called by name through the meta-object, as a
    // press on the save button would do.
    QMetaObject::invokeMethod(panel, "accept");
    // Conversion and recognition take a while on a sanitizer build.
    ASSERT_TRUE(spinUntil(
        [&] { return document.fileURL() == QUrl::fromLocalFile(QString::fromStdString(destination)) && !document.isSaving(); },
        std::chrono::milliseconds(120000)));

    // The AC-3 track stays, disabled, behind its AAC copy; both subtitle
    // tracks are timed text.
    const auto probe = [&](const char* entries) {
        // The options drop section wrappers and keys, leaving one bare value per stream in stream
        // order, which lets whole outputs be compared as strings.
        return run({"ffprobe", "-v", "error", "-show_entries", entries, "-of", "default=nw=1:nk=1", destination}).out;
    };
    EXPECT_EQ(probe("stream=codec_name"), "h264\naac\nac3\nmov_text\nmov_text\n");
    // Read beside the codec list: video 1, AAC 1, AC-3 0, first subtitle 1, second subtitle 0.
    // Only the first track of a kind that is enabled carries the flag.
    EXPECT_EQ(probe("stream_disposition=default"), "1\n1\n0\n1\n0\n");
    // The video was passed through, so its packets must have the same checksums in the new file as
    // in the source film.
    EXPECT_EQ(packetDataSums(destination, "0:v"), packetDataSums(film.toLocalFile().toStdString(), "0:v"));
    EXPECT_EQ(decodeErrors(destination), "");
    EXPECT_FALSE(document.isDocumentEdited());
    EXPECT_EQ(document.mp4File()->tracksCount(), 5u);
    window->closeWithoutAsking();
    spinFor(std::chrono::milliseconds(20));
}

}  // namespace
