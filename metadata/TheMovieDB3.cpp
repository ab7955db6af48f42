/*
 * Looks up films on the TheMovieDB web service and turns its JSON records into metadata sets. A
 * search gives one set per record, carrying the service's id; a later load reads that id back,
 * requests the full record, merges it into the same set and then adds artwork. One conversion
 * serves both steps, so it has to cope with records that lack credits or releases. When a request
 * fails, the load still returns the set it was given.
 */
#include "metadata/TheMovieDB3.h"

#include <QJsonArray>
#include <QUrl>

#include "framework/base/KRLanguages.h"
#include "framework/model/KRMetadata.h"
#include "metadata/VNArtworkLists.h"
#include "metadata/VNJsonValues.h"
#include "metadata/VNMetadataSettings.h"
#include "metadata/VNRatings.h"
#include "metadata/iTunesStore.h"

namespace {

const QString kPoster = QStringLiteral("TheMovieDB|poster");
const QString kBackdrop = QStringLiteral("TheMovieDB|backdrop");
const QString kOriginalSize = QStringLiteral("original");

// A request below the service's address.
QUrl requestUrl(const QString& pathAndQuery)
{
    return serviceRequestUrl(VNMetadataService::TheMovieDB, pathAndQuery);
}

// Has no leading "&", as it comes first after the "?"; the language parameter brings its own, so
// it can be left out whole.
QString keyParameter()
{
    return QStringLiteral("api_key=") + MetadataImporter::urlEncoded(serviceKey(VNMetadataService::TheMovieDB));
}

// No parameter at all for a language without a code: the service then
// answers in its own default language.
QString languageParameter(const QString& code)
{
    return code.isEmpty() ? QString() : QStringLiteral("&language=") + MetadataImporter::urlEncoded(code);
}

// Empty for a language without an ISO 639-1 code or not in the table.
QString languageCodeFor(const QString& language)
{
    return VNLanguages::iso6391CodeFor(language);
}

QJsonValue at(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key));
}

// A missing key gives an undefined value, and a value that is no object reads as an empty one.
// Calls can therefore be nested, as in at(at(record, "images"), "posters"), without a test at each
// level.
QJsonValue at(const QJsonValue& value, const char* key)
{
    return value.toObject().value(QLatin1String(key));
}

// The first text of a list of size names, or nothing.
std::optional<QString> firstSize(const QJsonValue& sizes)
{
    const QJsonArray list = sizes.toArray();
    if (list.isEmpty() || !list.first().isString() || list.first().toString().isEmpty())
        return std::nullopt;
    return list.first().toString();
}

// One image: the thumbnail in the size the configuration offers, the full
// size in "original". The size and the path come from answers: each piece
// is encoded below the base, and "..", absolute paths and other addresses
// give no image.
void addImage(VNArtworkLists& lists, const QUrl& base, const std::optional<QString>& size, const QJsonValue& path,
              const QString& provider)
{
    if (!size || !path.isString())
        return;
    // No slash is put between the two, so the path has to begin with one. Size "w92" and path
    // "/a.jpg" give "w92/a.jpg" for the thumbnail and "original/a.jpg" for the full size.
    const QUrl thumbnail = MetadataImporter::resolvedRelativePath(base, *size + path.toString());
    const QUrl fullSize = MetadataImporter::resolvedRelativePath(base, kOriginalSize + path.toString());
    // One unusable address drops the pair, so neither is listed without the other.
    if (!isFetchableUrl(thumbnail) || !isFetchableUrl(fullSize))
        return;
    lists.append(thumbnail, fullSize, provider);
}

}  // namespace

QStringList TheMovieDB3::languages()
{
    return VNLanguages::defaultManager().languages();
}

// ---- Records to metadata

std::optional<QString> TheMovieDB3::commaJoinedSubentriesOf(const QJsonValue& array, const QString& key)
{
    // No array or an empty one gives nothing, while a list whose entries all lack the text gives
    // an empty text. Entries without the text are skipped, so they leave no stray comma.
    const QJsonArray list = array.toArray();
    if (list.isEmpty())
        return std::nullopt;
    QStringList texts;
    for (const QJsonValue& element : list) {
        const QString text = textOf(element.toObject().value(key));
        if (!text.isNull())
            texts.append(text);
    }
    return texts.join(QStringLiteral(", "));
}

