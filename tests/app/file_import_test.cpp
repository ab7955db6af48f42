// The import sheet's logic over importers made up for the test: the rows,
// the default tick and action of each track from the settings, the tracks
// handed back for each action, and the language guessed from a file name.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <functional>

#include "app/import/VNFileImport.h"
#include "app/prefs/VNPrefsController.h"
#include "framework/model/KRAudioTrack.h"
#include "framework/model/KRChapterTrack.h"
#include "framework/base/KRFormats.h"
#include "framework/base/KRLanguages.h"
#include "framework/store/KRResourceLocator.h"
#include "framework/store/KRSettings.h"
#include "framework/model/KRSubtitleTrack.h"
#include "framework/model/KRVideoTrack.h"
#include "importers/KRFileImporterBase.h"
#include "importers/KRImporterFactory.h"
#include "support/test_support.h"

namespace {

using vantrel::test::TempDir;

// Adds nothing but the inherited constructors. The registered function below puts in the tracks
// and the metadata.
class FakeImporter : public KRFileImporterBase {
public:
    using KRFileImporterBase::KRFileImporterBase;
};

// What the importer of a ".fake" file offers: the test sets it before
// opening the sheet.
std::function<std::vector<KRTrackRef>(const QUrl&)> gOffered;
// Handed to each fake importer as it is made, so a test sets it before opening the sheet. Null
// stands for a file without metadata.
std::shared_ptr<KRMetadata> gMetadata;

// Runs before each test of the fixture. The registered function captures nothing and reads the two
// globals when a file is opened, so it serves whatever the current test has set.
void registerFakeImporter()
{
    KRImporterFactory::registerImporter(
        {QStringLiteral("fake"), QStringLiteral("264")},
        [](const QUrl& url, KRError* error) -> std::shared_ptr<KRFileImporterBase> {
            // A name starting with "broken" plays the file that cannot be read: no importer comes
            // back, and the error is filled only if the caller passed one.
            if (url.fileName().startsWith(QLatin1String("broken"))) {
                if (error)
                    *error = makeFrameworkError(QStringLiteral("The file cannot be read"), std::nullopt, 100);
                return nullptr;
            }
            auto importer = KRImporterOwner::make<FakeImporter>(url);
            // Calling an empty std::function throws, so a test that set no offer gets an importer
            // without tracks.
            std::vector<KRTrackRef> tracks = gOffered ? gOffered(url) : std::vector<KRTrackRef>{};
            // The tracks are shared pointers, so this changes the test's own objects. For the same
            // reason the tests can look at their tracks after the sheet has worked on them.
            for (const KRTrackRef& track : tracks)
                track->setSourceURL(url);
            importer->setTracks(std::move(tracks));
            importer->setMetadata(gMetadata);
            return importer;
        });
}

// Makes a track of the given class. The default language is a known one on purpose: a track of
// unknown language would be renamed after its file when the sheet opens.
template <class T>
std::shared_ptr<T> track(const QString& format, const QString& language = QStringLiteral("English"),
                         uint32_t id = 1)
{
    auto made = std::make_shared<T>();
    made->setFormat(format);
    made->setLanguage(language);
    made->setId(id);
    return made;
}

// Stands in for the document that receives the tracks. It counts the calls and keeps copies of the
// last call's arguments, so a test can tell "not called" from "called with nothing".
struct Recorder : VNFileImportDelegate {
    int calls = 0;
    std::vector<KRTrackRef> tracks;
    std::shared_ptr<KRMetadata> metadata;
    void importDoneWithTracks(const std::vector<KRTrackRef>& t, const std::shared_ptr<KRMetadata>& m) override
    {
        calls++;
        tracks = t;
        metadata = m;
    }
};

// Gives each test its own settings file and recorder. Members are destroyed in reverse order, so
// the settings go before the temporary folder that holds their file.
class FileImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerFakeImporter();
        // A file in the temporary folder keeps the tests away from the user's settings and from
        // each other's.
        settings = std::make_unique<KRSettings>(QString::fromStdString(dir.file("settings.ini")));
        VNPrefsController::registerUserDefaults(*settings);
        gMetadata = nullptr;
    }
    // The offer holds references to the tracks of the finished test; dropping it releases them.
    void TearDown() override { gOffered = nullptr; }

    // Opens a sheet for one file. Row 0 is then the file and row n its nth track. The extension of
    // the name picks the behaviour: "Stream.264" brings the frame rates instead of the usual
    // actions.
    std::unique_ptr<VNFileImport> open(const std::vector<KRTrackRef>& tracks, const QString& name = "Film.fake")
    {
        // Captures a copy of the list, since the function stays in the global after this call has
        // returned.
        gOffered = [tracks](const QUrl&) { return tracks; };
        return VNFileImport::initWithDelegate(&recorder, {url(name)}, nullptr, settings.get());
    }
    // Only builds a path; no file is created there. The fake importer goes by the name alone.
    QUrl url(const QString& name) const
    {
        return QUrl::fromLocalFile(QString::fromStdString(dir.path()) + u'/' + name);
    }

    TempDir dir;
    std::unique_ptr<KRSettings> settings;
    Recorder recorder;
};

