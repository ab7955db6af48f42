// The metadata editor: tag edits and sets as undoable changes that give
// back exactly what was there, the clipboard forms of tag rows, the
// artwork list, and the pane inside a document window, whose saved tags
// mutagen reads back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QJsonArray>
#include <QJsonObject>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QUndoStack>

#include "app/document/VNDocument.h"
#include "app/document/VNDocumentParts.h"
#include "app/document/VNDocumentWindow.h"
#include "app/metadata/VNMovieView.h"
#include "app/metadata/VNMovieViewController.h"
#include "app/prefs/VNPrefsController.h"
#include "framework/model/KRFile.h"
#include "framework/model/KRImage.h"
#include "framework/model/KRMetadata.h"
#include "metadata/VNPresetManager.h"
#include "metadata/VNRatings.h"
#include "app/common/VNTableView.h"
#include "tests/app/support/app_test_env.h"
#include "support/mutagen_tags.h"
#include "tests/support/test_support.h"

namespace {

using namespace vantrel::apptest;
using namespace vantrel::test;

// Takes the std::string paths that the fixture helpers return.
QUrl urlOf(const std::string& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path));
}

// The "Rating" tag holds a position in this list, not text. The names must match in full, such as
// "USA movie: PG-13"; one that isn't listed gives -1. The list has to be loaded first, which the
// fixtures do with updateRatingsCountry().
qint64 ratingIndex(const QString& shown)
{
    return VNRatings::defaultManager()->ratings().indexOf(shown);
}

// The whole state an undo must give back.
struct Snapshot {
    // A copy, so later edits of the metadata don't reach it. Media kind and artworks are not part
    // of the snapshot.
    QVariantMap tags;
    QString ratingCode;
    bool edited = false;
    // Compares all members, so undo has to restore the edited flag as well as the values.
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const KRMetadata& metadata)
{
    return {metadata.tagsDict(), metadata.ratingiTunesCode(), metadata.isEdited()};
}

// Runs the controller without any window or document, on metadata and an undo stack the tests can
// inspect directly.
class MetadataEditorLogic : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stored settings are cleared before the defaults are registered, and the ratings are
        // refreshed last, so that they follow the default country and not one left by an earlier
        // test.
        clearSettings();
        VNPrefsController::registerUserDefaults();
        VNRatings::defaultManager()->updateRatingsCountry();
        metadata = std::make_shared<KRMetadata>();
        controller = std::make_unique<VNMovieViewController>(metadata, nullptr, &stack);
    }
    void TearDown() override
    {
        // The preset manager is shared by the whole process, so presets made here would turn up in
        // the next test's lists. The reference matters: the loop ends only because removal shrinks
        // this same container.
        auto& presets = VNPresetManager::sharedManager()->presets();
        while (!presets.empty())
            VNPresetManager::sharedManager()->removePresetAtIndex(0);
    }

    // The controller is given a pointer to this stack, so the stack is declared before it and
    // outlives it.
    QUndoStack stack;
    std::shared_ptr<KRMetadata> metadata;
    std::unique_ptr<VNMovieViewController> controller;
};

}  // namespace

TEST_F(MetadataEditorLogic, AddingGenreDramaUndoesAndRedoesStepByStep)
{
    // Adding a tag gives it an empty value, and typing the value is a second step. That is why the
    // first undo below leaves an empty "Genre" and only the second removes the name.
    ASSERT_TRUE(controller->addTag("Genre"));
    EXPECT_EQ(stack.undoText(), "Insert");
    ASSERT_TRUE(controller->updateMetadata(QStringLiteral("Drama"), "Genre"));
    EXPECT_EQ(stack.undoText(), "Editing");
    // The same value again, or a name already there, leaves no step.
    EXPECT_FALSE(controller->updateMetadata(QStringLiteral("Drama"), "Genre"));
    EXPECT_FALSE(controller->addTag("Genre"));
    // Two steps from four calls; the refused ones must not leave steps that undo nothing.
    EXPECT_EQ(stack.count(), 2);

    stack.undo();
    EXPECT_EQ(metadata->tagsDict().value("Genre"), QString());
    stack.undo();
    EXPECT_FALSE(metadata->tagsDict().contains("Genre"));
    EXPECT_TRUE(controller->tagsArray().isEmpty());
    // With both steps undone the metadata counts as unedited again, as before the first call.
    EXPECT_FALSE(metadata->isEdited());
    stack.redo();
    stack.redo();
    EXPECT_EQ(metadata->tagsDict().value("Genre"), "Drama");
    EXPECT_EQ(controller->tagsArray(), QStringList{"Genre"});
    EXPECT_TRUE(metadata->isEdited());
}

TEST_F(MetadataEditorLogic, RowsFollowTheFrameworksOrderWithUnknownNamesLast)
{
    // The tags are set in neither the expected order nor the alphabetical one. A QVariantMap would
    // list Description, Genre, Name, so the expected result can't come from the map's own order.
    metadata->setTag(QStringLiteral("x"), "Zzz Private");
    metadata->setTag(QStringLiteral("d"), "Description");
    metadata->setTag(QStringLiteral("n"), "Name");
    metadata->setTag(QStringLiteral("g"), "Genre");
    EXPECT_EQ(VNMovieViewController::sortedTagNames(metadata->tagsDict()),
              QStringList({"Name", "Genre", "Description", "Zzz Private"}));
}

