// The batch queue: the list of queue items (VNQueueList, the data source
// of the queue table), the saved list on disk (VNQueueStore), the worker
// that runs the document road over them unattended on a private serial
// queue (VNQueueWorker, which prepares each source with
// VNQueueSourcePreparer and VNQueueMetadataSearch), the options and the
// state the queue window shows. It needs no widgets; the window
// (VNQueueWindow) installs itself as the queue's window side, shows it and
// forwards the user's commands.
//
// Threads: the list, the labels and every table change live on the
// interface thread. The worker runs on the serial queue and reaches the
// interface thread through queued calls only; the item it picks is picked
// there. Stop reaches the file being written and the metadata provider
// being asked from the interface thread; the options and the state are
// atomic.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "app/common/VNQueueLink.h"
#include "app/queue/VNQueueItem.h"
#include "app/queue/VNQueueList.h"
#include "app/queue/VNQueueMetadataSearch.h"
#include "app/queue/VNQueueOptions.h"
#include "app/queue/VNQueueSourcePreparer.h"
#include "app/queue/VNQueueStore.h"
#include "app/queue/VNQueueWorker.h"
#include "framework/base/KRError.h"
#include "framework/model/KRFile.h"

class KRFileImporterBase;
class KRImage;
class KRMetadata;
class KRTrack;
class VNSerialQueue;

// The controller's states.
enum VNQueueStatus : int {
    VNQueueIdle = 0,
    VNQueueWorking = 1,
    VNQueueDone = 2,
    VNQueueCancelled = 4,
};

class VNQueueController : public VNQueueList, public KRFileDelegate, public VNQueueLink {
    Q_OBJECT

public:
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
    static QString defaultQueuePath() { return VNQueueStore::defaultPath(); }
    QString queuePath() const { return _store.path(); }

    // Archives the list to the queue file (atomically, its folder made);
    // true on success.
    bool saveQueueToDisk() override;
    // Where an unreadable queue file was moved at load (empty: none was).
    QString setAsideQueuePath() const { return _store.setAsidePath(); }

    // ---- The list (interface thread; the rest is VNQueueList's) -------------------------------------
    // Appends the item, then starts a run when the auto-start option is on.
    void addItem(const VNQueueItemRef& item);
    // Undoable list editing (see VNQueueList::pushAddition), then a run
    // starts when the auto-start option is on.
    void addItems(const QList<VNQueueItemRef>& items, const QList<int>& indexes);
    // The rows to delete (the selection, or the clicked row), the working
    // item's row left out; answers the rows removed.
    QList<int> deleteRows(const QList<int>& rows);
    // Removes every completed item (undoable).
    void removeCompletedItems();
    // The items of the URLs dropped above the row (-1: at the end); a
    // folder gives the importable files in it. False without URLs.
    bool dropURLs(const QList<QUrl>& urls, int row);
    // The open panel's choice: one item per file (see importableURLs).
    void addChosenURLs(const QList<QUrl>& urls);
    // Takes the row's item out of the queue into a new document, prepared
    // off the interface thread when it has no file object yet. Nothing for
    // the working item.
    void edit(int row);

    // ---- Runs (interface thread) -------------------------------------------------------
    int status() const override { return _status.load(); }
    void start();
    void stop();
    void toggleStartStop();
    // Whether the worker still runs (a stopped run ends after its item).
    bool isWorkerBusy() const;

    // ---- The road of one source (the worker's thread, or edit's) -------------------------
    // The file object of a source as the options say (VNQueueSourcePreparer).
    std::shared_ptr<KRFile> prepareQueueItem(const QUrl& url, KRError* error);
    // The tracks of the "srt" files beside the source named after it.
    std::vector<std::shared_ptr<KRTrack>> loadSubtitles(const QUrl& url);
    // The same, keeping the importers of the tracks alive.
    std::vector<std::shared_ptr<KRTrack>> loadSubtitles(const QUrl& url,
                                                        std::vector<std::shared_ptr<KRFileImporterBase>>* importers);
    // The metadata step (VNQueueMetadataSearch).
    std::shared_ptr<KRMetadata> searchMetadataForFile(const QUrl& url);
    std::shared_ptr<KRImage> loadArtwork(const QUrl& url);
    static QUrl artworkToLoad(const KRMetadata& result, bool movie)
    {
        return VNQueueMetadataSearch::artworkToLoad(result, movie);
    }