// The item titles of a row, for readable failures.
QStringList titles(const QList<VNImportAction>& items)
{
    // Disabled items get the suffix " (off)", so one comparison of lists checks titles, order and
    // enabled state together.
    QStringList list;
    for (const VNImportAction& item : items)
        list << item.title + (item.enabled ? "" : " (off)");
    return list;
}

// Opens a sheet for each case and compares the tick and the action it starts with, before anything
// is changed by hand.
TEST_F(FileImportTest, DefaultTickAndActionFollowFormatAndSettings)
{
    auto ac3WithFallback = track<KRAudioTrack>(KRFormatNameAC3);
    auto aac = track<KRAudioTrack>(KRFormatNameAAC);
    // With an AAC fallback already in place no second AAC copy is wanted, so the expected action
    // is Passthru and not "AAC + AC-3".
    ac3WithFallback->setFallbackTrack(aac);

    // The settings of a case are laid over the registered defaults for that case only. An empty
    // map tests the defaults themselves.
    struct Case {
        const char* what;
        KRTrackRef track;
        QVariantMap settings;
        bool checked;
        QString action;  // the chosen item's title
    };
    // The mixdown numbers agree with the places in the audio pop-up, where Passthru is item 0: "3"
    // leads to "AAC - Stereo" and "5" to "AAC - Multi-channel". Opus and VP9 can be neither copied
    // nor converted here, so they start without a tick.
    const Case cases[] = {
        {"AC-3, keep on", track<KRAudioTrack>(KRFormatNameAC3), {}, true, "AAC + AC-3"},
        {"AC-3 with a fallback", ac3WithFallback, {}, true, "Passthru"},
        {"AC-3, keep off", track<KRAudioTrack>(KRFormatNameAC3), {{"VNAudioKeepAC3", "NO"}}, true,
         "AAC - Dolby Pro Logic II"},
        {"AC-3, keep off, stereo mixdown", track<KRAudioTrack>(KRFormatNameAC3),
         {{"VNAudioKeepAC3", "NO"}, {"VNAudioMixdown", "3"}}, true, "AAC - Stereo"},
        {"AC-3, conversion off", track<KRAudioTrack>(KRFormatNameAC3), {{"VNAudioConvertAC3", "NO"}}, true,
         "Passthru"},
        {"DTS", track<KRAudioTrack>(KRFormatNameDTS), {}, true, "AAC - Dolby Pro Logic II"},
        {"Vorbis", track<KRAudioTrack>(KRFormatNameVorbis), {{"VNAudioMixdown", "5"}}, true,
         "AAC - Multi-channel"},
        {"AAC", track<KRAudioTrack>(KRFormatNameAAC), {}, true, "Passthru"},
        {"Opus cannot be taken", track<KRAudioTrack>("Opus"), {}, false, "Passthru"},
        {"VobSub", track<KRSubtitleTrack>(KRFormatNameVobSub), {}, true, "Tx3g"},
        {"VobSub, conversion off", track<KRSubtitleTrack>(KRFormatNameVobSub),
         {{"VNSubtitleConvertBitmap", "NO"}}, true, "Passthru"},
        {"SSA", track<KRSubtitleTrack>(KRFormatNameSSA), {}, true, "Tx3g"},
        {"Tx3g", track<KRSubtitleTrack>(KRFormatNameTx3g), {}, true, "Passthru"},
        {"PGS", track<KRSubtitleTrack>(KRFormatNamePGS), {}, true, "Tx3g"},
        {"H.264", track<KRVideoTrack>(KRFormatNameH264), {}, true, "Passthru"},
        {"VP9 cannot be taken", track<KRVideoTrack>("VP9"), {}, false, "Passthru"},
        {"chapters", track<KRChapterTrack>(KRFormatNameText), {}, true, "Passthru"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The values must be in place before the sheet is opened, because the first tick and
        // action are read from it straight after.
        for (auto it = c.settings.cbegin(); it != c.settings.cend(); ++it)
            settings->setValue(it.key(), it.value());
        auto sheet = open({c.track});
        ASSERT_TRUE(sheet);
        ASSERT_EQ(sheet->rowCount(), 2);
        EXPECT_EQ(sheet->isChecked(1), c.checked);
        // The same expectation as for the tick: in these cases a track that can be taken starts
        // ticked, and one that cannot be taken offers no tick at all.
        EXPECT_EQ(sheet->isCheckable(1), c.checked);
        const QList<VNImportAction> items = sheet->actionItems(1);
        // The action is an index into the items, so its range is checked before it is used. The
        // titles are printed if that fails.
        ASSERT_LT(sheet->action(1), items.size()) << titles(items).join(", ").toStdString();
        EXPECT_EQ(items[sheet->action(1)].title, c.action) << titles(items).join(", ").toStdString();
        // Removing the keys brings the registered defaults back, so that no case affects the next.
        for (auto it = c.settings.cbegin(); it != c.settings.cend(); ++it)
            settings->removeObjectForKey(it.key());
    }
}

// The tracks are passed in one list, so rows 1 to 4 are the Vorbis, text, VP9 and closed caption
// tracks in that order.
TEST_F(FileImportTest, PopUpItemsByKindEnableOnlyWhatTheFormatAllows)
{
    auto sheet = open({track<KRAudioTrack>(KRFormatNameVorbis), track<KRSubtitleTrack>(KRFormatNameText),
                       track<KRVideoTrack>("VP9"), track<KRClosedCaptionTrack>(KRFormatNameCEA608)});
    ASSERT_TRUE(sheet);
    // Vorbis has to be converted, so Passthru is shown but off. VP9 on row 3 has the disabled
    // Passthru as its only item, which is why it cannot be ticked.
    EXPECT_EQ(titles(sheet->actionItems(1)),
              QStringList({"Passthru (off)", "AAC - Dolby Pro Logic II", "AAC - Dolby Pro Logic", "AAC - Stereo",
                           "AAC - Mono", "AAC - Multi-channel", "AAC + AC-3"}));
    EXPECT_EQ(titles(sheet->actionItems(2)), QStringList({"Passthru (off)", "Tx3g"}));
    EXPECT_EQ(titles(sheet->actionItems(3)), QStringList({"Passthru (off)"}));
    EXPECT_EQ(titles(sheet->actionItems(4)), QStringList({"Passthru"}));
    EXPECT_TRUE(sheet->actionItems(0).isEmpty());  // the file row

    // A disabled item and a track that cannot be taken refuse the change.
    EXPECT_FALSE(sheet->setAction(1, 0));
    EXPECT_FALSE(sheet->setChecked(3, true));
    EXPECT_FALSE(sheet->isChecked(3));
    // Item 4, "AAC - Mono", is enabled, so the change is taken and can be read back.
    EXPECT_TRUE(sheet->setAction(1, 4));
    EXPECT_EQ(sheet->action(1), 4);
}

// "AAC + AC-3" turns one ticked row into two tracks: a converted copy that plays by default and
// the untouched original as the alternative.
TEST_F(FileImportTest, AacPlusAc3HandsBackTheCopyFirstAndDisablesTheOriginal)
{
    // The id 2 and the six channels are set by hand so that the checks on the copy show values
    // carried over from this track.
    auto ac3 = track<KRAudioTrack>(KRFormatNameAC3, "English", 2);
    ac3->setChannels(6);
    auto sheet = open({ac3});
    ASSERT_TRUE(sheet);
    // Item 6 is "AAC + AC-3", the default for AC-3 with the default settings. The test relies on
    // it and chooses no action itself.
    ASSERT_EQ(sheet->action(1), 6);
    sheet->addTracks();

    ASSERT_EQ(recorder.calls, 1);
    ASSERT_EQ(recorder.tracks.size(), 2u);
    auto copy = std::dynamic_pointer_cast<KRAudioTrack>(recorder.tracks[0]);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, ac3);
    EXPECT_TRUE(copy->needConversion());
    // The mixdown of the copy comes from the default settings, as no other was chosen.
    EXPECT_EQ(copy->mixdownType(), "VNDolbyPlIIMixdown");
    EXPECT_EQ(copy->Id(), 2u);
    EXPECT_EQ(copy->channels(), 6u);
    EXPECT_TRUE(copy->enabled());
    EXPECT_EQ(recorder.tracks[1], ac3);
    // Of the pair only the copy stays enabled. The original keeps its format and points to the
    // copy as its fallback.
    EXPECT_FALSE(ac3->enabled());
    EXPECT_FALSE(ac3->needConversion());
    EXPECT_EQ(ac3->fallbackTrack(), copy);
    EXPECT_TRUE(sheet->hasEnded());
}

