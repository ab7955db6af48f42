/*
 * Turns a series name into episode results, then completes one result with artwork. The search
 * first asks for series by name to get their ids, then fetches one full episode list per id and
 * filters it here. Answers pass through fetchXML as nested maps, and the small helpers read them
 * by dotted path, with a null text standing for a missing element all the way to tagValue.
 * metadataForEpisode stores the series id as a tag, and loadTVMetadata reads that tag back to ask
 * for the banners, so a load needs a result that carries it.
 */
#include "metadata/TheTVDB.h"

#include <QVariantList>

#include "framework/base/KRLanguages.h"
#include "framework/model/KRMetadata.h"
#include "metadata/VNArtworkLists.h"
#include "metadata/VNMetadataSettings.h"
#include "metadata/VNRatings.h"
#include "metadata/XMLReaderNavigation.h"
#include "metadata/iTunesStore.h"

namespace {

QUrl siteUrl(const QString& target)
{
    return serviceRequestUrl(VNMetadataService::TheTVDB, target);
}

// The key as a path piece; nothing when none is set.
std::optional<QString> keyPiece()
{
    return MetadataImporter::encodedPathPiece(serviceKey(VNMetadataService::TheTVDB));
}

// The text at a dotted path, or a null text when the path reaches no text
// (a missing element, or one repeated where a single one is expected).
QString textAt(const QVariantMap& map, const QString& path)
{
    const QVariant value = XMLReaderNavigation::retrieveForPath(map, path);
    // The type is tested because toString() would also convert other values, such as numbers.
    // Callers rely on null meaning "no such text", which is different from an element that holds
    // an empty text.
    return value.metaType().id() == QMetaType::QString ? value.toString() : QString();
}

// Texts from an answer are equal only when both are there: a missing
// element never matches, not even an empty text.
bool sameText(const QString& a, const QString& b)
{
    // Qt's == treats a null and an empty text as equal, so without the two null checks a missing
    // season number would match an empty one.
    return !a.isNull() && !b.isNull() && a == b;
}

// Keeps the difference between missing and empty: a null text becomes an invalid QVariant, an
// empty text stays a text value.
QVariant tagValue(const QString& text)
{
    return text.isNull() ? QVariant() : QVariant(text);
}

// The maps of a "one or many" element, in document order.
QList<QVariantMap> mapsAt(const QVariantMap& map, const QString& path)
{
    QList<QVariantMap> maps;
    for (const QVariant& value : XMLReaderNavigation::retrieveArrayForPath(map, path).toList()) {
        // Entries that are not maps have no child elements to read and are dropped, so the result
        // can be shorter than the list in the answer.
        if (value.metaType().id() == QMetaType::QVariantMap)
            maps.append(value.toMap());
    }
    return maps;
}

bool isList(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QVariantList;
}

// The two-letter code of the language name, "en" when it has none.
QString languageCode(const QString& language)
{
    const QString code = VNLanguages::iso6391CodeFor(language);
    return code.isEmpty() ? QStringLiteral("en") : code;
}

// Goes through the ratings table to turn the text into an index. The country is fixed to the USA,
// whatever language was searched. Without a table the tag still gets the unknown index, so
// "Rating" is written here as well.
void setRating(KRMetadata& metadata, const QString& contentRating)
{
    if (VNRatings* ratings = VNRatings::defaultManager())
        ratings->applyRating(metadata, ratings->ratingIndexForiTunesCountry(QStringLiteral("USA"),
                                                                            QStringLiteral("TV"), contentRating));
    else
        metadata.setTag(QVariant::fromValue(quint64(VNRatings::kUnknownIndex)), QStringLiteral("Rating"));
}

}  // namespace

QStringList TheTVDB::languages()
{
    return VNLanguages::defaultManager().languages();
}

// The base ends in a slash so that the image path lands below "banners/". Callers must test
// isValid() before they use the result.
QUrl TheTVDB::imageUrl(const QString& path)
{
    return resolvedRelativePath(siteUrl(QStringLiteral("banners/")), path);
}

