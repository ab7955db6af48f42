// The TV database and the film site through the provider base's background
// calls: a search from a file name to a metadata set with its artwork, and
// cancelled calls that deliver nothing.
#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include "framework/model/KRImage.h"
#include "framework/model/KRMetadata.h"
#include "metadata/MetadataImporter.h"
#include "metadata/TheTVDB.h"
#include "metadata/Tolvane.h"
#include "metadata/VNMetadataSettings.h"
#include "tests/metadata/support/provider_test.h"

using namespace std::chrono_literals;
using vantrel::test::FakeHttpServer;
using vantrel::test::FakeResponse;

namespace {

// The source folder is joined to the path at compile time, so the fixtures are found from any
// working directory.
QString answer(const char* name)
{
    return QStringLiteral(VANTREL_SOURCE_DIR "/tests/metadata/fixtures/") + QLatin1String(name);
}

// Collects what a provider delivers. Each callback raises the count, and the tests spin until it
// reaches the number they expect. The count is a plain int without a lock, which relies on the
// callbacks arriving on the thread that spins.
class Answers : public MetadataImporterCallback {
public:
    // The names themselves are not needed, but an unexpected call still shows in the count.
    void searchTVSeriesNameDone(const std::optional<QStringList>&) override { ++count; }
    void searchForResultsDone(const std::optional<MetadataResults>& found) override
    {
        // Stored before the count goes up, since the tests read the result as soon as they see the
        // new count.
        results = found;
        ++count;
    }
    void loadAdditionalMetadataDone(const std::shared_ptr<KRMetadata>& metadata) override
    {
        loaded = metadata;
        ++count;
    }

    int count = 0;
    std::optional<MetadataResults> results;
    std::shared_ptr<KRMetadata> loaded;
};

// Returns a value, so it can only use EXPECT_TRUE; the ASSERT macros need a void function.
QByteArray jpegOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPEG"));
    return bytes;
}

class ProvidersThreads : public vantrel::test::ProviderTest {
protected:
    // The base fixture goes first and the settings come after it. All four services get the
    // address of the local server, the store included, because the episode search below also asks
    // the store for artwork.
    void SetUp() override
    {
        ProviderTest::SetUp();
        vantrel::test::setSetting(VNRatingsCountry, VNAllCountries);
        for (const VNMetadataService service :
             {VNMetadataService::TheTVDB, VNMetadataService::Tolvane, VNMetadataService::iTunesStore,
              VNMetadataService::iTunesStoreSearch})
            vantrel::test::setSetting(serviceAddressSettingKey(service), server.baseUrl().toString());
        // This key turns up as a path segment in the routes of the episode test, so the two must
        // be changed together.
        vantrel::test::setSetting(serviceKeySettingKey(VNMetadataService::TheTVDB), "0123456789ABCDEF");
        vantrel::test::setSetting(serviceKeySettingKey(VNMetadataService::Tolvane), "key");
    }

    // Background work has to end before the base fixture is taken down, since a running call still
    // uses the server and the settings.
    void TearDown() override
    {
        ASSERT_TRUE(waitForBackgroundWork(10s));
        // Lets callbacks that are already queued run now, while everything they touch is still
        // there.
        vantrel::test::spinFor(20ms);
        ProviderTest::TearDown();
    }
};

