// The store provider against the fake server: the exact requests, the tags
// each answer maps to, the USA fallback of the episode search, the movie
// page (read only from the store's hosts, with no network of its own), and
// failed answers ending as nothing.
#include "metadata/iTunesStore.h"

#include <QFile>
#include <QDir>
#include <QJsonDocument>
#include <QSet>
#include <gtest/gtest.h>

#include "framework/model/KRMetadata.h"
#include "metadata/VNHTMLDocument.h"
#include "metadata/VNMetadataSettings.h"
#include "metadata/VNRatings.h"
#include "tests/metadata/support/provider_test.h"

using vantrel::test::FakeHttpServer;
using vantrel::test::FakeResponse;
using vantrel::test::setSetting;

namespace {

QString answerFile(const char* name)
{
    return QStringLiteral(VANTREL_SOURCE_DIR "/tests/metadata/fixtures/itunes/") + QLatin1String(name);
}

FakeResponse answer(const char* name)
{
    return FakeResponse::fromFile(answerFile(name), "application/json");
}

// A complete answer that found nothing. Searches return an empty list for it, unlike the missing
// value a failed request gives.
const QByteArray kNoResults = R"({"resultCount": 0, "results": []})";

// A missing tag and an empty one both read as an empty string here, so tests that need a tag to be
// absent ask tagsDict() itself. Numbers come back as their digits.
QString tag(const std::shared_ptr<KRMetadata>& metadata, const char* key)
{
    return metadata->tagsDict().value(QLatin1String(key)).toString();
}

QStringList names(const MetadataResults& results)
{
    QStringList out;
    for (const auto& result : results)
        out.append(tag(result, "Name"));
    return out;
}

// The Rating tag holds a row number of the ratings table, not a text. An unknown display name
// gives -1, the value indexOf returns for no match.
qint64 ratingIndex(const QString& display)
{
    return VNRatings::defaultManager()->ratings().indexOf(display);
}

// The store's two addresses point at the fake server ("/store/" for lookups
// and TV, "/find/" for the movie search); a fresh cache per test.
class StoreProvider : public vantrel::test::ProviderTest {
protected:
    void SetUp() override
    {
        ProviderTest::SetUp();
        // ratingIndex uses this manager without a check. A fatal failure in SetUp keeps gtest from
        // running the test body, so the pointer is not null there.
        ASSERT_NE(VNRatings::defaultManager(), nullptr);
        // Two different prefixes make it visible in the request which address a call used.
        setSetting("VNiTunesStoreAddress", server.url("store/").toString());
        setSetting("VNiTunesStoreSearchAddress", server.url("find/").toString());
    }

