// Image downloads for the interface: a batch of addresses fetched through
// the download cache on the metadata services' background queue, several at
// once, each with the fetch helper's limits. Every image that arrives is
// handed to the interface thread as it comes, with its type read from its
// bytes (JPEG or PNG; anything else is no image and is dropped) and its
// picture decoded within the allocation limit; at the end the batch says
// it is done.
//
// The owner keeps the batch and cancels it when it goes: from then on no
// handler runs, the requests under way are dropped, and the tasks end on
// their own (they hold the batch, never the owner).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>

#include "metadata/VNFetch.h"

class VNArtworkDownloads : public std::enable_shared_from_this<VNArtworkDownloads> {
public:
    struct Request {
        int index = 0;  // the caller's position of the image
        QUrl url;
        // Tried once when the first address gives nothing (invalid: none).
        QUrl fallback;
    };
    // On the interface thread: one image that arrived.
    using Arrived = std::function<void(int index, const QByteArray& bytes, qint32 type, const QImage& picture)>;
    // On the interface thread, after the last Arrived: every request ended.
    using Finished = std::function<void()>;

    // Starts the requests at once; a batch without requests finishes from
    // the event loop.
    static std::shared_ptr<VNArtworkDownloads> start(const QList<Request>& requests, Arrived arrived,
                                                     Finished finished, VNFetchOptions options = defaultOptions());

    // Images are small: 16 MB and 60 seconds at most each.
    static VNFetchOptions defaultOptions();

    // The MP4 cover type of the bytes: JPEG (3), PNG (4), or 0 for anything
    // else.
    static qint32 imageTypeOfData(const QByteArray& bytes);

    // Interface thread. No handler runs after this.
    void cancel();
    bool isCancelled() const { return _cancelled.load(); }
    // Every request has ended (interface thread).
    bool isFinished() const { return _finished; }

    ~VNArtworkDownloads();

private:
    VNArtworkDownloads() = default;
    void fetch(const Request& request);
    void finish();

    std::atomic<bool> _cancelled{false};
    std::atomic<int> _remaining{0};
    VNFetchOptions _options;
    // Touched on the interface thread only.
    Arrived _arrived;
    Finished _finished_handler;
    bool _finished = false;
};