// Runs the same AAC track through the first six items. AAC is used because its Passthru is enabled
// too, so item 0 can be chosen.
TEST_F(FileImportTest, AudioActionsSetConversionAndMixdown)
{
    struct Case {
        int action;
        bool converts;
        QString mixdown;
    };
    // Passthru also writes a mixdown, though nothing is converted. Multi-channel is expressed by a
    // null string, meaning no mixdown.
    const Case cases[] = {
        {0, false, "VNDolbyPlIIMixdown"}, {1, true, "VNDolbyPlIIMixdown"}, {2, true, "VNDolbyMixdown"},
        {3, true, "VNStereoMixdown"},     {4, true, "VNMonoMixdown"},      {5, true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        auto audio = track<KRAudioTrack>(KRFormatNameAAC);
        // Starts with a value that most cases expect to be replaced, so a mixdown left as it was
        // would be noticed.
        audio->setMixdownType(QStringLiteral("VNStereoMixdown"));
        // The recorder is shared by the cases; without a fresh one the tracks of the case before
        // could pass for the result.
        recorder = Recorder();
        auto sheet = open({audio});
        ASSERT_TRUE(sheet->setAction(1, c.action));
        sheet->addTracks();
        ASSERT_EQ(recorder.tracks.size(), 1u);
        EXPECT_EQ(audio->needConversion(), c.converts);
        EXPECT_EQ(audio->mixdownType(), c.mixdown);
        // QString compares a null string equal to an empty one, so null is checked on its own.
        EXPECT_EQ(audio->mixdownType().isNull(), c.mixdown.isNull());
    }
}

// Two of the five tracks must be missing from the result for different reasons: Opus has no tick
// to begin with, and AAC loses its tick by hand.
TEST_F(FileImportTest, HandsBackTickedTracksInRowOrderWithTheirActions)
{
    auto video = track<KRVideoTrack>(KRFormatNameH264, "English", 1);
    auto vobsub = track<KRSubtitleTrack>(KRFormatNameVobSub, "English", 2);
    auto tx3g = track<KRSubtitleTrack>(KRFormatNameTx3g, "English", 3);
    auto opus = track<KRAudioTrack>("Opus", "English", 4);
    auto aac = track<KRAudioTrack>(KRFormatNameAAC, "English", 5);
    gMetadata = std::make_shared<KRMetadata>();
    auto sheet = open({video, vobsub, tx3g, opus, aac});
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->metadataAvailable());
    EXPECT_TRUE(sheet->setChecked(5, false));  // the AAC track left out
    sheet->addTracks();

    ASSERT_EQ(recorder.calls, 1);
    // Compares shared pointers, so the very objects that were offered must come back, in row
    // order.
    EXPECT_EQ(recorder.tracks, (std::vector<KRTrackRef>{video, vobsub, tx3g}));
    // No action was chosen, so the defaults apply: VobSub goes to Tx3g and needs conversion, while
    // Tx3g is passed through.
    EXPECT_TRUE(vobsub->needConversion());
    EXPECT_FALSE(tx3g->needConversion());
    EXPECT_EQ(recorder.metadata, gMetadata);

    // Once ended, the sheet hands nothing back again.
    sheet->addTracks();
    EXPECT_EQ(recorder.calls, 1);
}

