// The tags and the cover the queue gives a source when its metadata option
// is on: the default provider's first result for what the file name says
// (a movie, or a TV episode), with one artwork downloaded. Runs on the
// worker's thread (or an edit's); Stop reaches the providers being asked
// from the interface thread through cancel().
#pragma once

#include <QUrl>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class KRImage;
class KRMetadata;
class MetadataImporter;

class VNQueueMetadataSearch {
public:
    // `cancelled` is the queue's Stop flag: a search and a download end
    // early once it is set.
    explicit VNQueueMetadataSearch(const std::atomic<bool>* cancelled);

    // The first result of the default provider for the file name, loaded,
    // with one artwork. Null when the name says nothing, nothing is found
    // or the search is cancelled.
    std::shared_ptr<KRMetadata> searchMetadataForFile(const QUrl& url);
    std::shared_ptr<KRImage> loadArtwork(const QUrl& url);
    // The full-size picture a search result gives the file: a movie's
    // first; for TV the first that is not an episode's, unless there is
    // only one. Empty for none.
    static QUrl artworkToLoad(const KRMetadata& result, bool movie);

    // Cancels the providers being asked now.
    void cancel();

private:
    void addProvider(const std::shared_ptr<MetadataImporter>& provider);
    void removeProvider(const std::shared_ptr<MetadataImporter>& provider);

    const std::atomic<bool>* _cancelled;
    std::mutex _lock;
    std::vector<std::shared_ptr<MetadataImporter>> _providers;
};
