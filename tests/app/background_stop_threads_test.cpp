// The program stops the metadata services' background queue as it quits
// (stopBackgroundWork, after its event loop): the interface's own jobs on
// it, a search window's language list and an artwork download, are
// cancelled and waited for, long before their requests would give up by
// themselves, and nothing they would have handed to the interface arrives.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/artwork/VNArtworkDownloads.h"
#include "app/prefs/VNPrefsController.h"
#include "app/search/VNMetadataSearchController.h"
#include "metadata/MetadataImporter.h"
#include "metadata/VNBackgroundQueue.h"
#include "metadata/VNDownloadCache.h"
#include "metadata/VNMetadataSettings.h"
#include "tests/app/support/app_test_env.h"
#include "tests/metadata/support/fake_http_server.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;
using namespace vantrel::apptest;
using vantrel::test::FakeHttpServer;
using vantrel::test::FakeResponse;

namespace {

const QString kStore = QStringLiteral("iTunes Store");

// A provider whose language list comes from a site that does not answer:
// it waits until it is cancelled (or, should nothing cancel it, for far
// longer than the test allows).
std::atomic<int> languageRequests{0};
std::atomic<int> languageRequestsCancelled{0};

class SilentSiteStore : public MetadataImporter {
public:
    QStringList languages() override
    {
        ++languageRequests;
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (!isCancelled() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        if (isCancelled())
            ++languageRequestsCancelled;
        return {};
    }
};

TEST(BackgroundStop, TheProgramsStopCancelsTheInterfacesJobsAndWaitsForThem)
{
    vantrel::test::TempDir dir;
    clearSettings();
    VNPrefsController::registerUserDefaults();
    setSetting(VNMetadataPreferenceMovie, kStore);
    setSetting(VNMetadataPreferenceTV, kStore);
    VNDownloadCache::shared().setFolder(QString::fromStdString(dir.file("cache")));
    const MetadataImporter::Factory replaced =
        MetadataImporter::registerProvider(kStore, [] { return std::make_shared<SilentSiteStore>(); });

    auto search = std::make_unique<VNMetadataSearchController>(nullptr, [](const std::shared_ptr<KRMetadata>&) {});
    search->windowDidLoad();  // asks for the movie and the TV languages

    FakeHttpServer server;
    FakeResponse hang;
    hang.hang = true;
    server.route("/cover.jpg", hang);
    int handlerCalls = 0;
    auto downloads = VNArtworkDownloads::start(
        {{0, server.url("cover.jpg"), QUrl()}}, [&](int, const QByteArray&, qint32, const QImage&) { handlerCalls++; },
        [&] { handlerCalls++; });

    ASSERT_TRUE(spinUntil([&] { return languageRequests == 2 && server.totalHits() == 1; }));
    const auto before = std::chrono::steady_clock::now();
    stopBackgroundWork();
    // The download's own limit is a minute, the language list's half of one.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_EQ(languageRequestsCancelled.load(), 2);
    EXPECT_TRUE(downloads->isCancelled());
    EXPECT_TRUE(waitForBackgroundWork(0ms));
    EXPECT_FALSE(dispatchToBackground([] {}));

    spinFor(50ms);
    EXPECT_EQ(handlerCalls, 0);
    EXPECT_TRUE(search->isLoadingLanguages(true));
    EXPECT_TRUE(search->isLoadingLanguages(false));

    search.reset();
    downloads.reset();
    MetadataImporter::registerProvider(kStore, replaced);
    VNDownloadCache::shared().setFolder(QString());
    clearSettings();
}

}  // namespace
