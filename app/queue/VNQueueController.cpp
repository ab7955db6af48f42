/*
 * Holds the queue's list, starts and ends its runs and keeps the state a window shows: labels,
 * progress and badge, each change announced by stateChanged. start() hands one job for the whole
 * run to a serial queue; takeNextItem marks the item to work on, itemFinished announces and saves
 * its result, and endRun restores the idle state and calls those who waited for a stop. Files
 * opened for editing are loaded on a second serial queue. Results from background work come back
 * through post(), which drops them once the controller is gone.
 */
#include "app/queue/VNQueueController.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <mutex>

#include "app/application/VNDocumentController.h"
#include "app/common/VNPowerInhibitor.h"
#include "app/document/VNDocument.h"
#include "app/queue/VNSerialQueue.h"
#include "framework/model/KRImage.h"
#include "framework/model/KRMetadata.h"
#include "framework/store/KRSettings.h"
#include "framework/model/KRTrack.h"
#include "importers/KRFileImporterBase.h"
#include "metadata/VNMainThread.h"

namespace {

const QString kAssertionName = QStringLiteral("Vantrel Queue Started");

// Set once at start-up, on the interface thread, before a queue is shown.
VNQueueController::WindowSide& windowSide()
{
    static VNQueueController::WindowSide side;
    return side;
}

}  // namespace

// ---- The shared queue ------------------------------------------------------------------------------------

VNQueueController* VNQueueController::sharedManager()
{
    // The lock keeps two threads from each making a queue. The application object owns the
    // controller; once that is deleted the QPointer reads null, and a further call would make a
    // new one.
    static std::mutex lock;
    static QPointer<VNQueueController> shared;
    std::lock_guard guard(lock);
    if (!shared)
        shared = new VNQueueController(defaultQueuePath(), QCoreApplication::instance());
    return shared;
}

void VNQueueController::install()
{
    VNQueueLink::install(sharedManager());
}

VNQueueController::VNQueueController(const QString& queuePath, QObject* parent)
    : VNQueueList(parent)
    , _store(queuePath)
    , _alive(std::make_shared<bool>(true))
    , _search(std::make_unique<VNQueueMetadataSearch>(&_cancelled))
    , _preparer(std::make_unique<VNQueueSourcePreparer>(this, &_options, _search.get()))
    , _worker(std::make_unique<VNQueueWorker>(*this, _options, *_preparer, *_search, _cancelled))
    , _editQueue(std::make_unique<VNSerialQueue>(QStringLiteral("org.vantrel.Vantrel.queue.edit")))
    , _queue(std::make_unique<VNSerialQueue>(QStringLiteral("org.vantrel.Vantrel.queue")))
{
    prepareMainThreadQueue();
    _powerAssertionMaker = [](const QString& name) -> std::shared_ptr<void> {
        auto inhibitor = std::make_shared<VNPowerInhibitor>(name);
        // An inhibitor that did not take hold is returned as null, so start() can tell whether it
        // has something for endRun to release. The shared_ptr<void> still destroys it by its real
        // type.
        return inhibitor->isHeld() ? inhibitor : nullptr;
    };
    _startTitle = QStringLiteral("Start");
    _countLabel = QStringLiteral("Empty");
    // Loaded before the badge is worked out, because updateDockTile counts the items in the list.
    setLoadedItems(_store.load());
    updateDockTile();
}

VNQueueController::~VNQueueController()
{
    // Another controller may be the one installed, and it must stay so; only this one's own link
    // is removed.
    if (VNQueueLink::shared() == this)
        VNQueueLink::install(nullptr);
    *_alive = false;
    // The alive flag is already false here, so functions posted earlier but not yet run do
    // nothing. The worker is told to shut down before its queue is reset, which ends the task.
    _worker->shutDown();
    // The workers end their task before anything they use goes.
    _queue.reset();
    _editQueue.reset();
    delete _window;
}

bool VNQueueController::saveQueueToDisk()
{
    return _store.save(items());
}

// ---- The list -----------------------------------------------------------------------------------------------

