/*
 * Maps keys and Edit menu commands to delegate calls. keyPressEvent() gathers the state of the
 * view, lets actionForKey() decide without touching any widget, and then carries out the result.
 * The menu commands ask the delegate again before they act, so calling one that it does not answer
 * does nothing. A missing delegate counts as one that answers no operation.
 */
#include "app/common/VNTableView.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>

VNTableKeyAction VNTableViewKeys::actionForKey(int key, int defaultEditingColumn, bool delegateAnswersDelete,
                                               bool hasSelection)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Column 0 means "none", so the first column cannot be the one edited by Return. With
        // column 2, Return edits if something is selected and is swallowed if not.
        if (defaultEditingColumn <= 0)
            return VNTableKeyAction::PassOn;
        // Without a selected row there is nothing to edit.
        return hasSelection ? VNTableKeyAction::EditDefaultColumn : VNTableKeyAction::Consume;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        // Decided before the selection is looked at: a table that cannot delete leaves the key to
        // the base class and does not beep.
        if (!delegateAnswersDelete)
            return VNTableKeyAction::PassOn;
        return hasSelection ? VNTableKeyAction::DeleteSelection : VNTableKeyAction::Beep;
    // Taken even when nothing is selected, so Escape does not travel on to a parent such as a
    // dialog.
    case Qt::Key_Escape:
        return VNTableKeyAction::Deselect;
    default:
        return VNTableKeyAction::PassOn;
    }
}

bool VNTableViewKeys::validateEditAction(VNTableEditAction action, const VNTableViewDelegate* delegate,
                                         bool hasSelection, bool pasteboardHasSupportedType)
{
    switch (action) {
    case VNTableEditAction::Delete:
        return hasSelection && delegate && delegate->answersDeleteSelection();
    case VNTableEditAction::Copy:
        return hasSelection && delegate && delegate->answersCopySelection();
    case VNTableEditAction::Cut:
        return hasSelection && delegate && delegate->answersCutSelection();
    case VNTableEditAction::Paste:
        // Paste depends on the clipboard instead of the selection, so it can be enabled in an
        // empty table.
        return pasteboardHasSupportedType && delegate && delegate->answersPaste();
    case VNTableEditAction::Other:
        return true;
    }
    return true;
}

bool clipboardHasOneOf(const QStringList& formats)
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data)
        return false;
    // One matching format is enough; an empty list matches nothing.
    for (const QString& format : formats)
        if (data->hasFormat(format))
            return true;
    return false;
}

VNTableView::VNTableView(QWidget* parent) : QTableView(parent) {}

bool VNTableView::pasteboardHasSupportedType() const
{
    return clipboardHasOneOf(_pasteboardTypes);
}

bool VNTableView::hasSelectedRow() const
{
    // There is no selection model until the view has a model. A single selected cell is enough
    // here; the whole row need not be selected.
    return selectionModel() && selectionModel()->hasSelection();
}

int VNTableView::selectedRow() const
{
    if (!selectionModel())
        return -1;
    // selectedRows() lists only rows selected in all their columns. When just some cells are
    // selected it is empty, and the row is taken from the selected cells.
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        const QModelIndexList indexes = selectionModel()->selectedIndexes();
        return indexes.isEmpty() ? -1 : indexes.first().row();
    }
    // The rows come in no promised order, so the smallest is searched for: 7, 3, 5 gives 3.
    int first = rows.first().row();
    for (const QModelIndex& index : rows)
        first = std::min(first, index.row());
    return first;
}

void VNTableView::deleteSelection()
{
    if (hasSelectedRow() && _delegate && _delegate->answersDeleteSelection())
        _delegate->deleteSelectionFromTableView(this);
}

void VNTableView::copySelection()
{
    if (hasSelectedRow() && _delegate && _delegate->answersCopySelection())
        _delegate->copySelectionFromTableView(this);
}

void VNTableView::cutSelection()
{
    if (hasSelectedRow() && _delegate && _delegate->answersCutSelection())
        _delegate->cutSelectionFromTableView(this);
}

void VNTableView::paste()
{
    // Needs no selection; the clipboard's formats are checked in validateEditAction(), not here.
    if (_delegate && _delegate->answersPaste())
        _delegate->pasteToTableView(this);
}

bool VNTableView::validateEditAction(VNTableEditAction action) const
{
    return VNTableViewKeys::validateEditAction(action, _delegate, hasSelectedRow(), pasteboardHasSupportedType());
}

void VNTableView::keyPressEvent(QKeyEvent* event)
{
    // An editor open in a cell keeps its own keys.
    if (state() == QAbstractItemView::EditingState) {
        QTableView::keyPressEvent(event);
        return;
    }
    const bool answersDelete = _delegate && _delegate->answersDeleteSelection();
    switch (VNTableViewKeys::actionForKey(event->key(), _defaultEditingColumn, answersDelete, hasSelectedRow())) {
    case VNTableKeyAction::EditDefaultColumn: {
        // This action is returned only with a selection, so a model exists and selectedRow() is
        // not -1.
        const QModelIndex index = model()->index(selectedRow(), _defaultEditingColumn);
        setCurrentIndex(index);
        edit(index);
        event->accept();
        return;
    }
    case VNTableKeyAction::DeleteSelection:
        // No null test is needed: this action requires answersDelete, which is false without a
        // delegate.
        _delegate->deleteSelectionFromTableView(this);
        event->accept();
        return;
    case VNTableKeyAction::Beep:
        QApplication::beep();
        event->accept();
        return;
    case VNTableKeyAction::Deselect:
        clearSelection();
        event->accept();
        return;
    case VNTableKeyAction::Consume:
        event->accept();
        return;
    case VNTableKeyAction::PassOn:
        break;
    }
    // Only PassOn gets here, leaving the arrow keys and other unclaimed keys to the standard
    // table.
    QTableView::keyPressEvent(event);
}
