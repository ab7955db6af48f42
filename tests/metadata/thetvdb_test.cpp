// The TV database provider against the fake server: series names, the
// episode search with its exact requests, its season and episode filter and
// its language, what an episode maps to, the artwork a load adds and in
// which order, values of answers that must not reach a request path, and
// failed answers ending as an empty result.
#include "metadata/TheTVDB.h"

#include <gtest/gtest.h>

#include "framework/model/KRMetadata.h"
#include "metadata/Tolvane.h"
#include "metadata/VNMetadataSettings.h"
#include "metadata/VNRatings.h"
#include "tests/metadata/support/provider_test.h"

using namespace std::chrono_literals;
using vantrel::test::FakeHttpServer;
using vantrel::test::FakeResponse;

namespace {

// Gives the path alone, so that the store's JSON answer can be served from the same folder with a
// content type of its own; xmlFile covers the rest.
QString answer(const char* name)
{
    return QStringLiteral(VANTREL_SOURCE_DIR "/tests/metadata/fixtures/thetvdb/") + QLatin1String(name);
}

FakeResponse xmlFile(const char* name)
{
    return FakeResponse::fromFile(answer(name), "text/xml");
}

const char* const kKey = "0123456789ABCDEF";
// The name search carries no key, which is why it is still sent when none is set.
const QString kSearch = "/api/GetSeries.php?seriesname=Show%20Name";
const QString kAll70001 = "/api/0123456789ABCDEF/series/70001/all/en.xml";
const QString kAll70003 = "/api/0123456789ABCDEF/series/70003/all/en.xml";
const QString kBanners70001 = "/api/0123456789ABCDEF/series/70001/banners.xml";

QString tag(const KRMetadata& metadata, const char* key)
{
    return metadata.tagsDict().value(QLatin1String(key)).toString();
}

// "<series id> <season>x<episode>" per result, in order.
QStringList summary(const std::optional<MetadataResults>& results)
{
    QStringList lines;
    // A failed search gives the same empty summary as one that found nothing, so tests that care
    // check has_value() first.
    for (const std::shared_ptr<KRMetadata>& m : results.value_or(MetadataResults()))
        lines.append(QStringLiteral("%1 %2x%3").arg(tag(*m, "TheTVDB Series ID"), tag(*m, "TV Season"),
                                                      tag(*m, "TV Episode #")));
    return lines;
}

// Looks a result up by its summary line. summary() writes one line per result in the same order,
// so the index fits both lists; the answer is null if the line is missing or the search failed.
std::shared_ptr<KRMetadata> episode(const std::optional<MetadataResults>& results, const QString& line)
{
    const QStringList lines = summary(results);
    const qsizetype at = lines.indexOf(line);
    return at < 0 ? nullptr : results->at(at);
}

class TheTVDBTest : public vantrel::test::ProviderTest {
protected:
    void SetUp() override
    {
        ProviderTest::SetUp();
        vantrel::test::setSetting(VNRatingsCountry, VNAllCountries);
        vantrel::test::setSetting(serviceAddressSettingKey(VNMetadataService::TheTVDB), server.baseUrl().toString());
        vantrel::test::setSetting(serviceKeySettingKey(VNMetadataService::TheTVDB), kKey);
        // The store whose image a load puts first.
        vantrel::test::setSetting(serviceAddressSettingKey(VNMetadataService::iTunesStore),
                                  server.url("store/").toString());
        vantrel::test::setSetting(tvLanguageSettingKey("iTunes Store"), "USA (English)");
        // Keeps the cases with a hanging answer short; they end with this timeout.
        provider->setRequestTimeout(1500ms);
    }

    // Series 70010, which the search answer also names, has no route: an exact search for "Show
    // Name" must not ask for it.
    void serveShow()
    {
        server.route(kSearch, xmlFile("series_search.xml"));
        server.route(kAll70001, xmlFile("all_70001.xml"));
        server.route(kAll70003, xmlFile("all_70003.xml"));
        server.route(kBanners70001, xmlFile("banners_70001.xml"));
    }

    QUrl image(const QString& path) const { return server.url("banners/" + path); }

