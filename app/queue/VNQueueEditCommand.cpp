/*
 * Carries out one addition or removal of queue items when the undo stack runs it, which
 * QUndoStack::push does at once. An addition places its items on the first redo; after that
 * takeOut() and putBack() alternate, and _taken carries the items and their rows from one to the
 * other.
 */
#include "app/queue/VNQueueEditCommand.h"

#include <algorithm>

#include "app/queue/VNQueueList.h"

VNQueueEditCommand::VNQueueEditCommand(VNQueueList* list, Kind kind, QList<VNQueueItemRef> items,
                                       QList<int> indexes)
    : QUndoCommand(kind == Add ? QStringLiteral("Add Queue Item") : QStringLiteral("Delete Queue Item"))
    , _list(list)
    , _kind(kind)
    , _items(std::move(items))
    , _indexes(std::move(indexes))
{
}

void VNQueueEditCommand::redo()
{
    if (_kind == Add) {
        if (_firstTime)
            placeFirstTime();
        else
            putBack();
    } else {
        takeOut();
    }
    _firstTime = false;
    _list->listEdited();
}

void VNQueueEditCommand::undo()
{
    if (_kind == Add)
        takeOut();
    else
        putBack();
    _list->listEdited();
}

void VNQueueEditCommand::placeFirstTime()
{
    const auto count = [this] { return int(_list->items().size()); };
    if (_indexes.size() == _items.size() && !_items.isEmpty()) {
        for (int i = 0; i < _items.size(); ++i)
            _list->insertItemAt(_items[i], std::clamp(_indexes[i], 0, count()));
    } else if (_indexes.size() == 1) {
        // One index for several items is the start of a block: index 2 puts three items at rows 2,
        // 3 and 4.
        const int at = std::clamp(_indexes.first(), 0, count());
        for (int i = 0; i < _items.size(); ++i)
            _list->insertItemAt(_items[i], at + i);
    } else {
        for (auto it = _items.crbegin(); it != _items.crend(); ++it)
            _list->insertItemAt(*it, count());
    }
}

void VNQueueEditCommand::takeOut()
{
    _taken.clear();
    for (const VNQueueItemRef& item : _items) {
        if (item->status() == VNQueueItemWorking)
            continue;
        const int row = _list->rowOfItem(item);
        if (row < 0)
            continue;
        _list->removeItemAt(row);
        _taken.append({item, row});
    }
}

void VNQueueEditCommand::putBack()
{
    // Backwards, because each row was noted after the earlier removals. Taking A and then B from A
    // B C notes 0 for both; putting B at 0 and then A at 0 gives A B C again.
    for (auto it = _taken.crbegin(); it != _taken.crend(); ++it) {
        if (_list->rowOfItem(it->first) >= 0)
            continue;
        _list->insertItemAt(it->first, std::clamp(it->second, 0, int(_list->items().size())));
    }
    _taken.clear();
}
