// The queue's options: set on the interface thread (the queue window's
// options area), read by the worker and by the preparation of a source
// as they go, so each is atomic and the output folder is under a lock.
#pragma once

#include <QUrl>
#include <atomic>
#include <mutex>

class VNQueueOptions {
public:
    // Optimize each file once written.
    std::atomic<bool> optimize{false};
    // Search the tags and the cover of each new file by its file name.
    std::atomic<bool> metadata{false};
    // Group the tracks of each new file as iTunes does.
    std::atomic<bool> iTunesGroups{false};
    // Start a run when an item is added.
    std::atomic<bool> autoStart{false};
    // New files go to destination() instead of beside their sources.
    std::atomic<bool> customDestination{false};

    QUrl destination() const
    {
        std::lock_guard guard(_destinationLock);
        return _destination;
    }
    void setDestination(const QUrl& folder)
    {
        std::lock_guard guard(_destinationLock);
        _destination = folder;
    }

private:
    mutable std::mutex _destinationLock;
    QUrl _destination;
};
