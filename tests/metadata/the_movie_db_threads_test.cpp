// The movie database provider off the main thread: a hanging service ends
// with a cancel as nothing (the load as its result, unchanged), and a
// cancelled background load delivers nothing, while one left alone hands
// back its completed object on the main thread.
#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

#include "framework/model/KRMetadata.h"
#include "metadata/TheMovieDB3.h"
#include "tests/metadata/support/provider_test.h"

using namespace std::chrono_literals;
using vantrel::test::FakeHttpServer;
using vantrel::test::FakeResponse;

namespace {

// Counts and records what a background load hands over. Its fields are plain because deliveries
// belong on the main thread, where the test reads them as well.
class Answers : public MetadataImporterCallback {
public:
    void loadAdditionalMetadataDone(const std::shared_ptr<KRMetadata>& metadata) override
    {
        loaded = metadata;
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        ++count;
    }
    int count = 0;
    bool onMainThread = false;
    std::shared_ptr<KRMetadata> loaded;
};

// Carries the id alone, so the key check after a cancelled load shows any tag that was added.
std::shared_ptr<KRMetadata> resultWithId(qlonglong id)
{
    auto result = std::make_shared<KRMetadata>();
    result->setTag(id, "TheMovieDB ID");
    return result;
}

class MovieDatabaseThreads : public vantrel::test::ProviderThreadsTest {
protected:
    void SetUp() override
    {
        ProviderThreadsTest::SetUp();
        vantrel::test::setSetting("VNTheMovieDBAddress", server.url("tmdb/").toString());
    }
};

TEST_F(MovieDatabaseThreads, AHangingServiceEndsWithACancel)
{
    FakeResponse hang;
    hang.hang = true;
    server.routePath("/tmdb/3/search/movie", hang);
    server.routePath("/tmdb/3/movie/550", hang);
    for (const bool search : {true, false}) {
        SCOPED_TRACE(search ? "search" : "load");
        server.resetCounts();
        auto database = std::make_shared<TheMovieDB3>();
        auto result = resultWithId(550);
        std::atomic<bool> ended{false};
        // Starts as an engaged, empty list, so that the empty optional expected at the end must
        // come from the search itself.
        std::optional<MetadataResults> results = MetadataResults{};
        std::shared_ptr<KRMetadata> loaded;
        std::thread worker([&] {
            if (search)
                results = database->searchMovie("Up", "English");
            else
                loaded = database->loadMovieMetadata(result, "English");
            ended = true;
        });
        // Turns the event loop instead of just sleeping, because the network manager behind the
        // worker's request needs the main thread's loop.
        ASSERT_TRUE(vantrel::test::spinUntil([&] { return server.totalHits() == 1; }));
        // Gives a call that wrongly returns early the time to set ended.
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(ended);
        database->cancel();
        // The results are read after the join, which makes the worker's plain writes visible here.
        worker.join();
        if (search) {
            EXPECT_FALSE(results.has_value());
        } else {
            EXPECT_EQ(loaded, result);
            EXPECT_EQ(result->tagsDict().keys(), QStringList{"TheMovieDB ID"});
        }
        // No second attempt after the cancel, and no request for configuration or store.
        EXPECT_EQ(server.totalHits(), 1);
    }
}

TEST_F(MovieDatabaseThreads, ACancelledLoadDeliversNothing)
{
    FakeResponse slow = FakeResponse::json(R"({"id": 550, "title": "Fight Club"})");
    // Long enough for the cancel to come before the answer.
    slow.delayMs = 200;
    server.routePath("/tmdb/3/movie/550", slow);

    auto callback = std::make_shared<Answers>();
    auto cancelled = std::make_shared<TheMovieDB3>();
    cancelled->loadMovieMetadata(resultWithId(550), "English", callback);
    cancelled->cancel();
    ASSERT_TRUE(waitForBackgroundWork(10s));
    // The work may have ended with a delivery still queued for the main thread; turning the loop
    // would run it and raise the count.
    vantrel::test::spinFor(100ms);
    EXPECT_EQ(callback->count, 0);

    // The second load must fetch the record anew, whatever the first one left in the cache.
    VNDownloadCache::shared().removeAll();
    auto database = std::make_shared<TheMovieDB3>();
    auto result = resultWithId(550);
    database->loadMovieMetadata(result, "English", callback);
    ASSERT_TRUE(vantrel::test::spinUntil([&] { return callback->count == 1; }));
    EXPECT_TRUE(callback->onMainThread);
    EXPECT_EQ(callback->loaded, result);
    EXPECT_EQ(result->tagsDict().value("Name").toString(), "Fight Club");
}

}  // namespace
