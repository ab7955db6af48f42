// The queue's list of items as the data source of the queue table: its two
// columns, the status pictures, row drags, and the undoable additions and
// removals. It knows nothing of runs; the item being worked on is only
// never taken out. Interface thread only.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QString>
#include <QUndoStack>
#include <QUrl>

#include "app/queue/VNQueueItem.h"

class VNQueueList : public QAbstractTableModel {
    Q_OBJECT

public:
    // The table's columns, by identifier "nameColumn" and "statusColumn".
    enum Column { NameColumn, StatusColumn, ColumnCount };
    // The row drag's clipboard format: the dragged rows' indexes.
    static const QString RowsMimeType;

    explicit VNQueueList(QObject* parent = nullptr);
    ~VNQueueList() override;

    const QList<VNQueueItemRef>& items() const { return _filesArray; }
    VNQueueItemRef itemAtRow(int row) const;
    int rowOfItem(const VNQueueItemRef& item) const;
    // The first item neither completed nor failed.
    VNQueueItemRef firstItemInQueue() const;

    // Undoable list editing: with as many indexes as items each goes to its
    // index; one index and several items: all go there in their order; no
    // indexes: appended at the end, last item first. False when none of the
    // items was new to the list.
    bool pushAddition(const QList<VNQueueItemRef>& items, const QList<int>& indexes);
    // Removes the items, except the one being worked on; undoable.
    void removeItems(const QList<VNQueueItemRef>& items);
    // Rows dragged within the table to above `dropRow`; not undoable.
    // Answers the first row of the moved items, or -1.
    int moveDraggedRows(const QList<int>& rows, int dropRow);
    // A file of every kind the queue takes, or the importable files of a
    // folder (not its subfolders), in name order.
    static QList<QUrl> importableURLs(const QList<QUrl>& chosen);

    QUndoStack* undoStack() { return &_undoStack; }

    // The list operations the undo commands run.
    void insertItemAt(const VNQueueItemRef& item, int index);
    void removeItemAt(int index);
    // Called after each undo and redo of an edit.
    virtual void listEdited() {}

    // The table is told that the item's row, or every row, changed.
    void reloadRow(const VNQueueItemRef& item);
    void reloadAll();

    // ---- The table's data source -------------------------------------------------------------------
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    static QString columnIdentifier(int column);
    // The name of the status column's picture of an item: "EncodeWorking",
    // "EncodeComplete", "EncodeWarning" (completed, with warnings),
    // "EncodeCanceled" (failed), or empty for the document icon.
    static QString statusImageName(const VNQueueItem& item);
    // A row drag carries the dragged rows (RowsMimeType).
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    // The rows of a row drag's data; empty for anything else.
    static QList<int> rowsFromMimeData(const QMimeData* data);

protected:
    // Taken as the list at start-up, before any view shows it.
    void setLoadedItems(QList<VNQueueItemRef> items) { _filesArray = std::move(items); }

private:
    QList<VNQueueItemRef> _filesArray;
    QUndoStack _undoStack;
    QIcon _docImg;
};
