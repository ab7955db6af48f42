// The movie database provider against the fake server: the exact requests
// (no language parameter for a language without an ISO 639-1 code), the
// tags of a search and of a load, the artwork order with the store's image
// first, the configuration checked before use, and failed answers.
#include "metadata/TheMovieDB3.h"

#include <QFile>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "framework/model/KRMetadata.h"
#include "metadata/VNMetadataSettings.h"
#include "metadata/VNRatings.h"
#include "tests/metadata/support/provider_test.h"

// Lives in the global namespace beside QUrl because GoogleTest finds it by argument-dependent
// lookup, also for the elements of a QList<QUrl>. Without it a failed comparison shows the raw
// bytes of the object in place of the address.
inline void PrintTo(const QUrl& url, std::ostream* os)
{
    *os << url.toString().toStdString();
}

using vantrel::test::FakeHttpServer;
using vantrel::test::FakeResponse;
using vantrel::test::setSetting;

namespace {

const char* const kKey = "0123456789abcdef0123456789abcdef";

QString fixturePath(const char* name)
{
    return QStringLiteral(VANTREL_SOURCE_DIR "/tests/metadata/fixtures/") + QLatin1String(name);
}

FakeResponse answer(const char* name)
{
    return FakeResponse::fromFile(fixturePath(name), "application/json");
}

QJsonObject jsonFile(const char* name)
{
    QFile file(fixturePath(name));
    // An ASSERT cannot stand in a function that returns a value. A missing file is recorded as a
    // failure and the caller goes on with an empty object.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A missing tag and an empty one both come back as an empty text here; where that difference
// counts, the tests ask tagsDict() directly.
QString tag(const std::shared_ptr<KRMetadata>& metadata, const char* key)
{
    return metadata->tagsDict().value(QLatin1String(key)).toString();
}

// Targets are compared as whole text, so the order of the parameters and the bare commas are part
// of the expectation. The "en" is what the language name "English" turns into.
const QString kMovie550 = QStringLiteral("/tmdb/3/movie/550?api_key=%1&language=en&append_to_response=casts,releases,images")
                              .arg(QLatin1String(kKey));
const QString kConfiguration = QStringLiteral("/tmdb/3/configuration?api_key=%1").arg(QLatin1String(kKey));
const QString kStoreSearch = "/store/search?country=US&lang=EN&term=Fight%20Club&entity=movie";

// One image address gives both sizes: the thumbnail is used as it stands and the full size drops
// ".100x100-75", so cover.100x100-75.jpg becomes cover.jpg.
const QByteArray kStoreAnswer = R"({"resultCount": 1, "results": [{"wrapperType": "track", "kind": "feature-movie",
    "trackName": "Fight Club", "artworkUrl100": "https://is3.mzstatic.com/fc/cover.100x100-75.jpg"}]})";

// The id is a QVariant so that tests can pass a number, a text, a fraction or no value. The store
// is searched with the name.
std::shared_ptr<KRMetadata> resultWithId(const QVariant& id, const QString& name = "Fight Club")
{
    auto result = std::make_shared<KRMetadata>();
    result->setTag(id, "TheMovieDB ID");
    result->setTag(name, "Name");
    return result;
}

// The service at "/tmdb/" of the fake server, with a key; the store at
// "/store/"; a fresh cache per test.
class MovieDatabase : public vantrel::test::ProviderTest {
protected:
    void SetUp() override
    {
        ProviderTest::SetUp();
        ASSERT_NE(VNRatings::defaultManager(), nullptr);
        setSetting("VNTheMovieDBAddress", server.url("tmdb/").toString());
        setSetting("VNTheMovieDBKey", kKey);
        setSetting("VNiTunesStoreAddress", server.url("store/").toString());
        setSetting("VNiTunesStoreSearchAddress", server.url("find/").toString());
    }

    // Built with the fixture, before SetUp stores the addresses and the key. The tests therefore
    // need a provider that reads its settings when it sends a request, not when it is constructed.
    TheMovieDB3 database;
};

