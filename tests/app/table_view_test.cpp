// The shared table view (keys and Edit menu commands handed to its
// delegate), the toolbar item that asks its target, and the view that puts
// its controller behind itself.
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

#include "app/common/ButtonToolbarItem.h"
#include "app/common/VNTableView.h"
#include "app/common/VNView.h"
#include "tests/app/support/app_test_env.h"

using namespace vantrel::apptest;

namespace {

// Counts the calls the table makes. The answers switch turns both abilities on or off at once, so
// a test can change it between checks.
struct CountingDelegate : VNTableViewDelegate {
    bool answersDeleteSelection() const override { return answers; }
    void deleteSelectionFromTableView(VNTableView*) override { deletes++; }
    bool answersPaste() const override { return answers; }
    void pasteToTableView(VNTableView*) override { pastes++; }
    bool answers = true;
    int deletes = 0;
    int pastes = 0;
};

struct TableFixture {
    TableFixture() : model(3, 2)
    {
        // The model takes ownership of each item. Texts give row and column, so row 2, column 1
        // holds "2:1".
        for (int row = 0; row < 3; row++)
            for (int column = 0; column < 2; column++)
                model.setItem(row, column, new QStandardItem(QStringLiteral("%1:%2").arg(row).arg(column)));
        table.setModel(&model);
        table.setSelectionBehavior(QAbstractItemView::SelectRows);
        table.setTableDelegate(&delegate);
        table.setDefaultEditingColumn(1);
        table.show();
        // Focus is requested only once the table is visible, so the key tests start from a shown
        // window.
        spinUntil([&] { return table.isVisible(); });
        table.setFocus();
    }
    // Declared before the table so that it is destroyed after it; setModel() takes no ownership.
    QStandardItemModel model;
    VNTableView table;
    CountingDelegate delegate;
};

}  // namespace

TEST(TableView, KeysDecideByColumnDelegateAndSelection)
{
    using K = VNTableKeyAction;
    // Each row gives the inputs and the expected action. Return with column 1 edits when a row is
    // selected and is consumed when none is, but with column 0 it is passed on despite the
    // selection. Delete without a selection beeps, while a delegate that does not answer makes it
    // pass on.
    struct Case {
        int key, column;
        bool answers, selected;
        K action;
    } cases[] = {
        {Qt::Key_Return, 1, true, true, K::EditDefaultColumn},
        {Qt::Key_Enter, 1, true, true, K::EditDefaultColumn},
        {Qt::Key_Return, 1, true, false, K::Consume},
        {Qt::Key_Return, 0, true, true, K::PassOn},
        {Qt::Key_Backspace, 1, true, true, K::DeleteSelection},
        {Qt::Key_Delete, 1, true, false, K::Beep},
        {Qt::Key_Delete, 1, false, true, K::PassOn},
        {Qt::Key_Escape, 0, false, true, K::Deselect},
        {Qt::Key_A, 1, true, true, K::PassOn},
    };
    // The message is the Qt key code. Return has three rows, so tell them apart by the actions
    // printed.
    for (const Case& c : cases)
        EXPECT_EQ(VNTableViewKeys::actionForKey(c.key, c.column, c.answers, c.selected), c.action) << c.key;
}

TEST(TableView, ReturnEditsTheDefaultColumnOfTheSelectedRowOnly)
{
    TableFixture f;
    // Nothing is selected yet, so the key must not open an editor.
    QTest::keyClick(&f.table, Qt::Key_Return);
    EXPECT_FALSE(f.table.isEditingCell());

    f.table.selectRow(2);
    QTest::keyClick(&f.table, Qt::Key_Return);
    EXPECT_TRUE(f.table.isEditingCell());
    // selectRow() alone does not decide the cell: the fixture's default editing column is 1, so
    // editing lands on row 2, column 1.
    EXPECT_EQ(f.table.currentIndex(), f.model.index(2, 1));
}