std::optional<QString> TheMovieDB3::commaJoinedSubentriesOf(const QJsonValue& array, const QString& key,
                                                            const QString& filterKey, const QString& filterValue)
{
    const QJsonArray list = array.toArray();
    if (list.isEmpty())
        return std::nullopt;
    QJsonArray kept;
    for (const QJsonValue& element : list) {
        const QJsonValue value = element.toObject().value(filterKey);
        // The match is exact: filtering jobs by "Producer" does not pick up "Executive Producer".
        if (value.isString() && value.toString() == filterValue)
            kept.append(element);
    }
    // An empty filtered list is an empty text, not nothing.
    return kept.isEmpty() ? QString(QLatin1String("")) : *commaJoinedSubentriesOf(kept, key);
}

// The language code serves only to switch the rating on: an empty one, as the search passes,
// leaves the rating out.
std::shared_ptr<KRMetadata> TheMovieDB3::metadataForResult(const QJsonObject& record, const QString& languageCode)
{
    auto metadata = std::make_shared<KRMetadata>();
    auto put = [&](const std::optional<QString>& text, const char* key) {
        metadata->setTag(text ? QVariant(*text) : QVariant(), QLatin1String(key));
    };
    metadata->setMediaKind(9);
    metadata->setTag(tagValueOf(at(record, "id")), QStringLiteral("TheMovieDB ID"));
    metadata->setTag(tagValueOf(at(record, "title")), QStringLiteral("Name"));
    metadata->setTag(tagValueOf(at(record, "release_date")), QStringLiteral("Release Date"));
    put(commaJoinedSubentriesOf(at(record, "genres"), QStringLiteral("name")), "Genre");
    metadata->setTag(tagValueOf(at(record, "overview")), QStringLiteral("Description"));
    metadata->setTag(tagValueOf(at(record, "overview")), QStringLiteral("Long Description"));
    put(commaJoinedSubentriesOf(at(record, "production_companies"), QStringLiteral("name")), "Studio");

    const QJsonValue casts = at(record, "casts");
    const QJsonValue crew = at(casts, "crew");
    const QString name = QStringLiteral("name");
    const QString job = QStringLiteral("job");
    put(commaJoinedSubentriesOf(at(casts, "cast"), name), "Cast");
    const std::optional<QString> directors = commaJoinedSubentriesOf(crew, name, job, QStringLiteral("Director"));
    put(directors, "Director");
    put(directors, "Artist");
    put(commaJoinedSubentriesOf(crew, name, job, QStringLiteral("Producer")), "Producers");
    put(commaJoinedSubentriesOf(crew, name, job, QStringLiteral("Executive Producer")), "Executive Producer");
    // Filters by department and not by job, so writers are found under whatever job title they
    // have there.
    put(commaJoinedSubentriesOf(crew, name, QStringLiteral("department"), QStringLiteral("Writing")), "Screenwriters");
    put(commaJoinedSubentriesOf(crew, name, job, QStringLiteral("Original Music Composer")), "Composer");

    VNRatings* const ratings = VNRatings::defaultManager();
    if (!languageCode.isEmpty() && ratings) {
        std::optional<qint64> index;
        // There is no early exit, so with several US entries the last one decides. Without a US
        // entry the index stays unset and no rating is applied.
        for (const QJsonValue& release : at(at(record, "releases"), "countries").toArray()) {
            if (at(release, "iso_3166_1").toString() != QLatin1String("US"))
                continue;
            const QJsonValue certification = at(release, "certification");
            index = ratings->ratingIndexForiTunesCountry(QStringLiteral("USA"), QStringLiteral("movie"),
                                                         certification.isString() ? certification.toString()
                                                                                  : QString());
        }
        if (index)
            ratings->applyRating(*metadata, *index);
    }
    return metadata;
}

MetadataResults TheMovieDB3::metadataForResults(const QJsonObject& answer)
{
    MetadataResults results;
    // Elements that are no objects are skipped, and an answer without "results" gives an empty
    // list.
    for (const QJsonValue& element : at(answer, "results").toArray()) {
        if (element.isObject())
            results.append(metadataForResult(element.toObject(), QString()));
    }
    return results;
}

// ---- Search and load

