/*
 * Presents the chapters of one track as a two-column table model and turns each edit into an
 * undoable VNTrackEdit. An edit compares old and new values, captures both in two closures and
 * goes through pushEdit, which runs it at once. With an undo stack, the stack's indexChanged later
 * triggers reload; without one, pushEdit calls reload itself. The closures hold the track and the
 * chapter object, never a row number, because rows shift as chapters come and go.
 */
#include "app/panes/VNChapterViewController.h"

#include <QColor>
#include <QFont>
#include <QUndoStack>

#include "app/panes/VNTrackEdit.h"
#include "framework/text/KRTimeStrings.h"

namespace {

// Timestamps are in milliseconds; the same scale goes to parsing and to formatting, so the two
// must change together.
constexpr uint64_t kMillisecondScale = 1000;

}  // namespace

VNChapterViewController::VNChapterViewController(std::shared_ptr<KRChapterTrack> track, QUndoStack* undoStack,
                                                 QObject* parent)
    : QAbstractTableModel(parent), _track(std::move(track)), _undoStack(undoStack)
{
    // Any change of the stack may change the chapters while the pane shows
    // them. The table is told on the next turn of the event loop, so that a
    // change committed from the table's own editor finishes first.
    if (_undoStack)
        connect(_undoStack, &QUndoStack::indexChanged, this, &VNChapterViewController::reload,
                Qt::QueuedConnection);
}

VNChapterViewController::~VNChapterViewController() = default;

// The change has already been made to the track when this returns, with or without a stack;
// addChapter relies on that to look up its new row.
void VNChapterViewController::pushEdit(VNTrackEdit* edit)
{
    VNTrackEdit::push(_undoStack, edit);
    // Without a stack no indexChanged arrives, so the table has to be reset here.
    if (!_undoStack)
        reload();
}

void VNChapterViewController::reload()
{
    // A full reset, because an undo may have added, removed or changed any row. Attached views
    // drop their selection and persistent indexes with it.
    beginResetModel();
    endResetModel();
}

bool VNChapterViewController::setTitle(int row, const QString& title)
{
    // rowCount() is 0 for a null track, so this check also keeps the next lines from using one.
    if (row < 0 || row >= rowCount())
        return false;
    const KRTextSampleRef chapter = _track->chapterAtIndex(row);
    const QString old = chapter->title();
    // Committing an editor without typing ends here, so it leaves no empty step on the undo stack.
    if (old == title)
        return false;
    // A local copy lets the closures capture the track instead of this controller, which may be
    // gone when an undo runs.
    const std::shared_ptr<KRChapterTrack> track = _track;
    pushEdit(new VNTrackEdit(
                                      tr("Chapter Title"), track,
                                      [track, chapter, title] { track->setTitle(title, chapter); },
                                      [track, chapter, old] { track->setTitle(old, chapter); }));
    return true;
}

bool VNChapterViewController::setTimeText(int row, const QString& text)
{
    if (row < 0 || row >= rowCount())
        return false;
    const KRTextSampleRef chapter = _track->chapterAtIndex(row);
    // Converted to milliseconds before comparing, so a different spelling of the same time is no
    // change: "0:01:30:50" gives 90500 and is refused if the chapter already starts there.
    const uint64_t time = parseClockTime(text, kMillisecondScale);
    const uint64_t old = chapter->timestamp();
    if (time == old)
        return false;
    const std::shared_ptr<KRChapterTrack> track = _track;
    pushEdit(new VNTrackEdit(
                                      tr("Chapter Time"), track,
                                      [track, chapter, time] { track->setTimestamp(time, chapter); },
                                      [track, chapter, old] { track->setTimestamp(old, chapter); }));
    return true;
}

int VNChapterViewController::addChapter()
{
    const std::shared_ptr<KRChapterTrack> track = _track;
    // Made once, outside the apply step, so that redo inserts the same object again. Later edits
    // on the stack hold this pointer, and a fresh chapter for each redo would leave them changing
    // one that is not in the track.
    const auto chapter = std::make_shared<KRTextSample>(0, QStringLiteral("Chapter"));
    pushEdit(new VNTrackEdit(
                                      tr("Add Chapter"), track, [track, chapter] { track->insertChapter(chapter); },
                                      [track, chapter] {
                                          // Looked up at the time of the undo, since the position
                                          // at insertion may no longer hold; a negative index
                                          // means the chapter is not there and nothing is removed.
                                          const qsizetype index = track->indexOfChapter(chapter);
                                          if (index >= 0)
                                              track->removeChapterAtIndex(index);
                                      }));
    return int(_track->indexOfChapter(chapter));
}

bool VNChapterViewController::removeChapter(int row)
{
    // Taken as unsigned, no selection (-1) is past every chapter.
    if (unsigned(row) >= unsigned(rowCount()))
        return false;
    const std::shared_ptr<KRChapterTrack> track = _track;
    // Fetched before the push, as the row means something else afterwards. The closures keep the
    // removed chapter alive, so undo puts back the same object with its title and time.
    const KRTextSampleRef chapter = _track->chapterAtIndex(row);
    pushEdit(new VNTrackEdit(
                                      tr("Remove Chapter"), track,
                                      [track, chapter] {
                                          const qsizetype index = track->indexOfChapter(chapter);
                                          if (index >= 0)
                                              track->removeChapterAtIndex(index);
                                      },
                                      [track, chapter] { track->insertChapter(chapter); }));
    return true;
}

// ---- The table's data source -----------------------------------------------------------

int VNChapterViewController::rowCount(const QModelIndex& parent) const
{
    // A flat table: a valid parent is a cell, and cells have no children.
    return parent.isValid() || !_track ? 0 : int(_track->chapterCount());
}

int VNChapterViewController::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant VNChapterViewController::data(const QModelIndex& index, int role) const
{
    // The reload is queued, so a view can still ask for a row that has just gone. With three
    // chapters cut to two, row 2 is no longer below rowCount() and gets an empty value.
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const KRTextSampleRef chapter = _track->chapterAtIndex(index.row());
    if (index.column() == ColumnTime) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return clockTimeString(int64_t(chapter->timestamp()), int32_t(kMillisecondScale));
        case Qt::FontRole: {
            QFont bold;
            bold.setBold(true);
            bold.setPointSize(11);
            return bold;
        }
        case Qt::ForegroundRole:
            return QColor(Qt::gray);
        case Qt::TextAlignmentRole:
            // Passed as a plain int, the form in which item views read the alignment role from a
            // QVariant.
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return QVariant();
        }
    }
    if (index.column() == ColumnTitle && (role == Qt::DisplayRole || role == Qt::EditRole))
        return chapter->title();
    return QVariant();
}

bool VNChapterViewController::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the edit role writes. The result is false for an unchanged value too, as setTitle and
    // setTimeText report it.
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    if (index.column() == ColumnTitle)
        return setTitle(index.row(), value.toString());
    if (index.column() == ColumnTime)
        return setTimeText(index.row(), value.toString());
    return false;
}

Qt::ItemFlags VNChapterViewController::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant VNChapterViewController::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers get no text, so rows carry no label from here.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == ColumnTime)
        return tr("Time");
    if (section == ColumnTitle)
        return tr("Title");
    return QVariant();
}
