// The metadata search window against the fake server (every service's
// address points there): the query guessed from a Matroska episode's name,
// the TV database's results, the artwork chosen and downloaded side by
// side, the document merging it all and the saved file as mutagen reads it;
// closing while downloads run; the search button's rule, the series list
// and the languages fetched off the interface thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include "app/artwork/VNArtworkSelectorWindow.h"
#include "app/document/VNDocument.h"
#include "app/document/VNDocumentParts.h"
#include "app/document/VNDocumentWindow.h"
#include "app/import/VNFileImport.h"
#include "app/prefs/VNPrefsController.h"
#include "app/search/VNMetadataSearchController.h"
#include "app/search/VNMetadataSearchWindow.h"
#include "framework/model/KRFile.h"
#include "framework/model/KRImage.h"
#include "framework/model/KRMetadata.h"
#include "framework/store/KRSettings.h"
#include "metadata/VNBackgroundQueue.h"
#include "metadata/VNDownloadCache.h"
#include "metadata/VNMetadataSettings.h"
#include "tests/app/support/app_test_env.h"
#include "support/mutagen_tags.h"
#include "tests/metadata/support/fake_http_server.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;
using namespace vantrel::apptest;
using vantrel::test::mutagenTags;
using vantrel::test::FakeHttpServer;
using vantrel::test::FakeResponse;

