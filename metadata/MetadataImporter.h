// The common base of the online metadata providers ("TheTVDB", "iTunes
// Store", "TheMovieDB", "Tolvane"): the registry that makes a provider from
// its display name, the default providers and languages of the settings,
// the search and load operations every provider implements, background
// versions of them that answer on the main thread, cancellation, and the
// shared helpers (file-name guessing, query encoding, MD5 names, the
// download cache).
//
// A provider object serves one request (or one search and its load) and is
// dropped; it is always held by a std::shared_ptr, which a background call
// keeps alive until its work ends.
//
// For providers: every request goes through fetchCached() or fetchDirect(),
// which apply the fetch helper's limits and this provider's cancellation.
// A value taken from one answer that goes into another request's path is
// checked with isSafeId() or encoded with encodedPathPiece(); a query value
// is encoded with urlEncoded(). Each operation and its background version
// share a name, so a provider that overrides an operation adds
// `using MetadataImporter::<operation>;` to keep the other forms visible
// on its own type (callers normally hold the base type).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "metadata/VNFetch.h"
#include "metadata/VNFilenameParser.h"

class KRMetadata;

using MetadataResults = QList<std::shared_ptr<KRMetadata>>;

// Receives the answers of the background calls, on the main thread. The
// caller (the search window) holds it by a shared pointer; a provider keeps
// only a weak one, so a callback gone before the answer arrives is not
// called.
class MetadataImporterCallback {
public:
    virtual ~MetadataImporterCallback() = default;
    // The series-name search: names, or nothing when the request failed.
    virtual void searchTVSeriesNameDone(const std::optional<QStringList>& names) {}
    // A movie or episode search: results, or nothing when the request failed.
    virtual void searchForResultsDone(const std::optional<MetadataResults>& results) {}
    // A load: the very object that was handed to it, completed or not.
    virtual void loadAdditionalMetadataDone(const std::shared_ptr<KRMetadata>& metadata) {}
};

class MetadataImporter : public std::enable_shared_from_this<MetadataImporter> {
public:
    virtual ~MetadataImporter();
    MetadataImporter(const MetadataImporter&) = delete;
    MetadataImporter& operator=(const MetadataImporter&) = delete;

    // The registry.
    using Factory = std::function<std::shared_ptr<MetadataImporter>()>;
    // A new provider for the display name (exact, case-sensitive), or null.
    static std::shared_ptr<MetadataImporter> importerForProvider(const QString& name);
    // Registers (or with a null factory removes) the provider of a display
    // name; answers the factory it replaces. The four providers register
    // themselves; tests may stand in for one.
    static Factory registerProvider(const QString& name, Factory factory);
    // The display names registered, sorted.
    static QStringList providerNames();
    // The language menu of a provider; nothing for an unknown name.
    static std::optional<QStringList> languagesForProvider(const QString& name);

    // The providers and languages the settings choose for movies and TV.
    static std::shared_ptr<MetadataImporter> defaultMovieProvider();
    static std::shared_ptr<MetadataImporter> defaultTVProvider();
    // A null text when no language is stored for the chosen provider.
    static QString defaultMovieLanguage();
    static QString defaultTVLanguage();

    // Shared helpers.
    static std::optional<VNFilenameInfo> parseFilename(const QString& name);
    // The text escaped as one query value: everything but ASCII letters,
    // digits and "-._~" percent-escaped from its UTF-8 bytes.
    static QString urlEncoded(const QString& text);
    static QString md5String(const QString& text);
    // Through the shared download cache; nothing when it cannot be had.
    static std::optional<QByteArray> downloadDataOrGetFromCache(const QUrl& url);

    // Checks for values taken from an answer before they go into a request
    // path: an id of 1 to 20 ASCII digits; a path piece percent-encoded
    // whole (a "/" cannot open another folder, "." and ".." are refused).
    static bool isSafeId(const QString& id);
    static std::optional<QString> encodedPathPiece(const QString& piece);
    // A relative path from an answer (an image's "posters/1.jpg") under a
    // base address: each piece encoded; null for an absolute path or URL, an
    // empty piece, "." or "..".
    static QUrl resolvedRelativePath(const QUrl& base, const QString& path);

    // The provider interface. The base versions of all but the series-name
    // search are programming errors: they throw std::logic_error("You must
    // override <operation> in a subclass").
    virtual QStringList languages();
    virtual std::optional<MetadataResults> searchMovie(const QString& title, const QString& language);
    virtual std::shared_ptr<KRMetadata> loadMovieMetadata(const std::shared_ptr<KRMetadata>& metadata,
                                                          const QString& language);
    // Season and episode may be absent or empty; providers tell the two apart.
    virtual std::optional<MetadataResults> searchTVSeries(const QString& seriesName, const QString& language,
                                                          const std::optional<QString>& seasonNum,
                                                          const std::optional<QString>& episodeNum);
    virtual std::shared_ptr<KRMetadata> loadTVMetadata(const std::shared_ptr<KRMetadata>& metadata,
                                                       const QString& language);
    // Series names for a partial name. The base asks the TV database, in the
    // language of "VNMetadataPreference|TV|TheTVDB|Language", whatever
    // language is given.
    virtual std::optional<QStringList> searchTVSeries(const QString& partialName, const QString& language);

    // Background versions: each returns at once; the operation runs on the
    // background queue (VNBackgroundQueue.h) and its answer reaches the callback on the main
    // thread, unless the provider was cancelled by then or the callback is
    // gone. A load hands back the object it was given.
    void searchTVSeries(const QString& partialName, const QString& language,
                        const std::shared_ptr<MetadataImporterCallback>& callback);
    void searchTVSeries(const QString& seriesName, const QString& language, const std::optional<QString>& seasonNum,
                        const std::optional<QString>& episodeNum,
                        const std::shared_ptr<MetadataImporterCallback>& callback);
    void searchMovie(const QString& title, const QString& language,
                     const std::shared_ptr<MetadataImporterCallback>& callback);
    void loadTVMetadata(const std::shared_ptr<KRMetadata>& metadata, const QString& language,
                        const std::shared_ptr<MetadataImporterCallback>& callback);
    void loadMovieMetadata(const std::shared_ptr<KRMetadata>& metadata, const QString& language,
                           const std::shared_ptr<MetadataImporterCallback>& callback);

    // Marks the provider cancelled, for good: no answer is delivered after
    // this, and a request still running is dropped.
    void cancel();
    bool isCancelled() const { return _cancelled.load(); }

protected:
    MetadataImporter() = default;

    // A request through the download cache, or directly (uncached), with
    // this provider's cancellation; nothing when it cannot be had.
    std::optional<QByteArray> fetchCached(const QUrl& url, VNFetchOptions options = {}) const;
    std::optional<QByteArray> fetchDirect(const QUrl& url, VNFetchOptions options = {}) const;

private:
    // Runs the work on the background queue, then delivers on the main thread.
    void runInBackground(std::function<std::function<void(MetadataImporterCallback&)>()> work,
                         const std::shared_ptr<MetadataImporterCallback>& callback);

    std::atomic<bool> _cancelled{false};
};
