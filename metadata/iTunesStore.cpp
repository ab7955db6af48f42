/*
 * Searches the iTunes store for movies and TV episodes and turns its JSON answers into metadata
 * sets. An entry of the form "country (language)" picks a store record from a resource file, and
 * that record supplies the request's country and language and the season word. metadataForResults
 * maps each track of an answer to tags, which the TV search then filters and sorts. The load
 * methods complete a chosen result with a second request, built from the "iTunes URL" or
 * "playlistID" tag that the mapping left in it. For the searches, nullopt means that no usable
 * answer came, while an empty list means that nothing was found.
 */
#include "metadata/iTunesStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <algorithm>

#include "framework/model/KRMetadata.h"
#include "framework/store/KRResourceLocator.h"
#include "framework/model/KRTagValues.h"
#include "metadata/VNHTMLDocument.h"
#include "metadata/VNJsonValues.h"
#include "metadata/VNMetadataSettings.h"
#include "metadata/VNRatings.h"
#include "metadata/VNXMLDocument.h"

namespace {

Q_LOGGING_CATEGORY(storeLog, "vantrel.metadata.itunes")

constexpr qint64 kMaxResourceBytes = 1024 * 1024;

// What a search uses when the entry names no store.
const QString kFallbackCountry = QStringLiteral("US");
const QString kFallbackLanguage = QStringLiteral("EN");
// Used only in the TV search term, when there is no store or its season word is missing or empty.
const QString kFallbackSeason = QStringLiteral("season");

QString tagText(const KRMetadata& metadata, const char* key)
{
    return metadata.tagsDict().value(QLatin1String(key)).toString();
}

// Missing and null both give nullopt, which callers keep apart from an empty text:
// metadataForResults takes a season word of nullopt as season 1, but writes no season tags for an
// empty one.
std::optional<QString> optionalText(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return textOf(value);
}

// An answer's top-level object; nothing when the request failed or the
// answer is not a JSON object.
std::optional<QJsonObject> answerObject(const std::optional<QByteArray>& data)
{
    return data ? jsonObjectOf(*data) : std::nullopt;
}

// The hosts of the store's two addresses: the only places a page named by
// an answer is fetched from.
QStringList storeHosts()
{
    QStringList hosts;
    for (const VNMetadataService service : {VNMetadataService::iTunesStore, VNMetadataService::iTunesStoreSearch}) {
        // Lower case here and in loadMovieMetadata, since the list lookup there is case-sensitive.
        // Empty hosts are left out, so a page address without a host can never match.
        const QString host = serviceAddress(service).host().toLower();
        if (!host.isEmpty() && !hosts.contains(host))
            hosts.append(host);
    }
    return hosts;
}

// Collects the string values of every "a" element at or below the element.
void appendLinkTexts(const VNXMLElement& element, QStringList& texts)
{
    if (element.name() == QLatin1String("a"))
        texts.append(element.stringValue());
    for (const VNXMLElement* child : element.childElements())
        appendLinkTexts(*child, texts);
}

bool isGiven(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

}  // namespace

// This text is the key of a store: getStoreFor compares it exactly, and the language settings are
// looked up by it. With another format, settings already saved would no longer find their store.
QString iTunesStoreRecord::entry() const
{
    return QStringLiteral("%1 (%2)").arg(country, language);
}

// ---- The stores

QList<iTunesStoreRecord> iTunesStore::stores()
{
    QList<iTunesStoreRecord> records;
    QFile file(KRResourceLocator::resourcePath(QStringLiteral("iTunesStores.json")));
    // A missing, unreadable or oversized resource gives an empty list. getStoreFor then finds
    // nothing, and the searches go on with the fallback country and language.
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxResourceBytes)
        return records;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    for (const QJsonValue& value : document.array()) {
        const QJsonObject object = value.toObject();
        iTunesStoreRecord record;
        record.country = object.value(QLatin1String("country")).toString();
        record.language = object.value(QLatin1String("language")).toString();
        record.country2 = object.value(QLatin1String("country2")).toString();
        record.language2 = object.value(QLatin1String("language2")).toString();
        record.season = optionalText(object, "season");
        record.storeCode = optionalText(object, "storeCode");
        records.append(record);
    }
    return records;
}