    iTunesStore store;
};

TEST_F(StoreProvider, StoresComeFromTheResource)
{
    const QStringList entries = store.languages();
    ASSERT_GT(entries.size(), 3);
    // The USA store is the one that an unknown store name and an empty episode search fall back
    // to.
    EXPECT_EQ(entries.first(), "USA (English)");
    EXPECT_TRUE(entries.contains("Germany (German)"));
    const auto germany = iTunesStore::getStoreFor("Germany (German)");
    ASSERT_TRUE(germany);
    EXPECT_EQ(germany->country2, "DE");
    EXPECT_EQ(germany->season, "Staffel");
    EXPECT_FALSE(iTunesStore::getStoreFor("germany (German)"));
    EXPECT_FALSE(iTunesStore::getStoreFor(""));
    // Entries are unique, so each names one store.
    EXPECT_EQ(QSet<QString>(entries.begin(), entries.end()).size(), entries.size());
    EXPECT_EQ(MetadataImporter::languagesForProvider("iTunes Store"), entries);
}

// Each search sends exactly this request: codes from the store record, the
// text query-encoded (accents, quotes, "&" and blanks).
TEST_F(StoreProvider, RequestsAreSentExactly)
{
    // Quick searches are static and ignore the provider passed in; the others use it. The target
    // is the path with its query, byte for byte as it must arrive.
    struct Case {
        const char* name;
        std::function<void(iTunesStore&)> call;
        const char* target;
    };
    const QString title = QString::fromUtf8("Amélie & \"Friends\" 'n' more");
    // Movie requests send the language code as the record holds it (DE), episode requests in lower
    // case (de). The season word is the store's own in lower case, so season 2 becomes "staffel 2"
    // in Germany and season 1 "season 1" in the USA. The wanted episode number is in none of the
    // requests, since it only filters the answer. An unknown store sends the USA codes. With an
    // empty season the show's name alone is sent and the attribute changes to showTerm.
    const Case cases[] = {
        {"movie search", [&](iTunesStore& s) { s.searchMovie(title, "USA (English)"); },
         "/find/search?country=US&lang=EN&term=Am%C3%A9lie%20%26%20%22Friends%22%20%27n%27%20more&entity=movie"
         "&limit=150"},
        {"movie search, language code as stored", [&](iTunesStore& s) { s.searchMovie("Up", "Germany (German)"); },
         "/find/search?country=DE&lang=DE&term=Up&entity=movie&limit=150"},
        {"movie search, unknown store", [&](iTunesStore& s) { s.searchMovie("Up", "Atlantis (Elvish)"); },
         "/find/search?country=US&lang=EN&term=Up&entity=movie&limit=150"},
        {"season search",
         [&](iTunesStore& s) { s.searchTVSeries(QString::fromUtf8("Café Show"), "Germany (German)", QString("2"), QString("3")); },
         "/store/search?country=DE&lang=de&term=Caf%C3%A9%20Show%20staffel%202&attribute=tvSeasonTerm"
         "&entity=tvEpisode&limit=200"},
        {"season search, unknown store",
         [&](iTunesStore& s) { s.searchTVSeries("Lost", "Atlantis (Elvish)", QString("1"), std::nullopt); },
         "/store/search?country=US&lang=en&term=Lost%20season%201&attribute=tvSeasonTerm&entity=tvEpisode&limit=200"},
        {"show search (empty season)",
         [&](iTunesStore& s) { s.searchTVSeries("Law & Order", "France (French)", QString(""), QString("4")); },
         "/store/search?country=FR&lang=fr&term=Law%20%26%20Order&attribute=showTerm&entity=tvEpisode&limit=200"},
        {"quick movie search",
         [&](iTunesStore&) {
             // Quick searches take their store from the preference, one key for movies and another
             // for TV, so it is set right before the call.
             setSetting("VNMetadataPreference|Movie|iTunes Store|Language", "Germany (German)");
             iTunesStore::quickiTunesSearchMovie(title);
         },
         "/store/search?country=DE&lang=DE&term=Am%C3%A9lie%20%26%20%22Friends%22%20%27n%27%20more&entity=movie"},
        {"quick episode search",
         [&](iTunesStore&) {
             setSetting("VNMetadataPreference|TV|iTunes Store|Language", "Germany (German)");
             iTunesStore::quickiTunesSearchTV(QString::fromUtf8("Café Show"), "Pilot: #1?");
         },
         "/store/search?country=DE&lang=de&term=Caf%C3%A9%20Show%20Pilot%3A%20%231%3F&entity=tvEpisode"},
        {"lookup",
         [&](iTunesStore& s) {
             setSetting("VNMetadataPreference|TV|iTunes Store|Language", "Germany (German)");
             auto result = std::make_shared<KRMetadata>();
             // The id is a number here and a text in TheEpisodeLoadAddsTheSeriesDescription; the
             // load must take both.
             result->setTag(qlonglong(7702), "playlistID");
             s.loadTVMetadata(result, "ignored");
         },
         "/store/lookup?country=DE&lang=de&id=7702"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the requests of the row before, so first() below belongs to this row.
        server.resetCounts();
        server.route(c.target, FakeResponse::json(kNoResults));
        iTunesStore provider;
        c.call(provider);
        ASSERT_FALSE(server.requests().isEmpty());
        // Only the first request is compared: an episode search that finds nothing goes on to ask
        // the USA store, so its row may send more.
        EXPECT_EQ(server.requests().first(), c.target);
        EXPECT_EQ(server.hits(c.target), 1);
    }
}

TEST_F(StoreProvider, MovieAnswersMapToTags)
{
    server.route("/find/search?country=US&lang=EN&term=Am%C3%A9lie&entity=movie&limit=150", answer("movie_search.json"));
    const auto results = store.searchMovie(QString::fromUtf8("Amélie"), "USA (English)");
    ASSERT_TRUE(results);
    // The collection wrapper is skipped; a song keeps media kind 0.
    ASSERT_EQ(results->size(), 3);
    const auto& amelie = results->at(0);
    EXPECT_EQ(amelie->mediaKind(), 9);
    EXPECT_EQ(tag(amelie, "Name"), QString::fromUtf8("Amélie"));
    EXPECT_EQ(tag(amelie, "Director"), "Jean-Pierre Jeunet");
    EXPECT_EQ(tag(amelie, "Artist"), "Jean-Pierre Jeunet");
    EXPECT_EQ(tag(amelie, "Release Date"), "2001-04-25");
    EXPECT_EQ(tag(amelie, "Description"), "A shy waitress decides to change lives.");
    EXPECT_TRUE(tag(amelie, "Long Description").startsWith(QString::fromUtf8("Amélie is a shy waitress")));
    EXPECT_EQ(tag(amelie, "Genre"), "Romance");
    EXPECT_EQ(amelie->tagsDict().value("Rating").toLongLong(), ratingIndex("USA movie: R"));
    EXPECT_EQ(amelie->ratingiTunesCode(), "mpaa|R|400|");
    EXPECT_EQ(tag(amelie, "iTunes URL"), "https://itunes.apple.com/us/movie/amelie/id271469503");
    EXPECT_EQ(tag(amelie, "iTunes Country"), "143441");
    EXPECT_EQ(amelie->tagsDict().value("contentID").toLongLong(), 271469503);
    EXPECT_EQ(amelie->contentRating(), 0);
    EXPECT_EQ(amelie->artworkThumbURLs(), QList<QUrl>{QUrl("https://is1.mzstatic.com/image/thumb/cover.100x100-75.jpg")});
    // The full-size address is the thumbnail's without its size part: "cover.100x100-75.jpg"
    // becomes "cover.jpg".
    EXPECT_EQ(amelie->artworkFullsizeURLs(), QList<QUrl>{QUrl("https://is1.mzstatic.com/image/thumb/cover.jpg")});
    EXPECT_EQ(amelie->artworkProviderNames(), QStringList{"iTunes"});

    const auto& other = results->at(1);
    EXPECT_EQ(tag(other, "Description"), "Only a long description.");
    EXPECT_EQ(tag(other, "Release Date"), "1991");
    EXPECT_EQ(other->contentRating(), 2);  // "cleaned"
    // A rating the table does not know: the country's unrated row.
    EXPECT_EQ(other->tagsDict().value("Rating").toLongLong(), ratingIndex("USA movie: Unrated"));
    // Without artwork the provider name is left out as well, so the lists stay the same length.
    EXPECT_TRUE(other->artworkThumbURLs().isEmpty());
    EXPECT_TRUE(other->artworkProviderNames().isEmpty());

    const auto& song = results->at(2);
    EXPECT_EQ(song->mediaKind(), 0);
    EXPECT_FALSE(song->tagsDict().contains("Name"));
    EXPECT_EQ(song->tagsDict().value("contentID").toLongLong(), 3001);
}

TEST_F(StoreProvider, EpisodeAnswersMapToTagsSortedBySeasonAndEpisode)
{
    server.routePath("/store/search", answer("season_search_de.json"));
    // No episode asked for: the season alone filters.
    const auto results = store.searchTVSeries(QString::fromUtf8("Café Show"), "Germany (German)", QString("2"), std::nullopt);
    ASSERT_TRUE(results);
    // The same answer also holds a season 1 special, used in the next test, which the season
    // filter removes here.
    EXPECT_EQ(names(*results), QStringList({"Der Anfang", "Die Mitte", "Die Rechnung"}));
    const auto& third = results->at(2);
    EXPECT_EQ(third->mediaKind(), 10);
    EXPECT_EQ(tag(third, "TV Show"), QString::fromUtf8("Café Show"));
    EXPECT_EQ(tag(third, "Artist"), QString::fromUtf8("Café Show"));
    // The resource writes "Staffel" with a capital; the collection name is
    // matched in lower case.
    EXPECT_EQ(tag(third, "TV Season"), "2");
    // Season and episode joined, the episode padded to two digits: 2 and 3 give 203.
    EXPECT_EQ(tag(third, "TV Episode ID"), "203");
    // The album is written with the English word "Season", although the German store says
    // "Staffel".
    EXPECT_EQ(tag(third, "Album"), QString::fromUtf8("Café Show, Season 2"));
    EXPECT_EQ(third->tagsDict().value("TV Episode #").toLongLong(), 3);
    // Episode number and count; a track with no count gives the number alone, as "7" in the next
    // test.
    EXPECT_EQ(tag(third, "Track #"), "3/10");
    EXPECT_EQ(third->tagsDict().value("artistID").toLongLong(), 5501);
    EXPECT_EQ(tag(third, "playlistID"), "7702");
    EXPECT_EQ(tag(third, "iTunes Country"), "143443");
    EXPECT_EQ(third->contentRating(), 4);  // "explicit"
    EXPECT_EQ(third->tagsDict().value("Rating").toLongLong(), ratingIndex("Germany movie & TV: FSK 12"));
    EXPECT_EQ(third->artworkFullsizeURLs(), QList<QUrl>{QUrl("https://is2.mzstatic.com/image/thumb/ep3.jpg")});

    // The same answer asked for episode 2 of season 2.
    const auto second = store.searchTVSeries(QString::fromUtf8("Café Show"), "Germany (German)", QString("2"), QString("2"));
    ASSERT_TRUE(second);
    EXPECT_EQ(names(*second), QStringList{"Die Mitte"});
}

TEST_F(StoreProvider, ACollectionNameWithoutTheSeasonWordIsSeasonOne)
{
    server.routePath("/store/search", answer("season_search_de.json"));
    // The special's collection has no ", staffel "; its series name differs,
    // so it only comes back when the filter drops the series name.
    const auto results = store.searchTVSeries(QString::fromUtf8("Sondersendung"), "Germany (German)", QString("1"), QString("5"));
    ASSERT_TRUE(results);
    ASSERT_EQ(names(*results), QStringList{"Sondersendung"});
    EXPECT_EQ(tag(results->at(0), "TV Season"), "1");
    EXPECT_EQ(tag(results->at(0), "TV Episode ID"), "105");

    // A store whose season word is empty writes no season tags at all.
    const QJsonObject answerObject = QJsonDocument::fromJson(R"({"results": [{"wrapperType": "track",
        "kind": "tv-episode", "artistName": "Show", "collectionName": "Show, Season 4", "trackNumber": 7}]})")
                                         .object();
    // The last field is the country code for the "iTunes Country" tag; it is absent here, so that
    // tag must be missing too.
    iTunesStoreRecord japan{"Japan", "Japanese", "JP", "JA", QString(""), std::nullopt};
    const auto plain = iTunesStore::metadataForResults(answerObject, japan);
    ASSERT_EQ(plain.size(), 1);
    EXPECT_FALSE(plain[0]->tagsDict().contains("TV Season"));
    EXPECT_FALSE(plain[0]->tagsDict().contains("Album"));
    EXPECT_FALSE(plain[0]->tagsDict().contains("iTunes Country"));
    EXPECT_EQ(tag(plain[0], "Track #"), "7");
    // Without a store record the season cannot be found: season 1.
    const auto noStore = iTunesStore::metadataForResults(answerObject, std::nullopt);
    EXPECT_EQ(tag(noStore[0], "TV Season"), "1");
    EXPECT_EQ(tag(noStore[0], "TV Episode ID"), "107");
}