namespace {

// Goes into the settings of two services and into the routes below, so a request that carries
// another key, or none, meets no route.
const char* const kKey = "0123456789ABCDEF";
// Has a group in brackets and an episode number but no season, so the guess must drop the first
// and supply the last.
const char* const kEpisodeName = "[Grp] Show Name - 05.mkv";

QString answer(const char* name)
{
    // The adjacent literals join at compile time into a path inside the source tree, so the
    // fixtures are found from any working directory.
    return QStringLiteral(VANTREL_SOURCE_DIR "/tests/metadata/fixtures/") + QLatin1String(name);
}

class MetadataSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearSettings();
        VNPrefsController::registerUserDefaults();
        setSetting(QStringLiteral("chaptersPreviewTrack"), QStringLiteral("NO"));
        VNDownloadCache::shared().setFolder(QString::fromStdString(dir.file("cache")));
        // The services share one base address; the routes tell them apart by what follows /svc/.
        // This has to be set before a window opens, as its first search may start right away.
        for (VNMetadataService service : {VNMetadataService::TheTVDB, VNMetadataService::TheMovieDB,
                                          VNMetadataService::iTunesStore, VNMetadataService::iTunesStoreSearch,
                                          VNMetadataService::Tolvane})
            setSetting(serviceAddressSettingKey(service), server.url("svc/").toString());
        // TheMovieDB gets no key here. The test of the missing key relies on that and takes away
        // only the one for TheTVDB.
        setSetting(serviceKeySettingKey(VNMetadataService::TheTVDB), kKey);
        setSetting(serviceKeySettingKey(VNMetadataService::Tolvane), kKey);
        jpeg = fixtureBytes("meta_cover.jpg");
        png = fixtureBytes("meta_cover.png");
    }
    void TearDown() override
    {
        // Windows go first because their callbacks write to answers and document. The queue then
        // runs dry and the event loop delivers the last posted calls while the fixture's members
        // still exist.
        closeAllWindows();
        waitForBackgroundWork(20s);
        spinFor(20ms);
        VNDownloadCache::shared().setFolder(QString());
        clearSettings();
    }

    void serveShow()
    {
        // The routes follow the lookup: the series search, the full records of series 70001 and
        // 70003, then the banner list of 70001, whose result the tests take. Query and key are
        // part of a route, so a differently built address is not answered.
        server.route("/svc/api/GetSeries.php?seriesname=Show%20Name",
                     FakeResponse::fromFile(answer("thetvdb/series_search.xml"), "text/xml"));
        server.route(QStringLiteral("/svc/api/%1/series/70001/all/en.xml").arg(kKey),
                     FakeResponse::fromFile(answer("thetvdb/all_70001.xml"), "text/xml"));
        server.route(QStringLiteral("/svc/api/%1/series/70003/all/en.xml").arg(kKey),
                     FakeResponse::fromFile(answer("thetvdb/all_70003.xml"), "text/xml"));
        server.route(QStringLiteral("/svc/api/%1/series/70001/banners.xml").arg(kKey),
                     FakeResponse::fromFile(answer("thetvdb/banners_70001.xml"), "text/xml"));
        serveImages(0, false);
    }

    // The five images of the episode's load; the season banner is a JPEG,
    // the first poster a PNG.
    void serveImages(int delayMs, bool hang)
    {
        // The selector shows its images in this order as far as the tests rely on it: items 1 and
        // 3 are the season banner 70001-1.jpg and the first poster. Moving an entry changes what
        // those tests download.
        const std::pair<const char*, bool> images[] = {{"episodes/70001/1005.jpg", true},
                                                       {"seasons/70001-1.jpg", true},
                                                       {"seasons/70001-1-2.jpg", true},
                                                       {"posters/70001-1.jpg", false},
                                                       {"posters/70001-2.jpg", true}};
        for (const auto& [path, isJpeg] : images) {
            FakeResponse image = FakeResponse::ok(isJpeg ? jpeg : png, isJpeg ? "image/jpeg" : "image/png");
            image.delayMs = delayMs;
            image.hang = hang;
            // A route set again takes the place of the earlier one. Tests use this to serve the
            // thumbnails quickly first and then make the same addresses slow or hanging.
            server.route(QStringLiteral("/svc/banners/") + QLatin1String(path), image);
        }
    }

    // A document made from the episode: its Matroska tracks imported, not
    // saved yet.
    bool importEpisode()
    {
        // The copy gets the episode's name because the window guesses its query from the name of
        // the imported file.
        const std::string mkv = vantrel::test::copyFixture(dir, "meta_episode_1080.mkv", kEpisodeName);
        KRError error;
        auto import = VNFileImport::initWithDelegate(&document, {QUrl::fromLocalFile(QString::fromStdString(mkv))},
                                                     &error);
        if (!import)
            return false;
        import->addTracks();
        // False when the import could not be set up or brought in no track, so that a test stops
        // before it opens a window on an empty document.
        return document.mp4File()->tracksCount() >= 1;
    }

    VNMetadataSearchWindow* openWindow()
    {
        // The callback both records the answer and hands it to the document. It passes null on as
        // well, when the window is closed without a result, so the document has to cope with that.
        auto* window = new VNMetadataSearchWindow(document.mp4File(), [this](const auto& metadata) {
            answers.append(metadata);
            document.metadataImportDone(metadata);
        });
        // The window deletes itself once closed. Tests hold a plain pointer and must not touch it
        // after closing; a QPointer tells when it is gone.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        return window;
    }

    // The search answered with results, the first one selected.
    static bool waitForResults(VNMetadataSearchWindow* window)
    {
        // Needs at least one result, so after an empty answer it would wait until it times out and
        // return false. Tests that expect nothing wait for idle alone.
        return spinUntil(
            [&] { return !window->controller().resultsArray().isEmpty() && !window->controller().isBusy(); });
    }

    vantrel::test::TempDir dir;
    FakeHttpServer server;
    QByteArray jpeg;
    QByteArray png;
    VNDocument document;
    // One entry for each time a window called back; a null entry means it closed without a result.
    QList<std::shared_ptr<KRMetadata>> answers;
};

}  // namespace