// Reads the resource anew on each call. The match is exact and case-sensitive, and the first
// record with the entry wins.
std::optional<iTunesStoreRecord> iTunesStore::getStoreFor(const QString& entry)
{
    // No entry is ever empty, as the brackets are always there, so this only saves reading the
    // file.
    if (entry.isEmpty())
        return std::nullopt;
    for (const iTunesStoreRecord& record : stores()) {
        if (record.entry() == entry)
            return record;
    }
    return std::nullopt;
}

QStringList iTunesStore::languages()
{
    QStringList entries;
    for (const iTunesStoreRecord& record : stores())
        entries.append(record.entry());
    return entries;
}

// ---- Answers to metadata

MetadataResults iTunesStore::metadataForResults(const QJsonObject& answer,
                                                const std::optional<iTunesStoreRecord>& store)
{
    MetadataResults found;
    // Null when the ratings resource cannot be read; results are then built without a rating.
    VNRatings* const ratings = VNRatings::defaultManager();
    for (const QJsonValue& element : answer.value(QLatin1String("results")).toArray()) {
        const QJsonObject result = element.toObject();
        // Entries of an answer that are not tracks produce no metadata, so the list may be shorter
        // than the store's.
        if (result.value(QLatin1String("wrapperType")).toString() != QLatin1String("track"))
            continue;
        auto value = [&](const char* key) { return result.value(QLatin1String(key)); };
        auto metadata = std::make_shared<KRMetadata>();
        const QString kind = value("kind").toString();

        if (kind == QLatin1String("feature-movie")) {
            metadata->setMediaKind(9);
            metadata->setTag(tagValueOf(value("trackName")), QStringLiteral("Name"));
            metadata->setTag(tagValueOf(value("artistName")), QStringLiteral("Director"));
            metadata->setTag(tagValueOf(value("artistName")), QStringLiteral("Artist"));
        } else if (kind == QLatin1String("tv-episode")) {
            metadata->setMediaKind(10);
            metadata->setTag(tagValueOf(value("artistName")), QStringLiteral("TV Show"));
            metadata->setTag(tagValueOf(value("artistName")), QStringLiteral("Artist"));
            const std::optional<qint64> trackNumber = integerOf(value("trackNumber"));
            // Three cases: no store or no season word gives season 1, a word is searched for in
            // the collection name, and an empty word skips the season, the episode ID and the
            // album altogether.
            if (!store || !store->season || !store->season->isEmpty()) {
                // "Show, Season 2": the text after the season word. Without
                // a word to look for, season 1.
                QString season = QStringLiteral("1");
                if (store && store->season) {
                    // Both sides are lowered so that case does not matter. With the word "Season",
                    // "Show, Season 2" becomes "show, season 2" and splits at ", season " into
                    // "show" and "2". A name without the separator gives one piece and season
                    // stays "1".
                    const QString separator = QStringLiteral(", %1 ").arg(store->season->toLower());
                    const QStringList pieces = value("collectionName").toString().toLower().split(separator);
                    if (pieces.size() > 1)
                        season = pieces[1];
                }
                metadata->setTag(season, QStringLiteral("TV Season"));
                // The episode number is padded to two digits: season 2 with track 5 gives "205",
                // with track 12 "212". A missing track number counts as 0 and gives "200".
                metadata->setTag(QString::asprintf("%lld%02lld", integerValueOfText(season), trackNumber.value_or(0)),
                                 QStringLiteral("TV Episode ID"));
                metadata->setTag(QStringLiteral("%1, Season %2").arg(value("artistName").toString(), season),
                                 QStringLiteral("Album"));
            }
            metadata->setTag(tagValueOf(value("trackNumber")), QStringLiteral("TV Episode #"));
            metadata->setTag(tagValueOf(value("trackName")), QStringLiteral("Name"));
            const std::optional<qint64> trackCount = integerOf(value("trackCount"));
            // Number and count give "5/22", a number alone "5"; without a number the value stays
            // an invalid QVariant.
            QVariant track;
            if (trackNumber && trackCount)
                track = QStringLiteral("%1/%2").arg(*trackNumber).arg(*trackCount);
            else if (trackNumber)
                track = QString::number(*trackNumber);
            metadata->setTag(track, QStringLiteral("Track #"));
            metadata->setTag(tagValueOf(value("artistId")), QStringLiteral("artistID"));
            // loadTVMetadata reads this tag back for its lookup request.
            metadata->setTag(tagValueOf(value("collectionId")), QStringLiteral("playlistID"));
        }

        const QJsonValue releaseDate = value("releaseDate");
        // The first ten characters of an ISO 8601 time are its date, so "YYYY-MM-DDThh:mm:ssZ" is
        // cut before the "T". A value that is not a string goes through tagValueOf instead.
        metadata->setTag(releaseDate.isString() ? QVariant(releaseDate.toString().left(10)) : tagValueOf(releaseDate),
                         QStringLiteral("Release Date"));
        const QJsonValue shortDescription = value("shortDescription");
        // The long text stands in only when the short one is absent from the answer; a short
        // description that is present but null does not bring it in.
        metadata->setTag(tagValueOf(shortDescription.isUndefined() ? value("longDescription") : shortDescription),
                         QStringLiteral("Description"));
        metadata->setTag(tagValueOf(value("longDescription")), QStringLiteral("Long Description"));
        metadata->setTag(tagValueOf(value("primaryGenreName")), QStringLiteral("Genre"));
        if (ratings) {
            const QJsonValue advisory = value("contentAdvisoryRating");
            // The media kind set above selects the rows: 9 looks up "movie", everything else "TV".
            // An advisory that is not a string is passed as a null text, which matches no rating
            // row, so the lookup ends at the country's unrated row or the unknown index.
            const qint64 index = ratings->ratingIndexForiTunesCountry(
                store ? store->country : QString(),
                metadata->mediaKind() == 9 ? QStringLiteral("movie") : QStringLiteral("TV"),
                advisory.isString() ? advisory.toString() : QString());
            // Stores the code together with the index, because an index alone loses its meaning
            // when the ratings country changes.
            ratings->applyRating(*metadata, index);
        }
        metadata->setTag(tagValueOf(value("trackViewUrl")), QStringLiteral("iTunes URL"));
        if (store && store->storeCode)
            metadata->setTag(*store->storeCode, QStringLiteral("iTunes Country"));
        metadata->setTag(tagValueOf(value("trackId")), QStringLiteral("contentID"));

        // Any other value, or none, leaves the content rating as the new set has it.
        const QString explicitness = value("trackExplicitness").toString();
        if (explicitness == QLatin1String("explicit"))
            metadata->setContentRating(4);
        else if (explicitness == QLatin1String("cleaned"))
            metadata->setContentRating(2);

        // Only web addresses become artwork: an answer names nothing else
        // that is later fetched.
        const QString artwork = value("artworkUrl100").toString();
        const QUrl thumbnail(artwork, QUrl::StrictMode);
        // Dropping the size part names the full picture: "art.100x100-75.jpg" becomes "art.jpg".
        // An address without that part serves as both thumbnail and full size.
        const QUrl fullSize(QString(artwork).remove(QStringLiteral("100x100-75.")), QUrl::StrictMode);
        // Both addresses must pass or none is stored, which keeps the three artwork lists the same
        // length, one entry each.
        if (isFetchableUrl(thumbnail) && isFetchableUrl(fullSize)) {
            metadata->setArtworkThumbURLs({thumbnail});
            metadata->setArtworkFullsizeURLs({fullSize});
            metadata->setArtworkProviderNames({QStringLiteral("iTunes")});
        }
        found.append(metadata);
    }
    return found;
}

