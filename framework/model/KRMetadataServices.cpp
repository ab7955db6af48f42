/*
 * Supplies two process-wide services: a table of content ratings and a reader of metadata files.
 * The ratings fall back to a table parsed from the JSON text below when nothing is registered,
 * while the reader has no fallback. Both registrations sit in function-local statics behind one
 * mutex, and lookups hand out shared pointers, so an object a caller already holds outlives its
 * replacement. Ratings are identified by row number, which has meaning only within the table that
 * produced it.
 */
#include "framework/model/KRMetadataServices.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <mutex>

namespace {

// The built-in ratings, in the layout of the ratings resource: country
// records, the "Unknown" record first with the unknown rating first.
const char* const kBuiltInRatings = R"([
  {"country": "Unknown", "ratings": [
    {"media": "movie & TV", "description": "Unknown", "prefix": "--", "itunes-code": "--", "itunes-value": "--"}
  ]},
  {"country": "USA", "ratings": [
    {"media": "movie", "description": "Not Rated", "prefix": "mpaa", "itunes-code": "NR", "itunes-value": "000"},
    {"media": "movie", "description": "G", "prefix": "mpaa", "itunes-code": "G", "itunes-value": "100"},
    {"media": "movie", "description": "PG", "prefix": "mpaa", "itunes-code": "PG", "itunes-value": "200"},
    {"media": "movie", "description": "PG-13", "prefix": "mpaa", "itunes-code": "PG-13", "itunes-value": "300"},
    {"media": "movie", "description": "R", "prefix": "mpaa", "itunes-code": "R", "itunes-value": "400"},
    {"media": "movie", "description": "NC-17", "prefix": "mpaa", "itunes-code": "NC-17", "itunes-value": "500"},
    {"media": "movie", "description": "Unrated", "prefix": "mpaa", "itunes-code": "Unrated", "itunes-value": "???"},
    {"media": "TV", "description": "TV-Y", "prefix": "us-tv", "itunes-code": "TV-Y", "itunes-value": "100"},
    {"media": "TV", "description": "TV-Y7", "prefix": "us-tv", "itunes-code": "TV-Y7", "itunes-value": "200"},
    {"media": "TV", "description": "TV-G", "prefix": "us-tv", "itunes-code": "TV-G", "itunes-value": "300"},
    {"media": "TV", "description": "TV-PG", "prefix": "us-tv", "itunes-code": "TV-PG", "itunes-value": "400"},
    {"media": "TV", "description": "TV-14", "prefix": "us-tv", "itunes-code": "TV-14", "itunes-value": "500"},
    {"media": "TV", "description": "TV-MA", "prefix": "us-tv", "itunes-code": "TV-MA", "itunes-value": "600"},
    {"media": "TV", "description": "Unrated", "prefix": "us-tv", "itunes-code": "Unrated", "itunes-value": "???"}
  ]}
])";

// Every country of the built-in records offered, as with the setting
// "All countries": country-less texts "media: description" beside the codes.
class BuiltInRatings final : public KRContentRatings {
public:
    BuiltInRatings()
    {
        const QJsonArray countries = QJsonDocument::fromJson(kBuiltInRatings).array();
        for (const QJsonValue& country : countries) {
            for (const QJsonValue& value : country.toObject().value(QStringLiteral("ratings")).toArray()) {
                const QJsonObject rating = value.toObject();
                auto text = [&](const char* key) { return rating.value(QLatin1String(key)).toString(); };
                // Both lists grow by one entry per rating, so a row number fits either. The PG-13
                // record becomes "movie: PG-13" and "mpaa|PG-13|300|", both at row 4.
                _texts.append(QStringLiteral("%1: %2").arg(text("media"), text("description")));
                _codes.append(QStringLiteral("%1|%2|%3|").arg(text("prefix"), text("itunes-code"),
                                                               text("itunes-value")));
            }
        }
    }

    QStringList iTunesCodes() const override { return _codes; }

    // Takes a bare certification text and tries it under each media prefix, ignoring case. "tv-14"
    // matches "TV: TV-14" at row 12. Rows are the outer loop, so the earliest row wins: "Unrated"
    // gives the movie row 7, not the TV row 14.
    qint64 ratingIndexForStringCode(const QString& text) const override
    {
        const QString forms[] = {QStringLiteral("movie: %1").arg(text), QStringLiteral("movie & TV: %1").arg(text),
                                 QStringLiteral("TV: %1").arg(text)};
        for (qsizetype i = 0; i < _texts.size(); ++i) {
            for (const QString& form : forms) {
                if (_texts[i].compare(form, Qt::CaseInsensitive) == 0)
                    return i;
            }
        }
        return unknownIndex();
    }

private:
    QStringList _texts;
    QStringList _codes;
};

// Created on first call, so registration also works during static initialization of other source
// files. The two accessors below return bare references, to be used only while this lock is held.
std::mutex& registryLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<const KRContentRatings>& registeredRatings()
{
    static std::shared_ptr<const KRContentRatings> ratings;
    return ratings;
}

std::shared_ptr<const KRMetadataFileReader>& registeredReader()
{
    static std::shared_ptr<const KRMetadataFileReader> reader;
    return reader;
}

}  // namespace

qint64 KRContentRatings::ratingIndexForiTunesCode(const QString& code) const
{
    if (code.isNull())
        return unknownIndex();
    // The whole code must match, case and closing bar included: "mpaa|PG|200|" gives row 3 of the
    // built-in table, "mpaa|PG|200" the unknown row.
    const qsizetype index = iTunesCodes().indexOf(code);
    return index < 0 ? unknownIndex() : index;
}

std::shared_ptr<const KRContentRatings> KRContentRatings::defaultManager()
{
    // Built once, before the lock is taken, so parsing never happens under the mutex.
    static const std::shared_ptr<const KRContentRatings> builtIn = std::make_shared<BuiltInRatings>();
    std::lock_guard guard(registryLock());
    return registeredRatings() ? registeredRatings() : builtIn;
}

void KRContentRatings::registerShared(std::shared_ptr<const KRContentRatings> ratings)
{
    // Registering null brings the built-in table back. If the replaced object has no other owner,
    // it is destroyed under this non-recursive lock, so its destructor must not call back into
    // these functions.
    std::lock_guard guard(registryLock());
    registeredRatings() = std::move(ratings);
}

std::shared_ptr<const KRMetadataFileReader> KRMetadataFileReader::sharedReader()
{
    std::lock_guard guard(registryLock());
    // Null until a reader is registered, so callers have to test the result.
    return registeredReader();
}

void KRMetadataFileReader::registerShared(std::shared_ptr<const KRMetadataFileReader> reader)
{
    std::lock_guard guard(registryLock());
    registeredReader() = std::move(reader);
}
