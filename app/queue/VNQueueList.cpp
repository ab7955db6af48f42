/*
 * Holds the queue's items in _filesArray and presents them as a two-column table model. Additions
 * and removals are filtered here and pushed on _undoStack as commands, which call back into
 * insertItemAt() and removeItemAt(), so the views are told of each row change. A drag travels as
 * archived row numbers: mimeData() writes them, rowsFromMimeData() reads them, and
 * moveDraggedRows() reorders the array directly, without an undo step. The model has no lock of
 * its own, so its callers must stay on the interface thread.
 */
#include "app/queue/VNQueueList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "app/queue/VNQueueEditCommand.h"
#include "framework/base/KRFormats.h"
#include "framework/store/KRKeyedArchiver.h"

namespace {

const QString kRootKey = QStringLiteral("root");

// The row icons, drawn: a page for items waiting, a blue disc while
// working, green when completed, amber with "!" when completed with
// warnings, red when failed.
QIcon drawnIcon(const QString& name)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (name == QLatin1String("document")) {
        painter.setPen(QColor(90, 90, 90));
        painter.setBrush(QColor(250, 250, 250));
        // The half coordinates put the one-pixel outline on pixel centres, so its edges stay sharp
        // under antialiasing.
        painter.drawRect(QRectF(3.5, 1.5, 9, 13));
        painter.fillRect(QRectF(5, 5, 6, 1), QColor(120, 120, 120));
        painter.fillRect(QRectF(5, 8, 6, 1), QColor(120, 120, 120));
        painter.fillRect(QRectF(5, 11, 4, 1), QColor(120, 120, 120));
    } else {
        QColor colour(52, 120, 246);
        if (name == QLatin1String("EncodeComplete"))
            colour = QColor(40, 170, 70);
        else if (name == QLatin1String("EncodeWarning"))
            colour = QColor(230, 150, 20);
        else if (name == QLatin1String("EncodeCanceled"))
            colour = QColor(215, 50, 40);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        painter.setPen(QPen(Qt::white, 1.8));
        if (name == QLatin1String("EncodeComplete")) {
            painter.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 10.5), QPointF(11.5, 5.5)}));
        } else if (name == QLatin1String("EncodeWarning")) {
            painter.drawLine(QPointF(8, 4), QPointF(8, 9));
            painter.drawPoint(QPointF(8, 11.5));
        } else if (name == QLatin1String("EncodeCanceled")) {
            painter.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
            painter.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
        } else {
            // Any name not tested above ends here, as a white triangle on the blue disc;
            // "EncodeWorking" relies on that.
            painter.setBrush(Qt::white);
            painter.setPen(Qt::NoPen);
            painter.drawPolygon(QPolygonF({QPointF(6, 4.5), QPointF(11.5, 8), QPointF(6, 11.5)}));
        }
    }
    // The painter must let go of the pixmap before the icon takes it.
    painter.end();
    return QIcon(pixmap);
}

QIcon namedImage(const QString& name)
{
    // Each name is drawn once and then served from this table, since data() asks for icons on
    // every repaint. The table is unguarded, so it is for the interface thread only.
    static QHash<QString, QIcon> images;
    auto found = images.find(name);
    if (found == images.end())
        found = images.insert(name, drawnIcon(name));
    return *found;
}

}  // namespace

const QString VNQueueList::RowsMimeType = QStringLiteral("VantrelBatchTableViewDataType");

VNQueueList::VNQueueList(QObject* parent)
    : QAbstractTableModel(parent)
    , _docImg(namedImage(QStringLiteral("document")))
{
}

VNQueueList::~VNQueueList() = default;

// ---- The list -----------------------------------------------------------------------------------------------

VNQueueItemRef VNQueueList::itemAtRow(int row) const
{
    return row >= 0 && row < _filesArray.size() ? _filesArray[row] : nullptr;
}

int VNQueueList::rowOfItem(const VNQueueItemRef& item) const
{
    // Compares pointers, not contents: two items made from the same URL are different items.
    // Answers -1 when the item is not in the list.
    return int(_filesArray.indexOf(item));
}

