/*
 * Keeps a locked table of provider factories by display name and runs a provider's blocking
 * searches and loads off the main thread. A call with a callback wraps the matching blocking
 * operation in a work function, which runInBackground() runs on the background queue before it
 * brings the answer back to the main thread. One atomic flag per provider ties this together:
 * cancel() sets it, fetchCached() and fetchDirect() hand requests a pointer to it, and the
 * delivery tests it.
 */
#include "metadata/MetadataImporter.h"

#include <QLoggingCategory>
#include <QMap>
#include <QRegularExpression>
#include <mutex>
#include <stdexcept>

#include "framework/model/KRMetadata.h"
#include "metadata/MetadataProviders.h"
#include "metadata/VNBackgroundQueue.h"
#include "metadata/VNDownloadCache.h"
#include "metadata/VNMainThread.h"
#include "metadata/VNMetadataSettings.h"

namespace {

Q_LOGGING_CATEGORY(importerLog, "vantrel.metadata.provider")

const QString kTheTVDB = QStringLiteral("TheTVDB");

struct Registry {
    std::mutex lock;
    QMap<QString, MetadataImporter::Factory> factories;
};

// The first caller builds the table while other threads wait on the static's initialisation, so
// the built-in factories go in without the lock. registerBuiltInProviders() must therefore use
// only the function it is handed: calling registry() from there would re-enter the unfinished
// initialisation. The table is never deleted, so it outlasts other statics at exit.
Registry& registry()
{
    static Registry* const shared = [] {
        auto* made = new Registry;
        registerBuiltInProviders([made](const QString& name, MetadataImporter::Factory factory) {
            made->factories.insert(name, std::move(factory));
        });
        return made;
    }();
    return *shared;
}

[[noreturn]] void mustOverride(const char* operation)
{
    throw std::logic_error(std::string("You must override ") + operation + " in a subclass");
}

// Takes two lookups: the first setting names the provider, and keyFor makes from that name the key
// of its language. For TV with "TheTVDB" chosen, the second key is
// "VNMetadataPreference|TV|TheTVDB|Language".
QString languageFor(const QString& providerSetting, QString (*keyFor)(const QString&))
{
    const QString provider = metadataSettingString(providerSetting);
    if (provider.isNull())
        return QString();
    return metadataSettingString(keyFor(provider));
}

}  // namespace

MetadataImporter::~MetadataImporter() = default;

// ---- Registry and defaults

std::shared_ptr<MetadataImporter> MetadataImporter::importerForProvider(const QString& name)
{
    // The factory is copied out under the lock and called after its release, so a factory may
    // itself use the registry without a deadlock. An unknown name gives an empty factory and so a
    // null provider.
    Factory factory;
    {
        Registry& r = registry();
        std::lock_guard guard(r.lock);
        factory = r.factories.value(name);
    }
    return factory ? factory() : nullptr;
}

MetadataImporter::Factory MetadataImporter::registerProvider(const QString& name, Factory factory)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    // Read before the table changes. Passing the answer back to this function restores the earlier
    // state, even for a name that was new: the answer is then empty, and an empty factory removes
    // the entry.
    Factory previous = r.factories.value(name);
    if (factory)
        r.factories.insert(name, std::move(factory));
    else
        r.factories.remove(name);
    return previous;
}

QStringList MetadataImporter::providerNames()
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    return r.factories.keys();
}

std::optional<QStringList> MetadataImporter::languagesForProvider(const QString& name)
{
    const std::shared_ptr<MetadataImporter> provider = importerForProvider(name);
    if (!provider)
        return std::nullopt;
    return provider->languages();
}

std::shared_ptr<MetadataImporter> MetadataImporter::defaultMovieProvider()
{
    return importerForProvider(metadataSettingString(VNMetadataPreferenceMovie));
}

std::shared_ptr<MetadataImporter> MetadataImporter::defaultTVProvider()
{
    return importerForProvider(metadataSettingString(VNMetadataPreferenceTV));
}

QString MetadataImporter::defaultMovieLanguage()
{
    return languageFor(VNMetadataPreferenceMovie, &movieLanguageSettingKey);
}

QString MetadataImporter::defaultTVLanguage()
{
    return languageFor(VNMetadataPreferenceTV, &tvLanguageSettingKey);
}

// ---- Shared helpers