// Undoing a set's insertion puts back what its names held before: a value
// that was replaced comes back, only names that were new go.
TEST_F(MetadataEditorLogic, ApplyingAPresetThenUndoingGivesBackEveryEarlierValueExactly)
{
    // The preset covers three cases: "Name" and "Rating" replace values set below, "Artist" is
    // new, and "Genre" is missing from it and must be left alone.
    auto preset = std::make_shared<KRMetadata>();
    preset->setPresetName("Series set");
    preset->setTag(QStringLiteral("Preset Name"), "Name");
    preset->setTag(QStringLiteral("Preset Artist"), "Artist");
    preset->setTag(qint64(ratingIndex("USA TV: TV-MA")), "Rating");
    preset->setMediaKind(10);
    preset->artworks().push_back(std::make_shared<KRImage>(QImage(8, 8, QImage::Format_RGB32)));
    ASSERT_TRUE(VNPresetManager::sharedManager()->newSetFromExistingMetadata(*preset));
    // Exactly one preset may exist, since applySet(0) below picks it by position.
    ASSERT_EQ(VNMovieViewController::presetNames(), QStringList{"Series set"});

    metadata->setTag(QStringLiteral("Old Name"), "Name");
    metadata->setTag(QStringLiteral("Drama"), "Genre");
    metadata->setTag(qint64(ratingIndex("USA movie: PG-13")), "Rating");
    // Starts from an unedited state, so the snapshot can show that undo takes the edited flag back
    // too.
    metadata->setIsEdited(false);
    const Snapshot before = snapshot(*metadata);

    ASSERT_TRUE(controller->applySet(0));
    EXPECT_EQ(metadata->tagsDict().value("Name"), "Preset Name");
    EXPECT_EQ(metadata->tagsDict().value("Artist"), "Preset Artist");
    EXPECT_EQ(metadata->tagsDict().value("Genre"), "Drama");
    EXPECT_EQ(metadata->mediaKind(), 10);
    EXPECT_EQ(metadata->artworks().size(), 1u);
    // Three tags change but only one step is recorded, so a single undo takes back the whole set.
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.undoText(), "Insert");

    stack.undo();
    EXPECT_EQ(snapshot(*metadata), before);
    // "Artist" was new and is gone; "Name", "Genre" and "Rating" remain with their earlier values.
    EXPECT_EQ(controller->tagsArray(), QStringList({"Name", "Genre", "Rating"}));
    stack.redo();
    EXPECT_EQ(metadata->tagsDict().value("Name"), "Preset Name");
    EXPECT_EQ(metadata->tagsDict().value("Rating").toLongLong(), ratingIndex("USA TV: TV-MA"));
}

TEST_F(MetadataEditorLogic, BuiltInSetsAddOnlyTheMissingNamesAsOneStep)
{
    // For each built-in set: its number, the media kind it stores and the names it should fill in.
    // Set 0 is expected to leave the media kind at 0.
    struct Case {
        int which;
        int mediaKind;
        const QStringList& names;
    };
    // Kept in a named variable because Case holds only a reference to its list.
    const QStringList all = KRMetadata::writableMetadata();
    for (const Case& c : {Case{0, 0, all}, Case{1, 9, VNMovieViewController::movieSet()},
                          Case{2, 10, VNMovieViewController::tvShowSet()}}) {
        SCOPED_TRACE(c.which);
        auto kept = std::make_shared<KRMetadata>();
        kept->setTag(QStringLiteral("Kept"), "Name");
        QUndoStack steps;
        VNMovieViewController pane(kept, nullptr, &steps);
        pane.addMetadataSet(c.which);
        EXPECT_EQ(kept->tagsDict().value("Name"), "Kept");
        // Equal sizes mean that the existing "Name" is one of the set's own names and was not
        // added beside them; otherwise the map would have one entry more.
        EXPECT_EQ(kept->tagsDict().size(), c.names.size());
        EXPECT_EQ(kept->mediaKind(), c.mediaKind);
        // Each round has its own stack, so the count covers this set alone.
        EXPECT_EQ(steps.count(), 1);
        steps.undo();
        EXPECT_EQ(kept->tagsDict(), (QVariantMap{{"Name", "Kept"}}));
        // The media kind is a plain store, outside the step.
        EXPECT_EQ(kept->mediaKind(), c.mediaKind);
    }
}

TEST_F(MetadataEditorLogic, RemovingRowsIsOneStepThatPutsTheValuesBack)
{
    metadata->setTag(QStringLiteral("A"), "Name");
    metadata->setTag(QStringLiteral("B"), "Artist");
    metadata->setTag(QStringLiteral("C"), "Album");
    controller->add({});  // nothing to add: no step
    EXPECT_EQ(stack.count(), 0);
    // Built after the tags are set, so its rows are Name 0, Artist 1, Album 2. Removing rows 0 and
    // 2 must leave "Artist": both rows refer to the list as it was before the removal, and taking
    // out row 0 must not shift row 2.
    VNMovieViewController fresh(metadata, nullptr, &stack);
    fresh.removeRows({0, 2});
    EXPECT_EQ(metadata->tagsDict(), (QVariantMap{{"Artist", "B"}}));
    EXPECT_EQ(stack.undoText(), "Delete");
    stack.undo();
    EXPECT_EQ(metadata->tagsDict(), (QVariantMap{{"Name", "A"}, {"Artist", "B"}, {"Album", "C"}}));
}