void VNQueueList::insertItemAt(const VNQueueItemRef& item, int index)
{
    // The index must lie between 0 and the list's size; it is not checked here, and the edit
    // command clamps it first. The array may change only between the begin and end calls, or
    // attached views lose step with the rows.
    beginInsertRows(QModelIndex(), index, index);
    _filesArray.insert(index, item);
    endInsertRows();
}

void VNQueueList::removeItemAt(int index)
{
    beginRemoveRows(QModelIndex(), index, index);
    _filesArray.removeAt(index);
    endRemoveRows();
}

bool VNQueueList::pushAddition(const QList<VNQueueItemRef>& items, const QList<int>& indexes)
{
    // Null items, items already listed and repeats within the call are left out, so an item has
    // one row at most and rowOfItem() is unambiguous.
    QList<VNQueueItemRef> adding;
    for (const VNQueueItemRef& item : items)
        if (item && rowOfItem(item) < 0 && !adding.contains(item))
            adding.append(item);
    // Nothing is pushed when nothing is left, which spares the user an undo step without effect.
    if (adding.isEmpty())
        return false;
    // The push runs the command's redo() at once, so the rows are in place on return. An index
    // list that is neither one entry long nor as long as the items is replaced by an empty one,
    // which places the items at the end.
    _undoStack.push(new VNQueueEditCommand(this, VNQueueEditCommand::Add, adding,
                                           indexes.size() == items.size() || indexes.size() == 1 ? indexes
                                                                                                 : QList<int>()));
    return true;
}

void VNQueueList::removeItems(const QList<VNQueueItemRef>& items)
{
    QList<VNQueueItemRef> removing;
    // The command tests for the working item again when it runs, because a later redo can meet an
    // item that has started working since.
    for (const VNQueueItemRef& item : items)
        if (item && item->status() != VNQueueItemWorking && rowOfItem(item) >= 0 && !removing.contains(item))
            removing.append(item);
    if (removing.isEmpty())
        return;
    _undoStack.push(new VNQueueEditCommand(this, VNQueueEditCommand::Remove, removing, {}));
}

int VNQueueList::moveDraggedRows(const QList<int>& rows, int dropRow)
{
    QList<int> sorted;
    for (int row : rows)
        if (row >= 0 && row < _filesArray.size() && !sorted.contains(row))
            sorted.append(row);
    std::sort(sorted.begin(), sorted.end());
    if (sorted.isEmpty())
        return -1;
    dropRow = std::clamp(dropRow, 0, int(_filesArray.size()));
    // The drop row counts the rows before the move, so the moved rows above it must be subtracted.
    // In A B C D E, rows 1 and 3 dropped at 4 give above 2 and at 2: A C E is left, and B and D go
    // in at 2 and 3, giving A C B D E.
    const int above = int(std::count_if(sorted.cbegin(), sorted.cend(), [dropRow](int row) { return row < dropRow; }));
    QList<VNQueueItemRef> moving;
    for (int row : sorted)
        moving.append(_filesArray[row]);
    beginResetModel();
    // From the bottom up, so that a removal does not shift the rows still to be removed.
    for (auto it = sorted.crbegin(); it != sorted.crend(); ++it)
        _filesArray.removeAt(*it);
    const int at = dropRow - above;
    for (int i = 0; i < moving.size(); ++i)
        _filesArray.insert(at + i, moving[i]);
    endResetModel();
    return at;
}

QList<QUrl> VNQueueList::importableURLs(const QList<QUrl>& chosen)
{
    QList<QUrl> urls;
    for (const QUrl& url : chosen) {
        const QFileInfo info(url.toLocalFile());
        // A file named directly is kept whatever its extension, even if it does not exist. Only a
        // folder's contents are filtered, and its subfolders are not entered.
        if (!info.isDir()) {
            urls.append(url);
            continue;
        }
        const QFileInfoList entries = QDir(info.absoluteFilePath()).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo& entry : entries)
            if (isImportableExtension(entry.suffix()))
                urls.append(QUrl::fromLocalFile(entry.absoluteFilePath()));
    }
    return urls;
}

