// The film-site provider against the fake server: the country menu, the
// movie and episode searches with their exact requests, what each answer
// maps to, and every failed or odd answer ending as an empty result.
#include "metadata/Tolvane.h"

#include <gtest/gtest.h>

#include "framework/model/KRMetadata.h"
#include "metadata/VNMetadataSettings.h"
#include "metadata/VNRatings.h"
#include "tests/metadata/support/provider_test.h"

using namespace std::chrono_literals;
using vantrel::test::FakeHttpServer;
using vantrel::test::FakeResponse;

namespace {

// The path starts from a directory fixed at build time, so the fixtures are found whatever the
// working directory is. The macro is joined to the next literal by the preprocessor, so it must
// expand to a string literal.
QString answer(const char* name)
{
    return QStringLiteral(VANTREL_SOURCE_DIR "/tests/metadata/fixtures/tolvane/") + QLatin1String(name);
}

// The key holds characters a query must escape.
const char* const kCountries = "/api.php?a=constJson&const=country&_apikey=k%26y%201";

// A missing key gives an empty string here, because an invalid QVariant converts to one. An absent
// tag and an empty tag therefore look alike; tests that must tell them apart compare the whole
// dictionary.
QString tag(const KRMetadata& metadata, const char* key)
{
    return metadata.tagsDict().value(QLatin1String(key)).toString();
}

// Each test gets a new fixture object, so no provider is carried from one test to the next. The
// settings written in SetUp send the provider's requests to the fake server, whose record of
// requests the tests then compare.
class TolvaneTest : public vantrel::test::ProviderTest {
protected:
    void SetUp() override
    {
        // GoogleTest runs only the most derived SetUp, so the base one has to be called here by
        // hand.
        ProviderTest::SetUp();
        // The answers carry Russian ratings even when the search is for another country, so the
        // rating table must not be narrowed to one country.
        vantrel::test::setSetting(VNRatingsCountry, VNAllCountries);
        vantrel::test::setSetting(serviceAddressSettingKey(VNMetadataService::Tolvane), server.baseUrl().toString());
        // The key is stored raw and shows up in the expected addresses as "k%26y%201". Left
        // unescaped, its "&" would end the parameter and begin another one.
        vantrel::test::setSetting(serviceKeySettingKey(VNMetadataService::Tolvane), "k&y 1");
        // This bounds the wait in the test with a hanging answer, where three calls in a row get
        // no reply.
        provider->setRequestTimeout(1500ms);
    }

