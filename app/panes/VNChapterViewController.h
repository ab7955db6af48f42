// The chapter pane's logic: the chapter track as a table of start times
// (clock text, "H:MM:SS:hh") and titles, edited in place, with adding and
// removing. Every change is one undoable change of the document.
#pragma once

#include <QAbstractTableModel>
#include <memory>

#include "framework/model/KRChapterTrack.h"

class QUndoStack;
class VNTrackEdit;

class VNChapterViewController : public QAbstractTableModel {
    Q_OBJECT

public:
    // The columns, by identifier: "time" and "title".
    enum Column { ColumnTime, ColumnTitle, ColumnCount };

    // The pane's changes go on the document's stack (applied alone without one).
    VNChapterViewController(std::shared_ptr<KRChapterTrack> track, QUndoStack* undoStack,
                            QObject* parent = nullptr);
    ~VNChapterViewController() override;

    const std::shared_ptr<KRChapterTrack>& track() const { return _track; }
    // The column Return and Enter edit: the title.
    static constexpr int defaultEditingColumn = ColumnTitle;

    // Sets the chapter's title; nothing when it is the same text.
    bool setTitle(int row, const QString& title);
    // Sets the chapter's start from clock text ("0:01:30:50" is 90,500 ms;
    // missing fields count as 0); nothing when the time is the same.
    bool setTimeText(int row, const QString& text);
    // A chapter "Chapter" at 0; its row after sorting.
    int addChapter();
    // Removes the chapter of the row; nothing for a row that is not one
    // (-1 for no selection included).
    bool removeChapter(int row);
    // Whether the remove button is offered: a row is selected.
    static bool canRemove(int selectedRow) { return selectedRow >= 0; }

    // ---- The table's data source ----------------------------------------------------
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // Applies the change through the stack, whose signal shows it.
    void pushEdit(VNTrackEdit* edit);
    // Shows the track afresh (after any change, ours or an undo's).
    void reload();

    std::shared_ptr<KRChapterTrack> _track;
    QUndoStack* _undoStack = nullptr;  // the document's, not owned
};
