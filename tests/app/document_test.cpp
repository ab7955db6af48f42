// The document's own decisions, without a window: what a save asks for,
// how the save and export panels start, chapters at regular times, drops,
// the metadata search's answer and which commands are enabled.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "app/common/VNQueueLink.h"
#include "app/common/VNTextValues.h"
#include "app/document/VNDocument.h"
#include "app/prefs/VNPrefsController.h"
#include "framework/model/KRAudioTrack.h"
#include "framework/model/KRChapterTrack.h"
#include "framework/model/KRMetadata.h"
#include "framework/store/KRSettings.h"
#include "framework/model/KRSubtitleTrack.h"
#include "framework/model/KRVideoTrack.h"
#include "tests/app/support/app_test_env.h"
#include "tests/support/test_support.h"

using namespace vantrel::apptest;

namespace {

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts from the registered defaults, so one that needs another value sets it
        // itself.
        clearSettings();
        VNPrefsController::registerUserDefaults();
    }
    void TearDown() override { clearSettings(); }

    // A new track of the given length (milliseconds) in the document.
    std::shared_ptr<KRTrack> addSound(VNDocument& document, uint64_t duration)
    {
        // The track has a length but no media. It goes straight into the file object, past the
        // document, so adding it does not mark the document as edited.
        auto track = std::make_shared<KRAudioTrack>();
        track->setDuration(duration);
        document.mp4File()->addTrack(track);
        return track;
    }
};

}  // namespace

TEST_F(DocumentTest, SaveAttributesFollowTheSettingsAndTheSavePanel)
{
    // A null setting stands for one the user never touched; both options are then on. The two
    // 64-bit flags count only for Save As: the first case passes both as true with Save and
    // neither key comes out, while the last two pass one each and get just that key.
    struct Case {
        const char* preview;
        const char* groups;
        VNSaveOperation operation;
        bool data64, time64;
        QStringList keys;
    } cases[] = {
        {nullptr, nullptr, VNSaveOperation::Save, true, true, {KRAlternateGroups, KRChaptersPreview}},
        {"NO", nullptr, VNSaveOperation::Save, false, false, {KRAlternateGroups}},
        {"NO", "NO", VNSaveOperation::SaveAs, true, false, {KR64BitData}},
        {"NO", "NO", VNSaveOperation::SaveAs, false, true, {KR64BitTime}},
    };
    VNDocument document;
    for (const Case& c : cases) {
        // An invalid variant takes the place of a null pointer, so that the registered default
        // counts and not a value of this test.
        setSetting(QStringLiteral("chaptersPreviewTrack"), c.preview ? QVariant(QString::fromLatin1(c.preview)) : QVariant());
        setSetting(QStringLiteral("VNOrganizeAlternateGroups"), c.groups ? QVariant(QString::fromLatin1(c.groups)) : QVariant());
        const QVariantMap attributes = document.saveAttributes(c.operation, c.data64, c.time64);
        QStringList keys = attributes.keys();
        // Both lists are sorted, so the order in which a case names its keys does not matter.
        keys.sort();
        QStringList expected = c.keys;
        expected.sort();
        EXPECT_EQ(keys, expected);
        // An option that is off is left out of the map and not stored as false, so every value
        // present must be true.
        for (const QVariant& value : attributes)
            EXPECT_TRUE(value.toBool());
    }
}