void VNQueueController::addItem(const VNQueueItemRef& item)
{
    if (!item)
        return;
    addItems({item}, {});
    updateUI();
    // With the option set, addItems has normally started the run already, and start() returns at
    // once because the status is Working.
    if (autoStartOption())
        start();
}

void VNQueueController::addItem(const std::shared_ptr<KRFile>& file, const QUrl& destination,
                                const QVariantMap& attributes)
{
    if (!file)
        return;
    // Without a destination the item is made from the file alone, and the attributes are not
    // passed on.
    addItem(destination.isEmpty() ? VNQueueItem::itemWithMP4(file)
                                  : VNQueueItem::itemWithMP4(file, destination, attributes));
}

void VNQueueController::addItems(const QList<VNQueueItemRef>& items, const QList<int>& indexes)
{
    // An addition that is refused also starts no run.
    if (!pushAddition(items, indexes))
        return;
    if (autoStartOption())
        start();
}

QList<int> VNQueueController::deleteRows(const QList<int>& rows)
{
    // Rows are turned into items before anything is removed, so removing one cannot shift the
    // others. For rows 1, 1, 3 the repeated 1 is skipped and the answer is 1, 3, numbered as
    // before the removal; an item being worked on stays.
    QList<VNQueueItemRef> removing;
    QList<int> removed;
    for (int row : rows) {
        const VNQueueItemRef item = itemAtRow(row);
        if (!item || item->status() == VNQueueItemWorking || removing.contains(item))
            continue;
        removing.append(item);
        removed.append(row);
    }
    if (!removing.isEmpty())
        removeItems(removing);
    if (status() != VNQueueWorking)
        setCountLabel(QStringLiteral("%1 files in queue.").arg(items().size()));
    updateDockTile();
    return removed;
}

void VNQueueController::removeCompletedItems()
{
    QList<int> rows;
    for (int row = 0; row < items().size(); ++row)
        if (items()[row]->status() == VNQueueItemCompleted)
            rows.append(row);
    deleteRows(rows);
}

bool VNQueueController::dropURLs(const QList<QUrl>& urls, int row)
{
    // False is returned only for a drop without URLs. One that holds nothing importable counts as
    // handled, though it adds nothing.
    if (urls.isEmpty())
        return false;
    QList<VNQueueItemRef> dropped;
    for (const QUrl& url : importableURLs(urls))
        dropped.append(VNQueueItem::itemWithURL(url));
    if (dropped.isEmpty())
        return true;
    // A row below 0 or past the end means the end of the list: with 5 items, both -1 and 7 give 5.
    const int at = row < 0 || row > items().size() ? int(items().size()) : row;
    addItems(dropped, {at});
    updateUI();
    return true;
}

void VNQueueController::addChosenURLs(const QList<QUrl>& urls)
{
    QList<VNQueueItemRef> items;
    for (const QUrl& url : importableURLs(urls))
        items.append(VNQueueItem::itemWithURL(url));
    if (items.isEmpty())
        return;
    addItems(items, {});
    updateUI();
}

void VNQueueController::edit(int row)
{
    const VNQueueItemRef item = itemAtRow(row);
    if (!item || item->status() == VNQueueItemWorking)
        return;
    // The item leaves the queue once its file is ready, and only when no
    // run has picked it meanwhile.
    auto open = [this, item](const std::shared_ptr<KRFile>& file, const KRError& error) {
        // On failure the item stays in the queue and its row shows the reason.
        if (!file) {
            item->setStatusText(VNQueueWorker::errorText(error));
            reloadRow(item);
            return;
        }
        // Checked a second time because loading may have taken a while: the item can have been
        // picked by a run or removed from the list since edit() looked.
        if (item->status() == VNQueueItemWorking || rowOfItem(item) < 0)
            return;
        removeItems({item});
        updateUI();
        VNDocumentController* documents = VNDocumentController::sharedDocumentController();
        if (!documents)
            return;
        if (VNDocument* document = documents->openUntitledDocumentAndDisplay(true, nullptr))
            document->setMp4File(file);
    };
    if (const std::shared_ptr<KRFile> file = item->mp4File()) {
        open(file, KRError());
        return;
    }
    const QUrl url = item->URL();
    // A queue apart from the one for runs, so a file can be loaded for editing while a run is
    // going on. The URL was copied beforehand, so the job need not ask the item for it.
    _editQueue->async([this, url, open] {
        KRError error;
        std::shared_ptr<KRFile> file = url.isEmpty() ? nullptr : prepareQueueItem(url, &error);
        // Back to the main thread, because open changes the list and shows a document.
        post([open, file, error] { open(file, error); });
    });
}