TEST(StoreFilter, KeepsWhatMatches)
{
    // The season is stored as text and the episode as a number. The name spells out all three
    // values, so that a row can list what it keeps.
    auto episode = [](const char* show, const char* season, qlonglong number) {
        auto m = std::make_shared<KRMetadata>();
        m->setTag(QString(show), "TV Show");
        m->setTag(QString(season), "TV Season");
        m->setTag(number, "TV Episode #");
        m->setTag(QStringLiteral("%1 %2x%3").arg(show, season).arg(number), "Name");
        return m;
    };
    // "Lost Girl" is there to show that a series name is not matched by its beginning.
    const MetadataResults all = {episode("Lost", "1", 1), episode("Lost", "1", 2), episode("Lost", "2", 1),
                                 episode("Lost Girl", "1", 2)};
    struct Case {
        std::optional<QString> series, season, episode;
        QStringList kept;
    };
    // An absent field and an empty one both switch their test off. Season "01" equals 1 as an
    // integer, but episode "02" is compared with the text "2" and keeps nothing. A row that
    // matches nothing gives an empty list; no condition is loosened in this function.
    const Case cases[] = {
        {QString("Lost"), QString("1"), QString("2"), {"Lost 1x2"}},
        {std::nullopt, QString("1"), QString("2"), {"Lost 1x2", "Lost Girl 1x2"}},
        {QString("Lost"), QString("01"), std::nullopt, {"Lost 1x1", "Lost 1x2"}},  // seasons compare as integers
        {QString("Lost"), std::nullopt, QString("1"), {"Lost 1x1", "Lost 2x1"}},
        {QString("Lost"), QString(""), QString(""), {"Lost 1x1", "Lost 1x2", "Lost 2x1"}},  // empty counts as not given
        {QString("Lost"), QString("1"), QString("02"), {}},  // episodes compare as text
        {QString("lost"), std::nullopt, std::nullopt, {}},   // the series name exactly
        {std::nullopt, std::nullopt, std::nullopt, {"Lost 1x1", "Lost 1x2", "Lost 2x1", "Lost Girl 1x2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.series.value_or("-").toStdString() + "/" + c.season.value_or("-").toStdString() + "/"
                     + c.episode.value_or("-").toStdString());
        EXPECT_EQ(names(iTunesStore::filterResult(all, c.series, c.season, c.episode)), c.kept);
    }
}

TEST_F(StoreProvider, AnEmptySearchFallsBackToTheUSAStore)
{
    // The three addresses in the order they are asked: the season in the chosen store, the season
    // in the USA with the English word, then the whole show there.
    const QString de = "/store/search?country=DE&lang=de&term=Caf%C3%A9%20Show%20staffel%201&attribute=tvSeasonTerm"
                       "&entity=tvEpisode&limit=200";
    const QString usSeason = "/store/search?country=US&lang=en&term=Caf%C3%A9%20Show%20season%201"
                             "&attribute=tvSeasonTerm&entity=tvEpisode&limit=200";
    const QString usShow =
        "/store/search?country=US&lang=en&term=Caf%C3%A9%20Show&attribute=showTerm&entity=tvEpisode&limit=200";
    server.route(de, FakeResponse::json(kNoResults));
    server.route(usSeason, FakeResponse::json(kNoResults));
    server.route(usShow, answer("show_search_us.json"));

    // Nothing in Germany, nothing for the season in the USA: the whole show
    // in the USA, asked and filtered without the season. Its series name is
    // another, so the filter drops the name too.
    const auto results = store.searchTVSeries(QString::fromUtf8("Café Show"), "Germany (German)", QString("1"), std::nullopt);
    ASSERT_TRUE(results);
    EXPECT_EQ(server.requests(), QStringList({de, usSeason, usShow}));
    // Season 1 was asked for, yet "Third Season Pilot" is kept, which shows that the last step
    // filters by no season.
    EXPECT_EQ(names(*results), QStringList({"Pilot", "Second", "Third Season Pilot"}));
    // The tag names the store that answered, not the one that was chosen.
    EXPECT_EQ(tag(results->at(0), "iTunes Country"), "143441");

    // Nothing anywhere: an empty list after exactly those three requests
    // (the cache answers them now; a fresh cache sends them again).
    server.route(usShow, FakeResponse::json(kNoResults));
    VNDownloadCache::shared().removeAll();
    server.resetCounts();
    const auto none = store.searchTVSeries(QString::fromUtf8("Café Show"), "Germany (German)", QString("1"), std::nullopt);
    // The list exists and is empty, because all three requests succeeded. No list at all would
    // mean a failure, as in the last step of this test.
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());
    EXPECT_EQ(server.requests(), QStringList({de, usSeason, usShow}));

    // A failed request is nothing, and asks no other store.
    server.route(de, FakeResponse::error(500));
    VNDownloadCache::shared().removeAll();
    server.resetCounts();
    // Only an empty list leads to the next store. The 500 in Germany gives no list, so the search
    // ends after one request.
    EXPECT_FALSE(store.searchTVSeries(QString::fromUtf8("Café Show"), "Germany (German)", QString("1"), std::nullopt));
    EXPECT_EQ(server.requests(), QStringList{de});
}

