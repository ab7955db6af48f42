// The document window's track table: one row per track of the document's
// file object, in track order. Names, languages and the enabled box are
// edited here; new tracks (not yet in the file) can be moved by dragging
// their rows, among themselves or to the end.
//
// A row move carries plain row numbers under "VantrelTableViewDataType".
// The view accepts such a drop only from itself; the model checks every
// row number against the table before it moves anything.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <memory>

class KRTrack;
class VNDocument;

inline const QString VNTableViewDataType = QStringLiteral("VantrelTableViewDataType");

class VNTrackTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // Column identifiers, in display order.
    enum Column { TrackEnabled, TrackId, TrackName, TrackInfo, TrackDuration, TrackLanguage, ColumnCount };
    static QString columnIdentifier(int column);

    explicit VNTrackTableModel(VNDocument* document, QObject* parent = nullptr);

    // The track list changed: every row is read again.
    void reload();
    // What the rows show changed, not their number.
    void refreshData();
    std::shared_ptr<KRTrack> trackAtRow(int row) const;

    // The language names the language column offers.
    const QStringList& languages() const { return _languages; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Row moves.
    QStringList mimeTypes() const override;
    // Null (no drag) when the first dragged track is in the file already.
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    // Only between rows, at the end or before a track not yet in the file,
    // with row numbers that name a movable track.
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    // The row numbers of a drag, or empty when the data is not a list of
    // rows of this table.
    QList<int> draggedRows(const QMimeData* data) const;

private:
    VNDocument* _document;
    QStringList _languages;
};