std::optional<MetadataResults> TheMovieDB3::searchMovie(const QString& title, const QString& language)
{
    // The title is encoded so that it stays one value: "Me & You" goes out as "Me%20%26%20You",
    // where a bare "&" would start another parameter.
    const QUrl url = requestUrl(QStringLiteral("3/search/movie?") + keyParameter() + QStringLiteral("&query=")
                                + urlEncoded(title) + languageParameter(languageCodeFor(language)));
    const std::optional<QByteArray> data = fetchCached(url);
    // A request that failed gives nothing; an answer that arrived but is no JSON object gives an
    // empty list below.
    if (!data)
        return std::nullopt;
    const std::optional<QJsonObject> answer = jsonObjectOf(*data);
    return answer ? metadataForResults(*answer) : MetadataResults{};
}

std::shared_ptr<KRMetadata> TheMovieDB3::loadMovieMetadata(const std::shared_ptr<KRMetadata>& metadata,
                                                           const QString& language)
{
    if (!metadata)
        return metadata;
    // The id goes into the request's path: digits only.
    const QString id = metadata->tagsDict().value(QStringLiteral("TheMovieDB ID")).toString();
    if (!isSafeId(id))
        return metadata;
    const QString code = languageCodeFor(language);
    // append_to_response has the service put casts, releases and images into this one answer,
    // where the conversion and the artwork step look for them.
    const QUrl url = requestUrl(QStringLiteral("3/movie/") + id + QLatin1Char('?') + keyParameter()
                                + languageParameter(code) + QStringLiteral("&append_to_response=casts,releases,images"));
    const std::optional<QByteArray> data = fetchCached(url);
    if (!data)
        return metadata;
    // An unreadable answer becomes an empty record. The merge is then skipped, so the set keeps
    // what it has, but the artwork step still runs and can add the store's image.
    const QJsonObject record = jsonObjectOf(*data).value_or(QJsonObject());
    if (!record.isEmpty())
        metadata->mergeMetadata(metadataForResult(record, code).get());
    return artworksForResult(record, metadata);
}

std::shared_ptr<KRMetadata> TheMovieDB3::artworksForResult(const QJsonObject& record,
                                                           const std::shared_ptr<KRMetadata>& metadata)
{
    if (!metadata)
        return metadata;
    VNArtworkLists lists;
    // The exits from here on go through this, so the images gathered up to that point are set even
    // when a later step fails.
    auto finish = [&] {
        lists.setOn(*metadata);
        return metadata;
    };

    // The store's image first.
    const QString name = metadata->tagsDict().value(QStringLiteral("Name")).toString();
    if (!name.isEmpty()) {
        if (const std::shared_ptr<KRMetadata> store = iTunesStore::quickiTunesSearchMovie(name))
            lists.appendListsOf(*store);
    }

    // Only a missing list ends here. An empty one goes on, since the record's own poster_path can
    // still stand in for it below.
    const QJsonValue posters = at(at(record, "images"), "posters");
    if (!posters.isArray())
        return finish();
    // Image paths in a record are only tails; the base address and the size names that complete
    // them come from the configuration.
    const std::optional<QByteArray> data = fetchCached(requestUrl(QStringLiteral("3/configuration?") + keyParameter()));
    if (!data)
        return finish();
    const std::optional<QJsonObject> configuration = jsonObjectOf(*data);
    if (!configuration || !at(*configuration, "images").isObject())
        return finish();

    // The configuration is an answer too: without an http or https base
    // there are no images, and a size list that is empty gives none of its
    // kind.
    const QJsonValue images = at(*configuration, "images");
    QString baseText = at(images, "secure_base_url").toString();
    // Resolving drops what follows the last slash of the base: with "/t/p" an image would land
    // under "/t/" and not "/t/p/".
    if (!baseText.isEmpty() && !baseText.endsWith(QLatin1Char('/')))
        baseText += QLatin1Char('/');
    const QUrl base(baseText, QUrl::StrictMode);
    if (!isFetchableUrl(base))
        return finish();
    const std::optional<QString> posterSize = firstSize(at(images, "poster_sizes"));
    const std::optional<QString> backdropSize = firstSize(at(images, "backdrop_sizes"));

    for (const QJsonValue& poster : posters.toArray())
        addImage(lists, base, posterSize, at(poster, "file_path"), kPoster);
    if (posters.toArray().isEmpty())
        addImage(lists, base, posterSize, at(record, "poster_path"), kPoster);
    // Added last, so the backdrop follows the store's image and the posters.
    addImage(lists, base, backdropSize, at(record, "backdrop_path"), kBackdrop);
    return finish();
}
