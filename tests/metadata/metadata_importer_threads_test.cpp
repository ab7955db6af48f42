// The provider base's background calls: they run off the main thread and
// answer on it; a cancel or a callback gone by then stops the answer. And
// one search from a file name through the base to a metadata set with its
// artwork, against the fake server.
#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <latch>
#include <semaphore>

#include "framework/model/KRImage.h"
#include "framework/model/KRMetadata.h"
#include "metadata/MetadataImporter.h"
#include "metadata/VNBackgroundQueue.h"
#include "metadata/VNDownloadCache.h"
#include "metadata/VNMetadataSettings.h"
#include "tests/metadata/support/fake_http_server.h"
#include "tests/metadata/support/qt_test_app.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;
using vantrel::test::FakeHttpServer;
using vantrel::test::FakeResponse;

namespace {

// Records every answer and the thread it arrived on.
class RecordingCallback : public MetadataImporterCallback {
public:
    void searchTVSeriesNameDone(const std::optional<QStringList>& found) override
    {
        names = found;
        arrived();
    }
    void searchForResultsDone(const std::optional<MetadataResults>& found) override
    {
        results = found;
        arrived();
    }
    void loadAdditionalMetadataDone(const std::shared_ptr<KRMetadata>& metadata) override
    {
        loaded = metadata;
        arrived();
    }

    // Counts answers even when the test has dropped its callback and can no longer read the
    // members. It runs on across tests, so compare it with an earlier reading, not with 0.
    static inline std::atomic<int> allAnswers{0};  // of every callback, gone ones too
    int answers = 0;
    // Starts true and is combined with each answer, so a single answer off the main thread turns
    // it false for good.
    bool onMainThread = true;
    std::optional<QStringList> names;
    std::optional<MetadataResults> results;
    std::shared_ptr<KRMetadata> loaded;

private:
    void arrived()
    {
        ++allAnswers;
        ++answers;
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    }
};

// A provider whose work the test paces: each operation may wait for the
// test's go-ahead, then answers what the test set.
class PacedProvider : public MetadataImporter {
public:
    using MetadataImporter::loadMovieMetadata;
    using MetadataImporter::loadTVMetadata;
    using MetadataImporter::searchMovie;
    using MetadataImporter::searchTVSeries;

    // Starts with its one permit, so the gate is open unless a test takes the permit. A test may
    // release only what it acquired, as a binary semaphore must not go above 1.
    std::binary_semaphore go{1};
    // Atomic, because the worker writes these while the main thread may read them.
    std::atomic<bool> workEnded{false};
    std::atomic<bool> ranOnMainThread{false};
    // Has no lock: set it before starting a search and leave it alone until the answer is in.
    MetadataResults answer;

    // An override hides the base's other overloads of the same name, so the using lines above are
    // what keep the callback versions callable on this class.
    std::optional<MetadataResults> searchMovie(const QString&, const QString&) override
    {
        work();
        return answer;
    }

    std::optional<MetadataResults> searchTVSeries(const QString&, const QString&, const std::optional<QString>&,
                                                  const std::optional<QString>&) override
    {
        work();
        return std::nullopt;  // a failed request
    }

    std::optional<QStringList> searchTVSeries(const QString& partial, const QString&) override
    {
        work();
        return QStringList{partial + "ing"};
    }

    std::shared_ptr<KRMetadata> loadMovieMetadata(const std::shared_ptr<KRMetadata>& metadata,
                                                  const QString&) override
    {
        work();
        // Changes the object it was given and returns that same one, so the tag tells a test which
        // object went through this load.
        metadata->setTag(QStringLiteral("loaded"), QStringLiteral("Comments"));
        return metadata;
    }