// A failed fetch comes back as nothing, so callers need one test before they read paths from the
// map. The time limit set by setRequestTimeout applies here through _options.
std::optional<QVariantMap> TheTVDB::fetchXML(const QUrl& url) const
{
    const std::optional<QByteArray> answer = fetchCached(url, _options);
    if (!answer)
        return std::nullopt;
    return dictionaryForXMLData(*answer);
}

// Needs no key, since the name request carries none. An answer without series gives an empty list,
// while nothing means that the answer could not be had. Series without a name are left out, and
// repeated names stay repeated.
std::optional<QStringList> TheTVDB::searchTVSeries(const QString& partialName, const QString&)
{
    const std::optional<QVariantMap> answer =
        fetchXML(siteUrl(QStringLiteral("api/GetSeries.php?seriesname=") + urlEncoded(partialName)));
    if (!answer)
        return std::nullopt;
    QStringList names;
    for (const QVariantMap& series : mapsAt(*answer, QStringLiteral("Data.Series"))) {
        const QString name = textAt(series, QStringLiteral("SeriesName.text"));
        if (!name.isNull())
            names.append(name);
    }
    return names;
}

// Works in two steps: the name request yields series ids, then each id costs one more request for
// all its episodes. Season and episode are not sent to the service; they are compared here, on the
// downloaded list.
std::optional<MetadataResults> TheTVDB::searchTVSeries(const QString& seriesName, const QString& language,
                                                       const std::optional<QString>& seasonNum,
                                                       const std::optional<QString>& episodeNum)
{
    const std::optional<QVariantMap> found =
        fetchXML(siteUrl(QStringLiteral("api/GetSeries.php?seriesname=") + urlEncoded(seriesName)));
    if (!found)
        return std::nullopt;

    // Every series of exactly that name, else the first one found.
    QStringList ids;
    // A repeated element is read as a list and a single one as a map, so the two cases need
    // different paths. With several series, each exact match is taken: if two are both called
    // "Battlestar", the episodes of both are returned.
    if (isList(XMLReaderNavigation::retrieveForPath(*found, QStringLiteral("Data.Series")))) {
        for (const QVariantMap& series : mapsAt(*found, QStringLiteral("Data.Series"))) {
            const QString name = textAt(series, QStringLiteral("SeriesName.text"));
            if (sameText(name, seriesName))
                ids.append(textAt(series, QStringLiteral("seriesid.text")));
        }
        // Index 0 in the path picks the first series of the list. This applies only when no name
        // matched; a match without an id still counts as a match and adds a null text, which the
        // loop below has to filter.
        if (ids.isEmpty())
            ids.append(textAt(*found, QStringLiteral("Data.Series.0.seriesid.text")));
    } else {
        // A single series is taken whatever its name, as there is nothing better to choose from.
        // With no series at all the text is null.
        ids.append(textAt(*found, QStringLiteral("Data.Series.seriesid.text")));
    }

    MetadataResults results;
    const std::optional<QString> key = keyPiece();
    const std::optional<QString> code = encodedPathPiece(languageCode(language));
    // The name search was readable by now, so a missing key or code gives an empty list and not
    // the "nothing" that stands for a failed search.
    if (!key || !code)
        return results;
    // The episode number counts only together with a season: an empty season with episode "5"
    // still gives every episode. Numbers are compared as text, so "01" does not find an episode
    // numbered "1".
    const bool everyEpisode = !seasonNum || seasonNum->isEmpty();
    const bool anyEpisodeNumber = !episodeNum || episodeNum->isEmpty();
    for (const QString& id : ids) {
        // An id goes into the request path: digits only.
        if (!isSafeId(id))
            continue;
        const std::optional<QVariantMap> all =
            fetchXML(siteUrl(QStringLiteral("api/%1/series/%2/all/%3.xml").arg(*key, id, *code)));
        // One series whose list cannot be had is skipped, and the episodes of the others are still
        // returned.
        if (!all)
            continue;
        // Anything but one single series element leaves an empty map. The episodes are then still
        // returned, with their series tags built from null texts.
        const QVariant seriesValue = XMLReaderNavigation::retrieveForPath(*all, QStringLiteral("Data.Series"));
        const QVariantMap series = seriesValue.metaType().id() == QMetaType::QVariantMap ? seriesValue.toMap()
                                                                                         : QVariantMap();
        for (const QVariantMap& episode : mapsAt(*all, QStringLiteral("Data.Episode"))) {
            if (!everyEpisode) {
                if (!sameText(textAt(episode, QStringLiteral("SeasonNumber.text")), *seasonNum))
                    continue;
                if (!anyEpisodeNumber && !sameText(textAt(episode, QStringLiteral("EpisodeNumber.text")), *episodeNum))
                    continue;
            }
            results.append(metadataForEpisode(episode, series));
        }
    }
    return results;
}

