// The document window's track table: moving new tracks by their rows, and
// files dropped on it.
#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QLineEdit>
#include <QTest>
#include <QMimeData>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "app/document/VNDocument.h"
#include "app/document/VNDocumentParts.h"
#include "app/document/VNDocumentWindow.h"
#include "app/document/VNTrackTableModel.h"
#include "app/document/VNTrackTableView.h"
#include "app/prefs/VNPrefsController.h"
#include "framework/model/KRAudioTrack.h"
#include "tests/app/support/app_test_env.h"
#include "tests/support/test_support.h"

using namespace vantrel::apptest;

namespace {

// Builds drag data in the track table's own format, with the row numbers as text. The caller owns
// the result and wraps it in a unique_ptr.
QMimeData* rows(const QByteArray& text)
{
    auto* data = new QMimeData;
    data->setData(VNTableViewDataType, text);
    return data;
}

// A movie of four tracks in the file and two new ones after them.
class TrackTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starts from cleared settings with the defaults registered afresh, so that no test sees
        // what another one stored.
        clearSettings();
        VNPrefsController::registerUserDefaults();
        ASSERT_TRUE(document.readFromURL(fixtureUrl("app_movie_1080.mp4"), nullptr));
        for (const char* name : {"New A", "New B"}) {
            auto track = std::make_shared<KRAudioTrack>();
            track->setName(QString::fromLatin1(name));
            // The file's four tracks take rows 0 to 3, so these two get rows 4 and 5.
            document.mp4File()->addTrack(track);
        }
    }
    // The windows are closed here because the document they show is a member, destroyed after
    // TearDown(). The parts are installed again because one test sets a sheet maker that refers to
    // its own local variables.
    void TearDown() override
    {
        closeAllWindows();
        installDocumentParts();
    }

    // The track names in file order, which is also the order of the table's rows.
    QStringList names() const
    {
        QStringList list;
        for (const auto& track : document.mp4File()->tracks())
            list.append(track->name());
        return list;
    }

    VNDocument document;
};

}  // namespace