// ---- Movies

std::optional<MetadataResults> iTunesStore::searchMovie(const QString& title, const QString& language)
{
    qCInfo(storeLog).noquote() << QStringLiteral("Search Called %1 lang %2").arg(title, language);
    const std::optional<iTunesStoreRecord> store = getStoreFor(language);
    const QString country = store ? store->country2 : kFallbackCountry;
    const QString lang = store ? store->language2 : kFallbackLanguage;
    // All values go into one arg() call, which replaces the markers in a single pass. With chained
    // calls, an escape such as "%20" in an encoded title could be taken for a marker.
    const QUrl url = serviceRequestUrl(VNMetadataService::iTunesStoreSearch,
                                       QStringLiteral("search?country=%1&lang=%2&term=%3&entity=movie&limit=150")
                                           .arg(urlEncoded(country), urlEncoded(lang), urlEncoded(title)));
    const std::optional<QJsonObject> answer = answerObject(fetchCached(url));
    if (!answer)
        return std::nullopt;
    return metadataForResults(*answer, store);
}

// Gives the link texts of the first block for the role that parses as XML. That list may be empty
// when the block has no links; nullopt means that no block could be read.
std::optional<QStringList> iTunesStore::readPeople(const QString& role, const VNHTMLDocument* page)
{
    // The role is placed between single quotes in the XPath, so a quote inside it would end the
    // literal early.
    if (!page || role.contains(QLatin1Char('\'')))
        return std::nullopt;
    const QString xpath = QStringLiteral("//div[starts-with(@metrics-loc,'Titledbox_%1')]").arg(role);
    for (const QByteArray& markup : page->markupOfNodes(xpath)) {
        // The block read again as XML alone; one that is not is passed over.
        const std::unique_ptr<VNXMLElement> block = VNXMLElement::parse(markup);
        if (!block)
            continue;
        QStringList names;
        appendLinkTexts(*block, names);
        return names;
    }
    return std::nullopt;
}

