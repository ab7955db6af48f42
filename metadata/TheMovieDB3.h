// The movie database provider ("TheMovieDB"), through version 3 of the
// database's JSON interface: a movie search of short results, and a load of
// the chosen result's full record (credits, release certifications, images)
// that completes the result and fills its artwork lists, the store's image
// for the same title first (iTunesStore.h), then the database's posters and
// backdrop. It has no TV search.
//
// The address is VNMetadataService::TheMovieDB, the key the setting
// VNTheMovieDBKey. The language parameter is the ISO 639-1 code of the
// chosen language; a language without one sends no language parameter.
// Requests go through the download cache.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "metadata/MetadataImporter.h"

class KRMetadata;

class TheMovieDB3 : public MetadataImporter {
public:
    using MetadataImporter::loadMovieMetadata;
    using MetadataImporter::searchMovie;

    static inline const QString kProviderName = QStringLiteral("TheMovieDB");

    TheMovieDB3() = default;

    // The English language names of the language table.
    QStringList languages() override;

    // Short results (no credits, no rating) for the title; nothing when the
    // request failed, an empty list for an answer of another shape.
    std::optional<MetadataResults> searchMovie(const QString& title, const QString& language) override;
    // Merges the full record into the result and sets its artwork lists;
    // returns the result (unchanged when the record cannot be had).
    std::shared_ptr<KRMetadata> loadMovieMetadata(const std::shared_ptr<KRMetadata>& metadata,
                                                  const QString& language) override;

    // One result per object of the answer's "results", without a rating.
    static MetadataResults metadataForResults(const QJsonObject& answer);
    // A movie record as metadata; the US certification becomes "Rating" only
    // when a language code is given.
    static std::shared_ptr<KRMetadata> metadataForResult(const QJsonObject& record, const QString& languageCode);
    // The texts under the key of the array's objects, joined with ", ";
    // nothing for an absent or empty array. The filtered form takes only
    // the objects whose filter key holds exactly the filter value.
    static std::optional<QString> commaJoinedSubentriesOf(const QJsonValue& array, const QString& key);
    static std::optional<QString> commaJoinedSubentriesOf(const QJsonValue& array, const QString& key,
                                                          const QString& filterKey, const QString& filterValue);
    // Replaces the result's artwork lists: the store's image, then the
    // record's posters (its "poster_path" only when it has none) and its
    // backdrop, from the addresses the service's configuration gives.
    std::shared_ptr<KRMetadata> artworksForResult(const QJsonObject& record,
                                                  const std::shared_ptr<KRMetadata>& metadata);
};
