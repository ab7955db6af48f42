// What every test of an online provider against the fake server stands on:
// the repository's resources (stores, ratings, languages), a fresh download
// cache in a folder of the test's own, and, after the test, the settings it
// stored removed and the cache and resources as they were. A test fixture
// derives from ProviderTest, points the services' addresses at `server` in
// its SetUp, and calls the base's SetUp and TearDown around its own.
#pragma once

#include <QString>
#include <chrono>
#include <gtest/gtest.h>
#include <ostream>

#include "framework/store/KRResourceLocator.h"
#include "metadata/VNBackgroundQueue.h"
#include "metadata/VNDownloadCache.h"
#include "tests/metadata/support/fake_http_server.h"
#include "tests/metadata/support/qt_test_app.h"
#include "tests/support/test_support.h"

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace vantrel::test {

class ProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KRResourceLocator::setResourcesFolder(sourceResourcesFolder());
        _previousCache = VNDownloadCache::shared().folder();
        VNDownloadCache::shared().setFolder(QString::fromStdString(cacheDir.file("cache")));
    }

    void TearDown() override
    {
        clearSettings();
        VNDownloadCache::shared().setFolder(_previousCache);
        KRResourceLocator::setResourcesFolder(QString());
    }

    FakeHttpServer server;
    TempDir cacheDir;

private:
    QString _previousCache;
};

// For the calls a test starts on the background queue: the test ends only
// once they have.
class ProviderThreadsTest : public ProviderTest {
protected:
    void TearDown() override
    {
        ASSERT_TRUE(waitForBackgroundWork(std::chrono::seconds(10)));
        // Reading the server's record under its lock orders the server
        // thread's last writes before its destruction, whose join happens
        // inside Qt where ThreadSanitizer does not see it.
        (void)server.totalHits();
        ProviderTest::TearDown();
    }
};

}  // namespace vantrel::test