std::optional<VNFilenameInfo> MetadataImporter::parseFilename(const QString& name)
{
    // The leading :: reaches the free function; without it the method would call itself.
    return ::parseFilename(name);
}

QString MetadataImporter::urlEncoded(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

QString MetadataImporter::md5String(const QString& text)
{
    return ::md5String(text);
}

std::optional<QByteArray> MetadataImporter::downloadDataOrGetFromCache(const QUrl& url)
{
    return VNDownloadCache::shared().downloadDataOrGetFromCache(url);
}

bool MetadataImporter::isSafeId(const QString& id)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,20}$"));
    return digits.match(id).hasMatch();
}

std::optional<QString> MetadataImporter::encodedPathPiece(const QString& piece)
{
    // Percent-encoding leaves dots as they are, so "." and ".." would still move through folders
    // and are refused instead. A slash is encoded: "a/b" becomes the single piece "a%2Fb".
    if (piece.isEmpty() || piece == QLatin1String(".") || piece == QLatin1String(".."))
        return std::nullopt;
    return QString::fromLatin1(piece.toUtf8().toPercentEncoding());
}

// Expects a path that is not yet encoded, since "%" is itself encoded: "a%20b" would become
// "a%2520b". The base should end in "/", because resolving replaces whatever follows its last
// slash.
QUrl MetadataImporter::resolvedRelativePath(const QUrl& base, const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\'))
        || path.contains(QLatin1Char('\\')))
        return QUrl();
    // "scheme:" before any "/" makes an address of its own.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (scheme.match(path).hasMatch())
        return QUrl();
    QStringList pieces;
    // "posters/1.jpg" gives the pieces "posters" and "1.jpg". A doubled or trailing slash gives an
    // empty piece, for which the whole path is refused. A "?" or "#" is encoded, so it cannot
    // start a query or fragment.
    for (const QString& piece : path.split(QLatin1Char('/'))) {
        const std::optional<QString> encoded = encodedPathPiece(piece);
        if (!encoded)
            return QUrl();
        pieces.append(*encoded);
    }
    const QUrl relative(pieces.join(QLatin1Char('/')), QUrl::StrictMode);
    return relative.isValid() ? base.resolved(relative) : QUrl();
}

// ---- The provider interface: the base versions

QStringList MetadataImporter::languages()
{
    mustOverride("languages");
}

std::optional<MetadataResults> MetadataImporter::searchMovie(const QString&, const QString&)
{
    mustOverride("searchMovie:language:");
}

std::shared_ptr<KRMetadata> MetadataImporter::loadMovieMetadata(const std::shared_ptr<KRMetadata>&, const QString&)
{
    mustOverride("loadMovieMetadata:language:");
}

std::optional<MetadataResults> MetadataImporter::searchTVSeries(const QString&, const QString&,
                                                                const std::optional<QString>&,
                                                                const std::optional<QString>&)
{
    mustOverride("searchTVSeries:language:seasonNum:episodeNum:");
}

std::shared_ptr<KRMetadata> MetadataImporter::loadTVMetadata(const std::shared_ptr<KRMetadata>&, const QString&)
{
    mustOverride("loadTVMetadata:language:");
}

// A provider without a series-name search of its own borrows this one. The provider registered as
// "TheTVDB" has to override it: otherwise its call would land here again and recurse without end.
std::optional<QStringList> MetadataImporter::searchTVSeries(const QString& partialName, const QString&)
{
    const std::shared_ptr<MetadataImporter> database = importerForProvider(kTheTVDB);
    if (!database)
        return std::nullopt;
    return database->searchTVSeries(partialName, metadataSettingString(tvLanguageSettingKey(kTheTVDB)));
}

// ---- Background calls

