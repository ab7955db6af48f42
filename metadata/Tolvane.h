// The Tolvane film site's metadata service ("Tolvane"): a JSON interface
// made for this program, whose answers already carry the program's tag
// names, so the provider copies them over and leaves out what the site marks
// as not available. Its language menu is the site's list of countries
// ("Russia (RU)"); the code in the last parentheses goes with each search.
//
// Requests, under the address of the setting TLVAddress, with the key of
// TLVKey; every value is query-encoded:
//   api.php?a=constJson&const=country&_apikey=<key>             (cached)
//   api.php?a=guestVantrelFilm&term=<title>&lang=<code>&_apikey=<key>
//   api.php?a=guestVantrelTVShow&term=<series>&lang=<code>&_apikey=<key>&season=<s>&episode=<e>
// The two searches are always asked anew, never answered from the cache.
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <chrono>
#include <optional>

#include "metadata/MetadataImporter.h"

class Tolvane : public MetadataImporter {
public:
    using MetadataImporter::loadMovieMetadata;
    using MetadataImporter::loadTVMetadata;
    using MetadataImporter::searchMovie;
    using MetadataImporter::searchTVSeries;

    Tolvane() = default;

    // What the searches and the menu take from an answer, whatever its
    // bytes: one result per object of a film search's "data"; the first
    // "count" objects of an episode search's "data.episodes", or nothing when
    // it counts none; an entry per text of the country list's "data". The
    // country is the code the search was made with (it picks the ratings).
    static MetadataResults moviesOfAnswer(const QByteArray& answer, const QString& country);
    static std::optional<MetadataResults> episodesOfAnswer(const QByteArray& answer, const QString& country);
    static QStringList countriesOfAnswer(const QByteArray& answer);

    // The country code of a menu entry: the text inside its last pair of
    // parentheses ("Korea (South) (KR)" gives "KR"); nothing when it has no
    // such group or the group is empty.
    static std::optional<QString> extractCountryCode(const QString& entry);
    // Whether a value of an answer counts as not available: anything but
    // text, empty text, or "n/a".
    static bool checkForNA(const QJsonValue& value);

    // "<country name> (<code>)" per country of the site's list; empty when
    // the list cannot be had.
    QStringList languages() override;

    // Movies: an empty list when nothing was found, the site failed, or the
    // entry carries no country code.
    std::optional<MetadataResults> searchMovie(const QString& title, const QString& language) override;
    // Episodes: nothing when nothing was found, the site failed, or the entry
    // carries no country code.
    std::optional<MetadataResults> searchTVSeries(const QString& seriesName, const QString& language,
                                                  const std::optional<QString>& seasonNum,
                                                  const std::optional<QString>& episodeNum) override;
    // The searches give everything the site has: the loads add nothing.
    std::shared_ptr<KRMetadata> loadMovieMetadata(const std::shared_ptr<KRMetadata>& metadata,
                                                  const QString& language) override;
    std::shared_ptr<KRMetadata> loadTVMetadata(const std::shared_ptr<KRMetadata>& metadata,
                                               const QString& language) override;

    // How long one request may take (the fetch helper's own limit unless set).
    void setRequestTimeout(std::chrono::milliseconds timeout) { _options.timeout = timeout; }

private:
    VNFetchOptions _options;
};