TEST(TableView, DeleteAndEscapeReachTheDelegateAndTheSelection)
{
    TableFixture f;
    QTest::keyClick(&f.table, Qt::Key_Delete);
    // Without a selection the delegate must not be called at all.
    EXPECT_EQ(f.delegate.deletes, 0);
    f.table.selectRow(1);
    QTest::keyClick(&f.table, Qt::Key_Delete);
    EXPECT_EQ(f.delegate.deletes, 1);
    QTest::keyClick(&f.table, Qt::Key_Escape);
    EXPECT_FALSE(f.table.hasSelectedRow());
    // Escape has just cleared the selection, so calling the command directly must leave the count
    // at 1.
    f.table.deleteSelection();
    EXPECT_EQ(f.delegate.deletes, 1);
    // Paste needs no selected row, unlike delete.
    f.table.paste();
    EXPECT_EQ(f.delegate.pastes, 1);
}

TEST(TableView, EditMenuCommandsNeedASelectionTheDelegateAndThePasteboard)
{
    TableFixture f;
    f.table.setPasteboardTypes({QStringLiteral("MetadataPBoardType")});
    // Plain text is not among the types the table accepts, so Paste is refused although the
    // clipboard is not empty.
    QApplication::clipboard()->setText(QStringLiteral("plain"));
    f.table.selectRow(0);
    EXPECT_TRUE(f.table.validateEditAction(VNTableEditAction::Delete));
    EXPECT_FALSE(f.table.validateEditAction(VNTableEditAction::Copy));
    EXPECT_FALSE(f.table.validateEditAction(VNTableEditAction::Paste));
    // The clipboard takes ownership of the data, so it is not deleted here.
    auto* data = new QMimeData;
    data->setData(QStringLiteral("MetadataPBoardType"), "row");
    QApplication::clipboard()->setMimeData(data);
    EXPECT_TRUE(f.table.validateEditAction(VNTableEditAction::Paste));
    // Commands the table does not decide on stay enabled.
    EXPECT_TRUE(f.table.validateEditAction(VNTableEditAction::Other));

    // The row is still selected and the clipboard still holds the right type, so only the delegate
    // can cause these refusals.
    f.delegate.answers = false;
    EXPECT_FALSE(f.table.validateEditAction(VNTableEditAction::Delete));
    EXPECT_FALSE(f.table.validateEditAction(VNTableEditAction::Paste));
    f.table.clearSelection();
    // The delegate answers again, which leaves the missing selection as the one reason for
    // refusing Delete.
    f.delegate.answers = true;
    EXPECT_FALSE(f.table.validateEditAction(VNTableEditAction::Delete));
    // The clipboard belongs to the whole program, so it is emptied for the tests that follow.
    QApplication::clipboard()->clear();
}

TEST(TableView, ToolbarItemIsEnabledAsItsTargetAnswersInBothForms)
{
    bool answer = false;
    ButtonToolbarItem item(QStringLiteral("deleteTrack"), QStringLiteral("Delete"));
    // The validator reads answer by reference, so a later change counts at the next validate().
    // Comparing the pointer checks that the item passes itself.
    item.setValidator([&](const ButtonToolbarItem* asked) { return asked == &item && answer; });
    int triggered = 0;
    QObject::connect(&item, &QAction::triggered, [&] { triggered++; });
    item.validate();
    EXPECT_FALSE(item.isEnabled());
    QMenu menu;
    // The menu form must take over the disabled state as well as the text.
    QAction* form = item.menuFormRepresentation(&menu);
    EXPECT_FALSE(form->isEnabled());
    EXPECT_EQ(form->text(), QStringLiteral("Delete"));

    answer = true;
    item.validate();
    EXPECT_TRUE(item.isEnabled());
    // Asked for again after the answer changed; the earlier form is not expected to follow.
    QAction* enabledForm = item.menuFormRepresentation(&menu);
    EXPECT_TRUE(enabledForm->isEnabled());
    // Triggering the menu form must reach the item's own signal, exactly once.
    enabledForm->trigger();
    EXPECT_EQ(triggered, 1);
}

TEST(TableView, ViewControllerStandsBetweenTheViewAndItsParent)
{
    QWidget parent;
    VNView view(&parent);
    QObject first, second;
    EXPECT_EQ(view.nextResponder(), &parent);
    view.setViewController(&first);
    // The second controller replaces the first and is not chained behind it.
    view.setViewController(&second);
    EXPECT_EQ(view.viewController(), &second);
    EXPECT_EQ(view.nextResponder(), &second);
    // Removing the controller must restore the direct step from view to parent.
    view.setViewController(nullptr);
    EXPECT_EQ(view.nextResponder(), &parent);
}