TEST_F(MetadataSearchTest, AnEpisodeFileIsLookedUpAndItsTagsAndTwoCoversReachTheSavedFile)
{
    serveShow();
    ASSERT_TRUE(importEpisode());
    VNMetadataSearchWindow* window = openWindow();

    // The guess: the TV tab with series, season and episode, searched at once.
    EXPECT_TRUE(window->controller().isTVMode());
    // From "[Grp] Show Name - 05.mkv" the group is dropped, "05" becomes episode 5 and the missing
    // season becomes 1. The film field gets the name without its extension, otherwise unchanged.
    EXPECT_EQ(window->tvSeriesName()->currentText(), "Show Name");
    EXPECT_EQ(window->tvSeasonNum()->text(), "1");
    EXPECT_EQ(window->tvEpisodeNum()->text(), "5");
    EXPECT_EQ(window->movieName()->text(), "[Grp] Show Name - 05");
    ASSERT_TRUE(waitForResults(window));
    ASSERT_EQ(window->controller().resultsArray().size(), 2);
    EXPECT_EQ(window->controller().resultTitle(0), "Show Name s1e5 - The Fifth");
    EXPECT_EQ(window->controller().selectedResult(), window->controller().resultsArray()[0]);
    EXPECT_TRUE(window->controller().selectedResultTagsArray().startsWith("Name"));
    EXPECT_TRUE(window->addButton()->isEnabled());
    saveScreenshot(window, QStringLiteral("metadata_search"));

    // Taking the result loads its artwork list; the selector offers it.
    window->addButton()->click();
    // Assigned inside the wait below, which ends as soon as the window has a selector. The window
    // owns it.
    VNArtworkSelectorWindow* selector = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (selector = window->artworkSelectorWindow()) != nullptr; }));
    ASSERT_EQ(selector->selector()->images().size(), 5u);
    // Every thumbnail has to be in before the cache is emptied and the counters are reset; one
    // that arrived later would put files back or be counted as a full-size download.
    ASSERT_TRUE(spinUntil([&] {
        for (const myImageObject& item : selector->selector()->images())
            if (item.image.isNull())
                return false;
        return true;
    }));
    saveScreenshot(selector, QStringLiteral("metadata_search_artwork"));

    // The full-size images are fetched again (the cache emptied), slowly
    // enough to tell side by side from one after the other.
    ASSERT_TRUE(VNDownloadCache::shared().removeAll());
    // Each image now takes 1.5 seconds. Two fetched together need a little over 1.5, two in a row
    // at least 3, and the limit of 2.9 seconds below lies between the two.
    serveImages(1500, false);
    server.resetCounts();
    // The selector starts with its first item selected; without clearing, three images would be
    // downloaded instead of items 1 and 3.
    selector->imageBrowser()->clearSelection();
    selector->imageBrowser()->item(1)->setSelected(true);
    selector->imageBrowser()->item(3)->setSelected(true);
    QElapsedTimer clock;
    clock.start();
    selector->addArtworkButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !answers.isEmpty(); }));
    EXPECT_LT(clock.elapsed(), 2900);  // one after the other: 3 seconds
    // Exactly one request each: none would mean that the image came from the cache, more than one
    // that it was fetched twice.
    EXPECT_EQ(server.pathHits("/svc/banners/seasons/70001-1.jpg"), 1);
    EXPECT_EQ(server.pathHits("/svc/banners/posters/70001-1.jpg"), 1);
    ASSERT_EQ(answers.size(), 1);
    ASSERT_TRUE(answers[0]);

    // The document has the tags, both images and HD video from its track.
    const std::shared_ptr<KRMetadata> merged = document.mp4File()->metadata();
    EXPECT_EQ(merged->tagsDict().value("TV Show"), "Show Name");
    EXPECT_EQ(merged->tagsDict().value("Name"), "The Fifth");
    ASSERT_EQ(merged->artworks().size(), 2u);
    // Compared without regard to order, since the two downloads run at the same time and either
    // may come first.
    std::multiset<qint32> types{merged->artworks()[0]->type(), merged->artworks()[1]->type()};
    EXPECT_EQ(types, (std::multiset<qint32>{KRImageTypeJPEG, KRImageTypePNG}));
    EXPECT_EQ(merged->hdVideo(), 2);
    EXPECT_TRUE(document.isDocumentEdited());
    EXPECT_EQ(VNMetadataSearchController::recentSeries(), QStringList{"Show Name"});

    const std::string saved = dir.file("Show.m4v");
    KRError error;
    ASSERT_TRUE(document.writeSafelyToURL(QUrl::fromLocalFile(QString::fromStdString(saved)), VNSaveOperation::SaveAs,
                                          &error))
        << error.localizedDescription().toStdString();
    // Read by mutagen and not by the program itself, so an error that its writer and reader have
    // in common would still show.
    const QJsonObject tags = mutagenTags(saved);
    EXPECT_EQ(tags.value("tvsh").toArray(), QJsonArray{"Show Name"});
    EXPECT_EQ(tags.value("hdvd").toArray(), QJsonArray{2});
    const QJsonArray covers = tags.value("covr").toArray();
    ASSERT_EQ(covers.size(), 2);
    // In an MP4 cover atom the data type 13 stands for JPEG and 14 for PNG, so the saved formats
    // match the two images chosen above.
    std::multiset<int> formats{covers[0].toObject().value("format").toInt(),
                               covers[1].toObject().value("format").toInt()};
    EXPECT_EQ(formats, (std::multiset<int>{13, 14}));
}