// Fills in the given set in place and returns the same pointer. When the page cannot be fetched or
// parsed, the set comes back with the tags the search gave it.
std::shared_ptr<KRMetadata> iTunesStore::loadMovieMetadata(const std::shared_ptr<KRMetadata>& metadata,
                                                           const QString&)
{
    if (!metadata)
        return metadata;
    const QUrl page(tagText(*metadata, "iTunes URL"), QUrl::StrictMode);
    VNFetchOptions options;
    options.allowedHosts = storeHosts();
    options.maxBytes = kMaxPageBytes;
    // The address came from an answer, so its host must be one of the store's own before anything
    // is requested. A set without the tag gives an empty host and stops here too.
    if (!isFetchableUrl(page) || !options.allowedHosts.contains(page.host().toLower()))
        return metadata;
    const std::optional<QByteArray> data = fetchCached(page, options);
    if (!data)
        return metadata;
    const std::unique_ptr<VNHTMLDocument> document = VNHTMLDocument::parse(*data);
    if (!document)
        return metadata;

    struct Role {
        const char* word;
        QStringList keys;
    };
    // Director names go to two tags, replacing the artistName value that the search put in both
    // for a movie.
    const Role roles[] = {
        {"Actor", {QStringLiteral("Cast")}},
        {"Director", {QStringLiteral("Director"), QStringLiteral("Artist")}},
        {"Producer", {QStringLiteral("Producers")}},
        {"Screenwriter", {QStringLiteral("Screenwriters")}},
    };
    for (const Role& role : roles) {
        // A role without names is passed over, so the tags from the search are kept and not
        // overwritten with an empty text.
        const std::optional<QStringList> people = readPeople(QLatin1String(role.word), document.get());
        if (!people || people->isEmpty())
            continue;
        for (const QString& key : role.keys)
            metadata->setTag(people->join(QStringLiteral(", ")), key);
    }

    for (QString copyright : document->textsOfNodes(QStringLiteral("//li[@class='copyright']"))) {
        // The phrases ending in a full stop come first: removing the shorter form first would
        // leave that stop behind. "Text by Studio. All rights reserved." becomes "Text by Studio"
        // and, after the replacement below, "Text Studio".
        for (const char* phrase : {". All Rights Reserved.", ". All rights reserved.", ". All Rights Reserved",
                                   ". All rights reserved"})
            copyright.remove(QLatin1String(phrase));
        copyright.replace(QStringLiteral(" by "), QStringLiteral(" "));
        metadata->setTag(copyright, QStringLiteral("Copyright"));
    }
    return metadata;
}