TEST_F(MetadataEditorLogic, GaplessAndPodcastBoxesAreUndoable)
{
    EXPECT_TRUE(controller->changeGapless(true));
    EXPECT_EQ(metadata->gapless(), 1);
    EXPECT_EQ(stack.undoText(), "Check Gapless");
    EXPECT_TRUE(controller->changePodcast(true));
    EXPECT_EQ(stack.undoText(), "Check Podast");
    // Undoes podcast first, then gapless. The single redo further down brings back only the
    // gapless step, which leaves the stack at index 1 of 2.
    stack.undo();
    stack.undo();
    EXPECT_EQ(metadata->gapless(), 0);
    EXPECT_EQ(metadata->podcast(), 0);
    stack.redo();
    EXPECT_EQ(metadata->gapless(), 1);
    // The coded pop-ups store without undo.
    EXPECT_TRUE(controller->changeMediaKind(9));
    // Storing the value that is already there reports no change.
    EXPECT_FALSE(controller->changeMediaKind(9));
    EXPECT_TRUE(controller->changeHdVideo(2));
    EXPECT_TRUE(controller->changeContentRating(4));
    // Pushing a command on a QUndoStack discards the steps that could be redone. A count of 2 with
    // the index at 1 shows that the pop-ups pushed nothing: the undone podcast step is still
    // there.
    EXPECT_EQ(stack.count(), 2);
    EXPECT_EQ(stack.index(), 1);
    EXPECT_EQ(metadata->mediaKind(), 9);
    EXPECT_EQ(metadata->hdVideo(), 2);
    EXPECT_EQ(metadata->contentRating(), 4);
}

TEST_F(MetadataEditorLogic, CopiedRowsListTheLastFirstAndComeBackWhole)
{
    metadata->setTag(QStringLiteral("Film"), "Name");
    metadata->setTag(QStringLiteral("Me"), "Artist");
    metadata->setTag(QStringLiteral("Line one\nLine two"), "Long Description");
    metadata->setTag(qint64(ratingIndex("USA movie: PG-13")), "Rating");
    VNMovieViewController source(metadata, nullptr, nullptr);
    // The row numbers passed below are positions in this list.
    ASSERT_EQ(source.tagsArray(), QStringList({"Name", "Artist", "Long Description", "Rating"}));

    // The caller owns the returned data. Rows 1 and 3 come out in reverse, and the text shows the
    // rating by its short name, "PG-13", although the tag holds an index.
    std::unique_ptr<QMimeData> rows(source.mimeDataForRows({1, 3}));
    EXPECT_EQ(rows->text(), "Rating: PG-13\nArtist: Me\n");
    std::unique_ptr<QMimeData> all(source.mimeDataForRows({0, 1, 2, 3}));

    auto target = std::make_shared<KRMetadata>();
    QUndoStack steps;
    // The target starts empty with a stack of its own, so the one step counted below is the paste
    // of all four rows.
    VNMovieViewController paste(target, nullptr, &steps);
    ASSERT_TRUE(paste.paste(all.get()));
    // The private form wins over the text: the value that spans two lines
    // and the rating as a number.
    EXPECT_EQ(target->tagsDict(), metadata->tagsDict());
    // Checked separately because QVariant can treat numbers of different integer types as equal,
    // so the map comparison alone wouldn't notice a changed type.
    EXPECT_EQ(target->tagsDict().value("Rating").typeId(), QMetaType::LongLong);
    EXPECT_EQ(steps.count(), 1);

    // The text form alone: a rating is read as the row it names.
    auto fromText = std::make_shared<KRMetadata>();
    VNMovieViewController textPaste(fromText, nullptr, nullptr);
    QMimeData text;
    // Only the plain text is carried over, as another program would offer it. "PG-13" then has to
    // be turned back into the index of "USA movie: PG-13".
    text.setText(rows->text());
    ASSERT_TRUE(textPaste.paste(&text));
    EXPECT_EQ(fromText->tagsDict().value("Rating"), QVariant(qint64(ratingIndex("USA movie: PG-13"))));
    EXPECT_EQ(fromText->tagsDict().value("Artist"), "Me");
}