TEST_F(MetadataSearchTest, ClosingWhileArtworkDownloadsRunCallsNothingBackAndImportsNothing)
{
    serveShow();
    ASSERT_TRUE(importEpisode());
    VNMetadataSearchWindow* window = openWindow();
    ASSERT_TRUE(waitForResults(window));
    window->addButton()->click();
    VNArtworkSelectorWindow* selector = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (selector = window->artworkSelectorWindow()) != nullptr; }));
    ASSERT_TRUE(spinUntil([&] { return !selector->selector()->images()[4].image.isNull(); }));
    // Image 4 being there does not prove that the others are. The queue has to be empty before the
    // cache is cleared, or a late thumbnail would fill it again and count as a hit.
    ASSERT_TRUE(waitForBackgroundWork(20s));
    ASSERT_TRUE(VNDownloadCache::shared().removeAll());
    // The images now hang, which keeps the downloads open for as long as the test needs them to
    // be.
    serveImages(0, true);
    server.resetCounts();
    selector->imageBrowser()->clearSelection();
    selector->imageBrowser()->item(1)->setSelected(true);
    selector->imageBrowser()->item(4)->setSelected(true);
    selector->addArtworkButton()->click();
    // Both requests have reached the server, so the window is closed in the middle of two running
    // downloads and not before they began.
    ASSERT_TRUE(spinUntil([&] { return server.totalHits() == 2; }));
    EXPECT_FALSE(window->searchButton()->isEnabled());
    EXPECT_FALSE(window->resultsTable()->isEnabled());

    // Turns null when the window is deleted, the only way left to look at it after the click
    // below.
    QPointer<VNMetadataSearchWindow> alive(window);
    window->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
    // Checked without running the event loop: closing calls back within the click itself, once and
    // with null.
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0], nullptr);
    // The window goes at once, its downloads still hanging.
    ASSERT_TRUE(spinUntil([&] { return alive.isNull(); }));
    // Has to succeed within 20 seconds although the server does not finish its answers, so the
    // requests must not keep the queue occupied after the window has gone.
    EXPECT_TRUE(waitForBackgroundWork(20s));
    // Gives a call that was posted late the time to arrive; the count must still be one
    // afterwards.
    spinFor(200ms);
    EXPECT_EQ(answers.size(), 1);
    // The null answer went through openWindow's callback into metadataImportDone, which must leave
    // the document's metadata as it was.
    EXPECT_FALSE(document.mp4File()->metadata()->tagsDict().contains("TV Show"));
    EXPECT_TRUE(document.mp4File()->metadata()->artworks().empty());
}

