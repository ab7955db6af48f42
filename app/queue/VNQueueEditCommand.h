// One undoable addition or removal of queue items. Items are taken out by
// what they are, never by row, and the item being worked on is never taken
// out: a removal (or the undo of an addition) leaves it where it is. What
// was taken out goes back to the rows it had.
#pragma once

#include <QList>
#include <QPair>
#include <QUndoCommand>

#include "app/queue/VNQueueItem.h"

class VNQueueList;

class VNQueueEditCommand : public QUndoCommand {
public:
    enum Kind { Add, Remove };

    // The indexes of an addition as VNQueueList::pushAddition takes them.
    VNQueueEditCommand(VNQueueList* list, Kind kind, QList<VNQueueItemRef> items, QList<int> indexes);

    void redo() override;
    void undo() override;

private:
    void placeFirstTime();
    void takeOut();
    void putBack();

    VNQueueList* _list;
    Kind _kind;
    QList<VNQueueItemRef> _items;
    QList<int> _indexes;
    // Each item taken out with the row it had at that moment, in order.
    QList<QPair<VNQueueItemRef, int>> _taken;
    bool _firstTime = true;
};
