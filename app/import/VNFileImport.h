// The import sheet's logic: the files given to it, opened one importer
// each, listed as rows (a file's name, then its tracks) with a tick and an
// action per row whose defaults come from the settings, and the hand-back
// of the ticked tracks, prepared for muxing, to the document.
//
// It is the data source of the sheet's table and needs no widgets; the
// sheet (VNFileImportSheet) only shows it.
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <vector>

#include "app/document/VNDocumentParts.h"
#include "framework/base/KRError.h"
#include "framework/model/KRMetadata.h"
#include "framework/model/KRTrack.h"

class KRFileImporterBase;
class KRSettings;

// One item of a row's action pop-up.
struct VNImportAction {
    QString title;
    int tag = 0;
    bool enabled = true;
};

class VNFileImport : public QAbstractTableModel {
    Q_OBJECT

public:
    // The columns, by identifier: "check", "trackId", "trackName",
    // "trackInfo", "trackDuration", "trackLanguage", "trackAction".
    enum Column {
        ColumnCheck,
        ColumnTrackId,
        ColumnTrackName,
        ColumnTrackInfo,
        ColumnTrackDuration,
        ColumnTrackLanguage,
        ColumnTrackAction,
        ColumnCount
    };
    static QString columnIdentifier(int column);

    // Opens every file through the importer factory; a file that gives no
    // importer is left out. Null, with the factory's error, when none opens.
    // The defaults are read from `settings` (the application's when null).
    static std::unique_ptr<VNFileImport> initWithDelegate(VNFileImportDelegate* delegate,
                                                          const QList<QUrl>& fileURLs, KRError* error,
                                                          KRSettings* settings = nullptr);
    ~VNFileImport() override;

    // ---- Rows ---------------------------------------------------------------------
    int rowCount() const { return int(_tracks.size()); }
    bool isGroupRow(int row) const;
    // The track of a track row; null for a file row or outside the rows.
    KRTrackRef trackAtRow(int row) const;
    // The file's name on a file row, the empty string otherwise.
    QString fileNameAtRow(int row) const;
    bool isChecked(int row) const;
    // Whether the row's tick may change: only for a track whose format can
    // be muxed as it is or converted.
    bool isCheckable(int row) const;
    // Refused (false) for a row that is not checkable.
    bool setChecked(int row, bool checked);
    int action(int row) const;
    // The row's pop-up items, by the track's kind; none on a file row.
    QList<VNImportAction> actionItems(int row) const;
    // Takes the index of an enabled item of the row's pop-up; refused otherwise.
    bool setAction(int row, int index);

    const std::vector<std::shared_ptr<KRFileImporterBase>>& fileImporters() const { return _fileImporters; }
    // The metadata box is offered when the first importer has metadata.
    bool metadataAvailable() const;
    bool importsMetadata() const { return _importMetadata; }
    void setImportsMetadata(bool import);

    // ---- Ending the sheet -----------------------------------------------------------
    // Hands the ticked tracks to the delegate (in row order, an AAC copy
    // before the AC-3 track it was made from; the first file's metadata
    // when the box is on) and ends the sheet (code 1).
    void addTracks();
    // Ends the sheet (code 1) without calling the delegate.
    void closeWindow();
    bool hasEnded() const { return _ended; }

    // The language named by a code in a file name ("Film.rus.srt",
    // "Film(RUS).srt", "Film[ru].srt"), through the resource
    // "fileLngAutoDetect.json"; "Unknown" when none is found.
    static QString detectSingleTrackLanguage(const QString& fileName);

    // ---- The table's data source ------------------------------------------------------
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // The sheet is over; the document lets it go.
    void sheetDidEnd(int returnCode);

private:
    VNFileImport(VNFileImportDelegate* delegate, const QList<QUrl>& fileURLs);
    // The default tick and action of every row.
    void awakeFromNib(const KRSettings& settings);
    int defaultAction(const KRTrack& track, const KRSettings& settings) const;
    void endSheet();

    struct Row {
        QString fileName;  // a file row
        KRTrackRef track;  // a track row
    };

    QList<QUrl> _fileURLs;
    std::vector<std::shared_ptr<KRFileImporterBase>> _fileImporters;
    std::vector<Row> _tracks;
    std::vector<bool> _importCheckArray;
    std::vector<int> _actionArray;
    VNFileImportDelegate* _delegate = nullptr;  // not owned
    bool _importMetadata = false;
    bool _ended = false;
};