TEST_F(MetadataSearchTest, TheSearchButtonRefusesAnEpisodeWithoutASeason)
{
    VNMetadataSearchWindow* window = openWindow();
    ASSERT_TRUE(spinUntil([&] { return !window->controller().isBusy(); }));
    struct Case {
        int tab;
        const char* query;  // movie name or series
        const char* season;
        const char* episode;
        bool enabled;
    };
    // A film needs its name, a series its name too, and an episode number needs a season. A season
    // alone is fine, as in the last row, and so are a series without either number.
    const Case cases[] = {
        {0, "", "", "", false},         {0, "Film", "", "", true},
        {1, "", "1", "2", false},       {1, "Show Name", "", "5", false},
        {1, "Show Name", "1", "5", true}, {1, "Show Name", "", "", true},
        {1, "Show Name", "2", "", true},
    };
    for (const Case& c : cases) {
        // The button is read straight after the fields change, with no waiting, so the rule must
        // be applied as the text changes.
        window->searchMode()->setCurrentIndex(c.tab);
        window->tvSeasonNum()->setText(QString::fromUtf8(c.season));
        window->tvEpisodeNum()->setText(QString::fromUtf8(c.episode));
        // Only the field of the row's own tab is filled. In the third row the film field still
        // holds "Film" from the row before, and it must not enable a series search without a name.
        if (c.tab == 0)
            window->movieName()->setText(QString::fromUtf8(c.query));
        else
            window->tvSeriesName()->setEditText(QString::fromUtf8(c.query));
        EXPECT_EQ(window->searchButton()->isEnabled(), c.enabled) << c.tab << " " << c.query << " " << c.episode;
    }
    EXPECT_EQ(window->searchMode()->tabText(0), "Фильмы");
    EXPECT_EQ(window->searchMode()->tabText(1), "Сериалы");
}

TEST_F(MetadataSearchTest, AnEmptyAnswerLeavesNothingToAdd)
{
    serveShow();
    // Well-formed XML without a single series: a valid answer that found nothing, as opposed to a
    // failed request.
    server.route("/svc/api/GetSeries.php?seriesname=Nothing%20Here",
                 FakeResponse::xml("<?xml version=\"1.0\"?><Data></Data>"));
    VNMetadataSearchWindow* window = openWindow();
    window->searchMode()->setCurrentIndex(1);
    window->tvSeriesName()->setEditText("Show Name");
    window->tvSeasonNum()->setText("1");
    window->tvEpisodeNum()->setText("5");
    // A successful search comes first, so that there are results, a selection and an enabled
    // button for the empty answer to clear.
    window->controller().searchForResults();
    ASSERT_TRUE(waitForResults(window));
    EXPECT_TRUE(window->addButton()->isEnabled());

    window->tvSeriesName()->setEditText("Nothing Here");
    window->controller().searchForResults();
    ASSERT_TRUE(spinUntil([&] { return !window->controller().isBusy(); }));
    EXPECT_TRUE(window->controller().resultsArray().isEmpty());
    EXPECT_EQ(window->controller().selectedResult(), nullptr);
    EXPECT_FALSE(window->addButton()->isEnabled());
    // Called directly, past the disabled button: with no result selected it must neither start a
    // load nor answer.
    window->controller().loadAdditionalMetadata();
    EXPECT_FALSE(window->controller().isBusy());
    EXPECT_TRUE(answers.isEmpty());
}