    // ---- What the window shows ---------------------------------------------------------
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
    bool optimizeOption() const { return _options.optimize.load(); }
    void setOptimizeOption(bool on) { _options.optimize = on; }
    bool metadataOption() const { return _options.metadata.load(); }
    void setMetadataOption(bool on) { _options.metadata = on; }
    bool iTunesGroupsOption() const { return _options.iTunesGroups.load(); }
    void setITunesGroupsOption(bool on) { _options.iTunesGroups = on; }
    bool autoStartOption() const { return _options.autoStart.load(); }
    void setAutoStartOption(bool on) { _options.autoStart = on; }
    QUrl destination() const { return _options.destination(); }
    void setDestination(const QUrl& folder) { _options.setDestination(folder); }
    bool customDestination() const { return _options.customDestination.load(); }
    void setCustomDestination(bool on) { _options.customDestination = on; }

    // Holds off sleep during a run; null when that could not be had. The
    // default asks the desktop's inhibitor on the session bus.
    using PowerAssertionMaker = std::function<std::shared_ptr<void>(const QString& name)>;
    void setPowerAssertionMaker(PowerAssertionMaker maker) { _powerAssertionMaker = std::move(maker); }

    // ---- The queue window ----------------------------------------------------------------------
    // The window side of every queue: shows a queue's window in front, made
    // on first showing, and tells whether it is on screen. The window
    // installs it (VNQueueWindow::install()), so that this logic names no
    // widget; until then showWindow() shows nothing.
    struct WindowSide {
        std::function<void(VNQueueController& queue)> show;
        std::function<bool(const VNQueueController& queue)> isVisible;
    };
    static void setWindowSide(WindowSide side);
    // The window that shows this queue, or null; the controller deletes it
    // when it goes.
    QObject* window() const { return _window; }
    // The window shows this queue (it tells the controller so itself).
    void attachWindow(QObject* window) { _window = window; }
    void showWindow() override;
    bool isWindowVisible() const override;

    // ---- The documents' link ---------------------------------------------------------------------
    void addItem(const std::shared_ptr<KRFile>& file, const QUrl& destination,
                 const QVariantMap& attributes) override;
    bool isWriting() const override { return status() == VNQueueWorking; }
    void stopWriting(std::function<void()> stopped) override;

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

protected:
    // After each undo and redo of a list edit.
    void listEdited() override { updateUI(); }

private:
    // What the worker hands the interface thread.
    friend class VNQueueWorker;

    void setCountLabel(const QString& text);
    void setStartTitle(const QString& text);
    void setProgress(bool visible, bool determinate, double value);
    void setDockBadge(const QString& badge);

    // Runs the function on the interface thread, unless the controller is
    // gone by then.
    void post(std::function<void()> function);
    // The next item of a run, marked working, with its row and the number
    // of items (interface thread); null when none is left.
    VNQueueItemRef takeNextItem(int* index, int* count);
    // The worker's item ended; its error, if any, is presented.
    void itemFinished(const VNQueueItemRef& item, bool presentError, const KRError& error);
    // The worker's run ended, cancelled by a Stop or done.
    void endRun(bool cancelled, bool assertionCreated);

    VNQueueStore _store;
    QPointer<QObject> _window;

    QString _countLabel;
    QString _startTitle;
    bool _progressVisible = false;
    bool _progressDeterminate = false;
    double _progressValue = 0;
    QString _dockBadge;

    VNQueueOptions _options;

    std::atomic<int> _status{VNQueueIdle};
    // Stop's flag, set on the interface thread and watched by the run.
    std::atomic<bool> _cancelled{false};
    PowerAssertionMaker _powerAssertionMaker;
    std::shared_ptr<void> _assertion;
    std::vector<std::function<void()>> _whenStopped;

    // Main-thread calls posted by the worker check this first: the
    // controller may be gone by the time they run.
    std::shared_ptr<bool> _alive;
    // The steps of a run, before the threads that use them.
    std::unique_ptr<VNQueueMetadataSearch> _search;
    std::unique_ptr<VNQueueSourcePreparer> _preparer;
    std::unique_ptr<VNQueueWorker> _worker;
    // Last: the worker threads are stopped first when the controller goes.
    std::unique_ptr<VNSerialQueue> _editQueue;
    std::unique_ptr<VNSerialQueue> _queue;
};
