// The iTunes Store provider ("iTunes Store"): the store's public search and
// lookup service (JSON) for movies and TV episodes, and the store's web page
// of a movie for its people and copyright. It also lends its artwork to the
// two databases: their loads call the quick searches below and put the
// store's image first.
//
// A store is chosen by a menu entry "<country> (<language>)", one per record
// of the "iTunesStores.json" resource; an episode search that finds nothing
// in the chosen store asks the USA store.
//
// Requests go through the download cache. The movie search goes to the
// store's search endpoint (VNMetadataService::iTunesStoreSearch), everything
// else to its usual address (VNMetadataService::iTunesStore). A movie page
// named by an answer is fetched only from the hosts of those two addresses,
// with a size cap, and read as HTML with no network access.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "metadata/MetadataImporter.h"

class KRMetadata;
class VNHTMLDocument;

// One record of the stores resource.
struct iTunesStoreRecord {
    QString country;    // display name; also the country of its content ratings
    QString language;   // display name
    QString country2;   // the country code sent in requests
    QString language2;  // the language code sent in requests
    // The store's word for "season" in collection names (may be empty).
    std::optional<QString> season;
    // The store's number, written to "iTunes Country".
    std::optional<QString> storeCode;

    // "<country> (<language>)", the entry of the language menu.
    QString entry() const;
};

class iTunesStore : public MetadataImporter {
public:
    using MetadataImporter::loadMovieMetadata;
    using MetadataImporter::loadTVMetadata;
    using MetadataImporter::searchMovie;
    using MetadataImporter::searchTVSeries;

    static inline const QString kProviderName = QStringLiteral("iTunes Store");
    // The store the episode search falls back to.
    static inline const QString kUSAStore = QStringLiteral("USA (English)");

    iTunesStore() = default;

    // Every record of the resource, in its order (read anew at each call);
    // empty when the resource is missing or unreadable.
    static QList<iTunesStoreRecord> stores();
    // The first record whose entry is exactly the text, or nothing.
    static std::optional<iTunesStoreRecord> getStoreFor(const QString& entry);

    // One entry per store record.
    QStringList languages() override;

    // Movies by title in the store of the entry; nothing when the request
    // failed or the answer is not a JSON object.
    std::optional<MetadataResults> searchMovie(const QString& title, const QString& language) override;
    // Adds the people and the copyright of the result's store page; the
    // language is not used. Returns the result.
    std::shared_ptr<KRMetadata> loadMovieMetadata(const std::shared_ptr<KRMetadata>& metadata,
                                                  const QString& language) override;
    // Episodes of a series, filtered by season and episode and sorted by
    // them; with nothing found, asks the USA store (and there, without the
    // season).
    std::optional<MetadataResults> searchTVSeries(const QString& seriesName, const QString& language,
                                                  const std::optional<QString>& seasonNum,
                                                  const std::optional<QString>& episodeNum) override;
    // Adds the series description from the store named by the TV store
    // setting; the language is not used. Null when that setting names no
    // store, else the result.
    std::shared_ptr<KRMetadata> loadTVMetadata(const std::shared_ptr<KRMetadata>& metadata,
                                               const QString& language) override;

    // The first movie (or episode) the store of the setting
    // "VNMetadataPreference|Movie|iTunes Store|Language" (or the TV one)
    // finds, or null. For the artwork of the other providers.
    static std::shared_ptr<KRMetadata> quickiTunesSearchMovie(const QString& title);
    static std::shared_ptr<KRMetadata> quickiTunesSearchTV(const QString& seriesName, const QString& episodeTitle);

    // The results that match, in their order: "TV Show" equal to the series
    // name when one is given; season and episode, where given (present and
    // not empty), equal to "TV Season" (as integers) and "TV Episode #" (as
    // text).
    static MetadataResults filterResult(const MetadataResults& results, const std::optional<QString>& seriesName,
                                        const std::optional<QString>& seasonNum,
                                        const std::optional<QString>& episodeNum);

    // The link texts of the first "Titledbox_<role>" block of a store page
    // that reads as XML by itself; nothing without a page or such a block.
    static std::optional<QStringList> readPeople(const QString& role, const VNHTMLDocument* page);

    // One metadata set per "track" element of the answer's "results".
    static MetadataResults metadataForResults(const QJsonObject& answer,
                                              const std::optional<iTunesStoreRecord>& store);

    // Largest store page read, in bytes.
    static constexpr qint64 kMaxPageBytes = 4 * 1024 * 1024;
};