TEST_F(TrackTableTest, OnlyNewTracksMoveAndOnlyAmongThemselvesOrToTheEnd)
{
    VNTrackTableModel model(&document);
    ASSERT_EQ(model.rowCount(), 6);
    // A track not yet saved into the file has no id and shows "na"; row 4 is the first of these.
    EXPECT_EQ(model.data(model.index(4, VNTrackTableModel::TrackId), Qt::DisplayRole).toString(), QStringLiteral("na"));

    // A drag starts only from a new track.
    EXPECT_EQ(model.mimeData({model.index(0, 0)}), nullptr);
    // Two cells of the same row give the row number once: "4", not "4,4".
    std::unique_ptr<QMimeData> dragged(model.mimeData({model.index(4, 0), model.index(4, 2)}));
    ASSERT_NE(dragged, nullptr);
    EXPECT_EQ(dragged->data(VNTableViewDataType), QByteArray("4"));

    // For onRow false, row is the place to insert at, from 0 to 6, or -1 for below the last row.
    // For onRow true it is the row the data is dropped on. The payloads near the end must fail to
    // parse: the long number, about 10 to the 20th, does not fit even in 64 bits.
    struct Case {
        QByteArray payload;
        int row;
        bool onRow;
        bool accepted;
    } cases[] = {
        {"4", 6, false, true},    // at the end
        {"4", -1, false, true},   // below the last row
        {"5", 4, false, true},    // before a new track
        {"4", 2, false, false},   // between tracks in the file
        {"4", 5, true, false},    // onto a row
        {"0", 6, false, false},   // a track in the file
        {"6", 6, false, false},   // no such row
        {"-1", 6, false, false},
        {"4,x", 6, false, false},
        {"", 6, false, false},
        {"99999999999999999999", 6, false, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QMimeData> data(rows(c.payload));
        const QModelIndex parent = c.onRow ? model.index(c.row, 0) : QModelIndex();
        // Follows Qt's way of naming a drop place: onto an item is row -1 with that item as
        // parent, between rows is the row with an invalid parent.
        EXPECT_EQ(model.canDropMimeData(data.get(), Qt::MoveAction, c.onRow ? -1 : c.row, 0, parent), c.accepted)
            << c.payload.toStdString() << " at " << c.row;
    }

    // Moving row 4 to the end swaps the two new tracks. mid(4) skips the tracks of the file.
    std::unique_ptr<QMimeData> data(rows("4"));
    ASSERT_TRUE(model.dropMimeData(data.get(), Qt::MoveAction, 6, 0, QModelIndex()));
    EXPECT_EQ(names().mid(4), (QStringList{QStringLiteral("New B"), QStringLiteral("New A")}));
    // dropMimeData() is called without asking canDropMimeData() first, so it must refuse a track
    // of the file by itself.
    std::unique_ptr<QMimeData> refused(rows("1"));
    EXPECT_FALSE(model.dropMimeData(refused.get(), Qt::MoveAction, 6, 0, QModelIndex()));
    EXPECT_EQ(names().size(), 6);
}

TEST_F(TrackTableTest, RowsFromElsewhereAndPicturesDroppedOnTheTableChangeNothing)
{
    QList<QList<QUrl>> sheets;
    // Replaces the import sheet with an empty dialog and records the files it was asked for. The
    // list then tells how many sheets were opened, and for what.
    VNDocumentParts::setImportSheetMaker(
        [&](QWidget* window, VNFileImportDelegate*, const QList<QUrl>& urls, KRError*) -> QDialog* {
            sheets.append(urls);
            return new QDialog(window);
        });
    auto* window = new VNDocumentWindow(&document);
    window->show();
    ASSERT_TRUE(spinUntil([&] { return window->isVisible(); }));
    // The fixture has already added two tracks. Clearing the count makes the later check of
    // isDocumentEdited() speak of the drops alone.
    document.updateChangeCount(VNChangeType::Cleared);
    // In a Qt scroll area the viewport, not the view itself, receives drag and drop events.
    QWidget* target = window->trackTable()->viewport();
    const QStringList before = names();
    // Sends the enter event before the drop, as a real drag does, and returns whether the drop was
    // accepted. No drag is running in Qt, so the events have no source widget; that is what makes
    // valid row data count as foreign.
    auto drop = [&](QMimeData* data) {
        const QPointF at(20, 20);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent dropped(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        return dropped.isAccepted();
    };

    // Row numbers from another table, or another program.
    std::unique_ptr<QMimeData> foreign(rows("4"));
    EXPECT_FALSE(drop(foreign.get()));
    EXPECT_EQ(names(), before);

    vantrel::test::TempDir dir;
    vantrel::test::writeFile(dir.file("cover.jpg"), std::string("\xff\xd8\xff\xe0"));
    QMimeData picture;
    picture.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.file("cover.jpg")))});
    drop(&picture);
    // Lets the event loop run for a while, so that a sheet or a change queued by the drop would
    // have appeared before the checks that there is none.
    spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(names(), before);
    EXPECT_FALSE(document.isDocumentEdited());
    EXPECT_TRUE(sheets.isEmpty());
    EXPECT_EQ(window->importWindow(), nullptr);

    // A Matroska file and its subtitles together: one sheet for both.
    QMimeData movie;
    const QList<QUrl> files = {fixtureUrl("app_film.mkv"), fixtureUrl("src_app_subtitles.srt")};
    movie.setUrls(files);
    EXPECT_TRUE(drop(&movie));
    ASSERT_EQ(sheets.size(), 1);
    // The sheet gets both files in the order they were dropped.
    EXPECT_EQ(sheets.first(), files);
    ASSERT_NE(window->importWindow(), nullptr);
    EXPECT_TRUE(window->importWindow()->isVisible());
    window->importWindow()->reject();
    // The window lets go of its import sheet once the event loop has run, so the null is checked
    // after a short wait.
    spinFor(std::chrono::milliseconds(20));
    EXPECT_EQ(window->importWindow(), nullptr);
}

TEST_F(TrackTableTest, DeletingDoesNothingWhileACellIsEditedOrNoRowIsSelected)
{
    auto* window = new VNDocumentWindow(&document);
    window->show();
    ASSERT_TRUE(spinUntil([&] { return window->isVisible(); }));
    // No row is selected yet, so the six tracks stay.
    window->deleteTrack();
    EXPECT_EQ(document.mp4File()->tracksCount(), 6u);

    window->selectRow(4);
    // Opens an editor on the name of a new track. The row is selected and could be deleted, so
    // what stops the next call is the open editor.
    window->trackTable()->edit(window->trackModel()->index(4, VNTrackTableModel::TrackName));
    ASSERT_TRUE(window->trackTable()->isEditingCell());
    window->deleteTrack();
    EXPECT_EQ(document.mp4File()->tracksCount(), 6u);

    // Escape in the editor ends the editing.
    auto* editor = window->trackTable()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Escape);
    // The editing has to be over before deleteTrack() acts, so the test waits for it instead of
    // assuming that the key press ends it at once.
    ASSERT_TRUE(spinUntil([&] { return !window->trackTable()->isEditingCell(); }));
    window->selectRow(4);
    window->deleteTrack();
    EXPECT_EQ(document.mp4File()->tracksCount(), 5u);
    // "New A" in row 4 is gone and "New B" has moved up from row 5 into its place.
    EXPECT_EQ(names().last(), QStringLiteral("New B"));
    // The selection stays on the row, now the next track.
    EXPECT_EQ(window->selectedRow(), 4);
    saveScreenshot(window, QStringLiteral("document_window_new_tracks"));
}