    std::shared_ptr<KRMetadata> loadTVMetadata(const std::shared_ptr<KRMetadata>&, const QString&) override
    {
        work();
        return nullptr;  // a load that found nothing
    }

private:
    // Notes the thread before the gate and sets workEnded after it, so workEnded stays false for
    // as long as a first operation is held.
    void work()
    {
        ranOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        // Taking the permit and giving it back at once leaves the gate as it was found, so a later
        // operation can pass too.
        go.acquire();  // a gate: closed while the test holds it
        go.release();
        workEnded = true;
    }
};

// Waits, without turning the main thread's event loop, until every task of
// the background queue has ended (so an answer is posted but not yet
// delivered).
void waitForTasks()
{
    // An ASSERT in a helper ends only the helper: a timeout is recorded as a failure, and the
    // calling test still goes on.
    ASSERT_TRUE(waitForBackgroundWork(10s));
}

TEST(MetadataImporterThreads, AnswersArriveOnTheMainThread)
{
    auto provider = std::make_shared<PacedProvider>();
    provider->answer = {std::make_shared<KRMetadata>()};
    auto callback = std::make_shared<RecordingCallback>();
    provider->searchMovie("Title", "English", callback);
    // The answer is posted to the main thread, so the test has to turn the event loop here; a
    // plain blocking wait would never see it.
    ASSERT_TRUE(vantrel::test::spinUntil([&] { return callback->answers == 1; }));
    EXPECT_FALSE(provider->ranOnMainThread);
    EXPECT_TRUE(callback->onMainThread);
    ASSERT_TRUE(callback->results.has_value());
    // The lists hold shared pointers, so equality means that the same object came through, not a
    // copy.
    EXPECT_EQ(*callback->results, provider->answer);

    provider->searchTVSeries("Los", "English", callback);
    ASSERT_TRUE(vantrel::test::spinUntil([&] { return callback->answers == 2; }));
    EXPECT_EQ(callback->names, QStringList{"Losing"});

    // A failed request arrives as nothing.
    provider->searchTVSeries("Show", "English", QString("1"), std::nullopt, callback);
    ASSERT_TRUE(vantrel::test::spinUntil([&] { return callback->answers == 3; }));
    // The first answer had filled results, so finding no value here shows that this answer
    // overwrote it, not that it was never set.
    EXPECT_FALSE(callback->results.has_value());
    EXPECT_TRUE(callback->onMainThread);
}

TEST(MetadataImporterThreads, ALoadHandsBackTheObjectItWasGiven)
{
    auto callback = std::make_shared<RecordingCallback>();
    // The movie load returns its object and the TV load returns null, yet both must end with the
    // caller's object in the callback. The base therefore has to keep what it was given and not
    // rely on the result.
    for (const bool tv : {false, true}) {
        SCOPED_TRACE(tv ? "tv" : "movie");
        auto provider = std::make_shared<PacedProvider>();
        auto metadata = std::make_shared<KRMetadata>();
        // The callback serves both passes, so the wait counts from here: from 0 to 1 for the
        // movie, from 1 to 2 for TV.
        const int before = callback->answers;
        if (tv)
            provider->loadTVMetadata(metadata, "English", callback);  // its load answers nothing
        else
            provider->loadMovieMetadata(metadata, "English", callback);
        ASSERT_TRUE(vantrel::test::spinUntil([&] { return callback->answers == before + 1; }));
        EXPECT_EQ(callback->loaded, metadata);
    }
    // The last pass was TV, whose load sets no tag, so no comment may be found. A value here would
    // mean the movie's object was still in the callback.
    EXPECT_EQ(callback->loaded->tagsDict().value("Comments"), QVariant());
}

TEST(MetadataImporterThreads, TheCallerMayDropTheProviderAtOnce)
{
    auto callback = std::make_shared<RecordingCallback>();
    std::weak_ptr<PacedProvider> watch;
    {
        auto provider = std::make_shared<PacedProvider>();
        // The weak pointer watches the provider without keeping it alive. After this block the
        // test owns nothing of it, so the running call has to hold its own reference until it is
        // done.
        watch = provider;
        provider->searchMovie("Title", "English", callback);
    }
    ASSERT_TRUE(vantrel::test::spinUntil([&] { return callback->answers == 1; }));
    // Having the answer does not mean the task has let go of the provider. The tasks must end and
    // the event loop must turn once more before the check for release is fair.
    waitForTasks();
    vantrel::test::spinFor(20ms);
    EXPECT_TRUE(watch.expired());  // and released once the answer is out
}

TEST(MetadataImporterThreads, ACancelBeforeTheWorkEndsDeliversNothing)
{
    auto provider = std::make_shared<PacedProvider>();
    // Closed before the search starts; taken later, the work could already have slipped through.
    provider->go.acquire();  // hold the work
    auto callback = std::make_shared<RecordingCallback>();
    provider->searchMovie("Title", "English", callback);
    provider->cancel();
    provider->go.release();  // the request finishes after the cancel
    waitForTasks();
    vantrel::test::spinFor(100ms);
    // Shows that the work did run to its end, so the count of 0 below is owed to the cancel and
    // not to work that never happened.
    EXPECT_TRUE(provider->workEnded);
    EXPECT_EQ(callback->answers, 0);
}

TEST(MetadataImporterThreads, ACancelAfterTheWorkButBeforeDeliveryWins)
{
    auto provider = std::make_shared<PacedProvider>();
    auto callback = std::make_shared<RecordingCallback>();
    provider->searchMovie("Title", "English", callback);
    waitForTasks();  // the answer waits in the main thread's queue
    provider->cancel();
    // Turns the event loop so that the waiting answer gets its turn; it has to be dropped at that
    // moment, as the work was over before the cancel.
    vantrel::test::spinFor(100ms);
    EXPECT_EQ(callback->answers, 0);
}

TEST(MetadataImporterThreads, AClosedWindowIsNeverCalled)
{
    // The window closes while the request runs, or after it ended but before
    // the main thread delivers its answer.
    for (const bool afterTheWork : {false, true}) {
        SCOPED_TRACE(afterTheWork ? "after the work" : "during the work");
        auto provider = std::make_shared<PacedProvider>();
        // With the gate closed the work cannot end yet, so the first pass can drop the callback
        // while the request is surely unfinished.
        provider->go.acquire();
        auto callback = std::make_shared<RecordingCallback>();
        std::weak_ptr<RecordingCallback> watch = callback;
        provider->searchMovie("Title", "English", callback);
        // Read while the gate is closed, so this call's own answer cannot be part of the number
        // yet.
        const int before = RecordingCallback::allAnswers;
        if (!afterTheWork)
            callback.reset();
        provider->go.release();
        waitForTasks();
        // Drops the callback in the second pass, when the answer is already waiting in the queue;
        // in the first pass it is empty by now and this does nothing.
        callback.reset();
        // Checked before the event loop turns: the waiting answer must not own the callback, or
        // closing a window would not free it.
        EXPECT_TRUE(watch.expired());
        vantrel::test::spinFor(100ms);
        EXPECT_EQ(RecordingCallback::allAnswers, before);
    }
}

TEST(MetadataImporterThreads, AnOperationTheProviderLacksDeliversNothing)
{
    // Overrides nothing, so the search ends in the base's std::logic_error on the worker. That
    // exception must be caught there, as one that escapes a thread ends the process.
    class Bare : public MetadataImporter {};
    auto provider = std::make_shared<Bare>();
    auto callback = std::make_shared<RecordingCallback>();
    provider->searchMovie("Title", "English", callback);
    waitForTasks();
    vantrel::test::spinFor(50ms);
    EXPECT_EQ(callback->answers, 0);
}

// Stands in for the TV database: asks the fake server through the base's
// cache and builds episode results with their artwork addresses.
class ServerEpisodeProvider : public MetadataImporter {
public:
    using MetadataImporter::searchTVSeries;