// Follows one file name through parsing, search, loading and the download of the artwork. Each
// step takes its input from the result of the one before, so the first failing check shows where
// the chain broke.
TEST_F(ProvidersThreads, FromAFileNameToAnEpisodeWithItsArtwork)
{
    FakeResponse search = FakeResponse::fromFile(answer("thetvdb/series_search.xml"), "text/xml");
    // The search answer leads to two series of the same name, 70001 and 70003, which is why the
    // episode lists of both are served below.
    server.route("/api/GetSeries.php?seriesname=Show%20Name", search);
    server.route("/api/0123456789ABCDEF/series/70001/all/en.xml",
                 FakeResponse::fromFile(answer("thetvdb/all_70001.xml"), "text/xml"));
    server.route("/api/0123456789ABCDEF/series/70003/all/en.xml",
                 FakeResponse::fromFile(answer("thetvdb/all_70003.xml"), "text/xml"));
    server.route("/api/0123456789ABCDEF/series/70001/banners.xml",
                 FakeResponse::fromFile(answer("thetvdb/banners_70001.xml"), "text/xml"));
    const QByteArray still = jpegOf(64, 36);
    server.route("/banners/episodes/70001/1005.jpg", FakeResponse::ok(still, "image/jpeg"));
    // The store is asked with the show's name and the episode's title together, and the title "The
    // Fifth" is known only after the search. Country and language in this address come from the
    // setting "USA (English)" made below.
    server.route("/search?country=US&lang=en&term=Show%20Name%20The%20Fifth&entity=tvEpisode",
                 FakeResponse::fromFile(answer("thetvdb/store_episode.json"), "application/json"));
    vantrel::test::setSetting(tvLanguageSettingKey("iTunes Store"), "USA (English)");
    vantrel::test::setSetting(VNMetadataPreferenceTV, "TheTVDB");
    vantrel::test::setSetting(tvLanguageSettingKey("TheTVDB"), "English");

    const std::optional<VNFilenameInfo> info = MetadataImporter::parseFilename("[Group] Show Name - 05.mkv");
    ASSERT_TRUE(info.has_value());
    ASSERT_EQ(info->value("type"), "tv");
    const std::shared_ptr<MetadataImporter> provider = MetadataImporter::defaultTVProvider();
    // Checks that the provider was chosen by the setting made above: the cast gives null for any
    // other type.
    ASSERT_NE(std::dynamic_pointer_cast<TheTVDB>(provider), nullptr);

    auto answers = std::make_shared<Answers>();
    provider->searchTVSeries(info->value("seriesName"), MetadataImporter::defaultTVLanguage(), info->value("seasonNum"),
                             info->value("episodeNum"), answers);
    ASSERT_TRUE(vantrel::test::spinUntil([&] { return answers->count == 1; }));
    ASSERT_TRUE(answers->results.has_value());
    // Season 1, episode 5 of both series of that name.
    ASSERT_EQ(answers->results->size(), 2);
    const std::shared_ptr<KRMetadata> found = answers->results->first();
    EXPECT_EQ(found->mediaKind(), 10);
    EXPECT_EQ(found->tagsDict().value("TV Show").toString(), "Show Name");
    EXPECT_EQ(found->tagsDict().value("Name").toString(), "The Fifth");
    // Season 1 and episode 5 make "105": the episode number is padded to two digits. The file name
    // itself gave only "05".
    EXPECT_EQ(found->tagsDict().value("TV Episode ID").toString(), "105");

    provider->loadTVMetadata(found, MetadataImporter::defaultTVLanguage(), answers);
    // The same callback object is used again, so the count runs on from 1 to 2 instead of starting
    // over.
    ASSERT_TRUE(vantrel::test::spinUntil([&] { return answers->count == 2; }));
    // The set is completed in place: the pointer handed back is the one passed in, and the checks
    // below read it through found.
    ASSERT_EQ(answers->loaded, found);
    EXPECT_EQ(found->artworkProviderNames(),
              QStringList({"iTunes", "TheTVDB|episode", "TheTVDB|season 1", "TheTVDB|season 1", "TheTVDB|poster",
                           "TheTVDB|poster"}));
    ASSERT_EQ(found->artworkFullsizeURLs().size(), 6);
    // The store's entry at index 0 is left out, as its thumbnail need not be the full-size
    // address; for the other five both addresses are equal.
    EXPECT_EQ(found->artworkThumbURLs().mid(1), found->artworkFullsizeURLs().mid(1));

    // The chosen image, as the search window fetches it: through the cache.
    for (int i = 0; i < 2; ++i) {
        // Index 1 is "TheTVDB|episode", the still of 64 by 36 served above. It is fetched twice,
        // yet the server may count one request only: the second has to come from the cache.
        const auto bytes = MetadataImporter::downloadDataOrGetFromCache(found->artworkFullsizeURLs().at(1));
        ASSERT_TRUE(bytes.has_value());
        found->artworks().push_back(std::make_shared<KRImage>(*bytes, KRImageTypeJPEG));
    }
    EXPECT_EQ(server.hits("/banners/episodes/70001/1005.jpg"), 1);
    EXPECT_EQ(found->artworks().front()->image().size(), QSize(64, 36));
}

TEST_F(ProvidersThreads, ACancelledCallDeliversNothing)
{
    // The request is accepted but never answered, so it is surely still open when cancel() is
    // called.
    FakeResponse hang;
    hang.hang = true;
    server.routePath("/api/GetSeries.php", hang);
    server.routePath("/api.php", hang);
    // The provider is kept next to its call because cancel() is called on the same object that
    // made the request.
    struct Case {
        const char* name;
        std::function<void(const std::shared_ptr<MetadataImporterCallback>&)> call;
        std::shared_ptr<MetadataImporter> provider;
    };
    // Each case has a provider of its own, so that cancelling one cannot touch the call of
    // another.
    auto tvdb = std::make_shared<TheTVDB>();
    auto tolvane = std::make_shared<Tolvane>();
    auto tolvaneEpisodes = std::make_shared<Tolvane>();
    const Case cases[] = {
        {"episodes of the TV database",
         [&](const auto& callback) { tvdb->searchTVSeries("Show", "English", QString("1"), QString("2"), callback); },
         tvdb},
        {"films of the film site",
         [&](const auto& callback) { tolvane->searchMovie("Title", "USA (US)", callback); }, tolvane},
        {"episodes of the film site",
         [&](const auto& callback) {
             tolvaneEpisodes->searchTVSeries("Show", "USA (US)", QString("1"), QString("2"), callback);
         },
         tolvaneEpisodes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The wait below is for a total of exactly one hit, so the hits of the case before must be
        // gone.
        server.resetCounts();
        auto answers = std::make_shared<Answers>();
        c.call(answers);
        // Cancelling only after the request has reached the server tests a call under way, not one
        // that had not begun.
        ASSERT_TRUE(vantrel::test::spinUntil([&] { return server.totalHits() == 1; }));
        c.provider->cancel();
        // The request is dropped at once, long before the fetch's own limit.
        ASSERT_TRUE(waitForBackgroundWork(5s));
        // The work has ended, but a callback could still be queued. Spinning a little longer gives
        // it the chance to arrive and be counted.
        vantrel::test::spinFor(50ms);
        EXPECT_EQ(answers->count, 0);
    }
}

}  // namespace
