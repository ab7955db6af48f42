// The artwork selector against the fake server: thumbnails shown ten at a
// time, the chosen positions as the answer, the provider name as title and
// subtitle, and the downloads behind it: off the interface thread, typed
// from their bytes, dropped when they are no image, and silent once
// cancelled.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "app/artwork/VNArtworkDownloads.h"
#include "app/artwork/VNArtworkSelector.h"
#include "app/artwork/VNArtworkSelectorWindow.h"
#include "framework/model/KRImage.h"
#include "metadata/VNBackgroundQueue.h"
#include "metadata/VNDownloadCache.h"
#include "tests/app/support/app_test_env.h"
#include "tests/app/support/qt_warnings.h"
#include "tests/metadata/support/fake_http_server.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;
using namespace vantrel::apptest;
using vantrel::test::FakeHttpServer;
using vantrel::test::FakeResponse;

namespace {

struct Recorder : VNArtworkSelectorDelegate {
    void selectArtworkDone(const std::optional<QList<int>>& indexes) override
    {
        answers.append(indexes);
    }
    QList<std::optional<QList<int>>> answers;
};

class ArtworkSelectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VNDownloadCache::shared().setFolder(QString::fromStdString(dir.file("cache")));
        jpeg = fixtureBytes("meta_cover.jpg");
        png = fixtureBytes("meta_cover.png");
    }
    void TearDown() override
    {
        closeAllWindows();
        waitForBackgroundWork(20s);
        spinFor(20ms);
        VNDownloadCache::shared().setFolder(QString());
    }

    // n thumbnails under /thumb/<i>.jpg, and their provider names.
    QList<QUrl> serveThumbnails(int n, int delayMs = 0)
    {
        QList<QUrl> urls;
        for (int i = 0; i < n; i++) {
            const QString path = QStringLiteral("/thumb/%1.jpg").arg(i);
            FakeResponse answer = FakeResponse::ok(i % 2 ? png : jpeg, i % 2 ? "image/png" : "image/jpeg");
            answer.delayMs = delayMs;
            server.route(path, answer);
            urls.append(server.url(path.mid(1)));
            names.append(i % 3 == 0 ? QStringLiteral("TheTVDB|season %1").arg(i) : QStringLiteral("iTunes"));
        }
        return urls;
    }

    vantrel::test::TempDir dir;
    FakeHttpServer server;
    QByteArray jpeg;
    QByteArray png;
    QStringList names;
    Recorder recorder;
};

}  // namespace

TEST_F(ArtworkSelectorTest, TwentyFiveThumbnailsShowTenThenTwentyThenAll)
{
    const QList<QUrl> urls = serveThumbnails(25);
    VNArtworkSelector artwork(&recorder, urls, names);
    VNArtworkSelectorWindow selector(&artwork);
    selector.show();
    EXPECT_EQ(selector.imageBrowser()->count(), 10);
    EXPECT_TRUE(selector.loadMoreArtworkButton()->isEnabled());
    // The first is selected from the start.
    EXPECT_EQ(selector.selectionIndexes(), QList<int>{0});
    EXPECT_TRUE(selector.addArtworkButton()->isEnabled());

    selector.loadMoreArtworkButton()->click();
    EXPECT_EQ(selector.imageBrowser()->count(), 20);
    EXPECT_TRUE(selector.loadMoreArtworkButton()->isEnabled());
    selector.loadMoreArtworkButton()->click();
    EXPECT_EQ(selector.imageBrowser()->count(), 25);
    EXPECT_FALSE(selector.loadMoreArtworkButton()->isEnabled());

    // Each item keeps the name of its own position.
    ASSERT_EQ(artwork.images().size(), 25u);
    EXPECT_EQ(artwork.images()[12].imageTitle(), "TheTVDB");
    EXPECT_EQ(artwork.images()[12].imageSubtitle(), "season 12");
    EXPECT_EQ(artwork.images()[13].imageUID(), urls[13].toString());
    EXPECT_EQ(selector.imageBrowser()->item(12)->text(), "TheTVDB\nseason 12");

    // Every thumbnail fills in as it arrives.
    ASSERT_TRUE(spinUntil([&] {
        for (const myImageObject& item : artwork.images())
            if (item.image.isNull())
                return false;
        return true;
    }));
    EXPECT_EQ(server.totalHits(), 25);
    saveScreenshot(&selector, QStringLiteral("artwork_selector"));

    selector.imageBrowser()->clearSelection();
    EXPECT_FALSE(selector.addArtworkButton()->isEnabled());
    selector.imageBrowser()->item(3)->setSelected(true);
    selector.imageBrowser()->item(12)->setSelected(true);
    selector.addArtworkButton()->click();
    ASSERT_EQ(recorder.answers.size(), 1);
    EXPECT_EQ(recorder.answers[0], QList<int>({3, 12}));
    // One answer only.
    selector.addNoArtwork();
    EXPECT_EQ(recorder.answers.size(), 1);
}

