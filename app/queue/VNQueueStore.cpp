/*
 * Saves the queue as one keyed archive under a single root key and reads it back. An empty path
 * turns both loading and saving off. Any failure while reading, whether a damaged archive or a
 * missing root, ends in the same place: the file is renamed out of the way and an empty list is
 * returned, so the next save does not replace it.
 */
#include "app/queue/VNQueueStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <vector>

#include "framework/store/KRKeyedArchiver.h"
#include "framework/store/KRResourceLocator.h"

namespace {

const QString kQueueFileName = QStringLiteral("queue.vnqueue");
const QString kRootKey = QStringLiteral("root");

}  // namespace

VNQueueStore::VNQueueStore(QString path) : _path(std::move(path)) {}

QString VNQueueStore::defaultPath()
{
    const QString folder = KRResourceLocator::applicationDataFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(kQueueFileName);
}

QList<VNQueueItemRef> VNQueueStore::load()
{
    QList<VNQueueItemRef> items;
    if (_path.isEmpty() || !QFileInfo::exists(_path))
        return items;
    KRKeyedUnarchiver unarchiver = KRKeyedUnarchiver::fromFile(_path);
    std::vector<VNQueueItemRef> loaded;
    if (!unarchiver.failed()) {
        // A readable archive without the root key is marked as failed by hand, so that it is set
        // aside like a damaged one.
        if (!unarchiver.containsValueForKey(kRootKey))
            unarchiver.failWithDescription(QStringLiteral("The queue file holds no queue."));
        else
            loaded = unarchiver.decodeObjectList<VNQueueItem>(kRootKey);
    }
    // Asked again because decoding can fail too. Items decoded before the failure are dropped with
    // the rest.
    if (unarchiver.failed()) {
        setAside();
        return items;
    }
    for (const VNQueueItemRef& item : loaded) {
        // The program ended while this one was written: it is not picked again.
        if (item->status() == VNQueueItemWorking) {
            item->setStatus(VNQueueItemFailed);
            item->setStatusText(QStringLiteral("Vantrel ended while this file was being written."));
        }
        items.append(item);
    }
    return items;
}

void VNQueueStore::setAside()
{
    // Kept beside, under a name of its own, for whoever wants it back.
    const QFileInfo info(_path);
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = info.dir().filePath(QStringLiteral("queue-unreadable-%1.vnqueue").arg(stamp));
    // The stamp goes down to the second, so a second file set aside within that second gets "-2",
    // the next "-3". A free name is needed because QFile::rename does not replace an existing
    // file.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = info.dir().filePath(QStringLiteral("queue-unreadable-%1-%2.vnqueue").arg(stamp).arg(n));
    if (!QFile::rename(_path, aside)) {
        qWarning("The saved queue \"%s\" could not be read, nor moved aside; it starts empty.",
                 qUtf8Printable(QDir::toNativeSeparators(_path)));
        return;
    }
    // Set only after the rename has worked; a failed move leaves the path empty.
    _setAsidePath = aside;
    qWarning("The saved queue could not be read; it was kept as \"%s\" and the queue starts empty.",
             qUtf8Printable(QDir::toNativeSeparators(aside)));
}

bool VNQueueStore::save(const QList<VNQueueItemRef>& items) const
{
    if (_path.isEmpty())
        return false;
    // mkpath also answers true when the folder is already there.
    if (!QDir().mkpath(QFileInfo(_path).absolutePath()))
        return false;
    KRKeyedArchiver archiver;
    archiver.encodeObjectList(kRootKey, std::vector<VNQueueItemRef>(items.cbegin(), items.cend()));
    return archiver.writeToFile(_path);
}