TEST_F(MetadataEditorLogic, PastedTextTakesOnlyWritableNames)
{
    // Each line tests one rule: the name ends at the first colon, blanks around the value are
    // trimmed, a blank before the name makes it unknown, and lines without a colon are dropped.
    // "Artwork" and "HD Video" are not accepted from text.
    const QString text = QStringLiteral(
        "Name: Part: Two \t\n"
        " Artist: leading blank\n"
        "Artwork: /etc/hostname\n"
        "HD Video: 2\n"
        "No colon here\n"
        "Rating: no such rating\n"
        "Comments:\t spaced \n");
    const QVariantMap tags = VNMovieViewController::tagsFromText(text);
    // "Name: Part: Two" keeps its second colon in the value. A rating that matches nothing isn't
    // dropped but stored as the index for unknown.
    EXPECT_EQ(tags, (QVariantMap{{"Name", "Part: Two"},
                                 {"Rating", qint64(VNRatings::kUnknownIndex)},
                                 {"Comments", "spaced"}}));
    QMimeData data;
    data.setText(text);
    // The same text through the whole paste path: it succeeds for the accepted names, while the
    // artwork path and the HD value leave the metadata untouched.
    ASSERT_TRUE(controller->paste(&data));
    EXPECT_TRUE(metadata->artworks().empty());
    EXPECT_EQ(metadata->hdVideo(), 0);

    // The private form: only texts and numbers under writable names.
    const QVariantMap decoded = VNMovieViewController::tagsFromPasteboardData(
        R"({"Name": "N", "Track #": 3, "Artwork": "/etc/hostname", "Genre": {"a": 1}, "Cast": ["x"], "Bogus": "b"})");
    // Numbers arrive as 64-bit integers. The object under "Genre" and the array under "Cast" are
    // dropped for their type, "Artwork" and "Bogus" for their name.
    EXPECT_EQ(decoded, (QVariantMap{{"Name", "N"}, {"Track #", qint64(3)}}));
    EXPECT_TRUE(VNMovieViewController::tagsFromPasteboardData("not json").isEmpty());
    QMimeData nothing;
    // Data with no form the editor knows is refused, so the caller can tell that nothing was
    // pasted.
    EXPECT_FALSE(controller->paste(&nothing));
}

TEST_F(MetadataEditorLogic, MovedArtworksArriveTogetherInTheirOrder)
{
    // The destination is a gap counted in the list before the move, from 0 to 4 for four pictures.
    // Moving {0, 1} to 3 puts them before old picture 3: 2, 0, 1, 3. Moving {0, 2} to 2 leaves 1
    // and 3, of which only 1 lay before the gap, so the result is 1, 0, 2, 3.
    struct Case {
        QList<int> moved;
        int destination;
        std::vector<int> order;
    };
    const Case cases[] = {
        {{0, 1}, 3, {2, 0, 1, 3}},
        {{3}, 0, {3, 0, 1, 2}},
        {{1, 2}, 4, {0, 3, 1, 2}},
        {{0, 2}, 2, {1, 0, 2, 3}},
    };
    for (const Case& c : cases) {
        auto art = std::make_shared<KRMetadata>();
        // The addresses identify the pictures. The metadata holds shared pointers, so a move
        // rearranges them without creating new objects.
        std::vector<KRImage*> made;
        for (int i = 0; i < 4; i++) {
            art->artworks().push_back(std::make_shared<KRImage>(QImage(4 + i, 4, QImage::Format_RGB32)));
            made.push_back(art->artworks().back().get());
        }
        VNMovieViewController pane(art, nullptr, nullptr);
        pane.moveArtworks(c.moved, c.destination);
        std::vector<int> order;
        // Translates each picture back to its original position. One that wasn't in the original
        // list would show up as 4.
        for (const auto& image : art->artworks())
            order.push_back(int(std::find(made.begin(), made.end(), image.get()) - made.begin()));
        EXPECT_EQ(order, c.order) << c.destination;
        EXPECT_TRUE(art->isArtworkEdited());
    }
}

TEST_F(MetadataEditorLogic, ADropAddsThePicturesItCanReadAndKeepsTheirType)
{
    TempDir dir;
    const std::string jpeg = copyFixture(dir, "meta_cover.jpg");
    const std::string png = copyFixture(dir, "meta_cover.png");
    writeFile(dir.file("broken.jpg"), "not a picture");
    QMimeData drop;
    drop.setUrls({urlOf(jpeg), urlOf(dir.file("broken.jpg")), urlOf(png)});
    // Returns how many pictures were added: two of three. The unreadable file is skipped without
    // stopping the ones after it, and the other two keep the order of the drop.
    EXPECT_EQ(controller->addArtworks(VNMovieViewController::artworkSourcesFromMimeData(&drop)), 2);
    ASSERT_EQ(metadata->artworks().size(), 2u);
    EXPECT_EQ(metadata->artworks()[0]->type(), KRImageTypeJPEG);
    EXPECT_EQ(metadata->artworks()[1]->type(), KRImageTypePNG);
    EXPECT_TRUE(metadata->isArtworkEdited());

    auto untouched = std::make_shared<KRMetadata>();
    VNMovieViewController other(untouched, nullptr, nullptr);
    QMimeData bad;
    bad.setUrls({urlOf(dir.file("broken.jpg"))});
    EXPECT_EQ(other.addArtworks(VNMovieViewController::artworkSourcesFromMimeData(&bad)), 0);
    // A drop that adds nothing must not mark the file as changed, or it would ask to be saved for
    // no reason.
    EXPECT_FALSE(untouched->isArtworkEdited());
    EXPECT_FALSE(untouched->isEdited());
}

// ---- The pane in a document window ---------------------------------------------------------------

namespace {

// Runs the same editor inside real document windows, with files that are copied for each test
// because saving writes to them.
class MetadataEditorWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearSettings();
        VNPrefsController::registerUserDefaults();
        VNRatings::defaultManager()->updateRatingsCountry();
        setSetting(QStringLiteral("chaptersPreviewTrack"), QStringLiteral("NO"));
        installDocumentParts();
    }
    void TearDown() override
    {
        // Runs before the members are destroyed, so the windows close and their posted events are
        // handled while the documents still exist.
        closeAllWindows();
        spinFor(std::chrono::milliseconds(20));
    }

    // A window over a copy of the film, showing the tag editor.
    VNDocumentWindow* open(VNDocument& document, const std::string& path)
    {
        // The document is read before the window is built on it. Null is returned on failure,
        // which callers have to check.
        if (!document.readFromURL(urlOf(path), nullptr))
            return nullptr;
        auto* window = new VNDocumentWindow(&document);
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return nullptr;
        if (auto* split = window->findChild<QSplitter*>(QStringLiteral("splitView")))
            split->setSizes({150, 420});
        // No track is selected, so the detail pane shows the metadata of the file instead of a
        // track.
        window->selectRow(-1);
        return window;
    }
    static VNMovieView* editorOf(VNDocumentWindow* window)
    {
        VNMovieView* pane = nullptr;
        // The pane may appear only after some turns of the event loop. The assignment inside the
        // condition leaves null if another kind of pane is still shown when the wait ends.
        spinUntil([&] { return (pane = qobject_cast<VNMovieView*>(window->detailPane())) != nullptr; });
        return pane;
    }
    static bool save(VNDocumentWindow* window)
    {
        window->saveDocument();
        VNDocument* document = window->document();
        // Both conditions are needed: just after the call the save may not have begun, and "not
        // saving" alone would already be true. The edited flag clears only when the save is done,
        // so the document must have an edit before this is called.
        return spinUntil([&] { return !document->isSaving() && !document->isDocumentEdited(); });
    }
    // Returns void because the fatal assertions need it. They leave only this function, so a test
    // goes on after a failure here.
    static void setValue(VNMovieView* pane, const QString& name, const QVariant& value)
    {
        const int row = pane->rowOfTag(name);
        ASSERT_GE(row, 0) << name.toStdString();
        // Writes through the model with the edit role, the way a cell's editor commits, so the
        // change takes the undoable path.
        ASSERT_TRUE(pane->tagsModel()->setData(pane->tagsModel()->index(row, VNMetadataTagsModel::ValueColumn), value,
                                               Qt::EditRole));
    }

    TempDir dir;
    // Outlive the windows, which the tear-down closes.
    VNDocument document;
    VNDocument other;
};

}  // namespace

