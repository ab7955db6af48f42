/*
 * Builds request addresses for the site and copies the JSON records of its answers into metadata.
 * Each search takes the country code out of the chosen menu entry, asks the site directly, and
 * hands the raw bytes to a static function that needs no network. Both record kinds share
 * metadataForRecord and differ in their key list, media kind and the place of their images.
 * Decoding is lenient: a member of the wrong type reads as empty and is skipped.
 */
#include "metadata/Tolvane.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <limits>

#include "framework/model/KRMetadata.h"
#include "metadata/VNArtworkLists.h"
#include "metadata/VNJsonValues.h"
#include "metadata/VNMetadataSettings.h"
#include "metadata/VNRatings.h"

namespace {

// Compared exactly, including case: "N/A" would be kept as an ordinary text.
const QString kNotAvailable = QStringLiteral("n/a");

// The tags a record may carry beside "Name", in the order they are written.
const QStringList& movieKeys()
{
    // Each entry is both the member name in the site's record and the tag name written, so a
    // changed spelling breaks both. "Name" is absent because metadataForRecord handles it apart.
    static const QStringList keys{
        "Artist", "Genre", "Release Date", "Description", "Long Description", "Rating", "Rating Annotation",
        "Studio", "Cast", "Director", "Producers", "Screenwriters", "Copyright", "contentID", "XID", "Sort Name",
    };
    return keys;
}

const QStringList& episodeKeys()
{
    static const QStringList keys{
        "Artist", "Album Artist", "Album", "Genre", "Release Date", "Track #", "Disk #", "TV Show",
        "TV Episode #", "TV Network", "TV Episode ID", "TV Season", "Description", "Long Description", "Rating",
        "Copyright", "contentID", "XID", "Sort Name", "Sort Album", "Sort TV Show",
    };
    return keys;
}

QUrl requestUrl(const QString& target)
{
    return serviceRequestUrl(VNMetadataService::Tolvane, target);
}

QString encodedKey()
{
    return MetadataImporter::urlEncoded(serviceKey(VNMetadataService::Tolvane));
}

// The "data" member of a decoded answer; undefined when the answer is not an
// object.
QJsonValue dataOf(const QByteArray& answer)
{
    // An unreadable answer becomes an empty object, whose "data" is undefined. toObject() and
    // toArray() turn that into empty containers, so the callers need no error branch of their own.
    return jsonObjectOf(answer).value_or(QJsonObject()).value(QLatin1String("data"));
}

// An address the site gives for an image, when it is one we may fetch.
std::optional<QUrl> imageUrl(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    // Strict parsing rejects a malformed address, where the tolerant mode would try to repair it.
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (!url.isValid() || !isFetchableUrl(url))
        return std::nullopt;
    return url;
}

void setArtwork(KRMetadata& metadata, const QJsonValue& images)
{
    VNArtworkLists artwork;
    for (const QJsonValue& value : images.toArray()) {
        const QJsonObject image = value.toObject();
        const std::optional<QUrl> small = imageUrl(image.value(QLatin1String("small")));
        const std::optional<QUrl> big = imageUrl(image.value(QLatin1String("big")));
        // An image needs both addresses, since each append adds a small and a big one together. If
        // either is missing or refused, the whole image is left out.
        if (!small || !big)
            continue;
        artwork.append(*small, *big, image.value(QLatin1String("provider")).toString());
    }
    artwork.setOn(metadata);
}

// The country and media kind choose which ratings the text is looked up in. Without a ratings
// table the tag gets the unknown index.
void setRating(KRMetadata& metadata, const QString& country, const QString& media, const QString& text)
{
    if (VNRatings* ratings = VNRatings::defaultManager())
        ratings->applyRating(metadata, ratings->ratingIndexForiTunesCountry(country, media, text));
    else
        metadata.setTag(QVariant::fromValue(quint64(VNRatings::kUnknownIndex)), QStringLiteral("Rating"));
}

// One record of either search: its name always, the listed tags when the
// site has them, a rating text turned into the index of the ratings table.
std::shared_ptr<KRMetadata> metadataForRecord(const QJsonObject& record, uint8_t mediaKind,
                                              const QStringList& keys, const QString& country,
                                              const QString& media)
{
    auto metadata = std::make_shared<KRMetadata>();
    metadata->setMediaKind(mediaKind);
    const QJsonValue name = record.value(QLatin1String("Name"));
    // The name skips the "n/a" test: an empty text or "n/a" is stored as it is, and only a value
    // that is not text becomes an invalid one.
    metadata->setTag(name.isString() ? QVariant(name.toString()) : QVariant(), QStringLiteral("Name"));
    for (const QString& key : keys) {
        const QJsonValue value = record.value(key);
        // This also covers a missing member, since an undefined value is not text. A JSON number
        // is skipped too: "Track #" must arrive as "5", not 5. Past this line value.toString() is
        // never empty.
        if (Tolvane::checkForNA(value))
            continue;
        if (key == QLatin1String("Rating"))
            setRating(*metadata, country, media, value.toString());
        else
            metadata->setTag(value.toString(), key);
    }
    return metadata;
}

// A count the site sends as a number or as decimal text. A number too large
// for a count is larger than any list: it takes the whole list.
qint64 countOf(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double count = value.toDouble();
        // Written as a negated test so that a NaN would also end here.
        if (!(count > 0))
            return 0;
        // Converting a double outside the range of qint64 is undefined in C++, and the limit of
        // 9.0e18 lies just below that range. Fractions are cut: 2.7 gives 2, and 0.5 gives 0,
        // which the caller treats as no episodes.
        return count < 9.0e18 ? qint64(count) : std::numeric_limits<qint64>::max();
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 count = value.toString().trimmed().toLongLong(&ok);
        // Text such as " 12 " gives 12 and "abc" gives 0. A negative text passes through as a
        // negative number, so the caller must test for <= 0.
        return ok ? count : 0;
    }
    return 0;
}

}  // namespace