// ---- Runs --------------------------------------------------------------------------------------------------

bool VNQueueController::isWorkerBusy() const
{
    // Asks the serial queue and not status(), which start() and endRun set on their own.
    return _queue->isBusy();
}

void VNQueueController::start()
{
    if (status() == VNQueueWorking)
        return;
    // Set before the job is queued, so that a second start() finds the run under way and queues no
    // other.
    _status = VNQueueWorking;
    setStartTitle(QStringLiteral("Stop"));
    setCountLabel(QStringLiteral("Working."));
    setProgress(true, false, 0);

    QVariantMap runAttributes;
    // Read once per run: changing the setting while a run is going affects the next one.
    if (KRSettings::standard().boolForKey(QStringLiteral("chaptersPreviewTrack")))
        runAttributes.insert(KRChaptersPreview, true);

    // Without a maker, or when it returns null, the run goes ahead all the same; created then
    // tells the worker that there is no assertion to release.
    _assertion = _powerAssertionMaker ? _powerAssertionMaker(kAssertionName) : nullptr;
    const bool created = bool(_assertion);
    _queue->async([this, runAttributes, created] { _worker->work(runAttributes, created); });
}

void VNQueueController::stop()
{
    if (status() != VNQueueWorking)
        return;
    // Only a request: the status stays Working until endRun sets it to Cancelled.
    _worker->cancel();
}

void VNQueueController::toggleStartStop()
{
    if (status() == VNQueueWorking)
        stop();
    else
        start();
}

void VNQueueController::stopWriting(std::function<void()> stopped)
{
    if (status() != VNQueueWorking) {
        post(std::move(stopped));
        return;
    }
    // Stored before stop() is called, so that endRun finds it. Several callers can wait for the
    // same run, and they are called in the order they asked.
    _whenStopped.push_back(std::move(stopped));
    stop();
}

void VNQueueController::post(std::function<void()> function)
{
    // The flag is shared and captured by itself, so it outlives the controller and can be tested
    // without touching a destroyed object.
    std::shared_ptr<bool> alive = _alive;
    runOnMainThread([alive, function = std::move(function)] {
        if (*alive)
            function();
    });
}

VNQueueItemRef VNQueueController::takeNextItem(int* index, int* count)
{
    // Null when nothing is left to do; index is then not written, while count is set either way.
    const VNQueueItemRef item = firstItemInQueue();
    if (item) {
        // Marked as Working as soon as it is picked, which is what keeps deleteRows and edit from
        // taking it away.
        item->setStatus(VNQueueItemWorking);
        item->setStatusText(QString());
        item->setHasWarnings(false);
        *index = rowOfItem(item);
        emit itemStatusChanged(item);
    }
    *count = int(items().size());
    return item;
}

void VNQueueController::itemFinished(const VNQueueItemRef& item, bool presentError, const KRError& error)
{
    if (presentError)
        emit errorPresented(error);
    emit itemStatusChanged(item);
    reloadRow(item);
    // Saved after each item, so what is finished is on disk even if the run does not reach its
    // end.
    saveQueueToDisk();
}

