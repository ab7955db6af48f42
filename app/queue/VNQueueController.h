// The batch queue: the list of queue items, the worker that runs the
// document road over them unattended (open or import, convert, tag, write,
// optimize) on a private serial queue, the saved list on disk, and the
// state the queue window shows. It is the data source of the queue table
// and needs no widgets; the window (VNQueueWindow) shows it and forwards
// the user's commands.
//
// Threads: the list, the labels and every table change live on the
// interface thread. The worker runs on the serial queue and reaches the
// interface thread through queued calls only; the item it picks is picked
// there. The file being written and the metadata provider being asked are
// held under a lock, so that Stop reaches them from the interface thread;
// the cancel flag, the state and the options are atomic.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUndoStack>
#include <QUrl>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/common/VNQueueLink.h"
#include "app/common/VNTableView.h"
#include "app/queue/VNQueueItem.h"
#include "app/queue/VNQueueWindow.h"
#include "framework/KRError.h"
#include "framework/KRFile.h"

class KRFileImporterBase;
class KRImage;
class KRMetadata;
class KRSettings;
class KRTrack;
class MetadataImporter;
class VNSerialQueue;

// The controller's states.
enum VNQueueStatus : int {
    VNQueueIdle = 0,
    VNQueueWorking = 1,
    VNQueueDone = 2,
    VNQueueCancelled = 4,
};

