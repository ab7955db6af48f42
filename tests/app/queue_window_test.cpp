// The queue window on Qt's offscreen platform: files dropped on the table,
// deleting rows with undo, the item being worked on that stays, the output
// folder across a restart, and moving an item into a document.
#include <QComboBox>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

#include "app/application/VNAppDelegate.h"
#include "app/application/VNDocumentController.h"
#include "app/common/VNQueueLink.h"
#include "app/document/VNDocument.h"
#include "app/prefs/VNPrefsController.h"
#include "app/queue/VNQueueController.h"
#include "app/queue/VNQueueWindow.h"
#include "framework/model/KRFile.h"
#include "framework/store/KRSettings.h"
#include "tests/app/support/app_test_env.h"
#include "tests/app/support/queue_test_support.h"

using namespace vantrel::apptest;

namespace {

// Gives the names in row order, so one comparison checks both which items are in the queue and
// where they stand.
QStringList names(const VNQueueController& queue)
{
    QStringList list;
    for (const VNQueueItemRef& item : queue.items())
        list.append(item->URL().fileName());
    return list;
}

// The tests that use these items only move, delete and restore rows and never start the queue, so
// the paths need not name existing files.
QList<VNQueueItemRef> itemsNamed(const QStringList& list)
{
    QList<VNQueueItemRef> items;
    for (const QString& name : list)
        items.append(VNQueueItem::itemWithURL(QUrl::fromLocalFile("/films/" + name)));
    return items;
}

// Each test gets a fresh queue over its own folders, and a window only if it asks for one through
// showWindow(). Members are destroyed in reverse order of declaration, so the window goes before
// the queue it points to, and the folders go last; keep that order when adding members.
class QueueWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings outlive a single test, so they are emptied and the defaults registered again
        // before a queue or window exists.
        clearSettings();
        VNPrefsController::registerUserDefaults();
        queue = makeQueue(folders);
        // The window takes the output folder from the settings.
        queue->setCustomDestination(false);
    }
    void TearDown() override
    {
        // The window was built on a raw pointer to the queue, so it has to be gone before the
        // queue is.
        window.reset();
        queue.reset();
        closeAllWindows();
        // Cleared last, so that a setting stored while the windows close does not reach the next
        // test.
        clearSettings();
    }

    // The fixture keeps ownership; the returned pointer is good until window is reset or this is
    // called again. The exposure check is an EXPECT because ASSERT macros return without a value
    // and cannot be used in a function that returns one.
    VNQueueWindow* showWindow()
    {
        window = std::make_unique<VNQueueWindow>(queue.get());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window.get();
    }

    QueueFolders folders;
    std::unique_ptr<VNQueueController> queue;
    std::unique_ptr<VNQueueWindow> window;
};

}  // namespace

// Closed (the queue goes on) as the desktop closes such windows.
TEST_F(QueueWindow, CtrlWClosesTheWindow)
{
    VNQueueWindow* shown = showWindow();
    shown->activateWindow();
    // Qt matches a window's shortcuts only while that window is active, so the keys must wait for
    // the activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(shown));
    QTest::keySequence(shown, QKeySequence(Qt::CTRL | Qt::Key_W));
    // Closing hides the window but does not destroy it, as the fixture still owns it. That is why
    // shown can be polled here after the close.
    EXPECT_TRUE(spinUntil([&] { return !shown->isVisible(); }, std::chrono::milliseconds(2000)));
}