TEST_F(FileImportTest, MetadataOnlyWhenTheBoxIsOn)
{
    gMetadata = std::make_shared<KRMetadata>();
    auto sheet = open({track<KRVideoTrack>(KRFormatNameH264)});
    // The file does offer metadata here; only the box keeps it from the delegate.
    sheet->setImportsMetadata(false);
    sheet->addTracks();
    EXPECT_EQ(recorder.metadata, nullptr);

    gMetadata = nullptr;
    auto without = open({track<KRVideoTrack>(KRFormatNameH264)});
    EXPECT_FALSE(without->metadataAvailable());
    // Without metadata the box cannot be turned on: the call is accepted but changes nothing.
    without->setImportsMetadata(true);
    EXPECT_FALSE(without->importsMetadata());
}

// For a ".264" file the pop-up lists frame rates, and the chosen one travels in the track's id.
// Item 6 reads 59.94 and gives 5994, a rate times one hundred, while item 7 gives plain 60.
TEST_F(FileImportTest, RawH264FrameRatesBecomeTheTrackId)
{
    struct Case {
        int action;
        uint32_t code;
    };
    for (const Case c : {Case{0, 2398}, Case{3, 2997}, Case{6, 5994}, Case{7, 60}}) {
        SCOPED_TRACE(c.action);
        auto video = track<KRVideoTrack>(KRFormatNameH264, "English", 1);
        auto sheet = open({video}, "Stream.264");
        ASSERT_TRUE(sheet);
        ASSERT_EQ(sheet->actionItems(1).size(), 8);
        EXPECT_EQ(sheet->actionItems(1)[6].title, "59.94");
        EXPECT_EQ(sheet->action(1), 0);
        // Item 0 is the starting choice, so that case shows that the id is replaced even if the
        // user touches nothing.
        if (c.action)
            ASSERT_TRUE(sheet->setAction(1, c.action));
        sheet->addTracks();
        // The track began with id 1, so each expected code proves a write.
        EXPECT_EQ(video->Id(), c.code);
    }
}

