// The metadata search without a window, over a stand-in for the store
// provider: the states one search goes through on its way from the query to
// the answer (what a window would show at each step), and how many
// thumbnails a result has deciding between asking the artwork selector,
// downloading the one artwork and handing the result over at once. The
// artworks come from the fake server.
#include <gtest/gtest.h>

#include <mutex>

#include "app/artwork/VNArtworkSelector.h"
#include "app/prefs/VNPrefsController.h"
#include "app/search/VNMetadataSearchController.h"
#include "framework/model/KRImage.h"
#include "framework/model/KRMetadata.h"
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
using ReturnButton = VNMetadataSearchController::ReturnButton;

namespace {

const QString kStore = QStringLiteral("iTunes Store");

// What the stand-in answers: the results of a search, and the artwork a
// load adds to the result it completes. Set on the interface thread while
// no request runs; the requests read it on the background queue.
struct StandInAnswers {
    // A function rather than a list, so that each search gets new KRMetadata objects. complete()
    // changes the object it is given, and a shared one would carry tags and artwork addresses over
    // into the next search.
    std::function<MetadataResults()> results;
    // The three artwork lists belong together by index: entry i of each describes the same
    // artwork, so the tests fill them to equal length.
    QList<QUrl> thumbnails;
    QList<QUrl> fullsize;
    QStringList providerNames;

    // Held by search() while it appends to asked and calls results. The artwork lists are read
    // without it, so they may change only while no load runs.
    std::mutex lock;
    QStringList asked;  // "<query>|<language>" per search
};

// The registered factory takes no arguments, so the provider reaches the running test's script
// through this pointer. It is set before the provider is registered and cleared after the
// background work has ended; a request in between would otherwise dereference null.
StandInAnswers* answers = nullptr;

// Overriding one overload hides the base's others of the same name, so the using declarations
// bring them back into view for callers that hold this type.
class StandInStore : public MetadataImporter {
public:
    using MetadataImporter::loadMovieMetadata;
    using MetadataImporter::loadTVMetadata;
    using MetadataImporter::searchMovie;
    using MetadataImporter::searchTVSeries;