// ---- TV episodes

MetadataResults iTunesStore::filterResult(const MetadataResults& results, const std::optional<QString>& seriesName,
                                          const std::optional<QString>& seasonNum,
                                          const std::optional<QString>& episodeNum)
{
    // A number that is missing or empty does not filter at all.
    const bool season = isGiven(seasonNum);
    const bool episode = isGiven(episodeNum);
    MetadataResults kept;
    for (const std::shared_ptr<KRMetadata>& result : results) {
        const QVariantMap& tags = result->tagsDict();
        if (seriesName && tags.value(QStringLiteral("TV Show")).toString() != *seriesName)
            continue;
        // Episodes must match as text. Seasons are compared by integer value below, since that tag
        // holds whatever text followed the season word.
        if (episode && tags.value(QStringLiteral("TV Episode #")).toString() != *episodeNum)
            continue;
        if (season && integerValueOf(tags.value(QStringLiteral("TV Season"))) != integerValueOfText(*seasonNum))
            continue;
        kept.append(result);
    }
    return kept;
}

std::optional<MetadataResults> iTunesStore::searchTVSeries(const QString& seriesName, const QString& language,
                                                           const std::optional<QString>& seasonNum,
                                                           const std::optional<QString>& episodeNum)
{
    const std::optional<iTunesStoreRecord> store = getStoreFor(language);
    const QString country = store ? store->country2 : kFallbackCountry;
    const QString lang = (store ? store->language2 : kFallbackLanguage).toLower();
    // A store's empty season word is replaced here too, although metadataForResults treats empty
    // and missing differently: the search term needs some word.
    const QString seasonWord =
        store && store->season && !store->season->isEmpty() ? store->season->toLower() : kFallbackSeason;

    QUrl url;
    // With a season the term reads like "Show season 2" and is matched against seasons; without
    // one only the show name is sent. The episode number is never part of the request and is
    // applied afterwards by filterResult.
    if (isGiven(seasonNum)) {
        const QString term = QStringLiteral("%1 %2 %3").arg(seriesName, seasonWord, *seasonNum);
        url = serviceRequestUrl(
            VNMetadataService::iTunesStore,
            QStringLiteral("search?country=%1&lang=%2&term=%3&attribute=tvSeasonTerm&entity=tvEpisode&limit=200")
                .arg(urlEncoded(country), urlEncoded(lang), urlEncoded(term)));
    } else {
        url = serviceRequestUrl(
            VNMetadataService::iTunesStore,
            QStringLiteral("search?country=%1&lang=%2&term=%3&attribute=showTerm&entity=tvEpisode&limit=200")
                .arg(urlEncoded(country), urlEncoded(lang), urlEncoded(seriesName)));
    }
    const std::optional<QJsonObject> answer = answerObject(fetchCached(url));
    // A failed request ends the search at once; the retries below are for answers without results.
    if (!answer)
        return std::nullopt;

    const MetadataResults results = metadataForResults(*answer, store);
    // Each retry changes one thing, so the recursion ends after at most three requests: the chosen
    // store, the USA store, then the USA store without the season. The last step also drops the
    // season filter, so episodes of other seasons may be returned. An answer whose results are all
    // filtered out below is not retried.
    if (results.isEmpty()) {
        if (language != kUSAStore)
            return searchTVSeries(seriesName, kUSAStore, seasonNum, episodeNum);
        if (seasonNum)
            return searchTVSeries(seriesName, kUSAStore, std::nullopt, episodeNum);
        return MetadataResults{};
    }

    // The show name must match exactly at first. If that leaves nothing, the name is ignored, as
    // the store may spell it differently, but season and episode still have to match.
    MetadataResults kept = filterResult(results, seriesName, seasonNum, episodeNum);
    if (kept.isEmpty())
        kept = filterResult(results, std::nullopt, seasonNum, episodeNum);
    // Orders by season, then by episode. The stable sort keeps the store's own order among results
    // equal in both.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        const qint64 seasonA = integerValueOf(a->tagsDict().value(QStringLiteral("TV Season")));
        const qint64 seasonB = integerValueOf(b->tagsDict().value(QStringLiteral("TV Season")));
        if (seasonA != seasonB)
            return seasonA < seasonB;
        return integerValueOf(a->tagsDict().value(QStringLiteral("TV Episode #")))
               < integerValueOf(b->tagsDict().value(QStringLiteral("TV Episode #")));
    });
    return kept;
}