TEST_F(MetadataEditorWindow, GenreAndADroppedJpegAreSavedAsMutagenReadsThem)
{
    const std::string path = copyFixture(dir, "app_movie_1080.mp4", "Film.m4v");
    const std::string cover = copyFixture(dir, "meta_cover.jpg");
    VNDocumentWindow* window = open(document, path);
    ASSERT_TRUE(window);
    VNMovieView* pane = editorOf(window);
    ASSERT_TRUE(pane);

    // Choosing by code doesn't emit activated(), so the signal is sent by hand to add the row.
    pane->tagList()->setCurrentIndex(pane->tagList()->findText("Genre"));
    emit pane->tagList()->activated(pane->tagList()->currentIndex());
    setValue(pane, "Genre", QStringLiteral("Drama"));
    EXPECT_TRUE(document.isDocumentEdited());
    // Undo and redo through the window's menu.
    document.undoStack()->undo();
    // One undo takes back the value but not the row, so "Genre" is still found and shows an empty
    // cell.
    EXPECT_EQ(pane->tagsModel()->data(pane->tagsModel()->index(pane->rowOfTag("Genre"), 1), Qt::DisplayRole),
              QString());
    document.undoStack()->redo();
    EXPECT_EQ(pane->tagsModel()->data(pane->tagsModel()->index(pane->rowOfTag("Genre"), 1), Qt::DisplayRole),
              "Drama");

    QMimeData drop;
    drop.setUrls({urlOf(cover)});
    // Row -1 names no place between the pictures, as when something is dropped on the empty part
    // of the list.
    ASSERT_TRUE(pane->artworkModel()->dropMimeData(&drop, Qt::CopyAction, -1, 0, QModelIndex()));
    EXPECT_EQ(pane->artworkModel()->rowCount(), 1);
    saveScreenshot(window, QStringLiteral("metadata_editor"));

    ASSERT_TRUE(save(window));
    const QJsonObject tags = mutagenTags(path);
    EXPECT_EQ(tags.value("\xC2\xA9gen").toArray(), QJsonArray{"Drama"});
    const QJsonArray covers = tags.value("covr").toArray();
    ASSERT_EQ(covers.size(), 1);
    EXPECT_EQ(covers[0].toObject().value("format").toInt(), 13);  // JPEG
    // The stored size equals that of the source file, which suggests the JPEG went in as it was
    // and was not encoded again.
    EXPECT_EQ(covers[0].toObject().value("size").toInt(), int(readFile(cover).size()));
}

