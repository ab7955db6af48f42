/*
 * Fetches a batch of images on background tasks and reports them on the main thread. start()
 * dispatches one task per request; each runs fetch(), posts the picture if it could be decoded and
 * counts _remaining down, and the task that reaches zero posts finish(). The atomic _cancelled is
 * read on both sides, so a cancel stops further fetching as well as results already posted.
 */
#include "app/artwork/VNArtworkDownloads.h"

#include <QTimer>

#include "framework/model/KRImage.h"
#include "metadata/VNBackgroundQueue.h"
#include "metadata/VNDownloadCache.h"
#include "metadata/VNMainThread.h"

VNFetchOptions VNArtworkDownloads::defaultOptions()
{
    VNFetchOptions options;
    options.maxBytes = 16 * 1024 * 1024;
    options.timeout = std::chrono::milliseconds(60000);
    return options;
}

// Looks at the leading signature only; damaged data with a valid start passes here and is dropped
// when decoding in fetch() fails.
qint32 VNArtworkDownloads::imageTypeOfData(const QByteArray& bytes)
{
    if (bytes.startsWith(QByteArray("\xFF\xD8\xFF", 3)))
        return KRImageTypeJPEG;
    if (bytes.startsWith(QByteArray("\x89PNG\r\n\x1A\n", 8)))
        return KRImageTypePNG;
    return KRImageTypeUndefined;
}

std::shared_ptr<VNArtworkDownloads> VNArtworkDownloads::start(const QList<Request>& requests, Arrived arrived,
                                                              Finished finished, VNFetchOptions options)
{
    std::shared_ptr<VNArtworkDownloads> batch(new VNArtworkDownloads);
    batch->_arrived = std::move(arrived);
    batch->_finished_handler = std::move(finished);
    batch->_options = options;
    // Points into the batch itself; the tasks hold the batch, which keeps the flag alive while
    // they use it.
    batch->_options.cancelled = &batch->_cancelled;
    // The full count is set before the first dispatch, because a task may end while the loop is
    // still running.
    batch->_remaining = int(requests.size());
    prepareMainThreadQueue();
    if (requests.isEmpty()) {
        // Held weakly, so an empty batch its owner has dropped by then calls no handler.
        std::weak_ptr<VNArtworkDownloads> weak = batch;
        QTimer::singleShot(0, [weak] {
            if (auto alive = weak.lock())
                alive->finish();
        });
        return batch;
    }
    for (const Request& request : requests)
        dispatchToBackground([batch, request] { batch->fetch(request); }, [batch] { batch->cancel(); });
    return batch;
}

VNArtworkDownloads::~VNArtworkDownloads() = default;

void VNArtworkDownloads::fetch(const Request& request)
{
    std::optional<QByteArray> bytes;
    if (!_cancelled)
        bytes = VNDownloadCache::shared().downloadDataOrGetFromCache(request.url, _options);
    // The fallback covers a missing or empty answer, not data that turns out to be no image.
    if ((!bytes || bytes->isEmpty()) && request.fallback.isValid() && !_cancelled)
        bytes = VNDownloadCache::shared().downloadDataOrGetFromCache(request.fallback, _options);

    const qint32 type = bytes ? imageTypeOfData(*bytes) : KRImageTypeUndefined;
    if (type != KRImageTypeUndefined && !_cancelled) {
        // Decoded here, within the limit, so the interface only shows it.
        QImage picture = KRImage::imageFromData(*bytes);
        if (!picture.isNull()) {
            auto self = shared_from_this();
            runOnMainThread([self, index = request.index, data = std::move(*bytes), type, picture] {
                // Tested again here, since cancel() may have come after the picture was posted.
                if (!self->_cancelled && self->_arrived)
                    self->_arrived(index, data, type, picture);
            });
        }
    }
    // Failed requests count too. With three requests the results are 2, 1 and 0, and the atomic
    // decrement lets just one task see zero.
    if (--_remaining == 0) {
        auto self = shared_from_this();
        // Handed over after every image of the batch.
        runOnMainThread([self] { self->finish(); });
    }
}

void VNArtworkDownloads::finish()
{
    if (_finished)
        return;
    _finished = true;
    // Moved out and cleared before the call, so the batch keeps nothing the handlers captured.
    Finished handler = std::move(_finished_handler);
    _arrived = nullptr;
    _finished_handler = nullptr;
    if (!_cancelled && handler)
        handler();
}

void VNArtworkDownloads::cancel()
{
    _cancelled = true;
    _arrived = nullptr;
    _finished_handler = nullptr;
}
