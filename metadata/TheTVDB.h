// The online TV database ("TheTVDB"), reached through its XML interface: the
// default TV provider and the source of series-name completion for every TV
// provider. It finds a series by name, takes all its episodes in the chosen
// language and keeps those of the season and episode asked for; a load adds
// the artwork: the store's image of the episode first, then the episode's
// own image, the banners of its season and the series' posters.
//
// Requests, under the address of the setting VNTheTVDBAddress, all through
// the download cache; the key is the setting VNTheTVDBKey:
//   api/GetSeries.php?seriesname=<name>
//   api/<key>/series/<series id>/all/<language code>.xml
//   api/<key>/series/<series id>/banners.xml
//   banners/<image path>
// Series ids taken from answers must be digits; image paths from answers are
// relative paths below "banners/" (no "..", no address of their own).
#pragma once

#include <QString>
#include <QVariantMap>
#include <chrono>
#include <memory>
#include <optional>

#include "metadata/MetadataImporter.h"

class TheTVDB : public MetadataImporter {
public:
    using MetadataImporter::loadTVMetadata;
    using MetadataImporter::searchTVSeries;

    TheTVDB() = default;

    // The English names of the language table.
    QStringList languages() override;

    // Series names for a partial name, in the answer's order; nothing when
    // the answer cannot be read. The language is not used.
    std::optional<QStringList> searchTVSeries(const QString& partialName, const QString& language) override;

    // Episodes of the series: all of them when the season is absent or
    // empty, else those whose season (and, when one is given, episode)
    // number reads exactly as given. Nothing when the series search cannot
    // be read. The language picks the episodes' language ("en" for one
    // without a two-letter code).
    std::optional<MetadataResults> searchTVSeries(const QString& seriesName, const QString& language,
                                                  const std::optional<QString>& seasonNum,
                                                  const std::optional<QString>& episodeNum) override;

    // Completes the result's artwork in place and returns it; nothing (and
    // the artwork left as it was) when the banner list cannot be read.
    std::shared_ptr<KRMetadata> loadTVMetadata(const std::shared_ptr<KRMetadata>& metadata,
                                               const QString& language) override;

    // "|Drama|Comedy|" gives "Drama, Comedy"; a null text stays null.
    static QString cleanPeopleList(const QString& list);
    // One episode of an all-episodes answer, with its series, as a result.
    static std::shared_ptr<KRMetadata> metadataForEpisode(const QVariantMap& episode, const QVariantMap& series);

    // The address of an image path of an answer; invalid when the path
    // is not a plain relative path.
    static QUrl imageUrl(const QString& path);

    // How long one request may take (the fetch helper's own limit unless set).
    void setRequestTimeout(std::chrono::milliseconds timeout) { _options.timeout = timeout; }

private:
    std::optional<QVariantMap> fetchXML(const QUrl& url) const;

    VNFetchOptions _options;
};