TEST_F(QueueWindow, TwoFilesDroppedAboveRowTwoGoToRowsTwoAndThree)
{
    // The second list gives the row for each item, in the same order as the items.
    queue->addItems(itemsNamed({"a.mkv", "b.mkv", "c.mkv"}), {0, 1, 2});
    VNQueueWindow* shown = showWindow();
    QWidget* viewport = shown->tableView()->viewport();
    const QRect row2 = shown->tableView()->visualRect(queue->index(2, 0));
    // Two pixels below its top edge is still the upper part of row 2, so the drop means "before
    // row 2". The assertion on dropRowAt() checks this first, so a different row height shows up
    // there and not as a puzzling order later.
    const QPoint above(row2.left() + 10, row2.top() + 2);
    ASSERT_EQ(shown->tableView()->dropRowAt(above), 2);

    // The drag events keep only a pointer to this data, so it must live until the last of them has
    // been sent.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/films/x.mkv"), QUrl::fromLocalFile("/films/y.mkv")});
    // Enter, move and drop are sent in the order Qt delivers them in a real drag. sendEvent()
    // returns after the event is handled, so acceptance can be checked at once without turning the
    // event loop.
    QDragEnterEvent enter(above, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(above, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(QPointF(above), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // x and y take rows 2 and 3 in the order of the URL list, and c moves from row 2 to row 4.
    EXPECT_EQ(names(*queue), QStringList({"a.mkv", "b.mkv", "x.mkv", "y.mkv", "c.mkv"}));
    EXPECT_EQ(shown->countLabel()->text(), "5 files in queue.");
    saveScreenshot(shown, "queue_window_dropped");

    // A drop that offers no files is refused.
    QMimeData text;
    text.setText("not a file");
    QDragEnterEvent refused(above, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &refused);
    EXPECT_FALSE(refused.isAccepted());

    // Rows 0 and 1 dragged above row 3 land at rows 1 and 2.
    EXPECT_EQ(queue->moveDraggedRows({0, 1}, 3), 1);
    // The target row is counted before the dragged rows leave. Row 3 was y; two rows above it go
    // away, so the block starts at 3 - 2 = 1, which is the value the call returned.
    EXPECT_EQ(names(*queue), QStringList({"x.mkv", "a.mkv", "b.mkv", "y.mkv", "c.mkv"}));
}

TEST_F(QueueWindow, DeleteThenUndoRestoresTheRowButNeverTakesTheWorkingItem)
{
    queue->addItems(itemsNamed({"a.mkv", "b.mkv", "c.mkv", "d.mkv"}), {0, 1, 2, 3});
    VNQueueWindow* shown = showWindow();
    VNTableView* table = shown->tableView();

    // selectRow() replaces any earlier selection, so just c is deleted.
    table->selectRow(2);
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(names(*queue), QStringList({"a.mkv", "b.mkv", "d.mkv"}));
    EXPECT_EQ(queue->undoStack()->undoText(), "Delete Queue Item");
    shown->undoAction()->trigger();
    EXPECT_EQ(names(*queue), QStringList({"a.mkv", "b.mkv", "c.mkv", "d.mkv"}));

    // Rows 0 and 3 away, then back where they were.
    table->clearSelection();
    // The Select flag adds to the selection and Rows widens it to the whole row. Calling
    // selectRow() twice would keep only the second row.
    table->selectionModel()->select(queue->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->selectionModel()->select(queue->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(names(*queue), QStringList({"b.mkv", "c.mkv"}));
    shown->undoAction()->trigger();
    // The two rows were not neighbours, so undo has to bring each back to its own place: a to row
    // 0 and d to row 3, around b and c.
    EXPECT_EQ(names(*queue), QStringList({"a.mkv", "b.mkv", "c.mkv", "d.mkv"}));

    // The item being worked on stays: by delete, by undoing its addition,
    // by redoing a deletion.
    const VNQueueItemRef working = queue->items()[1];
    // The status is set by hand and no worker runs. The reference is kept because b changes rows
    // below, from 1 to 0 and back to 1.
    working->setStatus(VNQueueItemWorking);
    table->clearSelection();
    table->selectionModel()->select(queue->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    table->selectionModel()->select(queue->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(table, Qt::Key_Delete);
    // Both b and c were selected, but only c left; a working item in the selection does not block
    // the deletion of the others.
    EXPECT_EQ(names(*queue), QStringList({"a.mkv", "b.mkv", "d.mkv"}));
    shown->undoAction()->trigger();  // the deletion of c
    EXPECT_EQ(names(*queue), QStringList({"a.mkv", "b.mkv", "c.mkv", "d.mkv"}));
    // Each new deletion was pushed after an undo, which drops the undone command from the stack.
    // So what is left here is the addition, with the undone deletion of c above it.
    while (queue->undoStack()->canUndo())
        queue->undoStack()->undo();  // down to the addition of all four
    EXPECT_EQ(names(*queue), QStringList({"b.mkv"}));
    // Redo runs the addition first, giving a, b, c, d again with b in its old row, and then the
    // last deletion, giving a, b, d.
    while (queue->undoStack()->canRedo())
        queue->undoStack()->redo();
    EXPECT_EQ(names(*queue), QStringList({"a.mkv", "b.mkv", "d.mkv"}));
    EXPECT_EQ(queue->rowOfItem(working), 1);
    saveScreenshot(shown, "queue_window_working_item");
}

TEST_F(QueueWindow, TheOutputFolderSurvivesARestart)
{
    VNQueueWindow* shown = showWindow();
    // The call returns while the panel is still open, so the test can fill it in and close it
    // itself.
    QFileDialog* panel = shown->chooseDestination();
    ASSERT_NE(panel, nullptr);
    panel->setDirectory(folders.out());
    panel->selectFile(folders.out());
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog*>(panel)->accept();
    EXPECT_EQ(queue->destination(), QUrl::fromLocalFile(folders.out()));
    EXPECT_TRUE(queue->customDestination());
    EXPECT_EQ(KRSettings::standard().stringForKey("VNQueueDestinationSelected"), "YES");

    // Cancelling another choice changes nothing.
    panel = shown->chooseDestination();
    panel->reject();
    EXPECT_EQ(queue->destination(), QUrl::fromLocalFile(folders.out()));
    EXPECT_TRUE(queue->customDestination());
    // Entry 0 is the chosen folder; a cancelled choice must leave the button on it.
    EXPECT_EQ(shown->destButton()->currentIndex(), 0);

    // The window goes first, since assigning a new queue destroys the one it points to.
    window.reset();
    queue = makeQueue(folders);
    // With the destination and the flag emptied, the values checked below can only come from the
    // settings, which the new window reads.
    queue->setDestination(QUrl());
    queue->setCustomDestination(false);
    shown = showWindow();
    EXPECT_EQ(queue->destination(), QUrl::fromLocalFile(folders.out()));
    EXPECT_TRUE(queue->customDestination());
    EXPECT_EQ(shown->destButton()->currentIndex(), 0);
    EXPECT_EQ(shown->destButton()->itemText(0), "out");

    // Back to the source folder.
    shown->destButton()->setCurrentIndex(2);
    // Setting the index from code does not emit activated(), which Qt keeps for choices made by
    // the user, so the choice is also passed on directly.
    shown->destination(2);
    EXPECT_FALSE(queue->customDestination());
    // Going back removes the stored value instead of storing "NO".
    EXPECT_FALSE(KRSettings::standard().hasStoredValue("VNQueueDestinationSelected"));
    saveScreenshot(shown, "queue_window_destination");
}

TEST_F(QueueWindow, EditMovesTheItemIntoADocumentWithItsTracks)
{
    // The controller makes itself the shared one, and the edited item goes into its documents, so
    // it must exist before edit() is called.
    VNDocumentController documents;
    ASSERT_EQ(VNDocumentController::sharedDocumentController(), &documents);
    const QUrl plain = folders.source("queue_plain.mkv", "Plain.mkv");
    // The same file may stand in the queue twice: one item plays the working one, the other is
    // edited.
    queue->addItems({VNQueueItem::itemWithURL(plain), VNQueueItem::itemWithURL(plain)}, {0, 1});
    VNQueueWindow* shown = showWindow();

    // Not the item being worked on.
    queue->items()[1]->setStatus(VNQueueItemWorking);
    shown->edit(1);
    // A refusal gives no condition to wait for, so the events get a fixed time in which a document
    // could wrongly appear.
    spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(queue->items().size(), 2);
    EXPECT_TRUE(documents.documents().isEmpty());

    shown->edit(0);
    ASSERT_TRUE(spinUntil([&] { return !documents.documents().isEmpty(); }));
    // The item has left the queue for the document; the one that remains is the working one.
    EXPECT_EQ(queue->items().size(), 1);
    const std::shared_ptr<KRFile> file = documents.documents().first()->mp4File();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->tracksCount(), 2u);
    for (VNDocument* document : documents.documents())
        documents.closeDocument(document);
}

TEST_F(QueueWindow, TheOpenPanelTakesFilesAndTheImportableFilesOfAFolder)
{
    const QString folder = folders.src();
    folders.writeSource("b.mkv", "x");
    folders.writeSource("a.srt", "x");
    folders.writeSource("notes.pdf", "x");
    QDir().mkpath(folder + "/inner");
    QDir(folder).mkpath("empty");
    queue->addChosenURLs({QUrl::fromLocalFile(folder + "/empty")});
    EXPECT_TRUE(queue->items().isEmpty());
    queue->addChosenURLs({QUrl::fromLocalFile(folder)});
    // The PDF and the two subfolders are passed over, and the rows do not come sorted by name.
    EXPECT_EQ(names(*queue), QStringList({"b.mkv", "a.srt"}));

    // Chosen files are appended last first.
    queue->addChosenURLs({QUrl::fromLocalFile("/f/1.mkv"), QUrl::fromLocalFile("/f/2.mkv"), QUrl::fromLocalFile("/f/3.mkv")});
    // New rows go behind the existing ones. The /f paths are taken although the test creates no
    // such files.
    EXPECT_EQ(names(*queue), QStringList({"b.mkv", "a.srt", "3.mkv", "2.mkv", "1.mkv"}));

    VNQueueWindow* shown = showWindow();
    const int closedHeight = shown->height();
    shown->toggleOptions();
    EXPECT_TRUE(shown->optionsStatus());
    EXPECT_TRUE(shown->optionsBox()->isVisible());
    // The new height may come only with later events. The result is not needed, because the exact
    // height is checked next.
    spinUntil([&] { return shown->height() != closedHeight; }, std::chrono::milliseconds(2000));
    EXPECT_EQ(shown->height(), closedHeight + VNQueueWindow::kOptionsHeight);
    saveScreenshot(shown, "queue_window_options");
    shown->toggleOptions();
    EXPECT_FALSE(shown->optionsBox()->isVisible());
}

TEST_F(QueueWindow, TheProgramShowsTheQueueAtLaunchAndSavesItWhenItQuits)
{
    // The link is global and holds the fixture's queue, so it is taken out again at the end,
    // before TearDown destroys that queue.
    VNQueueLink::install(queue.get());
    VNQueueWindow::install();
    setSetting("VNShowQueueWindow", "YES");
    queue->addItem(VNQueueItem::itemWithURL(QUrl::fromLocalFile("/films/a.mkv")));
    {
        // The delegate lives only in this block, so the first run is over before the second queue
        // is made.
        VNAppDelegate delegate;
        delegate.applicationWillFinishLaunching();
        EXPECT_TRUE(queue->isWindowVisible());
        EXPECT_TRUE(delegate.actions().showBatchWindow->isEnabled());
        delegate.terminate();
        EXPECT_TRUE(QFileInfo::exists(folders.queueFile()));
        EXPECT_EQ(KRSettings::standard().stringForKey("VNShowQueueWindow"), "YES");
    }
    // A second queue over the same folders finds the saved queue file, which stands in for the
    // next start.
    auto restarted = makeQueue(folders);
    EXPECT_EQ(names(*restarted), QStringList({"a.mkv"}));
    VNQueueLink::install(nullptr);
}
