/*
 * Serves the rows straight from the document's file object: no track is cached, so the row count
 * and the cell texts are read anew on each call, and a row number names a track only until the
 * track list changes. Edits are written to the track itself, and then the document is told of a
 * change. A drag becomes row numbers in mimeData, which draggedRows reads back, canDropMimeData
 * judges and dropMimeData hands to the document as one move.
 */
#include "app/document/VNTrackTableModel.h"

#include <QMimeData>
#include <algorithm>

#include "app/document/VNDocument.h"
#include "framework/base/KRLanguages.h"
#include "framework/model/KRTrack.h"

namespace {

// A drag of a table this size never carries more than its rows.
constexpr qsizetype kMaxDraggedRowsText = 1 << 16;

}  // namespace

QString VNTrackTableModel::columnIdentifier(int column)
{
    switch (column) {
    case TrackEnabled:
        return QStringLiteral("trackEnabled");
    case TrackId:
        return QStringLiteral("trackId");
    case TrackName:
        return QStringLiteral("trackName");
    case TrackInfo:
        return QStringLiteral("trackInfo");
    case TrackDuration:
        return QStringLiteral("trackDuration");
    case TrackLanguage:
        return QStringLiteral("trackLanguage");
    default:
        return QString();
    }
}

VNTrackTableModel::VNTrackTableModel(VNDocument* document, QObject* parent)
    : QAbstractTableModel(parent)
    , _document(document)
    , _languages(VNLanguages::defaultManager().languages())
{
}

void VNTrackTableModel::reload()
{
    // Nothing stands between the two calls because the model stores no rows of its own. The reset
    // makes views drop their indexes and ask for rows and cells again.
    beginResetModel();
    endResetModel();
}

void VNTrackTableModel::refreshData()
{
    // In an empty table the last row would be -1 and its index invalid, so nothing is announced.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

std::shared_ptr<KRTrack> VNTrackTableModel::trackAtRow(int row) const
{
    // Tested before the cast, which would turn -1 into 4294967295. A row past the end is left to
    // the file object to answer.
    if (row < 0)
        return nullptr;
    return _document->mp4File()->trackAtIndex(uint32_t(row));
}

int VNTrackTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_document->mp4File()->tracksCount());
}

int VNTrackTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant VNTrackTableModel::data(const QModelIndex& index, int role) const
{
    // An invalid index has row -1, so it finds no track and ends here too.
    const std::shared_ptr<KRTrack> track = trackAtRow(index.row());
    if (!track)
        return QVariant();
    if (index.column() == TrackEnabled) {
        if (role == Qt::CheckStateRole)
            return track->enabled() ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    switch (index.column()) {
    case TrackId:
        return track->Id() == 0 ? QStringLiteral("na") : QString::number(track->Id());
    case TrackName:
        return track->name();
    case TrackInfo:
        return track->formatSummary();
    case TrackDuration:
        return track->timeString();
    case TrackLanguage:
        return track->language();
    default:
        return QVariant();
    }
}

// Writes only a value that differs, so an editor closed with its old text does not mark the
// document as changed. Names and languages take the edit role alone and the enabled box the check
// state alone; other pairs of column and role are refused.
bool VNTrackTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const std::shared_ptr<KRTrack> track = trackAtRow(index.row());
    if (!track)
        return false;
    bool changed = false;
    switch (index.column()) {
    case TrackName:
        if (role == Qt::EditRole && value.toString() != track->name()) {
            track->setName(value.toString());
            changed = true;
        }
        break;
    case TrackLanguage:
        if (role == Qt::EditRole && value.toString() != track->language()) {
            track->setLanguage(value.toString());
            changed = true;
        }
        break;
    case TrackEnabled:
        if (role == Qt::CheckStateRole) {
            // Only the full check state (2) means on; partly checked (1) counts as off.
            const bool enabled = value.toInt() == Qt::Checked;
            if (enabled != track->enabled()) {
                track->setEnabled(enabled);
                changed = true;
            }
        }
        break;
    default:
        break;
    }
    if (!changed)
        return false;
    emit dataChanged(index, index);
    _document->updateChangeCount(VNChangeType::Done);
    return true;
}