void VNQueueController::endRun(bool cancelled, bool assertionCreated)
{
    if (assertionCreated)
        _assertion.reset();
    _worker->setCurrentFile(nullptr);
    if (cancelled) {
        _status = VNQueueCancelled;
        setCountLabel(QStringLiteral("Cancelled."));
    } else {
        _status = VNQueueDone;
        setCountLabel(QStringLiteral("Done."));
    }
    // The cancel request is cleared at the end of the run it was meant for, or the next run would
    // find it still set.
    _worker->clearCancel();
    setProgress(false, false, 0);
    setStartTitle(QStringLiteral("Start"));
    updateDockTile();
    saveQueueToDisk();
    std::vector<std::function<void()>> waiting;
    // Moved to a local list first: a callback may start a new run or call stopWriting again, which
    // would change _whenStopped during the loop. By now the state is idle and saved, and runEnded
    // has been emitted.
    waiting.swap(_whenStopped);
    emit runEnded();
    for (const auto& stopped : waiting)
        stopped();
}

// ---- The road of one source ---------------------------------------------------------------------------------

std::shared_ptr<KRFile> VNQueueController::prepareQueueItem(const QUrl& url, KRError* error)
{
    return _preparer->prepare(url, error);
}

std::vector<std::shared_ptr<KRTrack>> VNQueueController::loadSubtitles(const QUrl& url)
{
    return VNQueueSourcePreparer::loadSubtitles(url, nullptr);
}

std::vector<std::shared_ptr<KRTrack>> VNQueueController::loadSubtitles(
    const QUrl& url, std::vector<std::shared_ptr<KRFileImporterBase>>* importers)
{
    return VNQueueSourcePreparer::loadSubtitles(url, importers);
}

std::shared_ptr<KRMetadata> VNQueueController::searchMetadataForFile(const QUrl& url)
{
    return _search->searchMetadataForFile(url);
}

std::shared_ptr<KRImage> VNQueueController::loadArtwork(const QUrl& url)
{
    return _search->loadArtwork(url);
}

// ---- What the window shows --------------------------------------------------------------------------------

void VNQueueController::updateUI()
{
    reloadAll();
    if (status() != VNQueueWorking)
        setCountLabel(QStringLiteral("%1 files in queue.").arg(items().size()));
    updateDockTile();
}

void VNQueueController::updateDockTile()
{
    // Everything not completed counts, including the item being worked on: 3 items with 1
    // completed show "2". At zero a null string removes the badge.
    const auto waiting = std::count_if(items().cbegin(), items().cend(),
                                       [](const VNQueueItemRef& item) { return item->status() != VNQueueItemCompleted; });
    setDockBadge(waiting == 0 ? QString() : QString::number(waiting));
}

void VNQueueController::setCountLabel(const QString& text)
{
    // An unchanged label emits nothing, so the label can be set repeatedly without making
    // listeners redraw.
    if (_countLabel == text)
        return;
    _countLabel = text;
    emit stateChanged();
}

void VNQueueController::setStartTitle(const QString& text)
{
    _startTitle = text;
    emit stateChanged();
}

void VNQueueController::setProgress(bool visible, bool determinate, double value)
{
    // The three values are set together before the one signal, so a listener does not see a
    // mixture of old and new.
    _progressVisible = visible;
    _progressDeterminate = determinate;
    _progressValue = value;
    emit stateChanged();
}

void VNQueueController::setDockBadge(const QString& badge)
{
    if (_dockBadge == badge)
        return;
    _dockBadge = badge;
    emit stateChanged();
}

void VNQueueController::progressStatus(float percent)
{
    // Goes through post() because progress may be reported from the thread that writes the file.
    post([this, percent] { setProgress(true, true, percent); });
}

void VNQueueController::endSave(KRFile&)
{
    if (_worker->optimizingLabel().isEmpty())
        return;
    // The label is copied here, so the posted function does not have to ask the worker later, when
    // it may have changed.
    const QString label = _worker->optimizingLabel();
    post([this, label] { setCountLabel(label); });
}

// ---- The window --------------------------------------------------------------------------------------------------

void VNQueueController::setWindowSide(WindowSide side)
{
    windowSide() = std::move(side);
}

void VNQueueController::showWindow()
{
    // Without a window side installed this does nothing, and isWindowVisible answers false.
    if (windowSide().show)
        windowSide().show(*this);
}

bool VNQueueController::isWindowVisible() const
{
    return windowSide().isVisible && windowSide().isVisible(*this);
}