// Closing the sheet ends it with code 1 and leaves the recorder untouched. The start value -1
// shows whether the signal came at all.
TEST_F(FileImportTest, CancelCallsNoDelegate)
{
    auto sheet = open({track<KRVideoTrack>(KRFormatNameH264)});
    int ended = -1;
    // Connected before the close, as the signal is expected by the time closeWindow() returns.
    QObject::connect(sheet.get(), &VNFileImport::sheetDidEnd, [&](int code) { ended = code; });
    sheet->closeWindow();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(recorder.calls, 0);
}

TEST_F(FileImportTest, RowsPerFileAndFilesThatDoNotOpenAreLeftOut)
{
    // Set directly because open() handles a single file. Files whose name starts with "Two" offer
    // an extra audio track, so the rows can be told apart.
    gOffered = [](const QUrl& url) {
        std::vector<KRTrackRef> tracks{track<KRVideoTrack>(KRFormatNameH264)};
        if (url.fileName().startsWith(QLatin1String("Two")))
            tracks.push_back(track<KRAudioTrack>(KRFormatNameAAC));
        return tracks;
    };
    KRError error;
    // Two of the four files drop out: "broken.fake" gets no importer from the fake, and
    // "Picture.jpg" has an extension the fake is not registered for. The sheet still opens with
    // the others.
    auto sheet = VNFileImport::initWithDelegate(
        &recorder, {url("One.fake"), url("broken.fake"), url("Picture.jpg"), url("Two.fake")}, &error,
        settings.get());
    ASSERT_TRUE(sheet);
    // Row 0 is One.fake, row 1 its video, row 2 Two.fake, rows 3 and 4 its video and audio, which
    // makes five.
    ASSERT_EQ(sheet->rowCount(), 5);
    EXPECT_EQ(sheet->fileNameAtRow(0), "One.fake");
    EXPECT_TRUE(sheet->isGroupRow(0));
    EXPECT_FALSE(sheet->isGroupRow(1));
    EXPECT_EQ(sheet->fileNameAtRow(2), "Two.fake");
    EXPECT_EQ(sheet->trackAtRow(4)->format(), KRFormatNameAAC);
    EXPECT_EQ(sheet->fileImporters().size(), 2u);

    // The table shows the file's name on its row and nothing else there.
    EXPECT_EQ(sheet->data(sheet->index(2, VNFileImport::ColumnTrackName)).toString(), "Two.fake");
    // An invalid QVariant leaves the cell blank.
    EXPECT_FALSE(sheet->data(sheet->index(2, VNFileImport::ColumnTrackInfo)).isValid());
    EXPECT_EQ(sheet->data(sheet->index(3, VNFileImport::ColumnTrackInfo)).toString(), "H.264");

    sheet->addTracks();
    EXPECT_EQ(recorder.tracks.size(), 3u);  // no file row among them
}