// Compares the first request of a call alone, since a load may ask for more afterwards.
TEST_F(MovieDatabase, RequestsAreSentExactly)
{
    struct Case {
        const char* name;
        std::function<void(TheMovieDB3&)> call;
        QString target;
    };
    const QString key = QLatin1String(kKey);
    // In the first title é becomes its two UTF-8 bytes %C3%A9, a space %20, the quotes %22 and
    // %27, and & becomes %26 so that it cannot start another parameter. The cache is not emptied
    // between cases, so each has a target of its own ("Up" and "Down", 550 and 551); a repeated
    // one could be answered without a request.
    const Case cases[] = {
        {"search", [](TheMovieDB3& d) { d.searchMovie(QString::fromUtf8("Amélie & \"Friends\" 'n' more"), "French"); },
         "/tmdb/3/search/movie?api_key=" + key
             + "&query=Am%C3%A9lie%20%26%20%22Friends%22%20%27n%27%20more&language=fr"},
        // A language without an ISO 639-1 code, or none of the table: no
        // language parameter at all.
        {"search, no code", [](TheMovieDB3& d) { d.searchMovie("Up", "Acoli"); },
         "/tmdb/3/search/movie?api_key=" + key + "&query=Up"},
        {"search, unknown language", [](TheMovieDB3& d) { d.searchMovie("Down", "Klingon"); },
         "/tmdb/3/search/movie?api_key=" + key + "&query=Down"},
        {"load", [](TheMovieDB3& d) { d.loadMovieMetadata(resultWithId(qlonglong(550)), "English"); }, kMovie550},
        {"load, no code", [](TheMovieDB3& d) { d.loadMovieMetadata(resultWithId(QString("551")), "Unknown"); },
         "/tmdb/3/movie/551?api_key=" + key + "&append_to_response=casts,releases,images"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.resetCounts();
        server.route(c.target, FakeResponse::json("{}"));
        TheMovieDB3 provider;
        c.call(provider);
        ASSERT_FALSE(server.requests().isEmpty());
        EXPECT_EQ(server.requests().first(), c.target);
        EXPECT_EQ(server.hits(c.target), 1);
    }
}

TEST_F(MovieDatabase, SearchResultsAreShort)
{
    // routePath matches the path whatever the query is, while route wants the whole target; the
    // exact query is checked in the test above.
    server.routePath("/tmdb/3/search/movie", answer("tmdb/search.json"));
    const auto results = database.searchMovie("Fight Club", "English");
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 2);  // the text element is no record
    const auto& first = results->at(0);
    EXPECT_EQ(first->mediaKind(), 9);
    EXPECT_EQ(first->tagsDict().value("TheMovieDB ID").toLongLong(), 550);
    EXPECT_EQ(tag(first, "Name"), "Fight Club");
    EXPECT_EQ(tag(first, "Release Date"), "1999-10-15");
    EXPECT_EQ(tag(first, "Description"), "A ticking-time-bomb insomniac...");
    EXPECT_EQ(tag(first, "Long Description"), "A ticking-time-bomb insomniac...");
    // No credits and no rating until the load.
    for (const char* key : {"Rating", "Cast", "Director", "Genre", "Studio"})
        EXPECT_FALSE(first->tagsDict().contains(key)) << key;
    EXPECT_TRUE(first->artworkThumbURLs().isEmpty());
    EXPECT_FALSE(results->at(1)->tagsDict().contains("Release Date"));  // null
}