std::optional<QString> Tolvane::extractCountryCode(const QString& entry)
{
    const qsizetype close = entry.lastIndexOf(QLatin1Char(')'));
    if (close < 0)
        return std::nullopt;
    // Searches backwards from the closing parenthesis. In "Korea (South) (KR)" close is 17 and
    // open is 14, so the two characters from 15 on are taken. For "()" the distance is 1, below
    // the 2 needed for at least one character.
    const qsizetype open = entry.lastIndexOf(QLatin1Char('('), close);
    if (open < 0 || close - open < 2)
        return std::nullopt;
    return entry.mid(open + 1, close - open - 1);
}

bool Tolvane::checkForNA(const QJsonValue& value)
{
    return !value.isString() || value.toString().isEmpty() || value.toString() == kNotAvailable;
}

// The member name is the code and its value the country name: "RU": "Russia" gives "Russia (RU)",
// the form extractCountryCode takes apart again. QJsonObject keeps its members sorted by key, so
// the menu is ordered by code and not by name.
QStringList Tolvane::countriesOfAnswer(const QByteArray& answer)
{
    const QJsonObject countries = dataOf(answer).toObject();
    QStringList entries;
    for (auto it = countries.constBegin(); it != countries.constEnd(); ++it) {
        if (it.value().isString())
            entries.append(QStringLiteral("%1 (%2)").arg(it.value().toString(), it.key()));
    }
    return entries;
}

// An unreadable answer and one without films both end as an empty list. The images are an array
// directly under "posters", unlike in the episode records.
MetadataResults Tolvane::moviesOfAnswer(const QByteArray& answer, const QString& country)
{
    MetadataResults results;
    for (const QJsonValue& value : dataOf(answer).toArray()) {
        if (!value.isObject())
            continue;
        const QJsonObject record = value.toObject();
        std::shared_ptr<KRMetadata> metadata =
            metadataForRecord(record, 9, movieKeys(), country, QStringLiteral("movie"));
        setArtwork(*metadata, record.value(QLatin1String("posters")));
        results.append(metadata);
    }
    return results;
}