    // The settings choose the second entry, so a search that simply took the first language would
    // show in the recorded query.
    QStringList languages() override { return {"USA (English)", "Deutschland (Deutsch)"}; }
    std::optional<MetadataResults> searchMovie(const QString& title, const QString& language) override
    {
        return search(title, language);
    }
    // Season and episode are ignored: what comes back depends on the script alone, whatever
    // numbers the controller passes.
    std::optional<MetadataResults> searchTVSeries(const QString& seriesName, const QString& language,
                                                  const std::optional<QString>&, const std::optional<QString>&) override
    {
        return search(seriesName, language);
    }
    std::shared_ptr<KRMetadata> loadMovieMetadata(const std::shared_ptr<KRMetadata>& metadata, const QString&) override
    {
        return complete(metadata);
    }
    std::shared_ptr<KRMetadata> loadTVMetadata(const std::shared_ptr<KRMetadata>& metadata, const QString&) override
    {
        return complete(metadata);
    }

private:
    // Records the query before it answers, in the form "Holiday|Deutschland (Deutsch)". It runs on
    // the background queue, while the test reads the record after the controller has become idle.
    static MetadataResults search(const QString& query, const QString& language)
    {
        const std::lock_guard<std::mutex> hold(answers->lock);
        answers->asked.append(query + QLatin1Char('|') + language);
        return answers->results();
    }
    // Completes the object in place and returns the same pointer, which is why a test can compare
    // the answered result with the selected one by address. The Genre tag comes from here only, so
    // finding it proves that the load step ran.
    static std::shared_ptr<KRMetadata> complete(const std::shared_ptr<KRMetadata>& metadata)
    {
        metadata->setTag(QStringLiteral("Drama"), QStringLiteral("Genre"));
        metadata->setArtworkThumbURLs(answers->thumbnails);
        metadata->setArtworkFullsizeURLs(answers->fullsize);
        metadata->setArtworkProviderNames(answers->providerNames);
        return metadata;
    }
};

// The map holds tag name to value, while setTag takes the value first, hence the swapped
// it.value() and it.key(). A QVariantMap iterates in key order, so the tags are set sorted by name
// and not as written in the test.
std::shared_ptr<KRMetadata> result(uint8_t mediaKind, const QVariantMap& tags)
{
    auto metadata = std::make_shared<KRMetadata>();
    metadata->setMediaKind(mediaKind);
    for (auto it = tags.begin(); it != tags.end(); ++it)
        metadata->setTag(it.value(), it.key());
    return metadata;
}

// What a window over the search would show, in one line.
std::string shown(const VNMetadataSearchController& search)
{
    // One string for all the states lets a single comparison catch a change in any of them, and a
    // failure prints the whole picture. The progress text is read only while progress is shown;
    // otherwise "no progress" stands in its place.
    const ReturnButton button = search.returnButton();
    return QStringList{
        search.isBusy() ? "busy" : "idle",
        search.isProgressShown() ? search.progressText() : "no progress",
        search.isSearchEnabled() ? "search on" : "search off",
        search.isAddEnabled() ? "add on" : "add off",
        button == ReturnButton::Add      ? "Return: add"
        : button == ReturnButton::Search ? "Return: search"
                                         : "Return: none",
        search.areFieldsEnabled() ? "fields on" : "fields off",
    }
        .join(", ")
        .toStdString();
}

class MetadataSearchLogic : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings are cleared first so that the values below stand on the registered defaults
        // alone, with nothing kept from an earlier test.
        clearSettings();
        VNPrefsController::registerUserDefaults();
        setSetting(VNMetadataPreferenceMovie, kStore);
        setSetting(VNMetadataPreferenceTV, kStore);
        setSetting(movieLanguageSettingKey(kStore), QStringLiteral("Deutschland (Deutsch)"));
        VNDownloadCache::shared().setFolder(QString::fromStdString(dir.file("cache")));
        answers = &script;
        // The former factory is kept, because the registry outlives this test and TearDown has to
        // put it back.
        replaced = MetadataImporter::registerProvider(kStore, [] { return std::make_shared<StandInStore>(); });
        jpeg = fixtureBytes("meta_cover.jpg");
    }
    void TearDown() override
    {
        // The order matters: the controller goes first so that it starts nothing new, then the
        // queue runs dry, then the event loop delivers what was posted to this thread. Only after
        // that may the factory be restored and answers be cleared, since running requests read
        // them.
        search.reset();
        waitForBackgroundWork(20s);
        spinFor(20ms);
        MetadataImporter::registerProvider(kStore, replaced);
        answers = nullptr;
        VNDownloadCache::shared().setFolder(QString());
        clearSettings();
    }

    // A search over a file without source files, its languages at hand.
    void open()
    {
        // No file is given, so there is no name to guess a query from and the fields start empty.
        // The callback keeps what it gets, so the size of answered is the number of times the
        // search has answered.
        search = std::make_unique<VNMetadataSearchController>(
            nullptr, [this](const std::shared_ptr<KRMetadata>& metadata) { answered.append(metadata); });
        QObject::connect(search.get(), &VNMetadataSearchController::artworkSelectorOpened,
                         [this] { selectorsAsked++; });
        // Loading leaves the controller busy for a while; waiting for idle gives the tests a fixed
        // starting state. The ASSERT ends open() only, not the test that called it.
        search->windowDidLoad();
        ASSERT_TRUE(spinUntil([&] { return !search->isBusy(); }));
    }

    vantrel::test::TempDir dir;
    FakeHttpServer server;
    QByteArray jpeg;
    StandInAnswers script;
    MetadataImporter::Factory replaced;
    // TearDown resets this explicitly: answered and selectorsAsked are declared after it and would
    // be destroyed before it, while its callbacks still refer to them.
    std::unique_ptr<VNMetadataSearchController> search;
    QList<std::shared_ptr<KRMetadata>> answered;
    int selectorsAsked = 0;
};

}  // namespace