TEST_F(DocumentTest, SavePanelProposesTheFirstSourceNameAndLargeFilesGet64BitOffsets)
{
    VNDocument document;
    // This track has no source, so it is passed over for the name. The first track that has one
    // gives "Holiday", and the later "Other.rus.srt" does not count.
    auto plain = addSound(document, 1000);
    auto fromMatroska = addSound(document, 1000);
    fromMatroska->setSourceURL(QUrl::fromLocalFile(QStringLiteral("/films/Holiday.mkv")));
    auto other = addSound(document, 1000);
    other->setSourceURL(QUrl::fromLocalFile(QStringLiteral("/films/Other.rus.srt")));

    // This amount alone is still allowed with 32-bit offsets, which end at 4294967296.
    fromMatroska->setDataLength(4200000000ull);
    VNSavePanelSetup setup = document.prepareSavePanel();
    EXPECT_EQ(setup.defaultName, QStringLiteral("Holiday"));
    EXPECT_EQ(setup.allowedExtension, QStringLiteral("m4v"));
    EXPECT_EQ(setup.formatIndex, 0);
    EXPECT_FALSE(setup.check64BitData);

    // One byte in another track brings the sum to 4200000001 and turns the box on. The lengths of
    // all tracks are added up, and the limit must be passed, not just reached.
    plain->setDataLength(1);
    setup = document.prepareSavePanel();
    EXPECT_TRUE(setup.check64BitData);

    // An index outside the first three, here 3 and -1, falls back to m4v.
    const std::pair<int, const char*> formats[] = {{0, "m4v"}, {1, "mp4"}, {2, "m4a"}, {3, "m4v"}, {-1, "m4v"}};
    for (const auto& [index, extension] : formats)
        EXPECT_EQ(VNDocument::extensionForSaveFormat(index), QString::fromLatin1(extension)) << index;
    // The way back ignores case and gives -1 for an extension the list lacks. It does not fall
    // back to m4v, so the caller can tell that nothing matched.
    const std::pair<const char*, int> extensions[] = {{"m4v", 0}, {"mp4", 1}, {"M4A", 2}, {"mkv", -1}, {"", -1}};
    for (const auto& [extension, index] : extensions)
        EXPECT_EQ(VNDocument::saveFormatForExtension(QString::fromLatin1(extension)), index) << extension;

    // The format box follows the remembered extension, so that box, name
    // and filter agree; the default format counts only for an extension
    // without an item of its own.
    setSetting(QStringLiteral("defaultSaveFormat"), QStringLiteral("2"));
    // The default format is 2, yet the box shows 0: the remembered extension is still m4v, which
    // has an item of its own.
    EXPECT_EQ(document.prepareSavePanel().formatIndex, 0);
    // Choosing a format stores its extension, and the next panel starts from that.
    document.setSaveFormat(1);
    setup = document.prepareSavePanel();
    EXPECT_EQ(setup.allowedExtension, QStringLiteral("mp4"));
    EXPECT_EQ(setup.formatIndex, 1);
    // "mov" has no item in the box, so the box shows the default format, 2, while the extension
    // itself stays "mov".
    setSetting(QStringLiteral("VNSaveFormat"), QStringLiteral("mov"));
    setup = document.prepareSavePanel();
    EXPECT_EQ(setup.allowedExtension, QStringLiteral("mov"));
    EXPECT_EQ(setup.formatIndex, 2);
    // Choosing a format and preparing panels leave the user's default format as it was.
    EXPECT_EQ(KRSettings::standard().stringForKey(QStringLiteral("defaultSaveFormat")), QStringLiteral("2"));

    // The extension is added, never put in place of another: "Film.English" becomes
    // "Film.English.srt", so the language stays in the name. A name that already ends in it is
    // kept, whatever the case of its letters.
    EXPECT_EQ(VNDocument::urlWithExtension(QUrl::fromLocalFile("/a/Film"), "m4v").toLocalFile(), "/a/Film.m4v");
    EXPECT_EQ(VNDocument::urlWithExtension(QUrl::fromLocalFile("/a/Film.M4V"), "m4v").toLocalFile(), "/a/Film.M4V");
    EXPECT_EQ(VNDocument::urlWithExtension(QUrl::fromLocalFile("/a/Film.English"), "srt").toLocalFile(),
              "/a/Film.English.srt");
}

TEST_F(DocumentTest, ChaptersAtRegularTimesStartAtZeroAndStopBeforeTheEnd)
{
    // A chapter that would start exactly at the end is left out: 10 minutes in steps of 5 gives 0
    // and 300000, but not 600000. A file of no length still gets a chapter track, an empty one,
    // and that counts as an edit. An interval of 0 changes nothing at all.
    struct Case {
        int minutes;
        uint64_t duration;
        bool chapterTrack;
        std::vector<uint64_t> starts;
    } cases[] = {
        {5, 12 * 60000, true, {0, 300000, 600000}},
        {5, 10 * 60000, true, {0, 300000}},
        {5, 0, true, {}},
        // An interval of nothing would pile every chapter onto one time.
        {0, 12 * 60000, false, {}},
    };
    for (const Case& c : cases) {
        VNDocument document;
        addSound(document, c.duration);
        QSignalSpy changed(&document, &VNDocument::editedChanged);
        document.addChaptersEvery(c.minutes);
        const std::shared_ptr<KRChapterTrack> chapters = document.mp4File()->chapters();
        ASSERT_EQ(bool(chapters), c.chapterTrack) << c.minutes << " " << c.duration;
        EXPECT_EQ(document.isDocumentEdited(), c.chapterTrack);
        if (!chapters)
            continue;
        // Stops the test when the counts differ, since the loop below uses the same index for both
        // lists.
        ASSERT_EQ(size_t(chapters->chapterCount()), c.starts.size()) << c.duration;
        for (size_t i = 0; i < c.starts.size(); i++) {
            EXPECT_EQ(chapters->chapterAtIndex(qsizetype(i))->timestamp(), c.starts[i]);
            // The titles count from 1 while the index starts at 0.
            EXPECT_EQ(chapters->chapterAtIndex(qsizetype(i))->title(), QStringLiteral("Chapter %1").arg(i + 1));
        }
    }
}