// With no file left there is no sheet at all, and the importer's own error reaches the caller with
// its code and text unchanged.
TEST_F(FileImportTest, NoFileOpensGivesNoSheetAndTheError)
{
    KRError error;
    EXPECT_FALSE(VNFileImport::initWithDelegate(&recorder, {url("broken.fake")}, &error, settings.get()));
    EXPECT_EQ(error.code(), 100);
    EXPECT_EQ(error.localizedDescription(), "The file cannot be read");
}

// The names and languages are settled on opening, as they are checked without adding the tracks.
// "Film.rus.fake" gives the name "Film.rus", without the last extension, and its "rus" gives
// Russian.
TEST_F(FileImportTest, UnknownLanguageTracksAreNamedAfterTheFile)
{
    auto unknown = track<KRSubtitleTrack>(KRFormatNameTx3g, "Unknown");
    // A track with a known language keeps both its language and its own name, although the file
    // name suggests Russian.
    auto known = track<KRAudioTrack>(KRFormatNameAAC, "German");
    known->setName(QStringLiteral("Kommentar"));
    auto sheet = open({unknown, known}, "Film.rus.fake");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(unknown->name(), "Film.rus");
    EXPECT_EQ(unknown->language(), "Russian");
    EXPECT_EQ(known->name(), "Kommentar");
    EXPECT_EQ(known->language(), "German");
}