// Posters and backdrops are not square like the empty cell: each cell is
// laid out again when its picture arrives, so that neither a strip of the
// empty cell nor a cut label is left beside the picture.
TEST_F(ArtworkSelectorTest, ACellIsLaidOutAgainWhenItsPictureArrives)
{
    const QSize shapes[] = {{200, 300}, {320, 180}, {200, 300}, {320, 180}};
    QList<QUrl> urls;
    QStringList labels;
    for (int i = 0; i < 4; i++) {
        QImage picture(shapes[i], QImage::Format_RGB32);
        picture.fill(QColor(30, 60, 200));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        FakeResponse answer = FakeResponse::ok(bytes, "image/png");
        // After the window has been shown and laid out with empty cells.
        answer.delayMs = 300;
        const QString path = QStringLiteral("/shape/%1.png").arg(i);
        server.route(path, answer);
        urls.append(server.url(path.mid(1)));
        labels.append(i % 2 ? QStringLiteral("TheMovieDB|backdrop") : QStringLiteral("TheMovieDB|poster"));
    }
    VNArtworkSelector artwork(&recorder, urls, labels);
    VNArtworkSelectorWindow selector(&artwork);
    selector.resize(640, 300);
    selector.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&selector));
    QListWidget* browser = selector.imageBrowser();
    ASSERT_TRUE(spinUntil([&] {
        for (const myImageObject& item : artwork.images())
            if (item.image.isNull())
                return false;
        return true;
    }));
    spinFor(50ms);
    QList<QRect> shown;
    for (int i = 0; i < browser->count(); i++)
        shown.append(browser->visualItemRect(browser->item(i)));
    saveScreenshot(&selector, QStringLiteral("artwork_selector_shapes"));

    // The cells are where a fresh layout puts them: centred under their
    // labels, each as wide as its picture or label.
    browser->doItemsLayout();
    for (int i = 0; i < browser->count(); i++)
        EXPECT_EQ(shown[i], browser->visualItemRect(browser->item(i))) << i;
}

TEST_F(ArtworkSelectorTest, TenThumbnailsNeedNoMoreAndAddingNoneAnswersNothing)
{
    const QList<QUrl> urls = serveThumbnails(10);
    VNArtworkSelector artwork(&recorder, urls, names);
    VNArtworkSelectorWindow selector(&artwork);
    EXPECT_EQ(selector.imageBrowser()->count(), 10);
    EXPECT_FALSE(selector.loadMoreArtworkButton()->isEnabled());
    selector.addNoArtwork();
    ASSERT_EQ(recorder.answers.size(), 1);
    EXPECT_FALSE(recorder.answers[0].has_value());

    Recorder second;
    VNArtworkSelector again(&second, urls, names);
    again.addArtwork();
    ASSERT_EQ(second.answers.size(), 1);
    EXPECT_EQ(second.answers[0], QList<int>{0});
}

TEST_F(ArtworkSelectorTest, ThumbnailsArriveWithoutHoldingUpTheInterface)
{
    const QList<QUrl> urls = serveThumbnails(3, 1000);
    QElapsedTimer clock;
    clock.start();
    VNArtworkSelector selector(&recorder, urls, names);
    EXPECT_LT(clock.elapsed(), 800);
    EXPECT_TRUE(selector.images()[0].image.isNull());
    ASSERT_TRUE(spinUntil([&] { return !selector.images()[2].image.isNull(); }));
    // Fetched side by side, not one after the other (3 seconds).
    EXPECT_LT(clock.elapsed(), 2900);
}

