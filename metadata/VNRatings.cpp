/*
 * Loads the ratings resource once and derives parallel row lists from it for the chosen country; a
 * rating's index is its row in those lists. Changing the country rebuilds the lists and so
 * renumbers the rows, which is why a stored rating carries its code as well. Readers take the
 * current lists as a shared pointer under a lock, while the resource array is only read after
 * construction.
 */
#include "metadata/VNRatings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include "framework/model/KRMetadata.h"
#include "framework/store/KRResourceLocator.h"
#include "metadata/VNMetadataSettings.h"

namespace {

Q_LOGGING_CATEGORY(ratingsLog, "vantrel.metadata.ratings")

const QString kUnknownCountry = QStringLiteral("Unknown");
const QString kUSA = QStringLiteral("USA");
constexpr qint64 kMaxResourceBytes = 4 * 1024 * 1024;

QString field(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}

// For a prefix "p", a code "c" and a value "1" this gives "p|c|1|". Missing fields stay as empty
// parts, so the separators are there in every code.
QString codeOf(const QJsonObject& rating)
{
    return QStringLiteral("%1|%2|%3|")
        .arg(field(rating, "prefix"), field(rating, "itunes-code"), field(rating, "itunes-value"));
}

QJsonArray ratingsOf(const QJsonValue& country)
{
    return country.toObject().value(QLatin1String("ratings")).toArray();
}

QString countryOf(const QJsonValue& country)
{
    return country.toObject().value(QLatin1String("country")).toString();
}

// The resource as an array of country records; an empty array when it is
// not one.
std::optional<QJsonArray> readResource(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxResourceBytes)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isArray())
        return std::nullopt;
    return document.array();
}

QString settingsCountry()
{
    const QString country = metadataSettingString(VNRatingsCountry);
    return country.isEmpty() ? VNAllCountries : country;
}

// Both a and b must already be in lower case, as only the row is converted. The earliest row equal
// to either wins, so a has no precedence over b.
qsizetype firstEqual(const QStringList& list, const QString& a, const QString& b)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString row = list[i].toLower();
        if (row == a || row == b)
            return i;
    }
    return -1;
}

}  // namespace

VNRatings* VNRatings::defaultManager()
{
    // The initialiser runs once: if the resource can't be read, the answer stays null for the rest
    // of the run.
    static VNRatings* const shared = [] {
        std::unique_ptr<VNRatings> table =
            fromFile(KRResourceLocator::resourcePath(QStringLiteral("Ratings.json")), settingsCountry());
        return table.release();
    }();
    return shared;
}

std::unique_ptr<VNRatings> VNRatings::fromFile(const QString& path, const QString& country)
{
    std::optional<QJsonArray> resource = readResource(path);
    if (!resource)
        return nullptr;
    return std::unique_ptr<VNRatings>(new VNRatings(std::move(*resource), country));
}

// The lists are built from the member, not from the moved-from parameter, so _ratingsDictionary
// has to be initialised before _lists.
VNRatings::VNRatings(QJsonArray resource, const QString& country)
    : _ratingsDictionary(std::move(resource)), _lists(build(_ratingsDictionary, country))
{
}

std::shared_ptr<const VNRatings::Lists> VNRatings::build(const QJsonArray& resource, const QString& chosen)
{
    auto lists = std::make_shared<Lists>();
    QJsonArray usa;
    bool haveUsa = false;
    for (const QJsonValue& record : resource) {
        const QString country = countryOf(record);
        // Noted before the country filter below, because the USA rows are needed even when the
        // filter skips their record. Only the first USA record counts for this.
        if (country == kUSA && !haveUsa) {
            usa = ratingsOf(record);
            haveUsa = true;
        }
        // The "Unknown" record passes whatever country is chosen, so its rows keep their place in
        // resource order.
        if (chosen != VNAllCountries && country != kUnknownCountry && country != chosen)
            continue;
        for (const QJsonValue& value : ratingsOf(record)) {
            const QJsonObject rating = value.toObject();
            const QString media = field(rating, "media");
            const QString description = field(rating, "description");
            // The three lists grow together here, so one index means the same rating in each. Rows
            // of the chosen country and the appended USA rows can't mix, as the latter come after
            // this loop.
            lists->ratings.append(QStringLiteral("%1 %2: %3").arg(country, media, description));
            lists->ratingsTLV.append(QStringLiteral("%1: %2").arg(media, description));
            lists->iTunesCodes.append(codeOf(rating));
        }
    }
    // With one other country chosen, the USA ratings follow at the end, found
    // by country only (the country-less list stops before them).
    if (chosen != VNAllCountries && chosen != kUSA && haveUsa) {
        for (const QJsonValue& value : usa) {
            const QJsonObject rating = value.toObject();
            lists->ratings.append(
                QStringLiteral("%1 %2: %3").arg(kUSA, field(rating, "media"), field(rating, "description")));
            lists->iTunesCodes.append(codeOf(rating));
        }
    }
    return lists;
}

QStringList VNRatings::ratings() const
{
    return lists()->ratings;
}

QStringList VNRatings::ratingsTLV() const
{
    return lists()->ratingsTLV;
}

QStringList VNRatings::iTunesCodes() const
{
    return lists()->iTunesCodes;
}