VNQueueItemRef VNQueueList::firstItemInQueue() const
{
    // Cancelled items are not skipped, so a later run takes them up again, while failed ones stay
    // as they are.
    for (const VNQueueItemRef& item : _filesArray)
        if (item->status() != VNQueueItemCompleted && item->status() != VNQueueItemFailed)
            return item;
    return nullptr;
}

void VNQueueList::reloadRow(const VNQueueItemRef& item)
{
    const int row = rowOfItem(item);
    // The item may have left the list since the caller got hold of it; then there is no row to
    // repaint.
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void VNQueueList::reloadAll()
{
    if (!_filesArray.isEmpty())
        emit dataChanged(index(0, 0), index(int(_filesArray.size()) - 1, ColumnCount - 1));
}

// ---- The table ------------------------------------------------------------------------------------------------------

QString VNQueueList::columnIdentifier(int column)
{
    switch (column) {
    case NameColumn:
        return QStringLiteral("nameColumn");
    case StatusColumn:
        return QStringLiteral("statusColumn");
    default:
        return QString();
    }
}

int VNQueueList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_filesArray.size());
}

int VNQueueList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant VNQueueList::data(const QModelIndex& index, int role) const
{
    // An invalid index has row -1, for which itemAtRow() answers null.
    const VNQueueItemRef item = itemAtRow(index.row());
    if (!item)
        return {};
    if (index.column() == NameColumn) {
        if (role == Qt::DisplayRole)
            return QFileInfo(item->URL().path()).fileName();
        if (role == Qt::ToolTipRole)
            return item->URL().toLocalFile();
        return {};
    }
    if (index.column() == StatusColumn) {
        if (role == Qt::DecorationRole) {
            const QString name = statusImageName(*item);
            return name.isEmpty() ? _docImg : namedImage(name);
        }
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return item->statusText();
    }
    return {};
}

QString VNQueueList::statusImageName(const VNQueueItem& item)
{
    switch (item.status()) {
    case VNQueueItemWorking:
        return QStringLiteral("EncodeWorking");
    case VNQueueItemCompleted:
        return item.hasWarnings() ? QStringLiteral("EncodeWarning") : QStringLiteral("EncodeComplete");
    case VNQueueItemFailed:
        // The "EncodeCanceled" picture stands for failed items. Cancelled ones fall to the default
        // and get the page icon, like those still waiting.
        return QStringLiteral("EncodeCanceled");
    default:
        return QString();
    }
}

QVariant VNQueueList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == NameColumn ? tr("Name") : tr("Status");
}

Qt::ItemFlags VNQueueList::flags(const QModelIndex& index) const
{
    // Only the empty root accepts drops, so a drop lands between rows and not on an item.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList VNQueueList::mimeTypes() const
{
    return {RowsMimeType};
}

QMimeData* VNQueueList::mimeData(const QModelIndexList& indexes) const
{
    // The view passes one index per selected cell, so a row selected across both columns comes
    // twice. Rows 4 and 2 arrive as four indexes and are written as 2, 4.
    QVariantList rows;
    for (const QModelIndex& index : indexes)
        if (index.isValid() && !rows.contains(index.row()))
            rows.append(index.row());
    std::sort(rows.begin(), rows.end(), [](const QVariant& a, const QVariant& b) { return a.toInt() < b.toInt(); });
    KRKeyedArchiver archiver;
    archiver.encodeVariant(kRootKey, rows);
    auto* data = new QMimeData;
    data->setData(RowsMimeType, archiver.encodedData());
    return data;
}

QList<int> VNQueueList::rowsFromMimeData(const QMimeData* data)
{
    QList<int> rows;
    if (!data || !data->hasFormat(RowsMimeType))
        return rows;
    KRKeyedUnarchiver unarchiver(data->data(RowsMimeType));
    const QVariantList list = unarchiver.decodeVariant(kRootKey).toList();
    if (unarchiver.failed())
        return rows;
    // The numbers are not checked against the list here; moveDraggedRows() discards those out of
    // range.
    for (const QVariant& row : list)
        if (row.canConvert<int>())
            rows.append(row.toInt());
    return rows;
}