TEST(ArtworkItem, TheProviderNameGivesTitleAndSubtitle)
{
    struct Case {
        QString name;
        QString title;
        QString subtitle;
    };
    const Case cases[] = {
        {"iTunes", "iTunes", QString()},
        {QStringLiteral("TheTVDB|season %1").arg(2), "TheTVDB", "season 2"},
        {"TheMovieDB|poster", "TheMovieDB", "poster"},
        {"a|b|c", "a", "b"},
        {"|backdrop", QString(), "backdrop"},
        {QString(), QString(), QString()},
    };
    for (const Case& c : cases) {
        myImageObject item;
        item.setArtworkProviderName(c.name);
        EXPECT_EQ(item.imageTitle(), c.title) << c.name.toStdString();
        EXPECT_EQ(item.imageTitle().isNull(), c.title.isNull()) << c.name.toStdString();
        EXPECT_EQ(item.imageSubtitle(), c.subtitle) << c.name.toStdString();
        EXPECT_EQ(item.imageSubtitle().isNull(), c.subtitle.isNull()) << c.name.toStdString();
    }
}

// What arrives is typed from its bytes; what is no image, or cannot be
// had, never arrives; a fallback address is tried when the first fails.
TEST_F(ArtworkSelectorTest, DownloadsAreTypedFromTheirBytesAndOnlyPicturesArrive)
{
    server.route("/a.jpg", FakeResponse::ok(png, "image/jpeg"));  // PNG bytes under a JPEG name
    server.route("/b.png", FakeResponse::ok(jpeg, "image/png"));
    server.route("/page.jpg", FakeResponse::ok("<html>not found</html>", "text/html"));
    server.route("/truncated.jpg", FakeResponse::ok(jpeg.left(40), "image/jpeg"));
    server.route("/large.600x600-75.jpg", FakeResponse::ok(jpeg, "image/jpeg"));
    QList<VNArtworkDownloads::Request> requests{
        {0, server.url("a.jpg"), QUrl()},
        {1, server.url("b.png"), QUrl()},
        {2, server.url("page.jpg"), QUrl()},
        {3, server.url("missing.jpg"), QUrl()},
        {4, server.url("truncated.jpg"), QUrl()},
        {5, server.url("large.jpg"), server.url("large.600x600-75.jpg")},
    };
    // Qt's JPEG reader says what is wrong with the cut picture.
    ExpectQtWarning cut(QStringLiteral("Bogus DQT index 15"));
    std::map<int, qint32> types;
    bool finished = false;
    auto batch = VNArtworkDownloads::start(
        requests, [&](int index, const QByteArray&, qint32 type, const QImage& picture) {
            EXPECT_FALSE(picture.isNull());
            EXPECT_FALSE(finished);
            types[index] = type;
        },
        [&] { finished = true; });
    ASSERT_TRUE(spinUntil([&] { return finished; }));
    EXPECT_TRUE(batch->isFinished());
    EXPECT_EQ(types, (std::map<int, qint32>{{0, KRImageTypePNG}, {1, KRImageTypeJPEG}, {5, KRImageTypeJPEG}}));

    struct Bytes {
        QByteArray data;
        qint32 type;
    };
    for (const Bytes& b : {Bytes{jpeg, KRImageTypeJPEG}, Bytes{png, KRImageTypePNG}, Bytes{"GIF89a", 0},
                           Bytes{"\xFF\xD8", 0}, Bytes{QByteArray(), 0}})
        EXPECT_EQ(VNArtworkDownloads::imageTypeOfData(b.data), b.type);
}

TEST_F(ArtworkSelectorTest, ACancelledBatchCallsNothingAndItsRequestsEnd)
{
    FakeResponse hang;
    hang.hang = true;
    server.route("/hang.jpg", hang);
    server.route("/slow.jpg", [&] {
        FakeResponse slow = FakeResponse::ok(jpeg, "image/jpeg");
        slow.delayMs = 300;
        return slow;
    }());
    int calls = 0;
    auto batch = VNArtworkDownloads::start(
        {{0, server.url("hang.jpg"), QUrl()}, {1, server.url("slow.jpg"), QUrl()}},
        [&](int, const QByteArray&, qint32, const QImage&) { calls++; }, [&] { calls++; });
    ASSERT_TRUE(spinUntil([&] { return server.totalHits() == 2; }));
    batch->cancel();
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(waitForBackgroundWork(10s));
    EXPECT_LT(clock.elapsed(), 5000);
    spinFor(100ms);
    EXPECT_EQ(calls, 0);
}