void MetadataImporter::runInBackground(std::function<std::function<void(MetadataImporterCallback&)>()> work,
                                       const std::shared_ptr<MetadataImporterCallback>& callback)
{
    prepareMainThreadQueue();
    // Needs a provider already owned by a shared pointer; shared_from_this() throws
    // std::bad_weak_ptr otherwise. The work functions below capture a bare this, and the queued
    // function's copy of this pointer keeps it valid until they have run.
    std::shared_ptr<MetadataImporter> self = shared_from_this();
    std::weak_ptr<MetadataImporterCallback> receiver = callback;
    // Stopped as the program quits, the queue cancels the provider: its
    // requests end at once and nothing is delivered.
    dispatchToBackground(
        [self, receiver, work = std::move(work)] {
            std::function<void(MetadataImporterCallback&)> answer;
            try {
                // The work does the blocking part and returns a function that already holds its
                // results, so only that small function has to run on the main thread.
                answer = work();
            } catch (const std::exception& error) {
                // Logs, for instance, the logic_error of an operation the provider does not
                // implement. The exception goes no further, and the callback is not called.
                qCCritical(importerLog) << error.what();
                return;
            }
            if (self->isCancelled())
                return;
            // The answer is delivered on the main thread, where the cancel flag
            // and the callback are looked at again: a cancel or a closed window
            // since the work ended wins.
            runOnMainThread([self, receiver, answer] {
                if (self->isCancelled())
                    return;
                if (const std::shared_ptr<MetadataImporterCallback> callback = receiver.lock())
                    answer(*callback);
            });
        },
        [self] { self->cancel(); });
}

void MetadataImporter::searchTVSeries(const QString& partialName, const QString& language,
                                      const std::shared_ptr<MetadataImporterCallback>& callback)
{
    runInBackground(
        [this, partialName, language]() -> std::function<void(MetadataImporterCallback&)> {
            // Two arguments select the blocking virtual form, not this background one. They are
            // captured by value, because the caller may have returned before the work runs.
            std::optional<QStringList> names = searchTVSeries(partialName, language);
            return [names](MetadataImporterCallback& receiver) { receiver.searchTVSeriesNameDone(names); };
        },
        callback);
}

void MetadataImporter::searchTVSeries(const QString& seriesName, const QString& language,
                                      const std::optional<QString>& seasonNum,
                                      const std::optional<QString>& episodeNum,
                                      const std::shared_ptr<MetadataImporterCallback>& callback)
{
    runInBackground(
        [this, seriesName, language, seasonNum, episodeNum]() -> std::function<void(MetadataImporterCallback&)> {
            std::optional<MetadataResults> results = searchTVSeries(seriesName, language, seasonNum, episodeNum);
            return [results](MetadataImporterCallback& receiver) { receiver.searchForResultsDone(results); };
        },
        callback);
}

void MetadataImporter::searchMovie(const QString& title, const QString& language,
                                   const std::shared_ptr<MetadataImporterCallback>& callback)
{
    runInBackground(
        [this, title, language]() -> std::function<void(MetadataImporterCallback&)> {
            std::optional<MetadataResults> results = searchMovie(title, language);
            return [results](MetadataImporterCallback& receiver) { receiver.searchForResultsDone(results); };
        },
        callback);
}

void MetadataImporter::loadTVMetadata(const std::shared_ptr<KRMetadata>& metadata, const QString& language,
                                      const std::shared_ptr<MetadataImporterCallback>& callback)
{
    runInBackground(
        [this, metadata, language]() -> std::function<void(MetadataImporterCallback&)> {
            // The returned pointer is ignored: the callback gets the object passed in, so a
            // provider has to fill that object in place and not answer a new one.
            loadTVMetadata(metadata, language);
            return [metadata](MetadataImporterCallback& receiver) { receiver.loadAdditionalMetadataDone(metadata); };
        },
        callback);
}

void MetadataImporter::loadMovieMetadata(const std::shared_ptr<KRMetadata>& metadata, const QString& language,
                                         const std::shared_ptr<MetadataImporterCallback>& callback)
{
    runInBackground(
        [this, metadata, language]() -> std::function<void(MetadataImporterCallback&)> {
            loadMovieMetadata(metadata, language);
            return [metadata](MetadataImporterCallback& receiver) { receiver.loadAdditionalMetadataDone(metadata); };
        },
        callback);
}

void MetadataImporter::cancel()
{
    // The store is atomic, so one thread may set the flag while a request reads it on another.
    _cancelled.store(true);
}

// ---- Requests

std::optional<QByteArray> MetadataImporter::fetchCached(const QUrl& url, VNFetchOptions options) const
{
    // Replaces any flag the caller set. The options hold a pointer to a member, so the provider
    // must outlive the request.
    options.cancelled = &_cancelled;
    return VNDownloadCache::shared().downloadDataOrGetFromCache(url, options);
}

std::optional<QByteArray> MetadataImporter::fetchDirect(const QUrl& url, VNFetchOptions options) const
{
    options.cancelled = &_cancelled;
    VNFetchResult result = fetchUrl(url, options);
    if (!result.ok())
        return std::nullopt;
    return std::move(result.body);
}