TEST_F(MovieDatabase, TheLoadMergesTheRecordAndOrdersTheArtwork)
{
    setSetting("VNMetadataPreference|Movie|iTunes Store|Language", "USA (English)");
    server.route(kStoreSearch, FakeResponse::json(kStoreAnswer));
    server.route(kMovie550, answer("tmdb/movie_550.json"));
    server.route(kConfiguration, answer("tmdb/configuration.json"));

    auto chosen = resultWithId(qlonglong(550));
    // A tag the record does not bring, to show that the merge adds to the result instead of
    // replacing it.
    chosen->setTag(QString("kept"), "Comments");
    // The same object comes back, completed in place, so callers that already hold the result see
    // the new tags.
    EXPECT_EQ(database.loadMovieMetadata(chosen, "English"), chosen);

    EXPECT_EQ(tag(chosen, "Comments"), "kept");
    EXPECT_EQ(tag(chosen, "Genre"), "Drama, Thriller");
    EXPECT_EQ(tag(chosen, "Studio"), "Regency Enterprises, Fox 2000 Pictures");  // one without a name skipped
    EXPECT_EQ(tag(chosen, "Cast"), "Edward Norton, Brad Pitt, Helena Bonham Carter");
    EXPECT_EQ(tag(chosen, "Director"), "David Fincher, Second Director");
    EXPECT_EQ(tag(chosen, "Artist"), "David Fincher, Second Director");
    EXPECT_EQ(tag(chosen, "Producers"), QString::fromUtf8("Art Linson, Ceán Chaffin"));
    EXPECT_EQ(tag(chosen, "Executive Producer"), "Arnon Milchan");
    EXPECT_EQ(tag(chosen, "Screenwriters"), "Jim Uhls, Chuck Palahniuk");
    EXPECT_EQ(tag(chosen, "Composer"), "The Dust Brothers");
    // The last US release decides.
    EXPECT_EQ(chosen->tagsDict().value("Rating").toLongLong(),
              VNRatings::defaultManager()->ratings().indexOf("USA movie: R"));
    EXPECT_EQ(chosen->ratingiTunesCode(), "mpaa|R|400|");
    EXPECT_EQ(chosen->mediaKind(), 9);

    // The store's image, the posters (the null one skipped, "poster_path"
    // ignored beside them), then the backdrop; the three lists in step.
    EXPECT_EQ(chosen->artworkThumbURLs(),
              QList<QUrl>({QUrl("https://is3.mzstatic.com/fc/cover.100x100-75.jpg"),
                           QUrl("https://image.tmdb.org/t/p/w92/pB8BM7pdSp6B6Ih7QZ4DrQ3PmJK.jpg"),
                           QUrl("https://image.tmdb.org/t/p/w92/r3pPehX4ik8NLYPpbDRAh0YRtMb.jpg"),
                           QUrl("https://image.tmdb.org/t/p/w300/hZkgoQYus5vegHoetLkCJzb17zJ.jpg")}));
    // Entry by entry the same images as above. The service's addresses have "original" in place of
    // "w92" or "w300", while the store's address loses its ".100x100-75".
    EXPECT_EQ(chosen->artworkFullsizeURLs(),
              QList<QUrl>({QUrl("https://is3.mzstatic.com/fc/cover.jpg"),
                           QUrl("https://image.tmdb.org/t/p/original/pB8BM7pdSp6B6Ih7QZ4DrQ3PmJK.jpg"),
                           QUrl("https://image.tmdb.org/t/p/original/r3pPehX4ik8NLYPpbDRAh0YRtMb.jpg"),
                           QUrl("https://image.tmdb.org/t/p/original/hZkgoQYus5vegHoetLkCJzb17zJ.jpg")}));
    EXPECT_EQ(chosen->artworkProviderNames(),
              QStringList({"iTunes", "TheMovieDB|poster", "TheMovieDB|poster", "TheMovieDB|backdrop"}));
    EXPECT_EQ(server.hits(kStoreSearch), 1);

    // A language without an ISO 639-1 code: the same record, no rating.
    auto unrated = resultWithId(qlonglong(550));
    server.route("/tmdb/3/movie/550?api_key=" + QLatin1String(kKey) + "&append_to_response=casts,releases,images",
                 answer("tmdb/movie_550.json"));
    database.loadMovieMetadata(unrated, "Unknown");
    EXPECT_EQ(tag(unrated, "Director"), "David Fincher, Second Director");
    EXPECT_FALSE(unrated->tagsDict().contains("Rating"));
}

TEST(MovieDatabaseRecords, JoinedSubentries)
{
    // Two of the five entries have no usable name, one without the key and one with null; both
    // must be skipped without leaving an empty place between the commas.
    const QJsonValue crew = QJsonDocument::fromJson(R"([{"name": "A", "job": "Director"}, {"job": "Director"},
        {"name": "B", "job": "Producer"}, {"name": null, "job": "Director"}, {"name": "C", "job": "Director"}])")
                                .array();
    EXPECT_EQ(TheMovieDB3::commaJoinedSubentriesOf(crew, "name"), QString("A, B, C"));
    // Four entries are directors, two of them nameless, which leaves A and C. The comparison minds
    // upper and lower case: "director" below matches none.
    EXPECT_EQ(TheMovieDB3::commaJoinedSubentriesOf(crew, "name", "job", "Director"), QString("A, C"));
    // Nothing matches: an empty text; no list at all: nothing.
    EXPECT_EQ(TheMovieDB3::commaJoinedSubentriesOf(crew, "name", "job", "director"), QString(""));
    EXPECT_FALSE(TheMovieDB3::commaJoinedSubentriesOf(QJsonArray(), "name"));
    EXPECT_FALSE(TheMovieDB3::commaJoinedSubentriesOf(QJsonValue(), "name", "job", "Director"));

    // A crew with no director still writes the tags, empty.
    const QJsonObject record = QJsonDocument::fromJson(R"({"id": 7, "casts": {"crew": [{"name": "P", "job": "Producer"}]}})").object();
    const auto metadata = TheMovieDB3::metadataForResult(record, "en");
    // Compared as a QVariant because tag() would also return an empty text for a missing tag, and
    // here the tag must exist.
    EXPECT_EQ(metadata->tagsDict().value("Director"), QVariant(QString("")));
    EXPECT_EQ(tag(metadata, "Producers"), "P");
    EXPECT_FALSE(metadata->tagsDict().contains("Rating"));  // no US release
    // The record has a crew but no cast list, so this tag is absent rather than empty.
    EXPECT_FALSE(metadata->tagsDict().contains("Cast"));
}

