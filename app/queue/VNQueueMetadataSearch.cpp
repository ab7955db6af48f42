/*
 * Works out tags and one cover from a file name by asking a metadata provider, blocking the
 * calling thread until the answer is in. A provider sits in the locked list for as long as it is
 * being asked, which is how cancel() on another thread can reach it. The Stop flag covers the time
 * before a provider is listed and is also handed to the artwork download. Tags come first and the
 * picture after them, so a missing picture costs nothing but itself.
 */
#include "app/queue/VNQueueMetadataSearch.h"

#include <QFileInfo>
#include <chrono>

#include "framework/model/KRImage.h"
#include "framework/model/KRMetadata.h"
#include "metadata/MetadataImporter.h"
#include "metadata/VNDownloadCache.h"

namespace {

// How long a download of the worker may take: Stop cancels it sooner.
constexpr std::chrono::milliseconds kDownloadTimeout{30000};

}  // namespace

VNQueueMetadataSearch::VNQueueMetadataSearch(const std::atomic<bool>* cancelled) : _cancelled(cancelled) {}

void VNQueueMetadataSearch::cancel()
{
    // The list is copied so that the providers are cancelled without the lock held. A search that
    // ends meanwhile can take its provider off the list without waiting, and the copied pointers
    // keep the providers alive.
    std::vector<std::shared_ptr<MetadataImporter>> providers;
    {
        std::lock_guard guard(_lock);
        providers = _providers;
    }
    for (const auto& provider : providers)
        provider->cancel();
}

void VNQueueMetadataSearch::addProvider(const std::shared_ptr<MetadataImporter>& provider)
{
    std::lock_guard guard(_lock);
    _providers.push_back(provider);
}

void VNQueueMetadataSearch::removeProvider(const std::shared_ptr<MetadataImporter>& provider)
{
    std::lock_guard guard(_lock);
    std::erase(_providers, provider);
}

std::shared_ptr<KRMetadata> VNQueueMetadataSearch::searchMetadataForFile(const QUrl& url)
{
    if (*_cancelled)
        return nullptr;
    const std::optional<VNFilenameInfo> info = MetadataImporter::parseFilename(QFileInfo(url.path()).fileName());
    if (!info)
        return nullptr;
    const QString type = info->value(QStringLiteral("type"));
    const bool movie = type == QLatin1String("movie");
    if (!movie && type != QLatin1String("tv"))
        return nullptr;
    const std::shared_ptr<MetadataImporter> provider =
        movie ? MetadataImporter::defaultMovieProvider() : MetadataImporter::defaultTVProvider();
    if (!provider)
        return nullptr;
    const QString language = movie ? MetadataImporter::defaultMovieLanguage() : MetadataImporter::defaultTVLanguage();

    addProvider(provider);
    // The flag is read a second time because Stop may come between the first check and
    // addProvider(): cancel() would then have found a list without this provider.
    if (*_cancelled)
        provider->cancel();
    std::shared_ptr<KRMetadata> result;
    if (movie) {
        // The results may be null as well as empty. A cancel that arrives during the search also
        // spares the second request, which loads the details.
        const auto results = provider->searchMovie(info->value(QStringLiteral("title")), language);
        if (results && !results->isEmpty() && !provider->isCancelled())
            result = provider->loadMovieMetadata(results->first(), language);
    } else {
        const auto results = provider->searchTVSeries(info->value(QStringLiteral("seriesName")), language,
                                                      info->value(QStringLiteral("seasonNum")),
                                                      info->value(QStringLiteral("episodeNum")));
        if (results && !results->isEmpty() && !provider->isCancelled())
            result = provider->loadTVMetadata(results->first(), language);
    }
    // A cancelled search gives nothing, even when its metadata had already been loaded.
    const bool cancelled = provider->isCancelled();
    removeProvider(provider);
    if (!result || cancelled)
        return nullptr;

    const QUrl chosen = artworkToLoad(*result, movie);
    if (!chosen.isEmpty())
        if (const std::shared_ptr<KRImage> image = loadArtwork(chosen))
            result->artworks().push_back(image);
    return result;
}

QUrl VNQueueMetadataSearch::artworkToLoad(const KRMetadata& result, bool movie)
{
    if (result.artworkThumbURLs().isEmpty())
        return QUrl();
    const QList<QUrl> fullsize = result.artworkFullsizeURLs();
    if (movie || fullsize.size() < 2)
        return fullsize.isEmpty() ? QUrl() : fullsize.first();
    // An episode's picture is no cover for the file.
    const QStringList names = result.artworkProviderNames();
    // Name i describes picture i, so both lists are walked together and the shorter one ends the
    // walk. The part after the first "|" is the kind: with "a|episode" and "b|season" the second
    // picture is taken. A name without a "|" is passed over.
    for (int i = 0; i < names.size() && i < fullsize.size(); ++i) {
        const QStringList parts = names[i].split(QLatin1Char('|'));
        if (parts.size() >= 2 && parts[1] != QLatin1String("episode"))
            return fullsize[i];
    }
    return QUrl();
}

std::shared_ptr<KRImage> VNQueueMetadataSearch::loadArtwork(const QUrl& url)
{
    VNFetchOptions options;
    options.timeout = kDownloadTimeout;
    options.cancelled = _cancelled;
    const std::optional<QByteArray> data = VNDownloadCache::shared().downloadDataOrGetFromCache(url, options);
    if (!data || data->isEmpty())
        return nullptr;
    return std::make_shared<KRImage>(*data, 3);
}