TEST_F(DocumentTest, ExportProposesTheLanguageForSubtitlesAndChaptersOtherwise)
{
    VNDocument document;
    ASSERT_TRUE(document.readFromURL(fixtureUrl("app_movie_1080.mp4"), nullptr));
    // -1 means not found. The tracks are told apart by their class and not by a fixed place, so
    // the checks do not depend on the order of tracks in the fixture.
    int subtitles = -1, chapters = -1;
    for (uint32_t i = 0; i < document.mp4File()->tracksCount(); i++) {
        const auto track = document.mp4File()->trackAtIndex(i);
        if (dynamic_cast<KRSubtitleTrack*>(track.get()))
            subtitles = int(i);
        if (dynamic_cast<KRChapterTrack*>(track.get()))
            chapters = int(i);
    }
    ASSERT_GE(subtitles, 0);
    ASSERT_GE(chapters, 0);
    // Subtitles get the language after a dot, as in "Film.Russian.srt", so that tracks in
    // different languages propose different names.
    EXPECT_EQ(document.exportSetup(subtitles).defaultName, QStringLiteral("app_movie_1080.Russian"));
    EXPECT_EQ(document.exportSetup(subtitles).allowedExtension, QStringLiteral("srt"));
    EXPECT_EQ(document.exportSetup(chapters).defaultName, QStringLiteral("app_movie_1080 - Chapters"));
    EXPECT_EQ(document.exportSetup(chapters).allowedExtension, QStringLiteral("txt"));
    EXPECT_TRUE(document.validateAction(VNDocumentAction::Export, subtitles));
    // Track 0 is neither subtitles nor chapters, and there is no export for it.
    EXPECT_FALSE(document.validateAction(VNDocumentAction::Export, 0));

    // A chapter track added but not saved has nothing on disk to export.
    vantrel::test::TempDir dir;
    vantrel::test::writeFile(dir.file("new.txt"), std::string("CHAPTER01=00:00:00.000\nCHAPTER01NAME=New\n"));
    document.addChapterTrack(QUrl::fromLocalFile(QString::fromStdString(dir.file("new.txt"))));
    // An added track goes to the end of the list; the check below makes sure that this one is the
    // chapter track.
    const int added = int(document.mp4File()->tracksCount()) - 1;
    ASSERT_TRUE(dynamic_cast<KRChapterTrack*>(document.mp4File()->trackAtIndex(uint32_t(added)).get()));
    EXPECT_FALSE(document.validateAction(VNDocumentAction::Export, added));
}