// Strips the outer bars, then turns each inner bar into ", ". Empty pieces inside stay: "|A||B|"
// gives "A, , B". The early return keeps a null text null, which tagValue needs to tell missing
// from empty.
QString TheTVDB::cleanPeopleList(const QString& list)
{
    if (list.isNull())
        return QString();
    QString text = list.trimmed();
    qsizetype start = 0;
    qsizetype end = text.size();
    // Both loops stop where start meets end, so a text made only of bars, such as "||", ends as an
    // empty piece without reading past either side.
    while (start < end && text[start] == QLatin1Char('|'))
        ++start;
    while (end > start && text[end - 1] == QLatin1Char('|'))
        --end;
    return text.mid(start, end - start).split(QLatin1Char('|')).join(QStringLiteral(", "));
}

std::shared_ptr<KRMetadata> TheTVDB::metadataForEpisode(const QVariantMap& episode, const QVariantMap& series)
{
    // The character data of an element sits under its "text" key, so the suffix is added here once
    // for all reads below.
    auto text = [](const QVariantMap& map, const char* element) {
        return textAt(map, QString::fromLatin1(element) + QStringLiteral(".text"));
    };
    const QString seriesName = text(series, "SeriesName");
    const QString season = text(episode, "SeasonNumber");
    const QString number = text(episode, "EpisodeNumber");
    const QString overview = text(episode, "Overview");

    auto metadata = std::make_shared<KRMetadata>();
    KRMetadata& m = *metadata;
    m.setMediaKind(10);
    m.setTag(tagValue(text(series, "id")), QStringLiteral("TheTVDB Series ID"));
    m.setTag(tagValue(seriesName), QStringLiteral("TV Show"));
    m.setTag(tagValue(text(series, "Overview")), QStringLiteral("Series Description"));
    m.setTag(tagValue(cleanPeopleList(text(series, "Genre"))), QStringLiteral("Genre"));
    setRating(m, text(series, "ContentRating"));
    m.setTag(tagValue(text(series, "Network")), QStringLiteral("TV Network"));
    m.setTag(tagValue(season), QStringLiteral("TV Season"));
    m.setTag(tagValue(number), QStringLiteral("TV Episode #"));
    // Joins the season with the episode padded to two digits: season 1, episode 5 gives "105", and
    // season 12, episode 3 gives "1203". A missing or non-numeric text counts as 0, so with
    // neither number the tag is "000".
    m.setTag(QString::asprintf("%lld%02lld", season.trimmed().toLongLong(), number.trimmed().toLongLong()),
             QStringLiteral("TV Episode ID"));
    m.setTag(tagValue(text(episode, "EpisodeName")), QStringLiteral("Name"));
    m.setTag(tagValue(text(episode, "FirstAired")), QStringLiteral("Release Date"));
    m.setTag(tagValue(overview), QStringLiteral("Description"));
    m.setTag(tagValue(overview), QStringLiteral("Long Description"));
    m.setTag(tagValue(number), QStringLiteral("Track #"));
    m.setTag(tagValue(cleanPeopleList(text(episode, "Director"))), QStringLiteral("Director"));
    // The two-argument arg() fills both places in one pass, so a "%2" inside a series name is not
    // replaced by the season.
    m.setTag(QStringLiteral("%1, Season %2").arg(seriesName, season), QStringLiteral("Album"));
    m.setTag(tagValue(seriesName), QStringLiteral("Artist"));
    m.setTag(tagValue(cleanPeopleList(text(episode, "Writer"))), QStringLiteral("Screenwriters"));

    const QString actors = cleanPeopleList(text(series, "Actors"));
    const QString guests = cleanPeopleList(text(episode, "GuestStars"));
    // The series' regular actors come before the episode's guests. The separator is added only
    // when both lists have text, and with neither no "Cast" tag is written.
    if (!actors.isEmpty() && !guests.isEmpty())
        m.setTag(QStringLiteral("%1, %2").arg(actors, guests), QStringLiteral("Cast"));
    else if (!actors.isEmpty())
        m.setTag(actors, QStringLiteral("Cast"));
    else if (!guests.isEmpty())
        m.setTag(guests, QStringLiteral("Cast"));

    VNArtworkLists artwork;
    const QString filename = text(episode, "filename");
    if (!filename.isNull()) {
        const QUrl image = imageUrl(filename);
        // An invalid address means that the path was refused, and the episode then simply has no
        // image. The same address serves as both the small and the big image.
        if (image.isValid())
            artwork.append(image, image, QStringLiteral("TheTVDB|episode"));
    }
    artwork.setOn(m);
    return metadata;
}