// Calls the static detection directly, so no importer or sheet takes part.
TEST(FileImportLanguage, CodesInTheFileName)
{
    struct Case {
        const char* name;
        const char* language;
    };
    // A match needs a delimiter on both sides, and dots, brackets and parentheses all count.
    // "rusx" fails for want of one after the code, "Russian.srt" for want of one before it. Case
    // does not matter, and a full name such as "French" works like a code.
    const Case cases[] = {
        {"Film.rus.srt", "Russian"},
        {"Film(RUS).srt", "Russian"},
        {"Film [ru].srt", "Russian"},
        {"Film.rus.eng.srt", "Russian"},  // the shared dot goes to the first match
        {"Film.eng.rus.srt", "English"},
        {"Film.French.srt", "French"},
        {"Film.srt", "Unknown"},
        {"Film.rusx.srt", "Unknown"},
        {"Russian.srt", "Unknown"},  // a code stands between delimiters
    };
    for (const Case& c : cases)
        EXPECT_EQ(VNFileImport::detectSingleTrackLanguage(c.name), c.language) << c.name;
}

// Guards the shipped list against the language table: a language with no two-letter code there
// would be guessed from a file name but not be known as a track language.
TEST(FileImportLanguage, EveryLanguageOfTheResourceIsATrackLanguage)
{
    QFile resource(KRResourceLocator::resourcePath(QStringLiteral("fileLngAutoDetect.json")));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    const QJsonDocument document = QJsonDocument::fromJson(resource.readAll());
    // Text that does not parse gives a null document, which is no array either, so this check
    // covers both.
    ASSERT_TRUE(document.isArray());
    for (const QJsonValue& entry : document.array()) {
        const QString language = entry.toObject().value("language").toString();
        EXPECT_FALSE(VNLanguages::iso6391CodeFor(language).isNull()) << language.toStdString();
    }
}

// Swaps in a resource file whose codes contain characters special to regular expressions, then
// broken ones, and watches what the detection makes of them.
TEST(FileImportLanguage, CodesAreTextNotPatterns)
{
    TempDir dir;
    const QString installed = KRResourceLocator::resourcesFolder();
    // Puts the resources folder back however the test is left, since the setting is global. It is
    // declared after the temporary folder and so runs before that is destroyed.
    struct Restore {
        QString folder;
        ~Restore() { KRResourceLocator::setResourcesFolder(folder); }
    } restore{installed};
    // Used as a pattern, "e.g" would match "eXg", and "ru)|(.*" would close its group and match
    // anything. The empty code must match nothing either.
    vantrel::test::writeFile(dir.file("fileLngAutoDetect.json"),
                             std::string(R"([{"countryCode": "e.g", "language": "Estonian"},
                                            {"countryCode": "", "language": "French"},
                                            {"countryCode": "ru)|(.*", "language": "Russian"},
                                            {"countryCode": "DE", "language": "German"}])"));
    KRResourceLocator::setResourcesFolder(QString::fromStdString(dir.path()));
    EXPECT_EQ(VNFileImport::detectSingleTrackLanguage("Film.eXg.srt"), "Unknown");
    // The code holds a dot itself, yet is still found between the outer dots.
    EXPECT_EQ(VNFileImport::detectSingleTrackLanguage("Film.e.g.srt"), "Estonian");
    // Fails if the empty code or the ".*" is taken for a match.
    EXPECT_EQ(VNFileImport::detectSingleTrackLanguage("Film.anything.srt"), "Unknown");
    EXPECT_EQ(VNFileImport::detectSingleTrackLanguage("Film.de.srt"), "German");

    // The answer for the same name changes from German to Unknown, so the list has to be read
    // again after the file is rewritten, not kept from the first call.
    vantrel::test::writeFile(dir.file("fileLngAutoDetect.json"), std::string("[]"));
    EXPECT_EQ(VNFileImport::detectSingleTrackLanguage("Film.de.srt"), "Unknown");
    vantrel::test::writeFile(dir.file("fileLngAutoDetect.json"), std::string("not json"));
    EXPECT_EQ(VNFileImport::detectSingleTrackLanguage("Film.de.srt"), "Unknown");
    // A missing file ends like an empty list or broken JSON: the language is "Unknown" and no
    // error is raised.
    KRResourceLocator::setResourcesFolder(QString::fromStdString(dir.file("missing")));
    EXPECT_EQ(VNFileImport::detectSingleTrackLanguage("Film.de.srt"), "Unknown");
}

}  // namespace