TEST_F(StoreProvider, TheEpisodeLoadAddsTheSeriesDescription)
{
    auto result = std::make_shared<KRMetadata>();
    result->setTag(QString("7702"), "playlistID");
    // No TV store chosen: nothing, and no request.
    EXPECT_EQ(store.loadTVMetadata(result, "USA (English)"), nullptr);
    EXPECT_EQ(server.totalHits(), 0);

    setSetting("VNMetadataPreference|TV|iTunes Store|Language", "Germany (German)");
    server.route("/store/lookup?country=DE&lang=de&id=7702", answer("lookup.json"));
    EXPECT_EQ(store.loadTVMetadata(result, "ignored"), result);
    EXPECT_EQ(tag(result, "Series Description"), QString::fromUtf8("Ein Café in Köln & seine Gäste."));

    // An id that is not digits never reaches a request.
    for (const char* id : {"12/../x", "7702&id=1", ""}) {
        auto odd = std::make_shared<KRMetadata>();
        odd->setTag(QString(id), "playlistID");
        server.resetCounts();
        EXPECT_EQ(store.loadTVMetadata(odd, "ignored"), odd) << id;
        EXPECT_EQ(server.totalHits(), 0) << id;
        EXPECT_FALSE(odd->tagsDict().contains("Series Description"));
    }
}

