// The cache takes no lock: tasks that rewrite a cached answer while others
// read it must never hand out a partly written file.
#include <QByteArray>
#include <QDateTime>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>

#include "metadata/VNDownloadCache.h"
#include "tests/metadata/support/fake_http_server.h"
#include "tests/metadata/support/qt_test_app.h"
#include "tests/support/test_support.h"

using vantrel::test::FakeHttpServer;
using vantrel::test::FakeResponse;

namespace {

TEST(DownloadCacheThreads, ReadersNeverSeeAHalfWrittenFile)
{
    FakeHttpServer server;
    QByteArray body;
    for (int i = 0; i < 256 * 1024; ++i)
        body += char('a' + i % 26);
    server.route("/answer.xml", FakeResponse::xml(body));
    const QUrl url = server.url("/answer.xml");

    vantrel::test::TempDir dir;
    const QString folder = QString::fromStdString(dir.file("cache"));
    // Writers find every file stale and download again; readers find it fresh.
    VNDownloadCache writers(folder);
    writers.setClock([] { return QDateTime::currentDateTimeUtc().addYears(1); });
    VNDownloadCache readers(folder);
    ASSERT_EQ(readers.downloadDataOrGetFromCache(url), body);

    std::atomic<int> wrong{0};
    std::atomic<int> missing{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            VNDownloadCache& cache = t % 2 ? readers : writers;
            for (int i = 0; i < (t % 2 ? 60 : 8); ++i) {
                const auto bytes = cache.downloadDataOrGetFromCache(url);
                if (!bytes)
                    ++missing;
                else if (*bytes != body)
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(missing.load(), 0);
}

}  // namespace
