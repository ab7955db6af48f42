/*
 * Builds queue items from a source URL or a file object, guards what two threads share, and turns
 * items into archive fields and back. The factories fill in a fresh item before anyone else holds
 * it, so they take no lock. Afterwards the file object, the destination and the status text are
 * reached under _lock, while the status and the warning mark are atomic. Completing an item drops
 * its file object, so mp4File() can answer null from then on.
 */
#include "app/queue/VNQueueItem.h"

#include <QFileInfo>

#include "framework/model/KRFile.h"
#include "framework/store/KRKeyedArchiver.h"
#include "framework/model/KRTrack.h"

namespace {

// These strings are the field names in saved queues, and writing and reading must use the same
// ones. If one is changed, its value is no longer found in a queue saved before.
const QString kVersionKey = QStringLiteral("VNQueueItemTagEncodeVersion");
const QString kFileKey = QStringLiteral("VNQueueItemMp4File");
const QString kFileURLKey = QStringLiteral("VNQueueItemFileURL");
const QString kDestURLKey = QStringLiteral("VNQueueItemDestURL");
const QString kAttributesKey = QStringLiteral("VNQueueItemAttributes");
const QString kStatusKey = QStringLiteral("VNQueueItemStatus");
const QString kHumanEditedKey = QStringLiteral("VNQueueItemHumanEdited");
const QString kDestChosenKey = QStringLiteral("VNQueueItemDestChosen");
const QString kStatusTextKey = QStringLiteral("VNQueueItemStatusText");
const QString kWarnedKey = QStringLiteral("VNQueueItemWarned");

// The attributes an item may carry: the two 64-bit choices, as booleans.
QVariantMap knownAttributes(const QVariantMap& attributes)
{
    // Keys other than these two are dropped, and so is a false value: an absent key and a false
    // one mean the same here.
    QVariantMap known;
    for (const QString& key : {KR64BitData, KR64BitTime})
        if (attributes.value(key).toBool())
            known.insert(key, true);
    return known;
}

}  // namespace

std::shared_ptr<VNQueueItem> VNQueueItem::itemWithURL(const QUrl& url)
{
    auto item = std::make_shared<VNQueueItem>();
    item->_fileURL = url;
    // A missing or remote source gets no attribute and is still queued. The comparison is strict:
    // a file of exactly 4200000000 bytes gets none, one byte more sets KR64BitData.
    const QFileInfo info(url.toLocalFile());
    if (url.isLocalFile() && info.exists() && quint64(info.size()) > VNQueue64BitThreshold)
        item->_attributes.insert(KR64BitData, true);
    item->_status = VNQueueItemNew;
    return item;
}

std::shared_ptr<VNQueueItem> VNQueueItem::itemWithMP4(const std::shared_ptr<KRFile>& file)
{
    auto item = std::make_shared<VNQueueItem>();
    item->_mp4File = file;
    if (file) {
        item->_fileURL = file->URL();
        // A file object without a URL of its own borrows one from its tracks. When no track has
        // one either, or the file is null, the source stays empty and the item is Ready all the
        // same.
        if (item->_fileURL.isEmpty()) {
            for (const auto& track : file->tracks()) {
                if (!track->sourceURL().isEmpty()) {
                    item->_fileURL = track->sourceURL();
                    break;
                }
            }
        }
    }
    item->_status = VNQueueItemReady;
    return item;
}

std::shared_ptr<VNQueueItem> VNQueueItem::itemWithMP4(const std::shared_ptr<KRFile>& file, const QUrl& url,
                                                      const QVariantMap& attributes)
{
    auto item = std::make_shared<VNQueueItem>();
    item->_mp4File = file;
    item->_fileURL = url;
    item->_destURL = url;
    // An empty URL does not count as a choice, so such an item does not get the right to overwrite
    // an existing file.
    item->_destinationChosen = !url.isEmpty();
    item->_attributes = attributes;
    item->_status = VNQueueItemReady;
    return item;
}

std::shared_ptr<KRFile> VNQueueItem::mp4File() const
{
    std::lock_guard guard(_lock);
    return _mp4File;
}

