/*
 * Sorts drags into three cases: the table's own row moves go to the base view, files are taken as
 * a copy and given to the handler, and the rest is ignored. Enter, move and drop each make the
 * choice themselves, since Qt delivers them as separate events.
 */
#include "app/document/VNTrackTableView.h"

#include <QDragEnterEvent>
#include <QMimeData>

#include "app/document/VNTrackTableModel.h"

VNTrackTableView::VNTrackTableView(QWidget* parent) : VNTableView(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropOverwriteMode(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

bool VNTrackTableView::isOwnRowMove(const QDropEvent* event) const
{
    // The source is null for a drag from another program, so the format name alone does not prove
    // a row of this table.
    return event->mimeData()->hasFormat(VNTableViewDataType) && event->source() == this;
}

void VNTrackTableView::dragEnterEvent(QDragEnterEvent* event)
{
    if (isOwnRowMove(event)) {
        VNTableView::dragEnterEvent(event);
        return;
    }
    if (event->mimeData()->hasUrls() && (event->possibleActions() & Qt::CopyAction)) {
        // Copy is set even if the source proposed a move, so that it has no cause to remove its
        // files.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void VNTrackTableView::dragMoveEvent(QDragMoveEvent* event)
{
    if (isOwnRowMove(event)) {
        VNTableView::dragMoveEvent(event);
        return;
    }
    if (event->mimeData()->hasUrls() && (event->possibleActions() & Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void VNTrackTableView::dropEvent(QDropEvent* event)
{
    if (isOwnRowMove(event)) {
        VNTableView::dropEvent(event);
        return;
    }
    // Rows of another table, or of another program, are not tracks here.
    if (event->mimeData()->hasFormat(VNTableViewDataType) || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    // Calling an empty std::function would throw, so a missing handler refuses the drop.
    if (_fileDrop && _fileDrop(event->mimeData()->urls())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}