TEST_F(DocumentTest, CommandsAreEnabledByTheDocumentsState)
{
    VNDocument untitled;
    VNDocument opened;
    ASSERT_TRUE(opened.readFromURL(fixtureUrl("app_movie_1080.mp4"), nullptr));
    // Each action is tried on an untitled document, an opened one without and with a selected row,
    // and an edited one with a row. Row -1 means that none is selected. Save and Revert need
    // edits, while SaveAndOptimize needs the opposite: a document that has a file and no unsaved
    // changes.
    struct Case {
        VNDocumentAction action;
        bool untitledNoRow, openedNoRow, openedRow, editedRow;
    } cases[] = {
        {VNDocumentAction::Save, false, false, false, true},
        {VNDocumentAction::SaveAs, true, true, true, true},
        {VNDocumentAction::Revert, false, false, false, true},
        {VNDocumentAction::SaveAndOptimize, false, true, true, false},
        {VNDocumentAction::ShowTrackOffsetSheet, false, false, true, true},
        {VNDocumentAction::DeleteTrack, true, true, true, true},
        {VNDocumentAction::AddChaptersEvery, true, true, true, true},
    };
    VNDocument edited;
    ASSERT_TRUE(edited.readFromURL(fixtureUrl("app_movie_1080.mp4"), nullptr));
    // Only the count of changes is raised; the tracks stay the same. The answers must come from
    // that count and not from a comparison with the file.
    edited.updateChangeCount(VNChangeType::Done);
    for (const Case& c : cases) {
        EXPECT_EQ(untitled.validateAction(c.action, -1), c.untitledNoRow) << int(c.action);
        EXPECT_EQ(opened.validateAction(c.action, -1), c.openedNoRow) << int(c.action);
        EXPECT_EQ(opened.validateAction(c.action, 0), c.openedRow) << int(c.action);
        EXPECT_EQ(edited.validateAction(c.action, 0), c.editedRow) << int(c.action);
    }
    EXPECT_TRUE(opened.validateToolbarItem(VNToolbarItem::AddTracks, -1, false));
    // The toolbar is stricter than the menu command, which is enabled without a row: its delete
    // item needs both a selected row and a true last argument. Either one alone is refused.
    EXPECT_FALSE(opened.validateToolbarItem(VNToolbarItem::DeleteTrack, -1, true));
    EXPECT_FALSE(opened.validateToolbarItem(VNToolbarItem::DeleteTrack, 0, false));
    EXPECT_TRUE(opened.validateToolbarItem(VNToolbarItem::DeleteTrack, 0, true));
    EXPECT_FALSE(opened.validateToolbarItem(VNToolbarItem::Other, 0, true));
}

TEST_F(DocumentTest, UndoCommandsCountAsChangesAndClearingTheHistoryKeepsThem)
{
    VNDocument document;
    EXPECT_FALSE(document.isDocumentEdited());
    // A plain QUndoCommand changes nothing when it runs, so what is seen here is the counting
    // alone. The stack owns the command and deletes it.
    document.undoStack()->push(new QUndoCommand(QStringLiteral("one")));
    EXPECT_TRUE(document.isDocumentEdited());
    document.undoStack()->undo();
    // Undoing the only command leads back to the saved state, so the document is unedited again.
    EXPECT_FALSE(document.isDocumentEdited());
    document.undoStack()->redo();
    document.undoStack()->push(new QUndoCommand(QStringLiteral("two")));
    // A cleared QUndoStack calls itself clean. The document must not take that as having been
    // saved, or unsaved changes could be dropped without a question.
    document.clearUndoHistory();
    EXPECT_EQ(document.undoStack()->count(), 0);
    EXPECT_TRUE(document.isDocumentEdited());
    document.updateChangeCount(VNChangeType::Cleared);
    EXPECT_FALSE(document.isDocumentEdited());
}

TEST_F(DocumentTest, DropsAddChaptersReadMetadataAndOpenOneImportSheet)
{
    vantrel::test::TempDir dir;
    // The extensions are in capitals here and for the NFO file, so the kind of a dropped file must
    // be found without regard to case.
    vantrel::test::writeFile(dir.file("Film.TXT"), std::string("CHAPTER01=00:00:00.000\nCHAPTER01NAME=Один\n"));
    vantrel::test::writeFile(dir.file("Film.NFO"),
                             std::string("<movie><title>Из файла</title></movie>\n"));
    vantrel::test::writeFile(dir.file("cover.jpg"), std::string("\xff\xd8\xff\xe0"));
    auto url = [&](const char* name) { return QUrl::fromLocalFile(QString::fromStdString(dir.file(name))); };

    VNDocument document;
    QSignalSpy sheets(&document, &VNDocument::showImportSheetRequested);
    // A drop of nothing is refused.
    EXPECT_FALSE(document.performDrop({}));

    // A picture on its own is accepted as a drop but adds no track, opens no sheet and is no edit.
    EXPECT_TRUE(document.performDrop({url("cover.jpg")}));
    EXPECT_EQ(sheets.count(), 0);
    EXPECT_FALSE(document.isDocumentEdited());
    EXPECT_EQ(document.mp4File()->tracksCount(), 0u);

    EXPECT_TRUE(document.performDrop({url("Film.TXT")}));
    ASSERT_TRUE(document.mp4File()->chapters());
    EXPECT_EQ(document.mp4File()->chapters()->chapterCount(), 1);
    EXPECT_TRUE(document.isDocumentEdited());

    // The NFO's title arrives as the "Name" tag, the key by which the tags are read everywhere in
    // these tests.
    EXPECT_TRUE(document.performDrop({url("Film.NFO")}));
    EXPECT_EQ(document.mp4File()->metadata()->tagsDict().value(QStringLiteral("Name")).toString(),
              QStringLiteral("Из файла"));

    // Neither the film nor the subtitles exist on disk, so the files are sorted by their names
    // without being opened. The picture is left out, and the other two go to a single sheet in the
    // order of the drop.
    EXPECT_TRUE(document.performDrop({url("film.mkv"), url("cover.jpg"), url("Film.rus.srt")}));
    ASSERT_EQ(sheets.count(), 1);
    EXPECT_EQ(sheets.at(0).at(0).value<QList<QUrl>>(), (QList<QUrl>{url("film.mkv"), url("Film.rus.srt")}));
}