    std::shared_ptr<TheTVDB> provider = std::make_shared<TheTVDB>();
};

TEST_F(TheTVDBTest, SeriesNamesForCompletion)
{
    const QString target = "/api/GetSeries.php?seriesname=Caf%C3%A9%20%22Noir%22%20%26%20Co";
    server.route(target, xmlFile("series_search.xml"));
    // In the answer's order; a series without a name is left out.
    const QStringList names{"Show Name: Origins", "Show Name", "Show Name"};
    // The language takes no part in a name search: this text and "Россия (RU)" below lead to the
    // same target, and so the second call finds it in the cache.
    EXPECT_EQ(provider->searchTVSeries(QString::fromUtf8("Café \"Noir\" & Co"), "ignored"), names);
    EXPECT_EQ(server.requests(), QStringList{target});

    // Every TV provider completes names from here.
    EXPECT_EQ(Tolvane().searchTVSeries(QString::fromUtf8("Café \"Noir\" & Co"), "Россия (RU)"), names);
    EXPECT_EQ(server.hits(target), 1);  // the second one came from the cache

    server.route("/api/GetSeries.php?seriesname=One",
                 FakeResponse::xml("<Data><Series><seriesid>5</seriesid><SeriesName>One</SeriesName></Series></Data>"));
    EXPECT_EQ(provider->searchTVSeries("One", "English"), QStringList{"One"});
    // A readable answer without a series gives an engaged, empty list; an unreadable one gives no
    // value, as the test of failed answers shows.
    server.route("/api/GetSeries.php?seriesname=None", FakeResponse::xml("<?xml version=\"1.0\"?><Data></Data>"));
    EXPECT_EQ(provider->searchTVSeries("None", "English"), QStringList());
}

TEST_F(TheTVDBTest, EpisodesOfTheSeasonAndEpisodeAskedFor)
{
    serveShow();
    // Grouped by series, and within a series in the order of its answer: season 0 stands behind
    // season 2 and is not sorted to the front.
    const QStringList everything{"70001 1x1", "70001 1x5", "70001 2x5", "70001 0x1", "70003 1x5", "70003 1x6"};
    struct Case {
        std::optional<QString> season;
        std::optional<QString> episode;
        QStringList found;
    };
    // With season 1 and episode 5 both series give one episode; season 1 alone gives two of each.
    // An empty text and no value mean the same for either argument. Combinations that match
    // nothing still give a list, not a failure.
    const Case cases[] = {
        // Both series named exactly "Show Name", in the answer's order.
        {QString("1"), QString("5"), {"70001 1x5", "70003 1x5"}},
        {QString("2"), QString("5"), {"70001 2x5"}},
        {QString("1"), QString(""), {"70001 1x1", "70001 1x5", "70003 1x5", "70003 1x6"}},
        {QString("1"), std::nullopt, {"70001 1x1", "70001 1x5", "70003 1x5", "70003 1x6"}},
        // An empty season takes every episode, whatever the number asked for.
        {QString(""), QString("5"), everything},
        {std::nullopt, QString("5"), everything},
        {std::nullopt, std::nullopt, everything},
        // Numbers are compared as text.
        {QString("01"), QString("5"), {}},
        {QString("1"), QString("05"), {}},
        {QString("3"), QString("1"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.season.value_or("(none)").toStdString() + " " + c.episode.value_or("(none)").toStdString());
        const auto results = provider->searchTVSeries("Show Name", "English", c.season, c.episode);
        ASSERT_TRUE(results.has_value());
        EXPECT_EQ(summary(results), c.found);
    }
    // The first search asked for the series and for both of its namesakes;
    // every later one came from the cache.
    EXPECT_EQ(server.requests(), QStringList({kSearch, kAll70001, kAll70003}));
}

TEST_F(TheTVDBTest, WithoutAnExactNameTheFirstSeriesIsTaken)
{
    // The names are compared with upper and lower case, so "show name" equals none of them. The
    // request keeps the text as typed, which makes this another target than kSearch.
    server.route("/api/GetSeries.php?seriesname=show%20name", xmlFile("series_search.xml"));
    // The file of series 70003 is served under 70010 on purpose: the results then show whether the
    // series id comes from the episode answer or from the search.
    server.route("/api/0123456789ABCDEF/series/70010/all/en.xml", xmlFile("all_70003.xml"));
    const auto results = provider->searchTVSeries("show name", "English", QString("1"), QString("6"));
    EXPECT_EQ(server.requests().last(), "/api/0123456789ABCDEF/series/70010/all/en.xml");
    EXPECT_EQ(server.totalHits(), 2);
    EXPECT_EQ(summary(results), QStringList{"70003 1x6"});  // the series of that answer
}

TEST_F(TheTVDBTest, TheEpisodesComeInTheLanguageAskedForOrInEnglish)
{
    server.route("/api/GetSeries.php?seriesname=One",
                 FakeResponse::xml("<Data><Series><seriesid>5</seriesid><SeriesName>One</SeriesName></Series></Data>"));
    struct Case {
        const char* language;
        const char* code;
    };
    for (const Case& c : {Case{"English", "en"}, Case{"French", "fr"}, Case{"Russian", "ru"},
                          // No two-letter code, or no such language.
                          Case{"Hawaiian", "en"}, Case{"Unknown", "en"}, Case{"Elvish", "en"}, Case{"", "en"}}) {
        // After the first round the search comes from the cache. The episode request is still sent
        // again for each "en", because its missing answer is not kept, so requests() has an entry
        // to compare.
        server.resetCounts();
        const auto results = provider->searchTVSeries("One", c.language, QString("1"), QString("1"));
        ASSERT_TRUE(results.has_value()) << c.language;  // the missing answer skips the series
        EXPECT_TRUE(results->isEmpty());
        EXPECT_EQ(server.requests().last(), QStringLiteral("/api/0123456789ABCDEF/series/5/all/%1.xml").arg(c.code))
            << c.language;
    }
}

TEST_F(TheTVDBTest, WhatAnEpisodeMapsTo)
{
    serveShow();
    const auto results = provider->searchTVSeries("Show Name", "English", std::nullopt, std::nullopt);
    const std::shared_ptr<KRMetadata> pilot = episode(results, "70001 1x1");
    ASSERT_TRUE(pilot);
    EXPECT_EQ(pilot->mediaKind(), 10);
    QVariantMap tags = pilot->tagsDict();
    // Rating is an index into the manager's list and not a text, so it is taken out of this copy
    // and checked by what it points to. The other tags are compared as a whole, which also catches
    // a tag nobody expected.
    const QVariant rating = tags.take("Rating");
    // Several values are derived: Album joins the show and the season ("Show Name, Season 1"),
    // Artist repeats the show, Track # the episode number, and TV Episode ID is the season
    // followed by the episode in two digits, so 2x5 gives 205 and 0x1 gives 001. Cast has the
    // series' actors before the guests.
    const QVariantMap expected{
        {"TheTVDB Series ID", "70001"},
        {"TV Show", "Show Name"},
        {"Series Description", "A show about names."},
        {"Genre", "Drama, Comedy"},
        {"TV Network", "VNT"},
        {"TV Season", "1"},
        {"TV Episode #", "1"},
        {"TV Episode ID", "101"},
        {"Name", "Pilot"},
        {"Release Date", "2010-09-01"},
        {"Description", "It begins."},
        {"Long Description", "It begins."},
        {"Track #", "1"},
        {"Director", "Dee Director"},
        {"Album", "Show Name, Season 1"},
        {"Artist", "Show Name"},
        {"Screenwriters", "Wes Writer, Wanda Writer"},
        {"Cast", "Ann Actor, Bob Actor, Gus Guest, Gail Guest"},
    };
    EXPECT_EQ(tags, expected);
    VNRatings* ratings = VNRatings::defaultManager();
    ASSERT_NE(ratings, nullptr);
    EXPECT_EQ(ratings->ratings().value(rating.toLongLong()), "USA TV: TV-PG");
    // ratings() and iTunesCodes() run in parallel, so one index serves both.
    EXPECT_EQ(pilot->ratingiTunesCode(), ratings->iTunesCodes().value(rating.toLongLong()));
    EXPECT_EQ(pilot->artworkThumbURLs(), QList<QUrl>{image("episodes/70001/1001.jpg")});
    EXPECT_EQ(pilot->artworkFullsizeURLs(), QList<QUrl>{image("episodes/70001/1001.jpg")});
    EXPECT_EQ(pilot->artworkProviderNames(), QStringList{"TheTVDB|episode"});

    // Cast from the series' actors and the episode's guests, whichever there are.
    struct Case {
        const char* episode;
        std::optional<QString> cast;
    };
    // Season 1 episode 5 of 70001 has actors but no guests, that of 70003 a guest but no actors,
    // and 1x6 neither: then the tag is left out.
    for (const Case& c : {Case{"70001 1x5", QString("Ann Actor, Bob Actor")}, Case{"70003 1x5", QString("Gus Guest")},
                          Case{"70003 1x6", std::nullopt}}) {
        const std::shared_ptr<KRMetadata> m = episode(results, c.episode);
        ASSERT_TRUE(m) << c.episode;
        const QVariant cast = m->tagsDict().value("Cast");
        EXPECT_EQ(cast.isValid() ? std::optional<QString>(cast.toString()) : std::nullopt, c.cast) << c.episode;
    }

    const std::shared_ptr<KRMetadata> later = episode(results, "70001 2x5");
    ASSERT_TRUE(later);
    EXPECT_EQ(tag(*later, "TV Episode ID"), "205");
    EXPECT_EQ(tag(*later, "Album"), "Show Name, Season 2");
    EXPECT_FALSE(later->tagsDict().contains("Director"));
    EXPECT_TRUE(later->artworkThumbURLs().isEmpty());  // an empty file name is no image
    EXPECT_EQ(tag(*episode(results, "70001 0x1"), "TV Episode ID"), "001");
    EXPECT_EQ(ratings->ratings().value(episode(results, "70003 1x5")->tagsDict().value("Rating").toLongLong()),
              "USA TV: TV-14");
}

TEST(TheTVDBPeople, BarSeparatedListsBecomeCommaSeparated)
{
    struct Case {
        const char* list;
        const char* names;
    };
    // Space around the whole list goes first, then one bar at each end, and the bars left over
    // become ", ". "|Ann||Bob|" is thus "Ann||Bob" and then "Ann, , Bob": the empty place stays.
    // Spaces inside the outer bars stay too.
    for (const Case& c : {Case{"|Drama|Comedy|", "Drama, Comedy"}, Case{"Drama", "Drama"},
                          Case{"  |Ann|\n", "Ann"}, Case{"|Ann||Bob|", "Ann, , Bob"}, Case{"||", ""},
                          Case{"", ""}, Case{"| Ann Lee | Bob |", " Ann Lee ,  Bob "}}) {
        EXPECT_EQ(TheTVDB::cleanPeopleList(c.list), c.names) << c.list;
    }
    // isNull() is needed because a null text compares equal to an empty one, so EXPECT_EQ could
    // not show that null stays null.
    EXPECT_TRUE(TheTVDB::cleanPeopleList(QString()).isNull());
}

TEST_F(TheTVDBTest, ValuesFromAnswersNeverLeaveTheirPlaceInAPath)
{
    // Ids that are not plain digits are never asked for.
    server.route("/api/GetSeries.php?seriesname=Odd", FakeResponse::xml(R"(<Data>
        <Series><seriesid>70001/../../70003</seriesid><SeriesName>Odd</SeriesName></Series>
        <Series><seriesid>7e3</seriesid><SeriesName>Odd</SeriesName></Series>
        <Series><seriesid></seriesid><SeriesName>Odd</SeriesName></Series>
        <Series><seriesid>42</seriesid><SeriesName>Odd</SeriesName></Series></Data>)"));
    QByteArray episodes = "<Data><Series><id>42</id><SeriesName>Odd</SeriesName></Series>";
    int number = 0;
    // The first three would leave "banners/": by climbing, by an absolute path and by a whole
    // address. The last stays below it.
    for (const char* filename : {"../../etc/passwd", "/etc/passwd", "http://elsewhere.test/a.jpg",
                                 "episodes/42/a b?c.jpg"})
        episodes += "<Episode><SeasonNumber>1</SeasonNumber><EpisodeNumber>" + QByteArray::number(++number)
                    + "</EpisodeNumber><filename>" + filename + "</filename></Episode>";
    server.route("/api/0123456789ABCDEF/series/42/all/en.xml", FakeResponse::xml(episodes + "</Data>"));
    const auto results = provider->searchTVSeries("Odd", "English", QString("1"), std::nullopt);
    // Of the four series named Odd only 42 has an id of plain digits; "7e3" could pass as a number
    // but is refused as well.
    EXPECT_EQ(server.requests(), QStringList({"/api/GetSeries.php?seriesname=Odd",
                                              "/api/0123456789ABCDEF/series/42/all/en.xml"}));
    // A refused file name costs the image, not the episode. The fatal check also guards the
    // indexes used below.
    ASSERT_EQ(summary(results), QStringList({"42 1x1", "42 1x2", "42 1x3", "42 1x4"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(results->at(i)->artworkThumbURLs().isEmpty()) << i;
    // A piece is encoded whole: its "?" cannot start a query.
    EXPECT_EQ(results->at(3)->artworkThumbURLs(), QList<QUrl>{server.url("banners/episodes/42/a%20b%3Fc.jpg")});

    // A load asks for the banners of digits only, and then asks nothing at all.
    server.resetCounts();
    auto odd = std::make_shared<KRMetadata>();
    odd->setTag(QStringLiteral("7/../1"), "TheTVDB Series ID");
    EXPECT_EQ(provider->loadTVMetadata(odd, "English"), nullptr);
    EXPECT_EQ(server.pathHits("/api/0123456789ABCDEF/series/7/../1/banners.xml"), 0);
    EXPECT_EQ(server.totalHits(), 0);

    // Without a key, nothing that needs one is asked for.
    vantrel::test::setSetting(serviceKeySettingKey(VNMetadataService::TheTVDB), QVariant());
    server.route(kSearch, xmlFile("series_search.xml"));
    const auto keyless = provider->searchTVSeries("Show Name", "English", QString("1"), QString("5"));
    // The name search itself succeeded, so this is an empty list; the two series with that name
    // are skipped for want of a key.
    ASSERT_TRUE(keyless.has_value());
    EXPECT_TRUE(keyless->isEmpty());
    EXPECT_EQ(server.requests(), QStringList{kSearch});
}

TEST_F(TheTVDBTest, FailedAnswersGiveNothing)
{
    FakeResponse hang;
    hang.hang = true;
    FakeResponse cut = xmlFile("series_search.xml");
    cut.cutAfter = 200;
    struct Case {
        const char* name;
        FakeResponse response;
    };
    const Case cases[] = {
        {"not found", FakeResponse::error(404, "<Data><Series><seriesid>1</seriesid></Series></Data>")},
        {"server error", FakeResponse::error(500)},
        {"truncated", cut},
        {"garbage", FakeResponse::ok("{\"not\": \"xml\"}")},
        {"unclosed", FakeResponse::xml("<Data><Series><seriesid>70001</seriesid>")},
        {"hang", hang},
    };
    // Served although no case gets that far: the count of zero after the loop shows that a failed
    // search stops before the episodes.
    server.route(kAll70001, xmlFile("all_70001.xml"));
    // An answer that is complete but no XML is kept like any other: each
    // case starts with an empty cache.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VNDownloadCache::shared().removeAll();
        server.route(kSearch, c.response);
        EXPECT_FALSE(provider->searchTVSeries("Show Name", "English").has_value());
        EXPECT_FALSE(provider->searchTVSeries("Show Name", "English", QString("1"), QString("5")).has_value());
    }
    EXPECT_EQ(server.hits(kAll70001), 0);

    // A series whose episodes cannot be had is skipped; the others stay.
    server.route(kSearch, xmlFile("series_search.xml"));
    // The same answers now go to the episodes of 70001 while the search succeeds. The cache is
    // emptied here too, or an answer from an earlier round could be used.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VNDownloadCache::shared().removeAll();
        server.route(kAll70001, c.response);
        server.route(kAll70003, xmlFile("all_70003.xml"));
        EXPECT_EQ(summary(provider->searchTVSeries("Show Name", "English", QString("1"), QString("5"))),
                  QStringList{"70003 1x5"});
    }
}

TEST_F(TheTVDBTest, ALoadPutsTheStoreImageFirstThenTheDatabasesOwn)
{
    serveShow();
    // The term is the show and the episode's own name, "Show Name" and "The Fifth". The language
    // is lower case here, unlike the EN of the movie search.
    const QString store = "/store/search?country=US&lang=en&term=Show%20Name%20The%20Fifth&entity=tvEpisode";
    server.route(store, FakeResponse::fromFile(answer("store_episode.json"), "application/json"));
    // Without a season the number 5 is ignored, so the results hold every episode, among them the
    // 2x5 used at the end.
    const auto results = provider->searchTVSeries("Show Name", "English", std::nullopt, QString("5"));
    const std::shared_ptr<KRMetadata> fifth = episode(results, "70001 1x5");
    ASSERT_TRUE(fifth);

    server.resetCounts();
    EXPECT_EQ(provider->loadTVMetadata(fifth, "English"), fifth);
    EXPECT_EQ(server.requests(), QStringList({store, kBanners70001}));
    // The store's image, the episode's, the banners of season 1 (not the
    // wide ones, not those of season 2), then every poster that stays below
    // "banners/".
    const QList<QUrl> own{image("episodes/70001/1005.jpg"), image("seasons/70001-1.jpg"),
                          image("seasons/70001-1-2.jpg"), image("posters/70001-1.jpg"), image("posters/70001-2.jpg")};
    EXPECT_EQ(fifth->artworkThumbURLs(),
              QList<QUrl>{QUrl("https://is1.mzstatic.test/image/thumb/show/name.100x100-75.jpg")} + own);
    EXPECT_EQ(fifth->artworkFullsizeURLs(), QList<QUrl>{QUrl("https://is1.mzstatic.test/image/thumb/show/name.jpg")} + own);
    EXPECT_EQ(fifth->artworkProviderNames(), QStringList({"iTunes", "TheTVDB|episode", "TheTVDB|season 1",
                                                          "TheTVDB|season 1", "TheTVDB|poster", "TheTVDB|poster"}));

    // No store answer and no image of its own: the database's banners alone.
    const std::shared_ptr<KRMetadata> later = episode(results, "70001 2x5");
    ASSERT_TRUE(later);
    // Its banner list comes from the same target as before and can be taken from the cache. Season
    // 2 has one banner, and the two posters belong to the whole series, so they appear again.
    EXPECT_EQ(provider->loadTVMetadata(later, "English"), later);
    EXPECT_EQ(later->artworkProviderNames(), QStringList({"TheTVDB|season 2", "TheTVDB|poster", "TheTVDB|poster"}));
    EXPECT_EQ(later->artworkFullsizeURLs(), QList<QUrl>({image("seasons/70001-2.jpg"), image("posters/70001-1.jpg"),
                                                         image("posters/70001-2.jpg")}));
}

TEST_F(TheTVDBTest, AnUnreadableBannerListLeavesTheArtworkAsItWas)
{
    serveShow();
    const auto results = provider->searchTVSeries("Show Name", "English", QString("1"), QString("5"));
    const std::shared_ptr<KRMetadata> fifth = episode(results, "70001 1x5");
    ASSERT_TRUE(fifth);
    // The readable failure stands last: "}{" is a complete answer and is kept by the cache, so a
    // case after it would not reach the server.
    for (const FakeResponse& failure : {FakeResponse::error(404), FakeResponse::error(500), FakeResponse::ok("}{")}) {
        server.route(kBanners70001, failure);
        // The object is the same in all three rounds, so a load that changed it before failing
        // would show in the next checks.
        EXPECT_EQ(provider->loadTVMetadata(fifth, "English"), nullptr);
        EXPECT_EQ(fifth->artworkThumbURLs(), QList<QUrl>{image("episodes/70001/1005.jpg")});
        EXPECT_EQ(fifth->artworkProviderNames(), QStringList{"TheTVDB|episode"});
    }
}

}  // namespace
