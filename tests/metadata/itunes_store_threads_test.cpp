// The store provider off the main thread: a hanging service ends with a
// cancel as nothing, and a cancelled background search delivers nothing,
// while one left alone answers on the main thread.
#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

#include "framework/model/KRMetadata.h"
#include "metadata/iTunesStore.h"
#include "tests/metadata/support/provider_test.h"

using namespace std::chrono_literals;
using vantrel::test::FakeHttpServer;
using vantrel::test::FakeResponse;

namespace {

// Keeps what a background call hands back and counts deliveries of both kinds in one number, so a
// test waits for an exact count and then reads the fields. The cancel test shares one object
// across its phases: 0 after the cancelled search, 1 after the search left alone, 2 after the
// load. The fields need no lock as long as answers arrive on the main thread, where the test also
// reads them.
class Answers : public MetadataImporterCallback {
public:
    void searchForResultsDone(const std::optional<MetadataResults>& found) override
    {
        results = found;
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        ++count;
    }
    void loadAdditionalMetadataDone(const std::shared_ptr<KRMetadata>& metadata) override
    {
        loaded = metadata;
        ++count;
    }
    int count = 0;
    bool onMainThread = false;
    std::optional<MetadataResults> results;
    std::shared_ptr<KRMetadata> loaded;
};

const QByteArray kOneMovie = R"({"resultCount": 1, "results": [
    {"wrapperType": "track", "kind": "feature-movie", "trackName": "Up", "trackId": 1}]})";

class StoreThreads : public vantrel::test::ProviderThreadsTest {
protected:
    void SetUp() override
    {
        ProviderThreadsTest::SetUp();
        // Two prefixes on one server keep the addresses apart: "search" under find/ arrives as
        // /find/search, the path the tests route.
        vantrel::test::setSetting("VNiTunesStoreAddress", server.url("store/").toString());
        vantrel::test::setSetting("VNiTunesStoreSearchAddress", server.url("find/").toString());
    }
};

TEST_F(StoreThreads, AHangingServiceEndsWithACancelAsNothing)
{
    FakeResponse hang;
    hang.hang = true;
    server.routePath("/find/search", hang);
    server.routePath("/store/search", hang);
    for (const bool movie : {true, false}) {
        SCOPED_TRACE(movie ? "movie search" : "episode search");
        server.resetCounts();
        auto store = std::make_shared<iTunesStore>();
        std::atomic<bool> ended{false};
        // Starts as an engaged, empty list, so the later check for no value can pass only if the
        // worker really stored nothing there.
        std::optional<MetadataResults> results = MetadataResults{};
        std::thread worker([&] {
            results = movie ? store->searchMovie("Up", "USA (English)")
                            : store->searchTVSeries("Lost", "USA (English)", QString("1"), QString("2"));
            ended = true;
        });
        // The cancel has to hit a running request, so the test goes on only once the server has
        // seen it.
        ASSERT_TRUE(vantrel::test::spinUntil([&] { return server.totalHits() == 1; }));
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(ended);  // still waiting on the service
        store->cancel();
        worker.join();
        EXPECT_FALSE(results.has_value());
        EXPECT_EQ(server.totalHits(), 1);  // and no fallback to another store
    }
}

TEST_F(StoreThreads, ACancelledSearchDeliversNothing)
{
    FakeResponse slow = FakeResponse::json(kOneMovie);
    // The delay keeps the answer away while the cancel follows directly on the call.
    slow.delayMs = 200;
    server.routePath("/find/search", slow);

    auto callback = std::make_shared<Answers>();
    auto cancelled = std::make_shared<iTunesStore>();
    cancelled->searchMovie("Up", "USA (English)", callback);
    cancelled->cancel();
    ASSERT_TRUE(waitForBackgroundWork(10s));
    // An answer may already be posted when the tasks have ended; turning the event loop gives it
    // the chance to arrive, without which a count of 0 would prove little.
    vantrel::test::spinFor(100ms);
    EXPECT_EQ(callback->count, 0);

    // Left alone, the same search answers on the main thread.
    VNDownloadCache::shared().removeAll();
    auto store = std::make_shared<iTunesStore>();
    store->searchMovie("Up", "Germany (German)", callback);
    ASSERT_TRUE(vantrel::test::spinUntil([&] { return callback->count == 1; }));
    EXPECT_TRUE(callback->onMainThread);
    ASSERT_TRUE(callback->results.has_value());
    ASSERT_EQ(callback->results->size(), 1);
    EXPECT_EQ(callback->results->first()->tagsDict().value("Name").toString(), "Up");

    // A load in the background hands back its object, also when the page
    // cannot be had.
    auto result = std::make_shared<KRMetadata>();
    result->setTag(server.url("store/missing").toString(), "iTunes URL");
    store->loadMovieMetadata(result, "ignored", callback);
    ASSERT_TRUE(vantrel::test::spinUntil([&] { return callback->count == 2; }));
    // Shared pointers compare by address, so this asks for the very object passed in, not an equal
    // copy.
    EXPECT_EQ(callback->loaded, result);
}

}  // namespace