QStringList VNRatings::ratingsCountries() const
{
    QStringList countries;
    for (const QJsonValue& record : _ratingsDictionary) {
        const QString country = countryOf(record);
        // The "Unknown" record stands for the choice of all countries, so the returned names can
        // be passed on to setRatingsCountry().
        countries.append(country == kUnknownCountry ? VNAllCountries : country);
    }
    return countries;
}

void VNRatings::updateRatingsCountry()
{
    // The lists don't follow the setting by themselves; this has to be called after the setting
    // changes.
    setRatingsCountry(settingsCountry());
}

void VNRatings::setRatingsCountry(const QString& country)
{
    // Built before the lock is taken, so readers wait only for the swap. The old lists are
    // released after the guard, and a reader still holding them can finish with them.
    std::shared_ptr<const Lists> rebuilt = build(_ratingsDictionary, country);
    std::lock_guard guard(_listsLock);
    _lists.swap(rebuilt);
}

std::shared_ptr<const VNRatings::Lists> VNRatings::lists() const
{
    std::lock_guard guard(_listsLock);
    return _lists;
}

qint64 VNRatings::ratingIndexForiTunesCode(const QString& code) const
{
    if (code.isNull())
        return kUnknownIndex;
    const qsizetype index = lists()->iTunesCodes.indexOf(code);
    return index < 0 ? kUnknownIndex : qint64(index);
}

qint64 VNRatings::ratingIndexForStringCode(const QString& text) const
{
    const QStringList forms = {QStringLiteral("movie: %1").arg(text), QStringLiteral("movie & TV: %1").arg(text),
                               QStringLiteral("TV: %1").arg(text)};
    const QStringList tlv = lists()->ratingsTLV;
    for (qsizetype i = 0; i < tlv.size(); ++i) {
        // Rows are the outer loop, so the earliest row matching one of the three forms wins, not
        // the first form in the list.
        for (const QString& form : forms) {
            if (tlv[i].compare(form, Qt::CaseInsensitive) == 0)
                return qint64(i);
        }
    }
    return kUnknownIndex;
}

qint64 VNRatings::ratingIndexForiTunesCountry(const QString& country, const QString& media,
                                               const QString& ratingString) const
{
    // One snapshot serves the whole lookup; fetching the lists again midway could mix indexes from
    // two countries.
    const std::shared_ptr<const Lists> current = lists();
    const bool given = !ratingString.isNull();
    const QString a = QStringLiteral("%1 %2: %3").arg(country, media, ratingString);
    // For "USA", "movie" and "PG" this looks for "usa movie: pg" or "usa movie & tv: pg", then
    // without the country for "movie: pg" or "movie & tv: pg". A null rating text skips both
    // searches and goes to the unrated row.
    if (given) {
        const QString withCountry = a.toLower();
        const QString anyMedia = QStringLiteral("%1 movie & TV: %2").arg(country, ratingString).toLower();
        if (const qsizetype i = firstEqual(current->ratings, withCountry, anyMedia); i >= 0)
            return qint64(i);
        const QString withoutCountry = QStringLiteral("%1: %2").arg(media, ratingString).toLower();
        const QString withoutCountryAnyMedia = QStringLiteral("movie & TV: %1").arg(ratingString).toLower();
        if (const qsizetype i = firstEqual(current->ratingsTLV, withoutCountry, withoutCountryAnyMedia); i >= 0)
            return qint64(i);
        qCInfo(ratingsLog).noquote() << QStringLiteral("Unknown rating information: %1").arg(a);
    }
    // The country's row for unrated titles, when that country is offered.
    for (const QJsonValue& record : _ratingsDictionary) {
        if (countryOf(record) != country)
            continue;
        for (const QJsonValue& value : ratingsOf(record)) {
            const QJsonObject rating = value.toObject();
            if (field(rating, "itunes-value") == QLatin1String("???")) {
                // The row is found in the resource but its index must come from the current lists;
                // a country filtered out of them usually has no such code there.
                const qsizetype index = current->iTunesCodes.indexOf(codeOf(rating));
                return index < 0 ? kUnknownIndex : qint64(index);
            }
        }
    }
    return kUnknownIndex;
}

QString VNRatings::iTunesCodeForIndex(qint64 index) const
{
    const std::shared_ptr<const Lists> current = lists();
    return index >= 0 && index < current->iTunesCodes.size() ? current->iTunesCodes[index] : QString();
}

VNStoredRating VNRatings::storedRating(qint64 index) const
{
    const QString code = iTunesCodeForIndex(index);
    // An index outside the lists becomes the unknown index with a null code, so the pair stays
    // consistent.
    return code.isEmpty() ? VNStoredRating{kUnknownIndex, QString()} : VNStoredRating{index, code};
}

qint64 VNRatings::currentIndex(const VNStoredRating& rating) const
{
    // Without a code the index is all there is, and it is only checked against the list size. With
    // a code the stored index is ignored, since it may date from another country's lists.
    if (rating.code.isEmpty())
        return rating.index >= 0 && rating.index < lists()->iTunesCodes.size() ? rating.index : kUnknownIndex;
    return ratingIndexForiTunesCode(rating.code);
}

void VNRatings::applyRating(KRMetadata& metadata, qint64 index) const
{
    const VNStoredRating rating = storedRating(index);
    metadata.setTag(QVariant::fromValue(quint64(rating.index)), QStringLiteral("Rating"));
    // Both values are set together, so an unknown index also clears a code left by an earlier
    // rating.
    metadata.setRatingiTunesCode(rating.index == kUnknownIndex ? QString() : rating.code);
}