QUrl VNQueueItem::destURL() const
{
    std::lock_guard guard(_lock);
    return _destURL;
}

void VNQueueItem::setDestURL(const QUrl& url)
{
    std::lock_guard guard(_lock);
    _destURL = url;
}

void VNQueueItem::setStatus(qint32 status)
{
    std::shared_ptr<KRFile> released;
    {
        std::lock_guard guard(_lock);
        // Moved out under the lock, so a concurrent mp4File() gets either the whole object or
        // null. A caller that already has its copy keeps the object alive until it lets go.
        if (status == VNQueueItemCompleted)
            released = std::move(_mp4File);
        _status.store(status);
    }
    // The file object goes outside the lock.
}

QString VNQueueItem::statusText() const
{
    std::lock_guard guard(_lock);
    return _statusText;
}

void VNQueueItem::setStatusText(const QString& text)
{
    std::lock_guard guard(_lock);
    _statusText = text;
}

// ---- Archive ------------------------------------------------------------------------------------------

void VNQueueItem::encodeWithCoder(KRKeyedArchiver& coder) const
{
    // The lock is held to the end so that the fields belong together. The members are read
    // directly, because mp4File(), destURL() and statusText() would lock the same non-recursive
    // mutex again and hang.
    std::lock_guard guard(_lock);
    coder.encodeInt32(kVersionKey, kEncodeVersion);
    // The file object of the item being written is the worker's while it
    // writes, and an item saved while working comes back failed: its file
    // object is not kept.
    if (_status.load() != VNQueueItemWorking)
        coder.encodeObject(kFileKey, _mp4File);
    coder.encodeUrl(kFileURLKey, _fileURL);
    coder.encodeUrl(kDestURLKey, _destURL);
    if (!_attributes.isEmpty())
        coder.encodeVariantMap(kAttributesKey, _attributes);
    coder.encodeInt32(kStatusKey, _status.load());
    coder.encodeInt32(kHumanEditedKey, _humanEdited ? 1 : 0);
    coder.encodeInt32(kDestChosenKey, _destinationChosen ? 1 : 0);
    coder.encodeString(kStatusTextKey, _statusText);
    coder.encodeInt32(kWarnedKey, _hasWarnings.load() ? 1 : 0);
}

bool VNQueueItem::initWithCoder(KRKeyedUnarchiver& coder)
{
    // An item written by a later version may mean what this one cannot
    // tell: it is not read (the queue file is kept aside, not lost).
    if (coder.decodeInt32(kVersionKey) > kEncodeVersion) {
        coder.failWithDescription(QStringLiteral("The queue was saved by a newer version of Vantrel."));
        return false;
    }
    // Everything is decoded into locals first. A failed read or an unknown status returns before
    // any member is touched, so the item is never left half filled.
    std::shared_ptr<KRFile> file = coder.decodeObject<KRFile>(kFileKey);
    const QUrl fileURL = coder.decodeUrl(kFileURLKey);
    const QUrl destURL = coder.decodeUrl(kDestURLKey);
    const QVariantMap attributes = knownAttributes(coder.decodeVariantMap(kAttributesKey));
    const qint32 status = coder.decodeInt32(kStatusKey);
    const qint32 humanEdited = coder.decodeInt32(kHumanEditedKey);
    const qint32 chosen = coder.decodeInt32(kDestChosenKey);
    const QString statusText = coder.decodeString(kStatusTextKey);
    const qint32 warned = coder.decodeInt32(kWarnedKey);
    if (coder.failed())
        return false;
    // Accepts 0 to 5. A status added after VNQueueItemCancelled needs this upper bound moved, or
    // its items are refused.
    if (status < VNQueueItemNew || status > VNQueueItemCancelled) {
        coder.failWithDescription(QStringLiteral("A queue item has an unknown status."));
        return false;
    }
    std::lock_guard guard(_lock);
    _mp4File = std::move(file);
    _fileURL = fileURL;
    _destURL = destURL;
    _attributes = attributes;
    _status = status;
    _humanEdited = humanEdited != 0;
    _destinationChosen = chosen != 0;
    _statusText = statusText;
    _hasWarnings = warned != 0;
    return true;
}