std::optional<MetadataResults> Tolvane::episodesOfAnswer(const QByteArray& answer, const QString& country)
{
    const QJsonObject data = dataOf(answer).toObject();
    const qint64 count = countOf(data.value(QLatin1String("count")));
    // Without a positive count the answer is nothing, even if it lists episodes. A positive count
    // with an empty list gives an empty result instead.
    if (count <= 0)
        return std::nullopt;
    const QJsonArray episodes = data.value(QLatin1String("episodes")).toArray();
    MetadataResults results;
    // The smaller of count and list size bounds the loop, so a count of 5 over 3 episodes stops at
    // 3. The type of std::min is spelled out because qint64 and qsizetype can be different types.
    // The count limits positions: an entry that is not an object uses one up.
    for (qsizetype i = 0; i < std::min<qint64>(count, episodes.size()); ++i) {
        if (!episodes[i].isObject())
            continue;
        const QJsonObject record = episodes[i].toObject();
        std::shared_ptr<KRMetadata> metadata =
            metadataForRecord(record, 10, episodeKeys(), country, QStringLiteral("TV"));
        setArtwork(*metadata, record.value(QLatin1String("posters")).toObject().value(QLatin1String("img")));
        results.append(metadata);
    }
    return results;
}

QStringList Tolvane::languages()
{
    // The answer may come from the download cache, unlike those of the searches. A failed request
    // gives an empty menu.
    const std::optional<QByteArray> answer =
        fetchCached(requestUrl(QStringLiteral("api.php?a=constJson&const=country&_apikey=%1").arg(encodedKey())),
                    _options);
    if (!answer)
        return {};
    return countriesOfAnswer(*answer);
}

std::optional<MetadataResults> Tolvane::searchMovie(const QString& title, const QString& language)
{
    const std::optional<QString> country = extractCountryCode(language);
    // Without a code no request is sent. Failures end as an empty list here, while the episode
    // search reports them as nothing.
    if (!country)
        return MetadataResults();
    // All values go into one arg() call, which fills the places in a single pass. With chained
    // calls the "%2" of an encoded comma, "%2C", would be taken for the second place.
    const QString target = QStringLiteral("api.php?a=guestVantrelFilm&term=%1&lang=%2&_apikey=%3")
                               .arg(urlEncoded(title), urlEncoded(*country), encodedKey());
    const std::optional<QByteArray> answer = fetchDirect(requestUrl(target), _options);
    if (!answer)
        return MetadataResults();
    return moviesOfAnswer(*answer, *country);
}

std::optional<MetadataResults> Tolvane::searchTVSeries(const QString& seriesName, const QString& language,
                                                       const std::optional<QString>& seasonNum,
                                                       const std::optional<QString>& episodeNum)
{
    const std::optional<QString> country = extractCountryCode(language);
    if (!country)
        return std::nullopt;
    // An absent season or episode is sent as an empty value, so both parameters are part of every
    // request. The answer is not filtered again by season or episode here.
    const QString target =
        QStringLiteral("api.php?a=guestVantrelTVShow&term=%1&lang=%2&_apikey=%3&season=%4&episode=%5")
            .arg(urlEncoded(seriesName), urlEncoded(*country), encodedKey(), urlEncoded(seasonNum.value_or(QString())),
                 urlEncoded(episodeNum.value_or(QString())));
    const std::optional<QByteArray> answer = fetchDirect(requestUrl(target), _options);
    if (!answer)
        return std::nullopt;
    return episodesOfAnswer(*answer, *country);
}

// Hands back the same object, not a copy, and a null pointer stays null.
std::shared_ptr<KRMetadata> Tolvane::loadMovieMetadata(const std::shared_ptr<KRMetadata>& metadata, const QString&)
{
    return metadata;
}

std::shared_ptr<KRMetadata> Tolvane::loadTVMetadata(const std::shared_ptr<KRMetadata>& metadata, const QString&)
{
    return metadata;
}