TEST_F(DocumentTest, MetadataSearchAnswerMarksHdVideoFromTheVideoSize)
{
    // The mark depends on the size of the video track: 1920x1080 gives 2, 1280x720 gives 1 and
    // anything as small as 640x480 gives 0. The answer itself does not hold the mark.
    struct Case {
        float width, height;
        int hd;
    } cases[] = {{1920, 1080, 2}, {1280, 720, 1}, {640, 480, 0}};
    for (const Case& c : cases) {
        VNDocument document;
        auto video = std::make_shared<KRVideoTrack>();
        video->setTrackWidth(c.width);
        video->setTrackHeight(c.height);
        document.mp4File()->addTrack(video);
        auto answer = std::make_shared<KRMetadata>();
        answer->setTag(QStringLiteral("Found"), QStringLiteral("Name"));
        document.metadataImportDone(answer);
        const QVariantMap tags = document.mp4File()->metadata()->tagsDict();
        EXPECT_EQ(tags.value(QStringLiteral("Name")).toString(), QStringLiteral("Found"));
        EXPECT_EQ(int(document.mp4File()->metadata()->hdVideo()), c.hd) << c.width;
        EXPECT_TRUE(document.isDocumentEdited());
    }
    // A search that ends without an answer must not count as an edit.
    VNDocument unanswered;
    unanswered.metadataImportDone(nullptr);
    EXPECT_FALSE(unanswered.isDocumentEdited());
}

TEST_F(DocumentTest, DeletingATrackOrganizesGroupsWhateverTheSetting)
{
    // The setting is off, so the new group number below can come only from the deletion itself.
    setSetting(QStringLiteral("VNOrganizeAlternateGroups"), QStringLiteral("NO"));
    VNDocument document;
    addSound(document, 1000)->setEnabled(true);
    auto second = addSound(document, 1000);
    second->setEnabled(true);
    auto third = addSound(document, 1000);
    third->setAlternate_group(7);
    // With the first track gone, the second stays enabled and the third moves from group 7 to
    // group 1.
    document.deleteTrack(0);
    ASSERT_EQ(document.mp4File()->tracksCount(), 2u);
    EXPECT_TRUE(second->enabled());
    EXPECT_EQ(third->alternate_group(), 1u);
    EXPECT_TRUE(document.isDocumentEdited());
    // An index past the end is ignored.
    document.deleteTrack(5);
    EXPECT_EQ(document.mp4File()->tracksCount(), 2u);
}

namespace {

// Stands in for the queue and only keeps what it is handed, in three lists with one entry for each
// item. Entry i of each list belongs to the same call of addItem.
class RecordingQueue : public VNQueueLink {
public:
    int status() const override { return 0; }
    void showWindow() override {}
    bool isWindowVisible() const override { return false; }
    void addItem(const std::shared_ptr<KRFile>& file, const QUrl& destination, const QVariantMap& attributes) override
    {
        // The shared pointer itself is kept, so the test can tell whether it got the document's
        // own file object or a copy.
        files.push_back(file);
        destinations.append(destination);
        attributeSets.append(attributes);
    }
    bool saveQueueToDisk() override { return true; }
    bool isWriting() const override { return false; }
    // Answers at once, since nothing is ever being written here. Code that waits for this callback
    // would not go on without it.
    void stopWriting(std::function<void()> stopped) override { stopped(); }

    std::vector<std::shared_ptr<KRFile>> files;
    QList<QUrl> destinations;
    QList<QVariantMap> attributeSets;
};

}  // namespace

