// The worker of the queue: one run over the list, item after item on the
// queue's serial queue, each taken down the document road unattended
// (prepare the source, write or update, optimize) and finished with its
// status. The item is picked on the interface thread, and every change the
// window shows goes there through the queue's posted calls.
//
// Stop (cancel) comes from the interface thread: the flag is atomic and the
// file being written is held under a lock, so that its save is cancelled
// where it stands.
#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <atomic>
#include <memory>
#include <mutex>

#include "app/queue/VNQueueItem.h"
#include "framework/base/KRError.h"

class KRFile;
class VNQueueController;
class VNQueueMetadataSearch;
class VNQueueOptions;
class VNQueueSourcePreparer;

class VNQueueWorker {
public:
    // `cancelled` is the queue's Stop flag, which the metadata search
    // watches too.
    VNQueueWorker(VNQueueController& queue, const VNQueueOptions& options, const VNQueueSourcePreparer& preparer,
                  VNQueueMetadataSearch& search, std::atomic<bool>& cancelled);

    // The run, on the worker's thread: items one after the other until none
    // is left, a Stop or the queue's end; then the queue is told.
    void work(QVariantMap runAttributes, bool assertionCreated);

    // Stop: the item being worked on ends where it stands and the run
    // after it (interface thread).
    void cancel();
    // The queue goes: as cancel, and the worker waits for nothing more of
    // the interface thread.
    void shutDown();
    bool isCancelled() const { return _cancelled.load(); }
    // Once the run has ended (interface thread).
    void clearCancel() { _cancelled = false; }

    void setCurrentFile(const std::shared_ptr<KRFile>& file);
    std::shared_ptr<KRFile> currentFile() const;
    // The label of the optimization inside the write of the current item,
    // empty when none follows; the worker's thread only.
    const QString& optimizingLabel() const { return _optimizingLabel; }

    // The text an item shows for an error: its description and suggestion.
    static QString errorText(const KRError& error);

private:
    bool runPass(const QVariantMap& runAttributes, bool* itemCancelled);
    VNQueueItemRef pickOnMainThread(int* index, int* count);
    // The output an item's new file is written to: its destination, or a
    // free name beside it when that would replace a file the item may not
    // replace.
    QUrl outputURLFor(const VNQueueItem& item, const KRFile& file, QString* note) const;
    void finishItem(const VNQueueItemRef& item, qint32 status, const QString& text, const KRError& error);

    VNQueueController& _queue;
    const VNQueueOptions& _options;
    const VNQueueSourcePreparer& _preparer;
    VNQueueMetadataSearch& _search;

    std::atomic<bool>& _cancelled;
    std::atomic<bool> _shuttingDown{false};
    QString _optimizingLabel;

    // The file being written, for Stop.
    mutable std::mutex _currentLock;
    std::shared_ptr<KRFile> _currentMP4;
};
