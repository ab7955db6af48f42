/*
 * Works through the queue one item at a time: `work()` loops over `runPass()`, which has the queue
 * hand it an item, prepares a file where the item has none, writes or updates it, and records the
 * outcome. Calls to the queue are posted to it instead of made directly, and the picking of an
 * item is the one post the worker waits for. A Stop comes from outside through `cancel()`, which
 * shares the `_cancelled` flag and the lock-guarded current file with the loop.
 */
#include "app/queue/VNQueueWorker.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <chrono>
#include <future>

#include "app/queue/VNQueueController.h"
#include "app/queue/VNQueueMetadataSearch.h"
#include "app/queue/VNQueueOptions.h"
#include "app/queue/VNQueueSourcePreparer.h"
#include "framework/model/KRFile.h"
#include "framework/model/KRTrack.h"

namespace {

// Only the last suffix is replaced: "talk.part1.mov" becomes "talk.part1.mp4".
QUrl withExtension(const QUrl& url, const QString& extension)
{
    const QFileInfo info(url.toLocalFile());
    return QUrl::fromLocalFile(info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + extension));
}

QString samePathKey(const QString& path)
{
    return VNQueueSourcePreparer::samePathKey(path);
}

}  // namespace

VNQueueWorker::VNQueueWorker(VNQueueController& queue, const VNQueueOptions& options,
                             const VNQueueSourcePreparer& preparer, VNQueueMetadataSearch& search,
                             std::atomic<bool>& cancelled)
    : _queue(queue)
    , _options(options)
    , _preparer(preparer)
    , _search(search)
    , _cancelled(cancelled)
{
}

// Empty when the error carries no text at all; `runPass()` relies on that to supply its own
// reason.
QString VNQueueWorker::errorText(const KRError& error)
{
    QString text = error.localizedDescription();
    const QString suggestion = error.localizedRecoverySuggestion();
    if (!suggestion.isEmpty())
        text += QLatin1Char(' ') + suggestion;
    return text;
}

void VNQueueWorker::cancel()
{
    // The flag goes up before the file is looked up, while `runPass()` sets the current file
    // before it tests the flag. So either this call finds the file or the worker sees the flag;
    // the other order could miss both.
    _cancelled = true;
    if (const std::shared_ptr<KRFile> file = currentFile())
        file->cancel();
    _search.cancel();
}

void VNQueueWorker::shutDown()
{
    // This flag also releases a worker waiting in `pickOnMainThread()`, which `_cancelled` does
    // not.
    _shuttingDown = true;
    cancel();
}

void VNQueueWorker::setCurrentFile(const std::shared_ptr<KRFile>& file)
{
    // Declared before the guard, so it is destroyed after the lock is released. If this was the
    // last reference, the old file is torn down without holding up `currentFile()`.
    std::shared_ptr<KRFile> previous;
    std::lock_guard guard(_currentLock);
    previous = std::move(_currentMP4);
    _currentMP4 = file;
}

std::shared_ptr<KRFile> VNQueueWorker::currentFile() const
{
    // The returned copy keeps the file alive for `cancel()` even if the worker moves on to another
    // item meanwhile.
    std::lock_guard guard(_currentLock);
    return _currentMP4;
}

void VNQueueWorker::work(QVariantMap runAttributes, bool assertionCreated)
{
    bool cancelled = false;
    while (!_shuttingDown) {
        // A Stop that came between two items ends the run before the next.
        if (_cancelled) {
            cancelled = true;
            break;
        }
        bool itemCancelled = false;
        if (!runPass(runAttributes, &itemCancelled))
            break;
        if (itemCancelled) {
            cancelled = true;
            break;
        }
    }
    _queue.post([queue = &_queue, cancelled, assertionCreated] { queue->endRun(cancelled, assertionCreated); });
}

