// What the documents and the application shell need of the batch queue.
// The queue installs its link when it exists; until then `shared()` is null
// and no command reaches a queue.
#pragma once

#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>

class KRFile;

class VNQueueLink {
public:
    virtual ~VNQueueLink() = default;

    // The installed link (not owned), or null.
    static VNQueueLink* shared();
    static void install(VNQueueLink* link);

    // The queue's status: 1 while it works.
    virtual int status() const = 0;
    virtual void showWindow() = 0;
    virtual bool isWindowVisible() const = 0;
    // Adds a document's file object: updated in place when the destination
    // is empty, else written there with the attributes.
    virtual void addItem(const std::shared_ptr<KRFile>& file, const QUrl& destination,
                         const QVariantMap& attributes) = 0;
    // Writes the queue archive; false when that failed.
    virtual bool saveQueueToDisk() = 0;
    // Whether an item is being written into a user's file now.
    virtual bool isWriting() const = 0;
    // Stops the run, cancelling the item being written; `stopped` runs on
    // the interface thread once nothing is written any more. It must not
    // block the interface thread.
    virtual void stopWriting(std::function<void()> stopped) = 0;
};
