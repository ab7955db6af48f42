// The saved queue: the list of items archived to one file, read back at
// start-up. A file that cannot be read is kept beside under a name of its
// own and the queue starts empty.
#pragma once

#include <QList>
#include <QString>

#include "app/queue/VNQueueItem.h"

class VNQueueStore {
public:
    // A queue saved at `path` (empty: nothing is loaded or saved).
    explicit VNQueueStore(QString path);

    // "queue.vnqueue" in the application's data folder; empty when the
    // system names no such folder.
    static QString defaultPath();
    const QString& path() const { return _path; }

    // The saved items; one that was being written when the program ended
    // comes back failed. Empty when there is no file or it is unreadable.
    QList<VNQueueItemRef> load();
    // Archives the items to the file (atomically, its folder made); true
    // on success.
    bool save(const QList<VNQueueItemRef>& items) const;
    // Where an unreadable queue file was moved at load (empty: none was).
    const QString& setAsidePath() const { return _setAsidePath; }

private:
    void setAside();

    QString _path;
    QString _setAsidePath;
};