// Typed into the cells as a user does: the editor opens in the cell, Return
// or leaving it commits, the value stays on its row and undoes in one step,
// and Qt has nothing to say about any of it (the end-of-test check).
TEST_F(MetadataEditorWindow, ValuesTypedIntoTheirCellsAreCommittedOnceAndUndoable)
{
    const std::string path = copyFixture(dir, "app_movie_1080.mp4", "Typed.m4v");
    VNDocumentWindow* window = open(document, path);
    ASSERT_TRUE(window);
    VNMovieView* pane = editorOf(window);
    ASSERT_TRUE(pane);
    pane->controller().add({{"Name", "Old name"}, {"Genre", "Drama"}, {"Artist", "Someone"}});
    // Drops the step that added the three rows, so the counts below start at zero and the undos at
    // the end can't remove the rows.
    document.undoStack()->clear();
    VNTableView* table = pane->tagsTableView();
    // Refers to the metadata of the file now loaded. It is usable throughout because this test
    // doesn't save, and saving makes the document read its file again.
    const KRMetadata& metadata = *document.mp4File()->metadata();

    // Opens the value cell's editor of the row, as Return on a selected row does.
    auto openEditor = [&](const QString& name) -> QWidget* {
        const int row = pane->rowOfTag(name);
        if (row < 0)
            return nullptr;
        table->setFocus();
        table->selectRow(row);
        QTest::keyClick(table, Qt::Key_Return);
        QWidget* editor = nullptr;
        // The editor opens through the event loop. It is recognised as a focused widget inside the
        // table but not the table itself, and may be a child of the real editor.
        spinUntil([&] {
            editor = QApplication::focusWidget();
            return editor && editor != table && table->isAncestorOf(editor);
        }, std::chrono::milliseconds(2000));
        // Some focused widget may have been found although no cell is being edited; callers then
        // get null.
        return table->isEditingCell() ? editor : nullptr;
    };

    QWidget* editor = openEditor("Name");
    auto* line = qobject_cast<QLineEdit*>(editor);
    ASSERT_TRUE(line);
    line->selectAll();
    QTest::keyClicks(line, "New name");
    QTest::keyClick(line, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return !table->isEditingCell(); }, std::chrono::milliseconds(2000)));
    EXPECT_EQ(metadata.tagsDict().value("Name"), "New name");
    // Return commits and closing the editor moves the focus, which could commit again. One step
    // shows that the value was stored once.
    EXPECT_EQ(document.undoStack()->count(), 1);
    EXPECT_EQ(table->selectedRow(), pane->rowOfTag("Name"));

    // The genre's box, left by a click elsewhere: committed as it closes.
    editor = openEditor("Genre");
    // The focus may be on the combo box or on the line edit inside it. In the second case the box
    // is the parent.
    auto* genre = qobject_cast<QComboBox*>(editor ? editor : nullptr);
    if (!genre && editor)
        genre = qobject_cast<QComboBox*>(editor->parentWidget());
    ASSERT_TRUE(genre);
    ASSERT_TRUE(genre->lineEdit());
    genre->lineEdit()->selectAll();
    QTest::keyClicks(genre->lineEdit(), "Comedy");
    // Takes the focus out of the cell without pressing a key, so the commit has to come from the
    // editor losing it.
    pane->tagList()->setFocus();
    ASSERT_TRUE(spinUntil([&] { return !table->isEditingCell(); }, std::chrono::milliseconds(2000)));
    EXPECT_EQ(metadata.tagsDict().value("Genre"), "Comedy");
    EXPECT_EQ(document.undoStack()->count(), 2);

    // The same text again is no change; Escape leaves the value alone.
    line = qobject_cast<QLineEdit*>(openEditor("Artist"));
    ASSERT_TRUE(line);
    QTest::keyClick(line, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return !table->isEditingCell(); }, std::chrono::milliseconds(2000)));
    line = qobject_cast<QLineEdit*>(openEditor("Artist"));
    ASSERT_TRUE(line);
    line->selectAll();
    QTest::keyClicks(line, "Nobody");
    QTest::keyClick(line, Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return !table->isEditingCell(); }, std::chrono::milliseconds(2000)));
    EXPECT_EQ(metadata.tagsDict().value("Artist"), "Someone");
    // Still the two steps from "Name" and "Genre": neither the unchanged Return nor the cancelled
    // text added one.
    EXPECT_EQ(document.undoStack()->count(), 2);
    saveScreenshot(window, QStringLiteral("metadata_editor_typed"));

    // The steps come back in reverse order, the genre first and then the name. The last check
    // reads the model, to show that the table's data follows the undo too.
    document.undoStack()->undo();
    document.undoStack()->undo();
    EXPECT_EQ(metadata.tagsDict().value("Name"), "Old name");
    EXPECT_EQ(metadata.tagsDict().value("Genre"), "Drama");
    EXPECT_EQ(pane->tagsModel()->data(pane->tagsModel()->index(pane->rowOfTag("Name"), 1), Qt::DisplayRole),
              "Old name");
}