TEST_F(MetadataSearchLogic, ASearchGoesFromTheQueryToTheAnswerThroughTheStatesAWindowShows)
{
    script.results = [] { return MetadataResults{result(9, {{"Name", "Holiday"}, {"Release Date", "1999"}})}; };
    // One store artwork whose first address fails: its large size is asked for.
    script.thumbnails = {server.url("thumb/holiday.jpg")};
    // Only the 600x600-75 form of this address has a route. The download therefore asks for
    // /art/holiday.jpg, fails, asks for /art/holiday.600x600-75.jpg and gets the JPEG; the hit
    // counts below expect one request for each.
    script.fullsize = {server.url("art/holiday.jpg")};
    script.providerNames = {"iTunes"};
    server.route("/art/holiday.600x600-75.jpg", FakeResponse::ok(jpeg, "image/jpeg"));
    open();

    // Nothing to search for yet; the language the settings chose for the store.
    EXPECT_EQ(search->language(true), "Deutschland (Deutsch)");
    EXPECT_EQ(search->searchLabel(), "Фильм:");
    EXPECT_EQ(shown(*search), "idle, no progress, search off, add off, Return: none, fields on");

    search->setMovieName("Holiday");
    EXPECT_EQ(shown(*search), "idle, no progress, search on, add off, Return: search, fields on");

    search->searchForResults();
    // Read before the event loop runs again, so the answer cannot have been taken in yet. The
    // search button stays on while a search runs, which allows a new query to replace it.
    EXPECT_EQ(shown(*search),
              "busy, Searching iTunes Store for movie information…, search on, add off, Return: search, fields on");
    ASSERT_TRUE(spinUntil([&] { return !search->isBusy(); }));
    // The first result is selected by itself, so adding becomes possible and the Return key moves
    // from searching to adding.
    EXPECT_EQ(shown(*search), "idle, no progress, search on, add on, Return: add, fields on");
    EXPECT_EQ(script.asked, QStringList{"Holiday|Deutschland (Deutsch)"});
    ASSERT_EQ(search->resultsArray().size(), 1);
    EXPECT_EQ(search->resultTitle(0), "Holiday");
    EXPECT_EQ(search->selectedResultRow(), 0);
    ASSERT_FALSE(search->tagRows().isEmpty());
    EXPECT_EQ(search->tagRows().first(), (QPair<QString, QString>("Name", "Holiday")));

    search->loadAdditionalMetadata();
    EXPECT_EQ(shown(*search),
              "busy, Downloading additional movie metadata…, search on, add off, Return: add, fields on");

    // One thumbnail: no selector, the artwork downloads, the fields stay off.
    ASSERT_TRUE(spinUntil([&] { return !answered.isEmpty(); }));
    // Busy and progress are separate states: at the answer the search counts as idle while the
    // last progress text still stands. The fields and both buttons stay off, so the finished
    // search cannot be edited or started again.
    EXPECT_EQ(shown(*search), "idle, Downloading artwork…, search off, add off, Return: add, fields off");
    EXPECT_EQ(selectorsAsked, 0);
    EXPECT_EQ(server.pathHits("/art/holiday.jpg"), 1);
    EXPECT_EQ(server.pathHits("/art/holiday.600x600-75.jpg"), 1);
    ASSERT_EQ(answered.size(), 1);
    // The same object, not a copy: the additional tags and the artwork were put into the selected
    // result itself.
    ASSERT_EQ(answered[0], search->selectedResult());
    EXPECT_EQ(answered[0]->tagsDict().value("Genre"), "Drama");
    ASSERT_EQ(answered[0]->artworks().size(), 1u);
    EXPECT_EQ(answered[0]->artworks()[0]->type(), KRImageTypeJPEG);
    // A movie is no series to remember.
    EXPECT_TRUE(VNMetadataSearchController::recentSeries().isEmpty());

    // The search has answered: nothing starts again.
    search->searchForResults();
    EXPECT_FALSE(search->isBusy());
    EXPECT_EQ(answered.size(), 1);
}