// The artwork of one record under configurations of several shapes; the
// store offers nothing here (no store is chosen).
TEST_F(MovieDatabase, TheConfigurationIsCheckedBeforeUse)
{
    const QJsonObject withPosters = jsonFile("tmdb/movie_550.json");
    QJsonObject noPosters = withPosters;
    // toObject() gives a copy: the changed images must be inserted again or the record would keep
    // its posters.
    QJsonObject images = noPosters.value("images").toObject();
    images.insert("posters", QJsonArray());
    noPosters.insert("images", images);
    // Differs from an empty posters array: with the whole images object gone, neither poster_path
    // nor the backdrop is used.
    QJsonObject noImages = withPosters;
    noImages.remove("images");
    QJsonObject hostilePaths = withPosters;
    images = hostilePaths.value("images").toObject();
    // Four paths of which one may be used: the first climbs out of the folder, the second is a
    // whole address, the third is no text. The last is kept with its space and "?" encoded, as
    // "a%20b%3Fc.jpg".
    images.insert("posters", QJsonDocument::fromJson(R"([{"file_path": "/../../etc/passwd"},
        {"file_path": "https://elsewhere.example/x.jpg"}, {"file_path": 42}, {"file_path": "/a b?c.jpg"}])").array());
    hostilePaths.insert("images", images);
    hostilePaths.insert("backdrop_path", "/../b.jpg");

    const QByteArray good = R"({"images": {"secure_base_url": "https://img.example/t/p/",
        "poster_sizes": ["w92", "original"], "backdrop_sizes": ["w300"]}})";
    // An image address is the base, the size and the file path in a row, with a single slash
    // between them even if the base lacks its own.
    const QString poster1 = "https://img.example/t/p/w92/pB8BM7pdSp6B6Ih7QZ4DrQ3PmJK.jpg";
    const QString poster2 = "https://img.example/t/p/w92/r3pPehX4ik8NLYPpbDRAh0YRtMb.jpg";
    const QString backdrop = "https://img.example/t/p/w300/hZkgoQYus5vegHoetLkCJzb17zJ.jpg";
    struct Case {
        const char* name;
        QJsonObject record;
        FakeResponse configuration;
        QStringList thumbnails;
    };
    // An unusable list of sizes costs that kind alone: with "../../x" as the poster size the
    // backdrop stays. A missing or unusable base, or no configuration at all, leaves nothing. The
    // record's poster_path is used if the posters array is there but empty.
    const Case cases[] = {
        {"posters and backdrop", withPosters, FakeResponse::json(good), {poster1, poster2, backdrop}},
        {"no posters: poster_path", noPosters, FakeResponse::json(good),
         {"https://img.example/t/p/w92/ignored-when-posters.jpg", backdrop}},
        {"no posters array", noImages, FakeResponse::json(good), {}},
        {"base without its slash", withPosters,
         FakeResponse::json(R"({"images": {"secure_base_url": "https://img.example/t/p",
            "poster_sizes": ["w92"], "backdrop_sizes": ["w300"]}})"),
         {poster1, poster2, backdrop}},
        {"empty poster sizes", withPosters,
         FakeResponse::json(R"({"images": {"secure_base_url": "https://img.example/t/p/", "poster_sizes": [],
            "backdrop_sizes": ["w300"]}})"),
         {backdrop}},
        {"no backdrop sizes", withPosters,
         FakeResponse::json(R"({"images": {"secure_base_url": "https://img.example/t/p/", "poster_sizes": ["w92"]}})"),
         {poster1, poster2}},
        {"no base", withPosters, FakeResponse::json(R"({"images": {"poster_sizes": ["w92"], "backdrop_sizes": ["w300"]}})"), {}},
        {"a base that is no web address", withPosters,
         FakeResponse::json(R"({"images": {"secure_base_url": "file:///etc/", "poster_sizes": ["w92"],
            "backdrop_sizes": ["w300"]}})"),
         {}},
        {"a size that climbs out", withPosters,
         FakeResponse::json(R"({"images": {"secure_base_url": "https://img.example/t/p/", "poster_sizes": ["../../x"],
            "backdrop_sizes": ["w300"]}})"),
         {backdrop}},
        {"no images in the configuration", withPosters, FakeResponse::json(R"({"change_keys": []})"), {}},
        {"configuration failed", withPosters, FakeResponse::error(500), {}},
        {"hostile file paths", hostilePaths, FakeResponse::json(good), {"https://img.example/t/p/w92/a%20b%3Fc.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case serves another configuration under the same target; the one kept from the case
        // before would be used otherwise.
        VNDownloadCache::shared().removeAll();
        server.route(kConfiguration, c.configuration);
        auto result = std::make_shared<KRMetadata>();
        // Old artwork that must be gone afterwards, even where the configuration fails and the
        // expected list is empty.
        result->setArtworkThumbURLs({QUrl("https://old.example/1.jpg")});
        result->setArtworkFullsizeURLs({QUrl("https://old.example/1.jpg")});
        result->setArtworkProviderNames({"old"});
        EXPECT_EQ(database.artworksForResult(c.record, result), result);
        QStringList thumbnails;
        // toString() alone would show %20 as a space again, and the encoding could not be
        // compared.
        for (const QUrl& url : result->artworkThumbURLs())
            thumbnails.append(url.toString(QUrl::FullyEncoded));
        EXPECT_EQ(thumbnails, c.thumbnails);
        EXPECT_EQ(result->artworkFullsizeURLs().size(), c.thumbnails.size());
        EXPECT_EQ(result->artworkProviderNames().size(), c.thumbnails.size());
    }
}