class VNQueueController : public QAbstractTableModel,
                          public KRFileDelegate,
                          public VNTableViewDelegate,
                          public VNQueueLink {
    Q_OBJECT

public:
    // The table's columns, by identifier "nameColumn" and "statusColumn".
    enum Column { NameColumn, StatusColumn, ColumnCount };
    // The row drag's clipboard format: the dragged rows' indexes.
    static const QString RowsMimeType;

    // The program's queue, made on first use on the interface thread, with
    // the saved queue of the application's data folder.
    static VNQueueController* sharedManager();
    // Makes the shared queue and installs it as the documents' queue link.
    static void install();

    // A queue saved at `queuePath` (none: nothing is loaded or saved).
    explicit VNQueueController(const QString& queuePath, QObject* parent = nullptr);
    ~VNQueueController() override;

    // "queue.vnqueue" in the application's data folder; empty when the
    // system names no such folder.
    static QString defaultQueuePath();
    QString queuePath() const { return _queuePath; }

    // Archives the list to the queue file (atomically, its folder made);
    // true on success.
    bool saveQueueToDisk() override;
    // Where an unreadable queue file was moved at load (empty: none was).
    QString setAsideQueuePath() const { return _setAsidePath; }

    // ---- The list (interface thread) ---------------------------------------------
    const QList<VNQueueItemRef>& items() const { return _filesArray; }
    VNQueueItemRef itemAtRow(int row) const;
    int rowOfItem(const VNQueueItemRef& item) const;
    // Appends the item, then starts a run when the auto-start option is on.
    void addItem(const VNQueueItemRef& item);
    // Undoable list editing: with as many indexes as items each goes to its
    // index; one index and several items: all go there in their order; no
    // indexes: appended at the end, last item first.
    void addItems(const QList<VNQueueItemRef>& items, const QList<int>& indexes);
    // Removes the items, except the one being worked on; undoable.
    void removeItems(const QList<VNQueueItemRef>& items);
    // The rows to delete (the selection, or the clicked row), the working
    // item's row left out; answers the rows removed.
    QList<int> deleteRows(const QList<int>& rows);
    // Removes every completed item (undoable).
    void removeCompletedItems();
    // The items of the URLs dropped above the row (-1: at the end); a
    // folder gives the importable files in it. False without URLs.
    bool dropURLs(const QList<QUrl>& urls, int row);
    // Rows dragged within the table to above `dropRow`; not undoable.
    // Answers the first row of the moved items, or -1.
    int moveDraggedRows(const QList<int>& rows, int dropRow);
    // A file of every kind the queue takes, or the importable files of a
    // folder (not its subfolders), in name order.
    static QList<QUrl> importableURLs(const QList<QUrl>& chosen);
    // The open panel's choice: one item per file (see importableURLs).
    void addChosenURLs(const QList<QUrl>& urls);
    // Takes the row's item out of the queue into a new document, prepared
    // off the interface thread when it has no file object yet. Nothing for
    // the working item.
    void edit(int row);

    QUndoStack* undoStack() { return &_undoStack; }

    // ---- Runs (interface thread) -------------------------------------------------------
    int status() const override { return _status.load(); }
    void start();
    void stop();
    void toggleStartStop();
    // Whether the worker still runs (a stopped run ends after its item).
    bool isWorkerBusy() const;

    // ---- The road of one source (the worker's thread, or edit's) -------------------------
    // The file object of a source: an MP4 file opened for updating, or a
    // new file with the source's tracks that MP4 can take (an AC-3 track
    // gets its AAC copy as the settings say) and its sidecar subtitles,
    // tagged and grouped as the options say. Null with the error when the
    // source cannot be read or gives no track.
    std::shared_ptr<KRFile> prepareQueueItem(const QUrl& url, KRError* error);
    // The tracks of the "srt" files beside the source named after it.
    std::vector<std::shared_ptr<KRTrack>> loadSubtitles(const QUrl& url);
    // The same, keeping the importers of the tracks alive.
    std::vector<std::shared_ptr<KRTrack>> loadSubtitles(const QUrl& url,
                                                        std::vector<std::shared_ptr<KRFileImporterBase>>* importers);
    // The first result of the default provider for the file name, loaded,
    // with one artwork.
    std::shared_ptr<KRMetadata> searchMetadataForFile(const QUrl& url);
    std::shared_ptr<KRImage> loadArtwork(const QUrl& url);
    // The full-size picture a search result gives the file: a movie's
    // first; for TV the first that is not an episode's, unless there is
    // only one. Empty for none.
    static QUrl artworkToLoad(const KRMetadata& result, bool movie);

    // ---- What the window shows ---------------------------------------------------------
    VNQueueItemRef firstItemInQueue() const;
    void updateUI();
    void updateDockTile();
    QString countLabel() const { return _countLabel; }
    QString startTitle() const { return _startTitle; }
    bool progressVisible() const { return _progressVisible; }
    bool progressDeterminate() const { return _progressDeterminate; }
    double progressValue() const { return _progressValue; }
    // The number of items not completed, as text; empty for none.
    QString dockBadge() const { return _dockBadge; }

    // ---- Options and the output folder ----------------------------------------------------
    bool optimizeOption() const { return _optimizeOption.load(); }
    void setOptimizeOption(bool on) { _optimizeOption = on; }
    bool metadataOption() const { return _metadataOption.load(); }
    void setMetadataOption(bool on) { _metadataOption = on; }
    bool iTunesGroupsOption() const { return _iTunesGroupsOption.load(); }
    void setITunesGroupsOption(bool on) { _iTunesGroupsOption = on; }
    bool autoStartOption() const { return _autoStartOption.load(); }
    void setAutoStartOption(bool on) { _autoStartOption = on; }
    QUrl destination() const;
    void setDestination(const QUrl& folder);
    bool customDestination() const { return _customDestination.load(); }
    void setCustomDestination(bool on) { _customDestination = on; }

    // Holds off sleep during a run; null when that could not be had. The
    // default asks the desktop's inhibitor on the session bus.
    using PowerAssertionMaker = std::function<std::shared_ptr<void>(const QString& name)>;
    void setPowerAssertionMaker(PowerAssertionMaker maker) { _powerAssertionMaker = std::move(maker); }

    // ---- The queue window ----------------------------------------------------------------------
    // Made on first showing.
    VNQueueWindow* window() const { return _window; }
    // The window shows this queue (it tells the controller so itself).
    void attachWindow(VNQueueWindow* window) { _window = window; }
    void showWindow() override;
    bool isWindowVisible() const override;

    // ---- The documents' link ---------------------------------------------------------------------
    void addItem(const std::shared_ptr<KRFile>& file, const QUrl& destination,
                 const QVariantMap& attributes) override;
    bool isWriting() const override { return status() == VNQueueWorking; }
    void stopWriting(std::function<void()> stopped) override;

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

    // ---- VNTableViewDelegate -----------------------------------------------------------------------
    bool answersDeleteSelection() const override { return true; }
    void deleteSelectionFromTableView(VNTableView* tableView) override;

    // ---- KRFileDelegate (the saving thread) ---------------------------------------------------------
    bool answersProgressStatus() const override { return true; }
    void progressStatus(float percent) override;
    // The end of an update; when the file is optimized before it takes its
    // destination's place, the label says so from here on.
    bool answersEndSave() const override { return true; }
    void endSave(KRFile& file) override;

signals:
    // The labels, the Start/Stop title, the progress bar or the badge changed.
    void stateChanged();
    // The worker ended with an error for an item; the window presents it.
    void errorPresented(const KRError& error);
    // A run ended (Done. or Cancelled.).
    void runEnded();
    // An item's status changed.
    void itemStatusChanged(const VNQueueItemRef& item);

private:
    friend class VNQueueEditCommand;

    // The label of the optimization inside the write of the current item,
    // empty when none follows; the worker's thread only.
    QString _optimizingLabel;

    void loadQueueFromDisk();
    void setAside();
    // The list operations the undo commands run.
    void insertItemAt(const VNQueueItemRef& item, int index);
    void removeItemAt(int index);
    void reloadRow(const VNQueueItemRef& item);
    void reloadAll();
    void setCountLabel(const QString& text);
    void setStartTitle(const QString& text);
    void setProgress(bool visible, bool determinate, double value);
    void setDockBadge(const QString& badge);

    // The worker and what it hands the interface thread.
    void work(QVariantMap runAttributes, bool assertionCreated);
    bool runPass(const QVariantMap& runAttributes, bool* itemCancelled);
    VNQueueItemRef pickOnMainThread(int* index, int* count);
    void post(std::function<void()> function);
    void setCurrentFile(const std::shared_ptr<KRFile>& file);
    std::shared_ptr<KRFile> currentFile() const;
    void addProvider(const std::shared_ptr<MetadataImporter>& provider);
    void removeProvider(const std::shared_ptr<MetadataImporter>& provider);
    // The output an item's new file is written to: its destination, or a
    // free name beside it when that would replace a file the item may not
    // replace.
    QUrl outputURLFor(const VNQueueItem& item, const KRFile& file, QString* note) const;
    void finishItem(const VNQueueItemRef& item, qint32 status, const QString& text, const KRError& error);

    QString _queuePath;
    QString _setAsidePath;
    QList<VNQueueItemRef> _filesArray;
    QUndoStack _undoStack;
    QIcon _docImg;
    QPointer<VNQueueWindow> _window;

    QString _countLabel;
    QString _startTitle;
    bool _progressVisible = false;
    bool _progressDeterminate = false;
    double _progressValue = 0;
    QString _dockBadge;

    std::atomic<bool> _optimizeOption{false};
    std::atomic<bool> _metadataOption{false};
    std::atomic<bool> _iTunesGroupsOption{false};
    std::atomic<bool> _autoStartOption{false};
    std::atomic<bool> _customDestination{false};
    mutable std::mutex _destinationLock;
    QUrl _destination;

    std::atomic<int> _status{VNQueueIdle};
    std::atomic<bool> _cancelled{false};
    std::atomic<bool> _shuttingDown{false};
    PowerAssertionMaker _powerAssertionMaker;
    std::shared_ptr<void> _assertion;
    std::vector<std::function<void()>> _whenStopped;

    // The file being written and the provider being asked, for Stop.
    mutable std::mutex _currentLock;
    std::shared_ptr<KRFile> _currentMP4;
    std::vector<std::shared_ptr<MetadataImporter>> _currentProviders;

    // Main-thread calls posted by the worker check this first: the
    // controller may be gone by the time they run.
    std::shared_ptr<bool> _alive;
    // Last: the worker threads are stopped first when the controller goes.
    std::unique_ptr<VNSerialQueue> _editQueue;
    std::unique_ptr<VNSerialQueue> _queue;
};