    // The member is built before SetUp stores the address and the key, so the tests also depend on
    // the provider reading these settings after its construction.
    std::shared_ptr<Tolvane> provider = std::make_shared<Tolvane>();
};

TEST(TolvaneEntries, TheCountryCodeIsInTheLastParentheses)
{
    // The expected code is optional, so "no code" stays distinct from an empty code: "Россия ()"
    // must give nothing, not an empty string.
    struct Case {
        const char* entry;
        std::optional<QString> code;
    };
    for (const Case& c : {
             // In "Korea (South) (KR)" the first pair holds "South" and only the last one counts.
             // The pair need not end the entry, and blanks inside it are kept, as " JM " shows. A
             // missing bracket on either side gives no code.
             Case{"Россия (RU)", QString("RU")},
             Case{"Korea (South) (KR)", QString("KR")},
             Case{"(RU) Россия", QString("RU")},
             Case{"Ямайка ( JM )", QString(" JM ")},
             Case{"Россия", std::nullopt},
             Case{"Россия ()", std::nullopt},
             Case{"Россия (RU", std::nullopt},
             Case{"Россия RU)", std::nullopt},
             Case{"", std::nullopt},
         }) {
        EXPECT_EQ(Tolvane::extractCountryCode(QString::fromUtf8(c.entry)), c.code) << c.entry;
    }
}

TEST(TolvaneEntries, WhatCountsAsNotAvailable)
{
    EXPECT_FALSE(Tolvane::checkForNA(QJsonValue("Амели")));
    EXPECT_FALSE(Tolvane::checkForNA(QJsonValue("N/A")));  // only the site's own mark
    // An undefined value is what a JSON object returns for a missing key, so an absent field is
    // treated like one marked "n/a". Numbers, booleans and lists count as not available too, since
    // only a non-empty text can be copied.
    for (const QJsonValue& value : {QJsonValue("n/a"), QJsonValue(""), QJsonValue(12), QJsonValue(true),
                                    QJsonValue(QJsonValue::Null), QJsonValue(QJsonValue::Undefined),
                                    QJsonValue(QJsonArray{"a"})})
        EXPECT_TRUE(Tolvane::checkForNA(value)) << value.toVariant().toString().toStdString();
}

TEST_F(TolvaneTest, TheCountryListMakesTheMenuAndIsCached)
{
    // The route is the complete target with its query, so a request with a differently escaped key
    // would not be counted as a hit on it.
    server.route(kCountries, FakeResponse::fromFile(answer("countries.json"), "application/json"));
    const QStringList expected{"Korea (South) (KR)", "Россия (RU)", "USA (US)"};  // a number is no name
    EXPECT_EQ(provider->languages(), expected);
    EXPECT_EQ(MetadataImporter::languagesForProvider("Tolvane"), expected);
    // Two lookups, one on the object and one by provider name, cost a single request, so the
    // second was answered without asking the server.
    EXPECT_EQ(server.hits(kCountries), 1);
    // The menu's entries give back their codes.
    EXPECT_EQ(Tolvane::extractCountryCode(expected.first()), "KR");
}

TEST_F(TolvaneTest, AMovieSearchCopiesWhatTheSiteHas)
{
    // The term is sent as UTF-8 with percent escapes: "é" becomes %C3%A9, "&" %26 and the quotes
    // %22. The "RU" is cut out of the menu entry passed as the second argument.
    const QString target =
        "/api.php?a=guestVantrelFilm&term=Am%C3%A9lie%20%26%20%22Le%20Fabuleux%22%20Destin&lang=RU&_apikey=k%26y%201";
    server.route(target, FakeResponse::fromFile(answer("film.json"), "application/json"));

    const auto results = provider->searchMovie(QString::fromUtf8("Amélie & \"Le Fabuleux\" Destin"),
                                               QString::fromUtf8("Россия (RU)"));
    // Comparing the whole list proves that this was the only request and that its parameters came
    // in this order. The country list, for one, was not asked for first.
    ASSERT_EQ(server.requests(), QStringList{target});
    ASSERT_TRUE(results.has_value());
    ASSERT_EQ(results->size(), 2);

    const KRMetadata& film = *results->at(0);
    EXPECT_EQ(film.mediaKind(), 9);
    // The dictionary is compared as a whole, so a tag that should have been left out fails the
    // test just as a missing one does.
    const QVariantMap expected{
        {"Name", QString::fromUtf8("Амели")},
        {"Genre", QString::fromUtf8("комедия, мелодрама")},
        {"Release Date", "2001-04-25"},
        {"Description", QString::fromUtf8("Застенчивая официантка решает изменить жизнь окружающих.")},
        {"Rating Annotation", QString::fromUtf8("для зрителей старше 16 лет")},
        {"Studio", "Claudie Ossard Productions"},
        {"Cast", QString::fromUtf8("Одри Тоту, Матьё Кассовиц")},
        {"Director", QString::fromUtf8("Жан-Пьер Жёне")},
        {"Producers", QString::fromUtf8("Клоди Оссар")},
        {"Screenwriters", QString::fromUtf8("Гийом Лоран, Жан-Пьер Жёне")},
        {"XID", "tolvane:film:10542"},
        {"Sort Name", QString::fromUtf8("Амели")},
    };
    // The rating is taken out of this local copy because its value is an index into the rating
    // table, which is checked through the table below.
    QVariantMap tags = film.tagsDict();
    const QVariant rating = tags.take("Rating");
    // "Artist" and "Copyright" are "n/a", "Long Description" empty, the
    // numeric "contentID" no text, "Comments" not asked for.
    EXPECT_EQ(tags, expected);

    // "16+" with the code "RU", no country name: found without the country.
    VNRatings* ratings = VNRatings::defaultManager();
    ASSERT_NE(ratings, nullptr);
    // A missing or unreadable rating converts to 0, so the check for a positive index keeps it
    // from passing as the first row.
    const qint64 index = rating.toLongLong();
    ASSERT_GT(index, 0);
    EXPECT_EQ(ratings->ratings().value(index), "Russia movie & TV: 16+");
    // The display rows and the iTunes codes are parallel lists, so one index must pick matching
    // entries from both.
    EXPECT_EQ(film.ratingiTunesCode(), ratings->iTunesCodes().value(index));

    // Only addresses that may be fetched, in the site's order.
    EXPECT_EQ(film.artworkThumbURLs(), QList<QUrl>({QUrl("http://img.tolvane.test/p/10542-s.jpg"),
                                                    QUrl("https://img.tolvane.test/k/10542-s.jpg")}));
    // Thumbnails, full-size images and provider names are read by position, so an image that is
    // skipped has to be missing from all three lists.
    EXPECT_EQ(film.artworkFullsizeURLs(), QList<QUrl>({QUrl("http://img.tolvane.test/p/10542.jpg"),
                                                       QUrl("https://img.tolvane.test/k/10542.jpg")}));
    EXPECT_EQ(film.artworkProviderNames(), QStringList({"Tolvane|poster", QString::fromUtf8("Кинопоиск")}));

    // The name stays even when the site has none; nothing else does.
    const KRMetadata& second = *results->at(1);
    // Not even a "Sort Name" is made here, although the first film has one.
    EXPECT_EQ(second.tagsDict(), QVariantMap({{"Name", "n/a"}}));
    EXPECT_TRUE(second.artworkThumbURLs().isEmpty());

    // Searches are never answered from the cache; the loads add nothing.
    provider->searchMovie(QString::fromUtf8("Amélie & \"Le Fabuleux\" Destin"), QString::fromUtf8("Россия (RU)"));
    EXPECT_EQ(server.hits(target), 2);
    // The comparison is between shared pointers, so the load must hand back the very same object
    // and not an equal copy.
    EXPECT_EQ(provider->loadMovieMetadata(results->at(0), "Россия (RU)"), results->at(0));
    EXPECT_EQ(server.totalHits(), 2);
}

TEST_F(TolvaneTest, AnEpisodeSearchCopiesWhatTheSiteHas)
{
    // Season and episode are texts and go out unchanged apart from escaping: "1/2" becomes 1%2F2
    // and the blank in " 2" is kept as %20. They follow the key, at the end of the query.
    const QString target = "/api.php?a=guestVantrelTVShow&term=%D0%A8%D0%BE%D1%83%20%27%D0%AF%27%20%26%20Co"
                           "&lang=KR&_apikey=k%26y%201&season=1%2F2&episode=%202";
    server.route(target, FakeResponse::fromFile(answer("episodes.json"), "application/json"));

    const auto results = provider->searchTVSeries(QString::fromUtf8("Шоу 'Я' & Co"), "Korea (South) (KR)",
                                                  QString("1/2"), QString(" 2"));
    ASSERT_EQ(server.requests(), QStringList{target});
    ASSERT_TRUE(results.has_value());
    ASSERT_EQ(results->size(), 2);  // "count" is 2: the third record is not taken

    const KRMetadata& pilot = *results->at(0);
    EXPECT_EQ(pilot.mediaKind(), 10);
    QVariantMap tags = pilot.tagsDict();
    const QVariant rating = tags.take("Rating");
    const QVariantMap expected{
        {"Name", QString::fromUtf8("Пилот")},
        {"Artist", QString::fromUtf8("Шоу")},
        {"Album Artist", QString::fromUtf8("Шоу")},
        {"Album", QString::fromUtf8("Шоу, сезон 1")},
        {"Genre", QString::fromUtf8("драма")},
        {"Release Date", "2010-09-01"},
        {"Track #", "1/10"},
        {"TV Show", QString::fromUtf8("Шоу")},
        {"TV Episode #", "1"},
        {"TV Network", QString::fromUtf8("Первый канал")},
        {"TV Episode ID", "101"},
        {"TV Season", "1"},
        {"Description", QString::fromUtf8("Начало.")},
        {"Long Description", QString::fromUtf8("Начало истории.")},
        {"contentID", "7001"},
        {"Sort Name", QString::fromUtf8("Пилот")},
        {"Sort Album", QString::fromUtf8("Шоу 1")},
        {"Sort TV Show", QString::fromUtf8("Шоу")},
    };
    EXPECT_EQ(tags, expected);
    // The search was made for Korea, yet the row is a Russian one: the rating does not follow the
    // country of the search.
    EXPECT_EQ(VNRatings::defaultManager()->ratings().value(rating.toLongLong()), "Russia movie & TV: 12+");
    EXPECT_EQ(pilot.artworkFullsizeURLs(), QList<QUrl>{QUrl("http://img.tolvane.test/e/7001.jpg")});
    EXPECT_EQ(pilot.artworkProviderNames(), QStringList{"Tolvane|episode"});

    // Images that are no list give no artwork.
    EXPECT_EQ(tag(*results->at(1), "Name"), QString::fromUtf8("Второй"));
    EXPECT_TRUE(results->at(1)->artworkThumbURLs().isEmpty());
    EXPECT_EQ(provider->loadTVMetadata(results->at(1), "Korea (South) (KR)"), results->at(1));
}

TEST_F(TolvaneTest, TheEpisodeCountDecidesHowManyRecordsAreTaken)
{
    // The records are numbered, so the test can tell which ones were kept: for 2 the text is
    // {"Name": "E1"},{"Name": "E2"}. The caller adds the brackets.
    auto records = [](int n) {
        QByteArray list;
        for (int i = 1; i <= n; ++i)
            list += (i > 1 ? "," : "") + QByteArray(R"({"Name": "E)") + QByteArray::number(i) + "\"}";
        return list;
    };
    struct Case {
        // The count is raw JSON text, which lets a case send a quoted number, a word, null or a
        // fraction.
        QByteArray count;
        int records;
        std::optional<int> results;  // nothing: no result list at all
    };
    for (const Case& c : {
             // The result size is the smaller of the count and the number of records, with
             // fractions cut off: 3 of 5 gives 3, 5 of 3 gives 3, 2.7 gives 2. A count below one
             // or one that is no number gives no list. A value like 1e300 must be limited before
             // it becomes an integer, because C++ leaves such a conversion undefined.
             Case{"3", 5, 3},
             Case{"5", 3, 3},
             Case{"\"2\"", 3, 2},
             Case{"0", 3, std::nullopt},
             Case{"-1", 3, std::nullopt},
             Case{"\"many\"", 3, std::nullopt},
             Case{"null", 3, std::nullopt},
             Case{"2.7", 3, 2},
             Case{"1e300", 3, 3},  // beyond any count: the whole list
             Case{"-1e300", 3, std::nullopt},
         }) {
        SCOPED_TRACE(c.count.constData());
        // This route goes by the path alone, so it answers whatever the query is. Setting it again
        // in each pass puts the new count in place of the last one.
        server.routePath("/api.php", FakeResponse::json(R"({"data": {"count": )" + c.count + R"(, "episodes": [)"
                                                        + records(c.records) + "]}}"));
        // No season or episode: both are sent empty.
        const auto results = provider->searchTVSeries("Show", "USA (US)", std::nullopt, std::nullopt);
        EXPECT_EQ(server.requests().last(),
                  "/api.php?a=guestVantrelTVShow&term=Show&lang=US&_apikey=k%26y%201&season=&episode=");
        // This is fatal so that the result is only dereferenced below when it really holds a list.
        ASSERT_EQ(results.has_value(), c.results.has_value());
        if (c.results) {
            ASSERT_EQ(results->size(), *c.results);
            // With 5 records and a count of 3 the last name must be "E3", which shows that records
            // are taken from the front.
            EXPECT_EQ(tag(*results->last(), "Name"), "E" + QString::number(*c.results));
        }
    }
}

TEST_F(TolvaneTest, FailedOrOddAnswersGiveEmptyResults)
{
    FakeResponse hang;
    hang.hang = true;
    FakeResponse cut = FakeResponse::fromFile(answer("film.json"), "application/json");
    // The reply breaks off inside the JSON, so the records that did arrive must not be used.
    cut.cutAfter = 100;
    struct Case {
        const char* name;
        FakeResponse response;
    };
    // The body sent with status 500 is a well-formed movie answer, so only a check of the status
    // can keep its record out of the results.
    const Case cases[] = {
        {"not found", FakeResponse::error(404)},
        {"server error", FakeResponse::error(500, R"({"data": [{"Name": "An error page"}]})")},
        {"truncated", cut},
        {"garbage", FakeResponse::ok("\x89PNG\r\n\x1a\n\0\0garbage")},
        {"empty body", FakeResponse::json("")},
        {"a list", FakeResponse::json(R"([{"Name": "X"}])")},
        {"data a text", FakeResponse::json(R"({"data": "n/a"})")},
        {"records no objects", FakeResponse::json(R"({"data": ["Name", 5, null]})")},
        {"hang", hang},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The country list is cached, so without this a list kept from an earlier pass could
        // answer instead of the response under test.
        VNDownloadCache::shared().removeAll();
        server.routePath("/api.php", c.response);
        const auto movies = provider->searchMovie("Title", "USA (US)");
        // The two searches report failure differently: the movie search returns a list that is
        // empty, the episode search returns no list at all. Callers have to handle both forms.
        ASSERT_TRUE(movies.has_value());
        EXPECT_TRUE(movies->isEmpty());
        EXPECT_FALSE(provider->searchTVSeries("Show", "USA (US)", QString("1"), QString("2")).has_value());
        EXPECT_TRUE(provider->languages().isEmpty());
    }
    // Each search given the other's answer, or episodes that are no list.
    server.routePath("/api.php", FakeResponse::json(R"({"data": {"count": 1, "episodes": [{"Name": "X"}]}})"));
    EXPECT_TRUE(provider->searchMovie("Title", "USA (US)").value().isEmpty());
    // In the first body "data" is a list, as for movies; in the second "episodes" is an object
    // although the count promises two records.
    for (const QByteArray& body : {QByteArray(R"({"data": [{"Name": "X"}]})"),
                                  QByteArray(R"({"data": {"count": 2, "episodes": {"Name": "X"}}})")}) {
        server.routePath("/api.php", FakeResponse::json(body));
        const auto episodes = provider->searchTVSeries("Show", "USA (US)", QString("1"), QString("2"));
        EXPECT_TRUE(!episodes || episodes->isEmpty()) << body.constData();
    }
}

TEST_F(TolvaneTest, AnEntryWithoutACodeAsksNothing)
{
    // A usable answer is ready on the server, so the empty result can only come from the missing
    // code and not from a failed request.
    server.routePath("/api.php", FakeResponse::fromFile(answer("film.json"), "application/json"));
    const auto movies = provider->searchMovie("Title", QString::fromUtf8("Россия"));
    ASSERT_TRUE(movies.has_value());
    EXPECT_TRUE(movies->isEmpty());
    EXPECT_FALSE(provider->searchTVSeries("Show", "Russia ()", QString("1"), QString("2")).has_value());
    EXPECT_EQ(server.totalHits(), 0);
}

}  // namespace