TEST_F(MovieDatabase, FailedAnswersGiveNothing)
{
    FakeResponse truncated = answer("tmdb/movie_550.json");
    truncated.cutAfter = 100;
    struct Case {
        const char* name;
        FakeResponse response;
        bool searchIsEmptyList;  // a complete answer of another shape
    };
    const Case cases[] = {
        {"404", FakeResponse::error(404, R"({"status_code": 34})"), false},
        {"500", FakeResponse::error(500), false},
        {"truncated", truncated, false},
        {"garbage", FakeResponse::ok("<html>Bad Gateway</html>", "text/html"), true},
        {"a JSON array", FakeResponse::json("[]"), true},
    };
    server.route(kConfiguration, answer("tmdb/configuration.json"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Search and load use the same targets in every case, and a complete answer is kept even
        // if it is no record.
        VNDownloadCache::shared().removeAll();
        server.routePath("/tmdb/3/search/movie", c.response);
        server.route(kMovie550, c.response);
        const auto results = database.searchMovie("Fight Club", "English");
        // A failure is an empty optional, a complete answer without records an engaged optional
        // with an empty list; callers can tell the two apart.
        if (c.searchIsEmptyList) {
            ASSERT_TRUE(results);
            EXPECT_TRUE(results->isEmpty());
        } else {
            EXPECT_FALSE(results);
        }
        // A load keeps the result as it was, its old artwork too; an answer
        // of another shape merges nothing and leaves what the store offers
        // (nothing here).
        auto result = resultWithId(qlonglong(550));
        // Marks what the load does to the artwork: one entry left means untouched, none means
        // replaced by an empty list.
        result->setArtworkThumbURLs({QUrl("https://old.example/1.jpg")});
        result->setArtworkFullsizeURLs({QUrl("https://old.example/1.jpg")});
        result->setArtworkProviderNames({"old"});
        EXPECT_EQ(database.loadMovieMetadata(result, "English"), result);
        // The keys come sorted from the map, so the order here is alphabetical and not that of
        // setTag.
        EXPECT_EQ(result->tagsDict().keys(), QStringList({"Name", "TheMovieDB ID"}));
        EXPECT_EQ(result->artworkThumbURLs().size(), c.searchIsEmptyList ? 0 : 1);
    }
}

TEST_F(MovieDatabase, AnIdThatIsNotDigitsIsNeverSent)
{
    // The first would climb to another path and the second would start a query. An empty text, a
    // fraction and no value at all are no ids either.
    for (const QVariant& id : {QVariant(QString("550/../../3/account")), QVariant(QString("550?x=1")),
                               QVariant(QString("")), QVariant(1.5), QVariant()}) {
        SCOPED_TRACE(id.toString().toStdString());
        auto result = resultWithId(id);
        EXPECT_EQ(database.loadMovieMetadata(result, "English"), result);
        // The count runs on over the values and must stay zero, for the configuration and the
        // store as well.
        EXPECT_EQ(server.totalHits(), 0);
    }
}

}  // namespace