    // A failed fetch gives no value, while an answer without a matching episode gives an empty
    // list, so callers can tell the two apart.
    std::optional<MetadataResults> searchTVSeries(const QString& seriesName, const QString& language,
                                                  const std::optional<QString>& seasonNum,
                                                  const std::optional<QString>& episodeNum) override
    {
        const QUrl base = serviceAddress(VNMetadataService::TheTVDB);
        // Both values are escaped already, and strict mode takes the text as it stands instead of
        // trying to correct it. The path has no leading slash, so it is added to the base's own
        // path.
        const QUrl search = base.resolved(QUrl("api/GetSeries.php?seriesname=" + urlEncoded(seriesName)
                                                   + "&language=" + urlEncoded(language),
                                               QUrl::StrictMode));
        const std::optional<QByteArray> answer = fetchCached(search);
        if (!answer)
            return std::nullopt;
        MetadataResults results;
        // Broken JSON or a missing "episodes" passes through Qt's empty defaults and ends as an
        // empty list, not as a failure.
        for (const QJsonValue& value : QJsonDocument::fromJson(*answer).object().value("episodes").toArray()) {
            const QJsonObject episode = value.toObject();
            // An absent number filters nothing. The comparison is by text, so "05" would not match
            // "5", and a season sent as a JSON number would read as an empty string.
            if (seasonNum && episode.value("season").toString() != *seasonNum)
                continue;
            if (episodeNum && episode.value("episode").toString() != *episodeNum)
                continue;
            auto metadata = std::make_shared<KRMetadata>();
            metadata->setMediaKind(10);
            metadata->setTag(episode.value("series").toString(), "TV Show");
            metadata->setTag(episode.value("season").toString(), "TV Season");
            metadata->setTag(episode.value("episode").toString(), "TV Episode #");
            metadata->setTag(episode.value("title").toString(), "Name");
            // An address that the base refuses comes back invalid; the episode is then still
            // listed, just without artwork.
            const QUrl image = resolvedRelativePath(base, episode.value("image").toString());
            if (image.isValid()) {
                // The three lists get one entry each, so the address and its provider name stay at
                // the same index.
                metadata->setArtworkThumbURLs({image});
                metadata->setArtworkFullsizeURLs({image});
                metadata->setArtworkProviderNames({"TheTVDB|episode"});
            }
            results.append(metadata);
        }
        return results;
    }
};

QByteArray jpegOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer must be open for writing before the save, and the format is named because there
    // is no file name to take it from.
    buffer.open(QIODevice::WriteOnly);
    // An EXPECT, since ASSERT returns without a value and so cannot be used in a function that
    // returns one.
    EXPECT_TRUE(image.save(&buffer, "JPEG"));
    return bytes;
}

