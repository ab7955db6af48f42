// Choosing the importer by the file's extension.
#include <gtest/gtest.h>

#include <type_traits>

#include "framework/model/KRVideoTrack.h"
#include "importers/KRImporterFactory.h"
#include "importers/cc/KRCCImporter.h"
#include "importers/matroska/KRMkvImporter.h"
#include "importers/mp4/KRMp4Importer.h"
#include "importers/quicktime/KRQTImporter.h"
#include "importers/rawaudio/KRAACImporter.h"
#include "importers/rawaudio/KRAC3Importer.h"
#include "importers/rawh264/KRH264Importer.h"
#include "importers/srt/KRSrtImporter.h"
#include "importers/vobsub/KRVobSubImporter.h"
#ifdef VANTREL_HAVE_AVFORMAT
#include "importers/mpegts/KRAVFImporter.h"
#endif

namespace {

// Every importer is made only by the owner that stops its demux thread
// before the importer's members go: nothing else can call its constructor.
template <class... Importers>
constexpr bool madeOnlyWithTheirOwner = (!std::is_constructible_v<Importers, const QUrl&> && ...);
// The constant is a fold with && over the list, so one importer that could be built from a bare
// URL makes it false and stops the build. A new importer class is covered only once it is added to
// a list here.
static_assert(madeOnlyWithTheirOwner<KRCCImporter, KRMkvImporter, KRMp4Importer, KRQTImporter, KRAACImporter,
                                     KRAC3Importer, KRH264Importer, KRSrtImporter, KRVobSubImporter>);
#ifdef VANTREL_HAVE_AVFORMAT
// Asserted apart from the others because the header that declares this importer is included under
// the same condition.
static_assert(madeOnlyWithTheirOwner<KRAVFImporter>);
#endif

// Stands in for a real importer: it carries the name of the creator that made it, so a test can
// tell which registration the factory chose. No file is opened.
class NamedImporter : public KRFileImporterBase {
public:
    // The creator in making() passes only the URL and the kind; KRImporterOwner::make supplies the
    // key in front of them.
    NamedImporter(KRImporterKey key, const QUrl& url, QString kind)
        : KRFileImporterBase(key, url)
        , kind(std::move(kind))
    {
        // Two tracks, so that the check on the tracks' back references goes through its loop, and
        // more than once.
        tracks().push_back(std::make_shared<KRVideoTrack>());
        tracks().push_back(std::make_shared<KRVideoTrack>());
    }
    void startReading() override {}
    QString kind;
};

// The kind is captured by value because the creator is kept by the factory after this call
// returns. Its error parameter is ignored: this creator has no failure of its own to report.
KRImporterFactory::Creator making(const QString& kind)
{
    return [kind](const QUrl& url, KRError*) { return KRImporterOwner::make<NamedImporter>(url, kind); };
}

// A null importer stays null through the cast, so "none" covers both no importer and one of
// another type.
QString kindFor(const QString& path)
{
    auto importer = KRImporterFactory::importerForURL(QUrl::fromLocalFile(path), nullptr);
    auto named = std::dynamic_pointer_cast<NamedImporter>(importer);
    return named ? named->kind : QStringLiteral("none");
}

class ImporterFactory : public testing::Test {
protected:
    // Registration changes state that outlives the fixture object, so it is repeated before each
    // test and TearDown puts null creators in its place. "TST3" is registered in capitals and
    // looked up as "tst3", which tests that case is ignored on this side too.
    void SetUp() override
    {
        KRImporterFactory::registerImporter({"tst1", "tst2"}, making("first"));
        KRImporterFactory::registerImporter({"TST3"}, making("third"));
        KRImporterFactory::registerImporter({"bad"}, [](const QUrl&, KRError* error) {
            if (error)
                *error = makeFrameworkError("The file could not be opened.", "Broken.", KRErrorFile);
            return std::shared_ptr<KRFileImporterBase>();
        });
    }
    void TearDown() override { KRImporterFactory::registerImporter({"tst1", "tst2", "tst3", "bad"}, nullptr); }
};

TEST_F(ImporterFactory, PicksByTheExtensionWithoutRegardToCase)
{
    struct Case {
        const char* path;
        const char* kind;
    };
    // Only the text after the last dot of the file name counts: "two.tst3.tst1" gives "first",
    // while the dot in the directory "a.tst1" gives nothing to "inside".
    const Case cases[] = {
        {"/m/Movie.TST1", "first"},  {"/m/movie.Tst2", "first"},    {"/m/clip.tst3", "third"},
        {"/m/notes.txt9", "none"},   {"/m/no-extension", "none"},   {"/m/trailing.", "none"},
        {"/m/a.tst1/inside", "none"}, {"/m/two.tst3.tst1", "first"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kindFor(c.path), c.kind) << c.path;
}

TEST_F(ImporterFactory, TheNewImporterFeedsEveryTrackItOffers)
{
    auto importer = KRImporterFactory::importerForURL(QUrl::fromLocalFile("/m/x.tst1"), nullptr);
    ASSERT_TRUE(importer);
    // The back reference is weak, so the local pointer must keep the importer alive while it is
    // compared. NamedImporter's constructor does not set it; it has to be in place by the time the
    // factory returns.
    for (const auto& track : importer->tracks())
        EXPECT_EQ(track->muxerHelper()->importer.lock(), importer);
}

TEST_F(ImporterFactory, AnUnknownExtensionLeavesTheErrorAloneAndAFailingImporterFillsIt)
{
    // A recognisable value to start from: if the unknown extension cleared or replaced the error,
    // "before" would be gone. The same object then goes to the failing creator, which must
    // overwrite it.
    const KRError untouched = makeFrameworkError("before", std::nullopt, 1);
    KRError error = untouched;
    EXPECT_EQ(KRImporterFactory::importerForURL(QUrl::fromLocalFile("/m/meta.xml"), &error), nullptr);
    EXPECT_EQ(error.localizedDescription(), "before");

    EXPECT_EQ(KRImporterFactory::importerForURL(QUrl::fromLocalFile("/m/broken.bad"), &error), nullptr);
    EXPECT_EQ(error.code(), KRErrorFile);
    EXPECT_EQ(error.localizedDescription(), "The file could not be opened.");
}

TEST_F(ImporterFactory, StandsBehindTheFrameworksFactoryOnceInstalled)
{
    // From here on KRFileImporter::initWithURL reaches the creators registered in SetUp; TearDown
    // does not undo the installation.
    KRImporterFactory::install();
    auto importer = KRFileImporter::initWithURL(QUrl::fromLocalFile("/m/x.TST3"), nullptr);
    auto named = std::dynamic_pointer_cast<NamedImporter>(importer);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->kind, "third");
}

}  // namespace
