// Image downloads run on the background queue and hand every image to the
// interface thread: all arrive there, each once, before the batch says it
// is done; a batch cancelled while its requests run calls nothing at all.
// Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <set>

#include "app/artwork/VNArtworkDownloads.h"
#include "metadata/VNBackgroundQueue.h"
#include "metadata/VNDownloadCache.h"
#include "tests/app/support/app_test_env.h"
#include "tests/metadata/support/fake_http_server.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;
using namespace vantrel::apptest;
using vantrel::test::FakeHttpServer;
using vantrel::test::FakeResponse;

namespace {

// Gives each test its own cache folder, server and image bytes. The download cache is shared by
// the whole process, so SetUp redirects it and TearDown has to detach it again.
class ArtworkDownloadsThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        VNDownloadCache::shared().setFolder(QString::fromStdString(dir.file("cache")));
        const std::vector<uint8_t> bytes = vantrel::test::readFile(vantrel::test::fixture("meta_cover.png"));
        png = QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }
    void TearDown() override
    {
        // The order matters: background jobs finish first, then the event loop delivers what they
        // queued, and only then is the cache detached, before `dir` is destroyed with the fixture.
        waitForBackgroundWork(20s);
        spinFor(20ms);
        VNDownloadCache::shared().setFolder(QString());
    }

    QList<VNArtworkDownloads::Request> serve(int count, bool hang)
    {
        QList<VNArtworkDownloads::Request> requests;
        for (int i = 0; i < count; i++) {
            FakeResponse answer = FakeResponse::ok(png, "image/png");
            // Earlier requests answer later: with 8 images the first waits 160 ms and the last 20
            // ms, so arrivals need not follow request order.
            answer.delayMs = 20 * (count - i);
            answer.hang = hang;
            const QString path = QStringLiteral("/%1/%2.png").arg(hang ? "hang" : "img").arg(i);
            server.route(path, answer);
            // The index doubles as the image's identity in the handler. The empty last address
            // means there is no fallback.
            requests.append({i, server.url(path.mid(1)), QUrl()});
        }
        return requests;
    }

    vantrel::test::TempDir dir;
    FakeHttpServer server;
    QByteArray png;
};

}  // namespace

TEST_F(ArtworkDownloadsThreads, EveryImageArrivesOnTheInterfaceThreadBeforeTheEnd)
{
    // A multiset keeps duplicates, so an image delivered twice fails the final comparison, while
    // the order of arrival does not matter.
    std::multiset<int> arrived;
    bool finished = false;
    bool offThread = false;
    auto batch = VNArtworkDownloads::start(
        serve(8, false),
        [&](int index, const QByteArray& bytes, qint32 type, const QImage& picture) {
            // Accumulated with |= so that one call on a wrong thread is not hidden by later
            // correct ones.
            offThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
            EXPECT_FALSE(finished);
            EXPECT_EQ(bytes, png);
            EXPECT_EQ(type, 4);
            EXPECT_EQ(picture.size(), QSize(80, 80));
            arrived.insert(index);
        },
        [&] { finished = true; });
    ASSERT_TRUE(spinUntil([&] { return finished; }));
    EXPECT_FALSE(offThread);
    EXPECT_EQ(arrived, (std::multiset<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(ArtworkDownloadsThreads, ACancelledBatchCallsNothing)
{
    int calls = 0;
    auto hanging = VNArtworkDownloads::start(
        serve(6, true), [&](int, const QByteArray&, qint32, const QImage&) { calls++; }, [&] { calls++; });
    // Cancelling before any request has reached the server would not test running downloads, so
    // the test waits for several hits first.
    ASSERT_TRUE(spinUntil([&] { return server.totalHits() >= 4; }));
    hanging->cancel();
    // The handle is dropped while jobs may still be ending, so the silence must hold without the
    // caller keeping the batch alive.
    hanging.reset();
    EXPECT_TRUE(waitForBackgroundWork(20s));
    // Runs the event loop once the jobs are over, so a call wrongly queued for this thread would
    // be delivered and counted.
    spinFor(50ms);
    EXPECT_EQ(calls, 0);
}