// Collects everything in a local list and writes it to the result only at the very end, so each
// early return leaves the result's artwork untouched. The order of the append calls is the order
// of the final lists.
std::shared_ptr<KRMetadata> TheTVDB::loadTVMetadata(const std::shared_ptr<KRMetadata>& metadata, const QString&)
{
    if (!metadata)
        return nullptr;
    const QVariantMap& tags = metadata->tagsDict();
    // Without a key or an id fit for the path the banners cannot be asked for.
    const QString seriesId = tags.value(QStringLiteral("TheTVDB Series ID")).toString();
    const std::optional<QString> key = keyPiece();
    if (!key || !isSafeId(seriesId))
        return nullptr;

    // The store's image of the episode comes first.
    VNArtworkLists artwork;
    if (const std::shared_ptr<KRMetadata> store = iTunesStore::quickiTunesSearchTV(
            tags.value(QStringLiteral("TV Show")).toString(), tags.value(QStringLiteral("Name")).toString()))
        artwork.appendListsOf(*store);
    // Takes over the images the result already has, such as the episode image set by
    // metadataForEpisode; they must be read before setOn writes the new lists.
    artwork.appendListsOf(*metadata);

    const std::optional<QVariantMap> answer =
        fetchXML(siteUrl(QStringLiteral("api/%1/series/%2/banners.xml").arg(*key, seriesId)));
    if (!answer)
        return nullptr;

    const QList<QVariantMap> banners = mapsAt(*answer, QStringLiteral("Banners.Banner"));
    const QString season = tags.value(QStringLiteral("TV Season")).toString();
    // Skips a banner without a path or with a refused one, so one bad entry does not cost the
    // others.
    auto appendBanner = [&](const QVariantMap& banner, const QString& provider) {
        const QString path = textAt(banner, QStringLiteral("BannerPath.text"));
        if (path.isNull())
            return;
        const QUrl url = imageUrl(path);
        if (url.isValid())
            artwork.append(url, url, provider);
    };
    // Two passes over the same list put the season's banners before the posters, whatever their
    // order in the answer. A result without a "TV Season" tag matches no season banner, because
    // sameText rejects null texts.
    for (const QVariantMap& banner : banners) {
        if (textAt(banner, QStringLiteral("BannerType.text")) == QLatin1String("season")
            && textAt(banner, QStringLiteral("BannerType2.text")) == QLatin1String("season")
            && sameText(textAt(banner, QStringLiteral("Season.text")), season))
            appendBanner(banner, QStringLiteral("TheTVDB|season %1").arg(season));
    }
    for (const QVariantMap& banner : banners) {
        if (textAt(banner, QStringLiteral("BannerType.text")) == QLatin1String("poster"))
            appendBanner(banner, QStringLiteral("TheTVDB|poster"));
    }
    artwork.setOn(*metadata);
    return metadata;
}