TEST_F(StoreProvider, QuickSearchesNeedAStoreSetting)
{
    EXPECT_EQ(iTunesStore::quickiTunesSearchMovie("Up"), nullptr);
    EXPECT_EQ(iTunesStore::quickiTunesSearchTV("Lost", "Pilot"), nullptr);
    EXPECT_EQ(server.totalHits(), 0);

    setSetting("VNMetadataPreference|Movie|iTunes Store|Language", "USA (English)");
    // The quick movie search uses the general store address and not the one for movie searches.
    // The answer holds three results and the first is returned.
    server.routePath("/store/search", answer("movie_search.json"));
    const auto first = iTunesStore::quickiTunesSearchMovie(QString::fromUtf8("Amélie"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(tag(first, "Name"), QString::fromUtf8("Amélie"));
    EXPECT_EQ(first->artworkProviderNames(), QStringList{"iTunes"});
}

// A store page written for the test: the fake server's address stands in
// its DOCTYPE.
QByteArray moviePage(const FakeHttpServer& server)
{
    QFile file(answerFile("movie_page.html"));
    // EXPECT and not ASSERT, because gtest allows ASSERT only in functions that return void. A
    // file that cannot be opened fails the test and gives an empty page.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll().replace("@SERVER@", server.baseUrl().toString().toUtf8());
}

TEST_F(StoreProvider, TheMovieLoadReadsPeopleAndCopyrightFromThePage)
{
    server.route("/store/us/movie/amelie/id1", FakeResponse::ok(moviePage(server), "text/html"));
    // The page's DTD is served for real, so that a fetch of it would succeed and be counted.
    server.route("/evil.dtd", FakeResponse::ok("<!ENTITY leak 'leaked'>", "application/xml-dtd"));
    auto result = std::make_shared<KRMetadata>();
    result->setTag(server.url("store/us/movie/amelie/id1").toString(), "iTunes URL");
    result->setTag(QString("Kept Writer"), "Screenwriters");
    EXPECT_EQ(store.loadMovieMetadata(result, "ignored"), result);

    // The entity stays as the plain text "&xxe;" in the name, and the no-break spaces around the
    // "&" are kept.
    EXPECT_EQ(tag(result, "Cast"), QString::fromUtf8("Audrey Tautou, Mathieu Kassovitz, Rufus\u00a0&\u00a0Co, "
                                                     "Yolande Moreau &xxe;"));
    EXPECT_EQ(tag(result, "Director"), "Jean-Pierre Jeunet");
    EXPECT_EQ(tag(result, "Artist"), "Jean-Pierre Jeunet");
    EXPECT_EQ(tag(result, "Producers"), "Claudie Ossard, Arne Meerkamp van Embden");
    // A block with no names leaves the tag as it was.
    EXPECT_EQ(tag(result, "Screenwriters"), "Kept Writer");
    // The last copyright line wins, trimmed of its rights phrase and " by ".
    EXPECT_EQ(tag(result, "Copyright"), QString::fromUtf8("© 2001 Victoires Productions UGC"));
    // The page's DTD and entities were never fetched or expanded.
    EXPECT_EQ(server.hits("/evil.dtd"), 0);
    EXPECT_FALSE(tag(result, "Cast").contains("root:"));
}

TEST(StorePage, ReadPeopleTakesTheFirstBlockThatIsXML)
{
    // The block is found by the start of its metrics-loc value: "Titledbox_Actor2" would match too
    // but comes second, and "Other_Titledbox_Actor" does not start that way. Links inside a span
    // count as well, and text split by inner tags is joined, so the first name is "First Bold".
    const QByteArray html = R"(<html><body>
        <div metrics-loc="Titledbox_Actor"><a>First <b>Bold</b></a> <span><a>Second</a></span></div>
        <div metrics-loc="Titledbox_Actor2"><a>Later</a></div>
        <div metrics-loc="Other_Titledbox_Actor"><a>Not a match</a></div>
        </body></html>)";
    const auto page = VNHTMLDocument::parse(html);
    ASSERT_TRUE(page);
    EXPECT_EQ(iTunesStore::readPeople("Actor", page.get()), QStringList({"First Bold", "Second"}));
    // No matching block, no page, and a role whose quote would end the search text early all give
    // nothing.
    EXPECT_FALSE(iTunesStore::readPeople("Director", page.get()));
    EXPECT_FALSE(iTunesStore::readPeople("Actor", nullptr));
    EXPECT_FALSE(iTunesStore::readPeople("Actor') or ('", page.get()));
    EXPECT_FALSE(VNHTMLDocument::parse(QByteArray()));

    // A block whose markup is no XML document by itself is passed over for
    // the next one: HTML lets through what XML refuses.
    for (const char* refused : {R"(<div metrics-loc="Titledbox_Actor" fb:app="1"><a>Skipped</a></div>)",
                                R"(<div metrics-loc="Titledbox_Actor"><!-- a -- b --><a>Skipped</a></div>)"}) {
        SCOPED_TRACE(refused);
        // The first refused block uses the prefix fb without declaring it, the second has "--"
        // inside a comment; XML forbids both. The refused block stands first, so "Taken" is
        // reached only by going on after it.
        const auto mixed = VNHTMLDocument::parse(QByteArray("<html><body>") + refused
                                                 + R"(<div metrics-loc="Titledbox_Actors"><a>Taken</a></div>)");
        ASSERT_TRUE(mixed);
        EXPECT_EQ(iTunesStore::readPeople("Actor", mixed.get()), QStringList{"Taken"});
    }
}

TEST_F(StoreProvider, MoviePagesComeOnlyFromTheStore)
{
    // A page that would fill in tags if it were read, so an unchanged result means that it was
    // not.
    server.route("/elsewhere/page", FakeResponse::ok(moviePage(server), "text/html"));
    // The first address is on the allowed host, and only its redirect goes to another name of the
    // same server.
    server.route("/store/moved", FakeResponse::redirect(302, "http://localhost:" + QByteArray::number(server.port())
                                                                 + "/elsewhere/page"));
    FakeResponse huge;
    huge.hugeBytes = iTunesStore::kMaxPageBytes + 1;
    server.route("/store/huge", huge);
    const QString port = QString::number(server.port());
    struct Case {
        const char* name;
        QString url;
    };
    // The local file is the fixture itself and can be opened, so it is refused for its scheme and
    // not for being absent.
    const Case cases[] = {
        {"another host", "http://localhost:" + port + "/elsewhere/page"},
        {"a redirect to another host", server.url("store/moved").toString()},
        {"a local file", "file://" + answerFile("movie_page.html")},
        {"another scheme", "ftp://127.0.0.1:" + port + "/elsewhere/page"},
        {"not an address", "::"},
        {"a page over the size cap", server.url("store/huge").toString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = std::make_shared<KRMetadata>();
        result->setTag(c.url, "iTunes URL");
        EXPECT_EQ(store.loadMovieMetadata(result, "ignored"), result);
        EXPECT_EQ(result->tagsDict().keys(), QStringList{"iTunes URL"});
    }
    EXPECT_EQ(server.hits("/elsewhere/page"), 0);
}

// Failed or unexpected answers: searches give nothing, loads the result as
// it was. (A hang is in the threads test: it ends by a cancel.)
TEST_F(StoreProvider, FailedAnswersGiveNothing)
{
    // Valid JSON when whole; after 20 bytes it is neither complete nor parseable.
    FakeResponse truncated = FakeResponse::json(R"({"resultCount": 1, "results": [{"wrapperType": "track"}]})");
    truncated.cutAfter = 20;
    FakeResponse huge;
    huge.hugeBytes = 33 * 1024 * 1024;  // past the fetch helper's cap
    struct Case {
        const char* name;
        FakeResponse response;
        bool success;  // a complete 2xx answer, which the cache keeps
    };
    // The last two rows are complete answers with status 200 whose content is unusable. They end
    // as nothing too, but the cache may keep them, so the check for an empty cache folder is left
    // out.
    const Case cases[] = {
        {"404", FakeResponse::error(404, R"({"results": []})"), false},
        {"500", FakeResponse::error(500), false},
        {"truncated", truncated, false},
        {"huge", huge, false},
        {"garbage", FakeResponse::ok("<html>Service Unavailable</html>", "text/html"), true},
        {"a JSON array", FakeResponse::json("[1, 2]"), true},
    };
    setSetting("VNMetadataPreference|Movie|iTunes Store|Language", "USA (English)");
    setSetting("VNMetadataPreference|TV|iTunes Store|Language", "USA (English)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, answers kept from an earlier row would be used and the new response never
        // asked for.
        VNDownloadCache::shared().removeAll();
        server.routePath("/find/search", c.response);
        server.routePath("/store/search", c.response);
        server.routePath("/store/lookup", c.response);
        server.resetCounts();
        EXPECT_FALSE(store.searchMovie("Up", "USA (English)"));
        EXPECT_FALSE(store.searchTVSeries("Lost", "USA (English)", QString("1"), QString("2")));
        EXPECT_EQ(iTunesStore::quickiTunesSearchMovie("Up"), nullptr);
        EXPECT_EQ(iTunesStore::quickiTunesSearchTV("Lost", "Pilot"), nullptr);
        auto result = std::make_shared<KRMetadata>();
        result->setTag(QString("42"), "playlistID");
        EXPECT_EQ(store.loadTVMetadata(result, "ignored"), result);
        EXPECT_EQ(result->tagsDict().keys(), QStringList{"playlistID"});
        // Five calls with five different addresses, one request each. An episode search that took
        // the failure for an empty answer would go on to the whole-show request and raise the
        // count.
        EXPECT_EQ(server.totalHits(), 5);  // no fallback after a failure
        // A failed answer is never cached.
        if (!c.success)
            EXPECT_TRUE(QDir(VNDownloadCache::shared().folder()).entryList(QDir::Files).isEmpty());
    }
}

}  // namespace
