// One entry of the batch queue: a source file the worker prepares, or a
// file object a document handed over, with where its output goes, its own
// save attributes and its status. Items archive themselves; the queue is
// saved as an archive of the list of items.
//
// The worker sets the status, the destination and the status text on its
// thread while the interface reads them, so those accessors lock; the file
// object is let go of when the item completes, from either thread.
#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <atomic>
#include <memory>
#include <mutex>

class KRFile;
class KRKeyedArchiver;
class KRKeyedUnarchiver;

// The status numbers, as the archive stores them.
enum VNQueueItemStatus : qint32 {
    VNQueueItemNew = 0,        // made from a source URL
    VNQueueItemReady = 1,      // made from a file object
    VNQueueItemWorking = 2,
    VNQueueItemCompleted = 3,
    VNQueueItemFailed = 4,
    VNQueueItemCancelled = 5,
};

// Sources larger than this get 64-bit chunk offsets.
inline constexpr quint64 VNQueue64BitThreshold = 4200000000ULL;

class VNQueueItem {
public:
    // An empty item (status 0).
    VNQueueItem() = default;

    // A source file: its size decides "KR64BitData" (a size that cannot be
    // read gives no attributes); status 0.
    static std::shared_ptr<VNQueueItem> itemWithURL(const QUrl& url);
    // A document's file object: the source is the file's own URL, or else
    // the source of its first track that has one; status 1.
    static std::shared_ptr<VNQueueItem> itemWithMP4(const std::shared_ptr<KRFile>& file);
    // A document's file object with the destination the user chose in the
    // save panel (it is also the source shown) and its attributes; status 1.
    static std::shared_ptr<VNQueueItem> itemWithMP4(const std::shared_ptr<KRFile>& file, const QUrl& url,
                                                    const QVariantMap& attributes);

    std::shared_ptr<KRFile> mp4File() const;
    QUrl URL() const { return _fileURL; }
    QVariantMap attributes() const { return _attributes; }

    QUrl destURL() const;
    void setDestURL(const QUrl& url);
    // Whether the destination was chosen by the user (a save panel), rather
    // than named by the queue. An existing file is overwritten only at a
    // chosen destination.
    bool destinationChosen() const { return _destinationChosen; }

    qint32 status() const { return _status.load(); }
    // Setting 3 (completed) also lets go of the file object.
    void setStatus(qint32 status);

    // One line on how the item ended: the reason of a failure, or where an
    // output went when it could not have its own name. Empty otherwise.
    QString statusText() const;
    void setStatusText(const QString& text);
    // The item completed, but its source could not be taken whole (the
    // status text says what was lost): shown with a warning mark.
    bool hasWarnings() const { return _hasWarnings.load(); }
    void setHasWarnings(bool warned) { _hasWarnings.store(warned); }

    bool humanEdited() const { return _humanEdited; }

    // ---- Archive -----------------------------------------------------------------------
    // The version written; an item of a later version is not read.
    static constexpr qint32 kEncodeVersion = 1;
    static QString classArchiveName() { return QStringLiteral("VNQueueItem"); }
    void encodeWithCoder(KRKeyedArchiver& coder) const;
    bool initWithCoder(KRKeyedUnarchiver& coder);

private:
    mutable std::mutex _lock;  // the file object, the destination and the status text
    std::shared_ptr<KRFile> _mp4File;
    QUrl _fileURL;
    QUrl _destURL;
    QVariantMap _attributes;
    std::atomic<qint32> _status{VNQueueItemNew};
    std::atomic<bool> _hasWarnings{false};
    bool _humanEdited = false;
    bool _destinationChosen = false;
    QString _statusText;
};

using VNQueueItemRef = std::shared_ptr<VNQueueItem>;