QVariant VNTrackTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case TrackEnabled:
        return tr("On");
    case TrackId:
        return tr("ID");
    case TrackName:
        return tr("Name");
    case TrackInfo:
        return tr("Format");
    case TrackDuration:
        return tr("Duration");
    case TrackLanguage:
        return tr("Language");
    default:
        return QVariant();
    }
}

Qt::ItemFlags VNTrackTableModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the table itself, that is the gaps between rows and the space
    // below them. No cell gets ItemIsDropEnabled, so this is the one place that takes drops.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    switch (index.column()) {
    case TrackName:
    case TrackLanguage:
        flags |= Qt::ItemIsEditable;
        break;
    case TrackEnabled:
        flags |= Qt::ItemIsUserCheckable;
        break;
    default:
        break;
    }
    return flags;
}

QStringList VNTrackTableModel::mimeTypes() const
{
    return {VNTableViewDataType};
}

QMimeData* VNTrackTableModel::mimeData(const QModelIndexList& indexes) const
{
    // The view passes one index per cell, so a selected row may come several times; it is kept
    // once. Cells of rows 4 and 2 end up as the text "2,4", and the lowest row is the one that
    // decides whether there is a drag.
    QList<int> rows;
    for (const QModelIndex& index : indexes)
        if (index.isValid() && !rows.contains(index.row()))
            rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty())
        return nullptr;
    const std::shared_ptr<KRTrack> first = trackAtRow(rows.first());
    if (!first || first->muxed())
        return nullptr;
    QStringList numbers;
    for (int row : rows)
        numbers.append(QString::number(row));
    auto* data = new QMimeData;
    data->setData(VNTableViewDataType, numbers.join(QLatin1Char(',')).toLatin1());
    return data;
}

Qt::DropActions VNTrackTableModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions VNTrackTableModel::supportedDropActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}

// One bad entry voids the whole list, so a caller gets row numbers that all lie in the table, or
// none. With five rows, "1,3" gives 1 and 3, while "1,5", "1,,3" and "x" give an empty list. The
// count is taken now, not when the drag began.
QList<int> VNTrackTableModel::draggedRows(const QMimeData* data) const
{
    if (!data || !data->hasFormat(VNTableViewDataType))
        return {};
    const QByteArray text = data->data(VNTableViewDataType);
    if (text.isEmpty() || text.size() > kMaxDraggedRowsText)
        return {};
    QList<int> rows;
    const int count = rowCount();
    for (const QByteArray& part : text.split(',')) {
        bool ok = false;
        const int row = part.toInt(&ok);
        if (!ok || row < 0 || row >= count)
            return {};
        rows.append(row);
    }
    return rows;
}

bool VNTrackTableModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                        const QModelIndex& parent) const
{
    // Onto a row is no place for a track.
    if (parent.isValid())
        return false;
    const QList<int> rows = draggedRows(data);
    if (rows.isEmpty())
        return false;
    const std::shared_ptr<KRTrack> dragged = trackAtRow(rows.first());
    if (!dragged || dragged->muxed())
        return false;
    const int count = rowCount();
    // Row -1 is a drop on the space below the rows; a row equal to the count is the gap after the
    // last one.
    if (row < 0 || row >= count)
        return true;  // at the end
    const std::shared_ptr<KRTrack> before = trackAtRow(row);
    return before && !before->muxed();
}

bool VNTrackTableModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                     const QModelIndex& parent)
{
    // Checked again because a drop can be delivered without an earlier canDropMimeData call. It
    // also ensures that the list below has a first entry.
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    const int from = draggedRows(data).first();
    // The target is a gap, counted while the moved row is still in its place. In a table of six,
    // row 4 dropped between rows 1 and 2 gives from 4 and to 2; dropped below the rows (-1) it
    // gives to 6.
    const int to = (row < 0 || row > rowCount()) ? rowCount() : row;
    _document->moveTrack(from, to);
    return true;
}