std::shared_ptr<KRMetadata> iTunesStore::loadTVMetadata(const std::shared_ptr<KRMetadata>& metadata, const QString&)
{
    // The store comes from the TV language setting, not from the language argument. Without a
    // store the result is null, even for a valid set; the later failures return the set unchanged.
    const std::optional<iTunesStoreRecord> store =
        getStoreFor(metadataSettingString(tvLanguageSettingKey(kProviderName)));
    if (!store)
        return nullptr;
    if (!metadata)
        return metadata;
    // The collection id goes into the request: digits only.
    const QString id = tagText(*metadata, "playlistID");
    if (!isSafeId(id))
        return metadata;
    const QUrl url =
        serviceRequestUrl(VNMetadataService::iTunesStore,
                          QStringLiteral("lookup?country=%1&lang=%2&id=%3")
                              .arg(urlEncoded(store->country2), urlEncoded(store->language2.toLower()), id));
    const std::optional<QJsonObject> answer = answerObject(fetchCached(url));
    if (!answer)
        return metadata;
    // Only the first result is used. With an empty list the set keeps the description it had.
    const QJsonArray results = answer->value(QLatin1String("results")).toArray();
    if (!results.isEmpty())
        metadata->setTag(tagValueOf(results.first().toObject().value(QLatin1String("longDescription"))),
                         QStringLiteral("Series Description"));
    return metadata;
}

// ---- Quick searches, for the artwork of the other providers

namespace {

// Returns the first track of the answer in the store's order, with no filtering by name. Unlike
// the full searches it has no fallback store: an unset or unknown setting gives null, as do a
// failed request and an answer without tracks. The entity goes into the address unescaped, so
// callers must pass fixed words.
std::shared_ptr<KRMetadata> firstResult(const QString& settingKey, const QString& entity, const QString& term,
                                        bool lowerCaseLanguage)
{
    const std::optional<iTunesStoreRecord> store = iTunesStore::getStoreFor(metadataSettingString(settingKey));
    if (!store)
        return nullptr;
    // Follows the full searches: the movie search sends the language as the record spells it, the
    // TV search in lower case.
    const QString lang = lowerCaseLanguage ? store->language2.toLower() : store->language2;
    const QUrl url =
        serviceRequestUrl(VNMetadataService::iTunesStore,
                          QStringLiteral("search?country=%1&lang=%2&term=%3&entity=%4")
                              .arg(MetadataImporter::urlEncoded(store->country2), MetadataImporter::urlEncoded(lang),
                                   MetadataImporter::urlEncoded(term), entity));
    const std::optional<QJsonObject> answer = answerObject(MetadataImporter::downloadDataOrGetFromCache(url));
    if (!answer)
        return nullptr;
    const MetadataResults results = iTunesStore::metadataForResults(*answer, store);
    return results.isEmpty() ? nullptr : results.first();
}

}  // namespace

std::shared_ptr<KRMetadata> iTunesStore::quickiTunesSearchMovie(const QString& title)
{
    return firstResult(movieLanguageSettingKey(kProviderName), QStringLiteral("movie"), title, false);
}

std::shared_ptr<KRMetadata> iTunesStore::quickiTunesSearchTV(const QString& seriesName, const QString& episodeTitle)
{
    // The series and episode titles form one search term, so the first hit is the store's best
    // guess and may be another episode.
    return firstResult(tvLanguageSettingKey(kProviderName), QStringLiteral("tvEpisode"),
                       QStringLiteral("%1 %2").arg(seriesName, episodeTitle), true);
}