// Returns null when there is no next item, on shutdown, or when the posted call is dropped without
// running; `index` and `count` are then left as they were.
VNQueueItemRef VNQueueWorker::pickOnMainThread(int* index, int* count)
{
    struct Pick {
        VNQueueItemRef item;
        int index = -1;
        int count = 0;
    };
    auto promise = std::make_shared<std::promise<Pick>>();
    std::future<Pick> picked = promise->get_future();
    _queue.post([queue = &_queue, promise] {
        Pick pick;
        pick.item = queue->takeNextItem(&pick.index, &pick.count);
        promise->set_value(pick);
    });
    // Leaves the posted closure as the promise's owner. If the closure is destroyed unrun, the
    // promise breaks, the future becomes ready and `get()` throws, instead of the wait going on
    // until shutdown.
    promise.reset();
    // Waits in slices of 50 ms so that a shutdown is noticed even if the interface thread never
    // gets to the posted call.
    while (picked.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        if (_shuttingDown)
            return nullptr;
    try {
        const Pick pick = picked.get();
        *index = pick.index;
        *count = pick.count;
        return pick.item;
    } catch (const std::future_error&) {
        // The interface thread is gone.
        return nullptr;
    }
}

// False means that no item was picked and the run is over; a failed item still gives true, so the
// next one follows. `itemCancelled` is also set when an item completed but a Stop has arrived
// since.
bool VNQueueWorker::runPass(const QVariantMap& runAttributes, bool* itemCancelled)
{
    int index = 0;
    int count = 0;
    const VNQueueItemRef item = pickOnMainThread(&index, &count);
    if (!item)
        return false;

    std::shared_ptr<KRFile> file = item->mp4File();
    setCurrentFile(file);
    if (file)
        file->setDelegate(&_queue);
    // The index counts from 0: with index 1 of 3 the label reads "Processing file 2 of 3." and the
    // badge shows 2, the current item included.
    _queue.post([queue = &_queue, item, index, count] {
        queue->setCountLabel(QStringLiteral("Processing file %1 of %2.").arg(index + 1).arg(count));
        queue->setDockBadge(QString::number(count - index));
        queue->reloadRow(item);
    });

    // A destination already set is kept. Otherwise "/in/clip.mov" goes to "/in/clip.mp4", or to
    // "/out/clip.mp4" with the custom folder "/out"; the folder applies only to items that came
    // without a file of their own.
    if (item->destURL().isEmpty()) {
        const QUrl folder = _options.destination();
        QUrl base = item->URL();
        if (!file && !folder.isEmpty() && _options.customDestination)
            base = QUrl::fromLocalFile(QDir(folder.toLocalFile()).filePath(QFileInfo(item->URL().path()).fileName()));
        if (!base.isEmpty())
            item->setDestURL(withExtension(base, QStringLiteral("mp4")));
    }

    // Each item's error and attributes are its own.
    KRError error;
    bool success = false;
    if (!file && !item->URL().isEmpty() && !_cancelled) {
        file = _preparer.prepare(item->URL(), &error);
        setCurrentFile(file);
    }

    QString note;
    bool optimized = false;
    if (!_cancelled && file) {
        // A file that already exists on disk is updated in place with the run's attributes alone;
        // the item's own attributes and the output naming matter only for a new file.
        if (file->hasFileRepresentation()) {
            success = file->updateMP4FileWithAttributes(runAttributes, &error);
        } else if (!item->destURL().isEmpty()) {
            QVariantMap attributes = runAttributes;
            const QVariantMap own = item->attributes();
            // `insert()` replaces an existing key, so the item's value wins over the run's.
            for (auto it = own.cbegin(); it != own.cend(); ++it)
                attributes.insert(it.key(), it.value());
            const QUrl output = outputURLFor(*item, *file, &note);
            item->setDestURL(output);
            // A new file is optimized before it takes the destination's
            // place, so a failed optimization leaves the destination alone.
            if (_options.optimize) {
                attributes.insert(KROptimize, true);
                optimized = true;
                _optimizingLabel = QStringLiteral("Optimizing file %1 of %2.").arg(index + 1).arg(count);
            }
            success = file->writeToUrl(output, attributes, &error);
            _optimizingLabel.clear();
        }
    }

    // A Stop during the item: it is done again by the next run. A write that
    // was complete before the Stop reached it stays, and so does the item's
    // completion.
    if (_cancelled && !success) {
        // Any failure after a Stop counts as cancelled, whatever the error was, so no reason is
        // shown or presented.
        finishItem(item, VNQueueItemCancelled, QString(), KRError());
        *itemCancelled = true;
        return true;
    }
    // Reached only by files updated in place. A failure here marks the item failed although its
    // update has succeeded.
    if (success && _options.optimize && !optimized && !_cancelled) {
        _queue.post([queue = &_queue, index, count] {
            queue->setCountLabel(QStringLiteral("Optimizing file %1 of %2.").arg(index + 1).arg(count));
        });
        success = file->optimize();
        if (!success)
            error = makeFrameworkError(QStringLiteral("The file could not be optimized."), std::nullopt, KRErrorFile);
    }
    if (success) {
        // Written, but not all of the source could be taken: the item says
        // what was lost, under a warning mark.
        const QStringList warnings = file->warnings();
        if (!warnings.isEmpty()) {
            item->setHasWarnings(true);
            note = (QStringList{note} + warnings).join(QLatin1Char(' ')).trimmed();
        }
        finishItem(item, VNQueueItemCompleted, note, KRError());
    } else {
        // The error may be empty because nothing was tried: no file came out of the preparation,
        // or the file had no destination.
        QString reason = errorText(error);
        if (reason.isEmpty())
            reason = file ? QStringLiteral("The file has nowhere to go.") : QStringLiteral("There is no file to write.");
        finishItem(item, VNQueueItemFailed, reason, error);
    }
    *itemCancelled = bool(_cancelled);
    return true;
}

void VNQueueWorker::finishItem(const VNQueueItemRef& item, qint32 status, const QString& text,
                                   const KRError& error)
{
    item->setStatusText(text);
    item->setStatus(status);
    // An error without a domain is not presented; the item's status text alone then tells of the
    // failure.
    const bool present = !error.domain().isEmpty() && status == VNQueueItemFailed;
    _queue.post([queue = &_queue, item, present, error] { queue->itemFinished(item, present, error); });
}

QUrl VNQueueWorker::outputURLFor(const VNQueueItem& item, const KRFile& file, QString* note) const
{
    const QUrl destination = item.destURL();
    // The files the tracks are read from (a document's chosen destination
    // also stands as the item's URL, but is no source).
    QSet<QString> sources;
    if (!file.URL().isEmpty())
        sources.insert(samePathKey(file.URL().toLocalFile()));
    for (const auto& track : file.tracks())
        if (!track->sourceURL().isEmpty())
            sources.insert(samePathKey(track->sourceURL().toLocalFile()));

    // A file the user chose in a save panel may be replaced; one the queue
    // named is never, nor is any source.
    const auto taken = [&](const QString& path) {
        // `exists()` follows links and is false for a dangling one, hence the separate test for a
        // link.
        const QFileInfo info(path);
        return sources.contains(samePathKey(path)) ||
               (!item.destinationChosen() && (info.exists() || info.isSymLink()));
    };
    const QString path = destination.toLocalFile();
    if (!taken(path))
        return destination;
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString candidate;
    // "clip.mp4" is tried as "clip (2).mp4", then "clip (3).mp4", and so on. The extra `exists()`
    // matters for a chosen destination, where `taken()` looks at the sources only: the user agreed
    // to replace that name, not a numbered one.
    for (int n = 2;; ++n) {
        candidate = info.dir().filePath(QStringLiteral("%1 (%2)%3").arg(info.completeBaseName()).arg(n).arg(suffix));
        if (!taken(candidate) && !QFileInfo(candidate).exists())
            break;
    }
    *note = QStringLiteral("Saved as “%1”: “%2” exists already.")
                .arg(QFileInfo(candidate).fileName(), info.fileName());
    return QUrl::fromLocalFile(candidate);
}