TEST(MetadataImporterThreads, FromAFileNameToAMetadataSetWithItsArtwork)
{
    FakeHttpServer server;
    const QByteArray poster = jpegOf(40, 60);
    // The route holds the query in its escaped form, so a different encoding of the name would
    // miss it. Of the three episodes just one is season 1, episode 5; the others differ in one
    // number each and test the two filters.
    server.route("/api/GetSeries.php?seriesname=Show%20Name&language=English", FakeResponse::json(R"({"episodes": [
        {"series": "Show Name", "season": "1", "episode": "4", "title": "Before", "image": "episodes/4.jpg"},
        {"series": "Show Name", "season": "1", "episode": "5", "title": "The Fifth", "image": "episodes/5.jpg"},
        {"series": "Show Name", "season": "2", "episode": "5", "title": "Later", "image": "episodes/25.jpg"}]})"));
    server.route("/episodes/5.jpg", FakeResponse::ok(poster, "image/jpeg"));

    vantrel::test::TempDir dir;
    // A fresh folder keeps earlier downloads out, so the count of one hit below depends on this
    // test alone.
    VNDownloadCache::shared().setFolder(QString::fromStdString(dir.file("cache")));
    vantrel::test::setSetting(serviceAddressSettingKey(VNMetadataService::TheTVDB), server.baseUrl().toString());
    vantrel::test::setSetting(VNMetadataPreferenceTV, "TheTVDB");
    vantrel::test::setSetting("VNMetadataPreference|TV|TheTVDB|Language", "English");
    // Replaces the real provider under its own name, so that the default lookup below finds this
    // one; the former factory is kept to be put back at the end.
    const MetadataImporter::Factory previous = MetadataImporter::registerProvider(
        "TheTVDB", [] { return std::make_shared<ServerEpisodeProvider>(); });

    const auto info = MetadataImporter::parseFilename("[Group] Show Name - 05.mkv");
    ASSERT_TRUE(info.has_value());
    ASSERT_EQ(info->value("type"), "tv");
    const auto provider = MetadataImporter::defaultTVProvider();
    ASSERT_TRUE(provider);
    auto callback = std::make_shared<RecordingCallback>();
    // The file name has "05" and no season. For one episode to pass the text filters, the parser
    // must supply "1" for the season and "5" without its zero.
    provider->searchTVSeries(info->value("seriesName"), MetadataImporter::defaultTVLanguage(),
                             info->value("seasonNum"), info->value("episodeNum"), callback);
    ASSERT_TRUE(vantrel::test::spinUntil([&] { return callback->answers == 1; }));
    ASSERT_TRUE(callback->results.has_value());
    ASSERT_EQ(callback->results->size(), 1);
    const std::shared_ptr<KRMetadata> found = callback->results->first();
    EXPECT_EQ(found->mediaKind(), 10);
    EXPECT_EQ(found->tagsDict().value("TV Show").toString(), "Show Name");
    EXPECT_EQ(found->tagsDict().value("TV Episode #").toString(), "5");
    EXPECT_EQ(found->tagsDict().value("Name").toString(), "The Fifth");
    ASSERT_EQ(found->artworkFullsizeURLs().size(), 1);
    EXPECT_EQ(found->artworkProviderNames(), QStringList{"TheTVDB|episode"});

    // The artwork, as the search window fetches it: through the cache, once.
    for (int i = 0; i < 2; ++i) {
        const auto bytes = MetadataImporter::downloadDataOrGetFromCache(found->artworkFullsizeURLs().first());
        ASSERT_TRUE(bytes.has_value());
        found->artworks().push_back(std::make_shared<KRImage>(*bytes, KRImageTypeJPEG));
    }
    // Two downloads but one request: the second was served from the cache.
    EXPECT_EQ(server.hits("/episodes/5.jpg"), 1);
    // The size matches the 40 by 60 image made above, so the bytes came through server and cache
    // and still decode.
    EXPECT_EQ(found->artworks().front()->image().size(), QSize(40, 60));
    EXPECT_EQ(server.requests().first(), "/api/GetSeries.php?seriesname=Show%20Name&language=English");

    // The registry, the cache folder and the settings are shared with the other tests, so all
    // three are set back. The cache leaves the temporary folder before that goes away at the end
    // of the scope.
    MetadataImporter::registerProvider("TheTVDB", previous);
    VNDownloadCache::shared().setFolder(QString());
    vantrel::test::clearSettings();
}

TEST(MetadataImporterThreads, ACancelStopsTheRunningDownload)
{
    FakeHttpServer server;
    FakeResponse hang;
    // The server takes the request but never answers, so within the wait below only the cancel can
    // end the download.
    hang.hang = true;
    server.routePath("/api/GetSeries.php", hang);
    vantrel::test::setSetting(serviceAddressSettingKey(VNMetadataService::TheTVDB), server.baseUrl().toString());
    auto provider = std::make_shared<ServerEpisodeProvider>();
    auto callback = std::make_shared<RecordingCallback>();
    provider->searchTVSeries("Show", "English", std::nullopt, std::nullopt, callback);
    // Once the server has the request, the download is known to be running, and the cancel cannot
    // come before it.
    ASSERT_TRUE(vantrel::test::spinUntil([&] { return server.totalHits() == 1; }));
    provider->cancel();
    // The task ends long before the fetch helper's own timeout.
    ASSERT_TRUE(waitForBackgroundWork(5s));
    vantrel::test::spinFor(50ms);
    EXPECT_EQ(callback->answers, 0);
    vantrel::test::clearSettings();
}

}  // namespace