TEST_F(MetadataEditorWindow, AChosenRatingIsSavedAsItsCodeAndReopensOnTheSameRow)
{
    const std::string path = copyFixture(dir, "app_movie_1080.mp4", "Rated.m4v");
    VNDocumentWindow* window = open(document, path);
    ASSERT_TRUE(window);
    VNMovieView* pane = editorOf(window);
    ASSERT_TRUE(pane);
    const qint64 pg13 = ratingIndex("USA movie: PG-13");
    // A name missing from the list would give -1, and the rest of the test would then compare
    // meaningless rows.
    ASSERT_GT(pg13, 0);
    ASSERT_TRUE(pane->controller().addTag("Rating"));

    // The row's editor is the ratings list; choosing sets the index.
    const int row = pane->rowOfTag("Rating");
    const QModelIndex cell = pane->tagsModel()->index(row, VNMetadataTagsModel::ValueColumn);
    QAbstractItemDelegate* delegate = pane->tagsTableView()->itemDelegateForColumn(1);
    // The delegate is driven directly, without opening the cell. The editor has no parent, so the
    // unique_ptr has to delete it.
    std::unique_ptr<QWidget> editor(delegate->createEditor(nullptr, QStyleOptionViewItem(), cell));
    auto* list = qobject_cast<QComboBox*>(editor.get());
    ASSERT_TRUE(list);
    list->setCurrentIndex(list->findText("USA movie: PG-13"));
    // Commits the list's choice. The model stores the index and shows the rating's full name for
    // it.
    delegate->setModelData(list, pane->tagsModel(), cell);
    EXPECT_EQ(pane->tagsModel()->data(cell, Qt::DisplayRole), "USA movie: PG-13");

    ASSERT_TRUE(save(window));
    const QJsonObject tags = mutagenTags(path);
    // The codes and the names are parallel lists, so the index of the name also finds its code.
    const QString code = VNRatings::defaultManager()->iTunesCodes().value(pg13);
    EXPECT_EQ(code, "mpaa|PG-13|300|");
    // Written as a free-form iTunes tag, whose key joins the domain and the name with colons. The
    // file holds the code, not the index, which has a meaning only within the loaded list.
    EXPECT_EQ(tags.value("----:com.apple.iTunes:iTunEXTC").toArray(), QJsonArray{code});

    // The document reads the file again after the save: the new pane's row
    // shows the same rating, and its editor opens on it.
    VNMovieView* reopened = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        reopened = qobject_cast<VNMovieView*>(window->detailPane());
        // The old pane can still be there for a while after the save, so it is excluded by
        // address. It is only compared here and must not be used any more.
        return reopened && reopened != pane && reopened->rowOfTag("Rating") >= 0;
    }));
    // The index is taken from the new pane's model; the earlier cell belonged to the old one.
    const QModelIndex again = reopened->tagsModel()->index(reopened->rowOfTag("Rating"), 1);
    EXPECT_EQ(reopened->tagsModel()->data(again, Qt::EditRole).toLongLong(), pg13);
    std::unique_ptr<QWidget> second(
        reopened->tagsTableView()->itemDelegateForColumn(1)->createEditor(nullptr, QStyleOptionViewItem(), again));
    // createEditor() only builds the list. This call makes it show the stored rating, as a view
    // does when it opens a cell.
    reopened->tagsTableView()->itemDelegateForColumn(1)->setEditorData(second.get(), again);
    EXPECT_EQ(qobject_cast<QComboBox*>(second.get())->currentText(), "USA movie: PG-13");
}