TEST_F(DocumentTest, SendingToTheQueueHandsOverTheFileObjectAndCloses)
{
    RecordingQueue queue;
    VNQueueLink::install(&queue);

    VNDocument opened;
    ASSERT_TRUE(opened.readFromURL(fixtureUrl("app_movie_1080.mp4"), nullptr));
    QSignalSpy closed(&opened, &VNDocument::closeRequested);
    // A document with a file of its own needs no destination, so an empty URL is enough and the
    // item has none either.
    opened.sendToQueue(QUrl(), false, false);
    ASSERT_EQ(queue.files.size(), 1u);
    // The queue gets the very object the document holds, with its unsaved edits, and the document
    // then asks to be closed.
    EXPECT_EQ(queue.files[0], opened.mp4File());
    EXPECT_TRUE(queue.destinations[0].isEmpty());
    EXPECT_EQ(closed.count(), 1);

    VNDocument untitled;
    QSignalSpy untitledClosed(&untitled, &VNDocument::closeRequested);
    // An untitled document has no file to write to. Without a destination nothing is queued, and
    // it does not ask to be closed: the count of 1 at the end comes from the second call alone.
    untitled.sendToQueue(QUrl(), false, false);
    EXPECT_EQ(queue.files.size(), 1u);
    const QUrl destination = QUrl::fromLocalFile(QStringLiteral("/out/Film.m4v"));
    untitled.sendToQueue(destination, true, false);
    ASSERT_EQ(queue.files.size(), 2u);
    EXPECT_EQ(queue.destinations[1], destination);
    // Only the chosen 64-bit option is handed over. The options that come from the settings are on
    // by default, yet they are not in the map.
    EXPECT_EQ(queue.attributeSets[1], (QVariantMap{{KR64BitData, true}}));
    EXPECT_EQ(untitledClosed.count(), 1);
    // The queue is a local of this test, so the link to it must be taken back before it goes.
    VNQueueLink::install(nullptr);
}

TEST_F(DocumentTest, RevertDropsTheEditsAndTagsMergeFromAnotherMp4)
{
    VNDocument document;
    ASSERT_TRUE(document.readFromURL(fixtureUrl("app_movie_1080.mp4"), nullptr));
    // One edit goes straight to the track and the other through the document; reverting must undo
    // both, since it reads the whole file again.
    document.mp4File()->trackAtIndex(0)->setName(QStringLiteral("Changed"));
    document.deleteTrack(1);
    ASSERT_TRUE(document.isDocumentEdited());
    ASSERT_TRUE(document.revertToContentsOfURL(document.fileURL(), nullptr));
    EXPECT_FALSE(document.isDocumentEdited());
    EXPECT_EQ(document.mp4File()->tracksCount(), 4u);
    EXPECT_NE(document.mp4File()->trackAtIndex(0)->name(), QStringLiteral("Changed"));

    // Takes over the tags of another file. The tracks stay as they are, but the document is
    // edited.
    document.addMetadata(fixtureUrl("file_movie.mp4"));
    EXPECT_EQ(document.mp4File()->metadata()->tagsDict().value(QStringLiteral("Name")).toString(),
              QStringLiteral("Fixture Movie"));
    EXPECT_TRUE(document.isDocumentEdited());

    KRError error;
    // A subtitle file is no MP4, so it cannot be read as a document. The caller gets false with a
    // bare code and no text to show.
    EXPECT_FALSE(document.revertToContentsOfURL(fixtureUrl("src_app_subtitles.srt"), &error));
    EXPECT_EQ(error.code(), -4);
    EXPECT_TRUE(error.userInfo().isEmpty());
}

TEST(TextValues, NumbersAreReadAsTheFieldsAlwaysReadThem)
{
    // Leading spaces and a sign are accepted, and reading stops at the first character that is no
    // digit: "  -250ms" gives -250 and "12.9" gives 12. Text without a number gives 0. A number
    // too large for 32 bits ends at the nearest limit and does not wrap around.
    const std::pair<const char*, int32_t> cases[] = {
        {"1500", 1500}, {"  -250ms", -250}, {"+7", 7},        {"abc", 0},
        {"", 0},        {"12.9", 12},       {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(intValueOfText(QString::fromLatin1(text)), value) << text;
    // The lowest value must be read exactly, though its digits without the sign are one more than
    // INT64_MAX. The next line has a number past the range, which stops at the limit.
    EXPECT_EQ(longLongValueOfText(QStringLiteral("-9223372036854775808")), INT64_MIN);
    EXPECT_EQ(longLongValueOfText(QStringLiteral("99999999999999999999")), INT64_MAX);
}