// No key is built in: a service that needs the user's key is not asked
// without one, and the window says which setting in which file takes it,
// instead of an empty list that looks like nothing was found.
TEST_F(MetadataSearchTest, AServiceWithoutItsKeyIsNotAskedAndTheWindowSaysWhichSettingTakesIt)
{
    serveShow();
    server.route("/svc/3/search/movie?api_key=" + QByteArray(32, 'a') + "&query=Holiday&language=en",
                 FakeResponse::json(R"({"results":[{"id":603,"title":"Holiday","release_date":"1999-03-30"}]})"));
    // Takes back the key that SetUp stored for TheTVDB, so that both services now lack theirs.
    setSetting(serviceKeySettingKey(VNMetadataService::TheTVDB), QVariant());
    VNMetadataSearchWindow* window = openWindow();
    ASSERT_TRUE(spinUntil([&] { return !window->controller().isBusy(); }));
    const QString file = KRSettings::standard().fileName();
    // Without this check an empty file name would make the contains(file) test below true for any
    // message.
    ASSERT_FALSE(file.isEmpty());

    struct Case {
        int tab;
        const char* provider;
        const char* setting;
    };
    const Case cases[] = {{0, "TheMovieDB", "VNTheMovieDBKey"}, {1, "TheTVDB", "VNTheTVDBKey"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        window->searchMode()->setCurrentIndex(c.tab);
        // Both fields are filled in both rows, so it is the tab alone that decides which provider
        // is asked and named.
        window->movieName()->setText("Holiday");
        window->tvSeriesName()->setEditText("Show Name");
        server.resetCounts();
        window->controller().searchForResults();
        ASSERT_TRUE(spinUntil([&] { return !window->controller().isBusy(); }));
        EXPECT_TRUE(window->controller().resultsArray().isEmpty());
        // The search ends by itself without a single request; the missing key is noticed before
        // anything is sent.
        EXPECT_EQ(server.totalHits(), 0);
        ASSERT_TRUE(window->serviceKeyMessage()->isVisible());
        const QString message = window->serviceKeyMessage()->text();
        EXPECT_TRUE(message.contains(QLatin1String(c.provider))) << message.toStdString();
        // With the equals sign the name stands as it has to be written in the file,
        // "VNTheTVDBKey=", and not merely mentioned.
        EXPECT_TRUE(message.contains(QLatin1String(c.setting) + QLatin1Char('='))) << message.toStdString();
        EXPECT_TRUE(message.contains(file)) << message.toStdString();
        if (c.tab == 0)
            saveScreenshot(window, QStringLiteral("metadata_search_without_key"));
    }

    // A key written into the file as the message says is taken at the next
    // search; the services are asked, and the message goes.
    KRSettings::standard().synchronize();
    QFile store(file);
    // ReadWrite keeps the content, which is read first and written back with one line more, so the
    // other settings survive.
    ASSERT_TRUE(store.open(QIODevice::ReadWrite | QIODevice::Text));
    QByteArray text = store.readAll();
    // A settings file without general values may lack the section, and the replacement below needs
    // its header to find the place for the key.
    if (!text.contains("[General]\n"))
        text.prepend("[General]\n");
    text.replace("[General]\n", "[General]\nVNTheTVDBKey=" + QByteArray(kKey) + "\n");
    // After readAll the position is at the end of the file. Shrinking it to nothing also moves the
    // position back to the start, so the new text is written from the first byte.
    store.resize(0);
    store.write(text);
    store.close();
    // The series tab is still selected from the last row, so this search goes to TheTVDB, whose
    // key was written into the file and not through the settings object.
    window->controller().searchForResults();
    ASSERT_TRUE(waitForResults(window));
    EXPECT_FALSE(window->serviceKeyMessage()->isVisible());
    window->searchMode()->setCurrentIndex(0);
    // The same 32 letters as in the film route at the top; the film field still holds "Holiday",
    // the other half of that address.
    setSetting(serviceKeySettingKey(VNMetadataService::TheMovieDB), QString(32, QLatin1Char('a')));
    window->controller().searchForResults();
    ASSERT_TRUE(spinUntil([&] { return !window->controller().isBusy(); }));
    EXPECT_FALSE(window->serviceKeyMessage()->isVisible());
    EXPECT_GE(server.totalHits(), 1);
}

// A search replaced before its answer came: only the later one is shown.
TEST_F(MetadataSearchTest, ALateAnswerToAReplacedSearchIsDropped)
{
    serveShow();
    FakeResponse slow = FakeResponse::fromFile(answer("thetvdb/series_search.xml"), "text/xml");
    // Long enough for the second search to start while the first is still waiting for its answer.
    // This route replaces the quick one from serveShow.
    slow.delayMs = 700;
    server.route("/svc/api/GetSeries.php?seriesname=Show%20Name", slow);
    server.route("/svc/api/GetSeries.php?seriesname=Nothing%20Here",
                 FakeResponse::xml("<?xml version=\"1.0\"?><Data></Data>"));
    VNMetadataSearchWindow* window = openWindow();
    ASSERT_TRUE(spinUntil([&] { return !window->controller().isBusy(); }));
    window->searchMode()->setCurrentIndex(1);
    window->tvSeriesName()->setEditText("Show Name");
    window->controller().searchForResults();
    // Makes sure the first request is really under way; replaced any earlier, it might not have
    // been sent at all.
    ASSERT_TRUE(spinUntil([&] { return server.totalHits() >= 1; }));
    window->tvSeriesName()->setEditText("Nothing Here");
    window->controller().searchForResults();
    // A fixed wait rather than one for idle: the late answer, due after 700 ms, must have had its
    // chance to come in and be dropped. Waiting for idle could end before that.
    spinFor(1500ms);
    EXPECT_FALSE(window->controller().isBusy());
    EXPECT_TRUE(window->controller().resultsArray().isEmpty());
}

TEST_F(MetadataSearchTest, SeriesNamesComeFromTheRememberedListOrTheDatabase)
{
    server.route("/svc/api/GetSeries.php?seriesname=show",
                 FakeResponse::fromFile(answer("thetvdb/series_search.xml"), "text/xml"));
    // Stored unsorted on purpose; the list the box shows further down is in alphabetical order.
    setSetting(VNMetadataSearchController::kRecentSeriesKey, QStringList{"Zebra Tales", "Show Name", "Another"});
    // Letter case is ignored and the remembered spelling comes back, not the typed one. Without a
    // match the string is null.
    EXPECT_EQ(VNMetadataSearchController::completedString("sHOW"), "Show Name");
    EXPECT_EQ(VNMetadataSearchController::completedString("Z"), "Zebra Tales");
    EXPECT_TRUE(VNMetadataSearchController::completedString("Q").isNull());

    VNMetadataSearchWindow* window = openWindow();
    ASSERT_TRUE(spinUntil([&] { return !window->controller().isBusy(); }));
    window->searchMode()->setCurrentIndex(1);
    window->tvSeriesName()->setEditText("");
    window->comboBoxWillPopUp();
    EXPECT_EQ(window->controller().seriesNameItems(), QStringList({"Another", "Show Name", "Zebra Tales"}));
    // The three letters "sho" offer nothing, not even the remembered "Show Name", and the four of
    // "show" are looked up in the database.
    window->tvSeriesName()->setEditText("sho");
    window->comboBoxWillPopUp();
    EXPECT_TRUE(window->controller().seriesNameItems().isEmpty());
    window->tvSeriesName()->setEditText("show");
    window->comboBoxWillPopUp();
    // The lookup runs in the background, so the box shows this single line at once and its entries
    // are replaced when the answer comes.
    EXPECT_EQ(window->controller().seriesNameItems(), QStringList{"searching…"});
    EXPECT_EQ(window->tvSeriesName()->currentText(), "show");
    ASSERT_TRUE(spinUntil([&] { return window->controller().seriesNameItems() != QStringList{"searching…"}; }));
    // Two different series bear the same name; both stay in the list, which is not reduced to
    // distinct names.
    EXPECT_EQ(window->controller().seriesNameItems(), QStringList({"Show Name", "Show Name", "Show Name: Origins"}));
    // What was typed stays.
    EXPECT_EQ(window->tvSeriesName()->currentText(), "show");

    VNMetadataSearchController::clearRecentSearches();
    EXPECT_TRUE(VNMetadataSearchController::recentSeries().isEmpty());
}

TEST_F(MetadataSearchTest, TheFilmSitesCountriesLoadWithoutHoldingUpTheWindow)
{
    FakeResponse countries = FakeResponse::fromFile(answer("tolvane/countries.json"), "application/json");
    // Longer than the 1500 ms allowed for opening below, so a window that waited for the list on
    // the interface thread would fail.
    countries.delayMs = 2000;
    server.route(QStringLiteral("/svc/api.php?a=constJson&const=country&_apikey=%1").arg(kKey), countries);
    // Provider and language have to be stored before the window opens, because it takes its
    // choices from the settings as it loads.
    setSetting(VNMetadataPreferenceMovie, QStringLiteral("Tolvane"));
    setSetting(movieLanguageSettingKey("Tolvane"), QStringLiteral("USA (US)"));
    QElapsedTimer clock;
    clock.start();
    VNMetadataSearchWindow* window = openWindow();
    EXPECT_LT(clock.elapsed(), 1500);
    EXPECT_EQ(window->searchLabel()->text(), "ТЛ ID:");
    // Still empty, as the list is on its way; when it arrives, the language stored in the settings
    // is selected in it.
    EXPECT_EQ(window->movieLanguage()->count(), 0);
    ASSERT_TRUE(spinUntil([&] { return window->movieLanguage()->count() > 0; }));
    EXPECT_EQ(window->movieLanguage()->currentText(), "USA (US)");
    // A language chosen is kept for its provider.
    window->movieLanguage()->setCurrentIndex(window->movieLanguage()->findText(QString::fromUtf8("Россия (RU)")));
    // Called directly because setCurrentIndex does not emit the activated signal, which Qt keeps
    // for a choice made by the user.
    window->metadataProviderLanguageSelected(window->movieLanguage());
    EXPECT_EQ(KRSettings::standard().stringForKey(movieLanguageSettingKey("Tolvane")), QString::fromUtf8("Россия (RU)"));

    // Changing the provider has to change the label with it and store the new choice at once,
    // without the window being closed.
    window->movieMetadataProvider()->setCurrentIndex(window->movieMetadataProvider()->findText("TheMovieDB"));
    window->metadataProviderSelected(window->movieMetadataProvider());
    EXPECT_EQ(window->searchLabel()->text(), "Фильм:");
    EXPECT_EQ(KRSettings::standard().stringForKey(VNMetadataPreferenceMovie), "TheMovieDB");
}

TEST_F(MetadataSearchTest, TheDocumentWindowsSearchCommandOpensTheWindowAsItsSheet)
{
    installDocumentParts();
    const std::string path = vantrel::test::copyFixture(dir, "app_movie_1080.mp4", "Film.m4v");
    ASSERT_TRUE(document.readFromURL(QUrl::fromLocalFile(QString::fromStdString(path)), nullptr));
    auto* window = new VNDocumentWindow(&document);
    window->show();
    ASSERT_TRUE(window->action(VNDocumentAction::SearchMetadata)->isEnabled());
    window->searchMetadata();
    // The cast gives null for a window of another kind, so this also checks that the command
    // opened the metadata search.
    auto* sheet = qobject_cast<VNMetadataSearchWindow*>(window->importWindow());
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    // Window modality blocks the document's own window only; other documents stay usable while the
    // sheet is open.
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(spinUntil([&] { return !sheet->controller().isBusy(); }));
    // Closed without taking a result, so the document must let go of its sheet and must not count
    // as edited.
    sheet->controller().closeWindow();
    ASSERT_TRUE(spinUntil([&] { return window->importWindow() == nullptr; }));
    EXPECT_FALSE(document.isDocumentEdited());
    window->closeWithoutAsking();
}