TEST_F(MetadataSearchLogic, TheThumbnailsOfAResultDecideWhetherTheArtworkSelectorIsAsked)
{
    for (int i = 0; i < 3; i++) {
        server.route(QStringLiteral("/thumb/%1.jpg").arg(i), FakeResponse::ok(jpeg, "image/jpeg"));
        server.route(QStringLiteral("/full/%1.jpg").arg(i), FakeResponse::ok(jpeg, "image/jpeg"));
    }
    script.results = [] {
        return MetadataResults{
            result(10, {{"Name", "The Fifth"}, {"TV Show", "Show Name"}, {"TV Season", 1}, {"TV Episode #", 5}})};
    };
    struct Case {
        int thumbnails;
        // What the selector is answered with, when it is asked.
        std::optional<QList<int>> choice;
        // How often the selector opens and how many artworks the answered result ends up with.
        int selectorsAsked;
        size_t artworks;
    };
    // In the last row three thumbnails open the selector once, indexes 0 and 2 are chosen and two
    // artworks arrive. The row before has the same thumbnails but declines, so it ends with none.
    // With zero or one thumbnail the selector must not open at all.
    const Case cases[] = {
        {0, std::nullopt, 0, 0},
        {1, std::nullopt, 0, 1},
        {3, std::nullopt, 1, 0},
        {3, QList<int>{0, 2}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thumbnails);
        // The value -1 marks a row without a choice, which keeps it apart from a choice of zero
        // artworks in the trace.
        SCOPED_TRACE(c.choice ? c.choice->size() : -1);
        script.thumbnails.clear();
        script.fullsize.clear();
        script.providerNames.clear();
        for (int i = 0; i < c.thumbnails; i++) {
            script.thumbnails.append(server.url(QStringLiteral("thumb/%1.jpg").arg(i)));
            script.fullsize.append(server.url(QStringLiteral("full/%1.jpg").arg(i)));
            script.providerNames.append(QStringLiteral("TheTVDB|poster"));
        }
        // The series is remembered already.
        setSetting(VNMetadataSearchController::kRecentSeriesKey, QStringList{"Show Name"});
        // All rows share one fixture, so the answers and the counter of the previous row have to
        // go before open() makes a new controller.
        answered.clear();
        selectorsAsked = 0;
        open();
        search->setSearchModeIndex(1);
        search->setTVSeriesName("Show Name");
        search->searchForResults();
        // The search made the controller busy at once, so idle means that its answer is in; the
        // add state confirms that a result came with it.
        ASSERT_TRUE(spinUntil([&] { return !search->isBusy() && search->isAddEnabled(); }));

        search->loadAdditionalMetadata();
        // Two ways out: rows with zero or one thumbnail answer directly, rows with three stop at
        // the selector and wait for it.
        ASSERT_TRUE(spinUntil([&] { return !answered.isEmpty() || search->artworkSelector(); }));
        if (VNArtworkSelector* selector = search->artworkSelector()) {
            // The first thumbnail is selected from the start.
            EXPECT_EQ(selector->selectionIndexes(), QList<int>{0});
            if (c.choice) {
                selector->setSelectionIndexes(*c.choice);
                selector->addArtwork();
            } else {
                // Thumbnail 0 is still selected here, so the expected count of zero shows that
                // declining disregards the selection.
                selector->addNoArtwork();
            }
            // Either call lets go of the selector at once, so the local pointer must not be used
            // from here on.
            EXPECT_EQ(search->artworkSelector(), nullptr);
        }
        ASSERT_TRUE(spinUntil([&] { return !answered.isEmpty(); }));
        EXPECT_EQ(selectorsAsked, c.selectorsAsked);
        ASSERT_EQ(answered.size(), 1);
        ASSERT_TRUE(answered[0]);
        EXPECT_EQ(answered[0]->artworks().size(), c.artworks);
        // The series was in the list before the search; a single entry shows that taking the
        // result does not add it twice.
        EXPECT_EQ(VNMetadataSearchController::recentSeries(), QStringList{"Show Name"});

        // The next row rewrites the script's address lists, which complete() reads without the
        // lock. No load may be running by then.
        search.reset();
        ASSERT_TRUE(waitForBackgroundWork(20s));
    }
}