TEST_F(MetadataEditorWindow, TwoCopiedRowsPasteIntoAnotherDocumentsEditor)
{
    const std::string first = copyFixture(dir, "app_movie_1080.mp4", "One.m4v");
    const std::string second = copyFixture(dir, "app_movie_1080.mp4", "Two.m4v");
    VNDocument& two = other;
    VNDocumentWindow* from = open(document, first);
    VNDocumentWindow* to = open(two, second);
    ASSERT_TRUE(from && to);
    VNMovieView* source = editorOf(from);
    VNMovieView* target = editorOf(to);
    ASSERT_TRUE(source && target);

    source->controller().add({{"Name", "Episode"}, {"Long Description", "First line\nSecond line"},
                              {"Artist", "Someone"}});
    auto* selection = source->tagsTableView()->selectionModel();
    for (const char* name : {"Name", "Long Description"})
        selection->select(source->tagsModel()->index(source->rowOfTag(name), 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    source->tagsTableView()->copySelection();
    // The other window offers Paste only because the clipboard now holds something its editor can
    // read.
    EXPECT_TRUE(target->tagsTableView()->validateEditAction(VNTableEditAction::Paste));
    target->tagsTableView()->paste();

    const QVariantMap pasted = two.mp4File()->metadata()->tagsDict();
    EXPECT_EQ(pasted.value("Name"), "Episode");
    // The line break survives, so the paste used the private form; in the text form a new line
    // would start a new row.
    EXPECT_EQ(pasted.value("Long Description"), "First line\nSecond line");
    EXPECT_FALSE(pasted.contains("Artist"));
    EXPECT_TRUE(two.isDocumentEdited());
    // Both pasted rows belong to one step, so a single undo empties them out again.
    two.undoStack()->undo();
    EXPECT_FALSE(two.mp4File()->metadata()->tagsDict().contains("Name"));
}

TEST_F(MetadataEditorWindow, APictureOnTheClipboardPastesIntoTheArtworkAndDragsOutAgain)
{
    const std::string path = copyFixture(dir, "app_movie_1080.mp4", "Paste.m4v");
    VNDocumentWindow* window = open(document, path);
    ASSERT_TRUE(window);
    VNMovieView* pane = editorOf(window);
    ASSERT_TRUE(pane);

    // Created without an owner because the clipboard takes it over in setMimeData(). It must not
    // be deleted here.
    auto* data = new QMimeData;
    const std::vector<uint8_t> png = readFile(fixture("meta_cover.png"));
    data->setData("image/png", QByteArray(reinterpret_cast<const char*>(png.data()), qsizetype(png.size())));
    QApplication::clipboard()->setMimeData(data);
    // Raw PNG bytes are enough; the clipboard holds neither a file URL nor a decoded image.
    ASSERT_TRUE(pane->imageBrowser()->pasteboardHasSupportedType());
    // The Edit menu calls the focused widget's own paste.
    ASSERT_TRUE(QMetaObject::invokeMethod(pane->imageBrowser(), "paste"));
    ASSERT_EQ(pane->artworkModel()->rowCount(), 1);
    EXPECT_TRUE(document.isDocumentEdited());
    EXPECT_TRUE(document.mp4File()->metadata()->isArtworkEdited());

    // The model hands over the drag data to the caller. It contains a decoded image, which other
    // programs can take, and its 80 by 80 pixels are those of the pasted picture.
    std::unique_ptr<QMimeData> out(pane->artworkModel()->mimeData({pane->artworkModel()->index(0)}));
    ASSERT_TRUE(out && out->hasImage());
    EXPECT_EQ(qvariant_cast<QImage>(out->imageData()).size(), QSize(80, 80));
    // Dropped back on the list, the drag moves instead of adding.
    ASSERT_TRUE(pane->artworkModel()->dropMimeData(out.get(), Qt::CopyAction, 1, 0, QModelIndex()));
    EXPECT_EQ(pane->artworkModel()->rowCount(), 1);

    pane->imageBrowser()->selectionModel()->select(pane->artworkModel()->index(0), QItemSelectionModel::Select);
    ASSERT_TRUE(pane->removeArtworkButton()->isEnabled());
    // Called by name, like the paste above. It acts on the selection, so the picture has to be
    // selected first.
    QMetaObject::invokeMethod(pane->imageBrowser(), "del");
    EXPECT_EQ(pane->artworkModel()->rowCount(), 0);
}

// As the preferences show a preset: no document, a stack of its own.
TEST_F(MetadataEditorLogic, SavedSetsJoinTheSetMenuWithKeysForTheFirstNine)
{
    auto shown = std::make_shared<KRMetadata>();
    shown->setTag(QStringLiteral("Series"), "TV Show");
    VNMovieView view(shown, nullptr, nullptr);
    // Reads the menu anew on each call, with "-" for a separator, because saving a set changes its
    // entries.
    auto titles = [&] {
        QStringList list;
        for (QAction* item : view.setMenu()->actions())
            list.append(item->isSeparator() ? QStringLiteral("-") : item->text());
        return list;
    };
    EXPECT_EQ(titles(), QStringList({"Сохранить набор", "-", "All", "Movie", "TV Show"}));

    view.showSaveSet();
    view.presetName()->setText("Set 0");
    view.saveSet();
    EXPECT_FALSE(view.saveWindow()->isVisible());
    // The first saved set also brings a second separator; without any sets the menu ends at "TV
    // Show".
    EXPECT_EQ(titles(), QStringList({"Сохранить набор", "-", "All", "Movie", "TV Show", "-", "Set 0"}));
    for (int i = 1; i < 10; i++) {
        // A preset is stored under the name its metadata carries, so the name is changed before
        // each save. With "Set 0" from the dialog this makes ten.
        shown->setPresetName(QStringLiteral("Set %1").arg(i));
        ASSERT_TRUE(VNPresetManager::sharedManager()->newSetFromExistingMetadata(*shown));
    }
    const QList<QAction*> items = view.setMenu()->actions();
    // Five built-in entries, a separator and ten sets. The sets therefore start at item 6: items 6
    // to 14 have Ctrl+1 to Ctrl+9, and the tenth, item 15, has no key.
    ASSERT_EQ(items.size(), 16);
    EXPECT_EQ(items[6]->shortcut(), QKeySequence("Ctrl+1"));
    EXPECT_EQ(items[14]->shortcut(), QKeySequence("Ctrl+9"));
    EXPECT_TRUE(items[15]->shortcut().isEmpty());

    // Undoable on its own stack; the box follows undo.
    view.gapless()->click();
    EXPECT_EQ(shown->gapless(), 1);
    // No stack was passed to the view, so the one its controller made is used. Undo has to reach
    // both the metadata and the box on screen.
    view.controller().undoStack()->undo();
    EXPECT_EQ(shown->gapless(), 0);
    EXPECT_FALSE(view.gapless()->isChecked());
    saveScreenshot(&view, QStringLiteral("metadata_editor_preset"));
}
