// The metadata presets in a folder of their own: saved, listed after a
// restart, replaced by name, removed with their files and announced; names
// that would leave the folder, and files that are no presets.
#include "metadata/VNPresetManager.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include "framework/model/KRImage.h"
#include "framework/store/KRKeyedArchiver.h"
#include "framework/model/KRMetadata.h"
#include "framework/store/KRResourceLocator.h"
#include "tests/metadata/support/qt_test_app.h"
#include "tests/support/test_support.h"

namespace {

// Paints a 4 by 3 picture in one colour and encodes it as PNG in memory. The restart test compares
// a loaded artwork with a fresh call, so two calls have to give the same bytes.
QByteArray pngBytes()
{
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(qRgb(200, 40, 10));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// The name goes into the preset name, which decides the file, and the title into the tag "Name",
// which is only content. Tests that save two sets under one name tell them apart by that title.
// Tags, media kind and one artwork are filled so that a round trip through the disk has something
// of each to lose.
std::shared_ptr<KRMetadata> makeSet(const QString& name, const QString& title)
{
    auto set = std::make_shared<KRMetadata>();
    set->setPresetName(name);
    set->setTag(title, QStringLiteral("Name"));
    set->setTag(QStringLiteral("Drama"), QStringLiteral("Genre"));
    set->setMediaKind(9);
    set->artworks().push_back(std::make_shared<KRImage>(pngBytes(), KRImageTypePNG));
    return set;
}

// Keeps the order of the manager's list. Where that order comes from saving it can be compared
// directly; after a load the tests sort the names or search by name instead.
QStringList namesOf(VNPresetManager& manager)
{
    QStringList names;
    for (const auto& preset : manager.presets())
        names.append(preset->presetName());
    return names;
}

// Reads the tag "Name", not the preset name; a set without the tag gives an empty string.
QString titleOf(const std::shared_ptr<KRMetadata>& preset)
{
    return preset->tagsDict().value(QStringLiteral("Name")).toString();
}

// The title of the set of that name, or a null string.
QString titleOf(VNPresetManager& manager, const QString& name)
{
    // The first set of that name wins, so this alone does not show that the name is there only
    // once; tests that care check the size of the list as well.
    for (const auto& preset : manager.presets()) {
        if (preset->presetName() == name)
            return titleOf(preset);
    }
    return QString();
}

// Gives each test a temporary folder of its own and points the application data folder at a place
// inside it. Managers are made by the tests themselves, after this, because a manager reads the
// folder when it is constructed.
class PresetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two levels below the temporary root on purpose: "../victim" and "../../elsewhere" would
        // still land inside that root, where allFiles() sees them.
        _folder = QString::fromStdString(_dir.file("data/Vantrel"));
        KRResourceLocator::setApplicationDataFolder(_folder);
    }

    // The folder is set through a static call and outlives the fixture, so it is reset here;
    // otherwise the next test would start with the path of this one.
    void TearDown() override { KRResourceLocator::setApplicationDataFolder(QString()); }

    // Builds the path by hand instead of asking presetFilePath(), so the tests check the manager's
    // naming against an independent one.
    QString presetFile(const QString& name) const { return _folder + "/" + name + ".vnpreset"; }

    // Every file below the test's folder, relative to it, sorted.
    QStringList allFiles() const
    {
        const QString root = QString::fromStdString(_dir.path());
        QStringList files;
        // Hidden files are included, so a leftover whose name starts with a dot would also break
        // the comparisons with the expected list.
        QDirIterator walk(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (walk.hasNext())
            files.append(QDir(root).relativeFilePath(walk.next()));
        // The iterator promises no order, and the tests compare whole lists.
        files.sort();
        return files;
    }

    // Writes a preset file without any manager, to set up a folder as a load would find it. It
    // returns nothing because ASSERT_TRUE needs a void function; a failed assertion leaves this
    // helper but not the test that called it.
    static void archive(const KRMetadata& preset, const QString& path)
    {
        // The nested cases write into subfolders that do not exist yet.
        QDir().mkpath(QFileInfo(path).absolutePath());
        KRKeyedArchiver archiver;
        archiver.encodeObject(QStringLiteral("root"), preset);
        ASSERT_TRUE(archiver.writeToFile(path));
    }

    vantrel::test::TempDir _dir;
    QString _folder;
};

TEST_F(PresetsTest, ANewSetIsOnDiskAtOnceAndLoadsAfterARestart)
{
    VNPresetManager manager;
    EXPECT_TRUE(manager.presets().empty());
    int updates = 0;
    QObject::connect(&manager, &VNPresetManager::presetManagerUpdated, [&] { ++updates; });

    // Kept in a variable because the checks after the restart compare the loaded set with it.
    const auto source = makeSet("Drama night", "Le Voyage");
    ASSERT_TRUE(manager.newSetFromExistingMetadata(*source));
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(allFiles(), QStringList{"data/Vantrel/Drama night.vnpreset"});
    ASSERT_EQ(manager.presets().size(), 1u);
    // Compares pointers, not contents: the list must hold another object than the one passed in.
    EXPECT_NE(manager.presets()[0], source);  // a copy, edited
    EXPECT_TRUE(manager.presets()[0]->isEdited());

    // The first manager is still alive, but the second can know the set only from the file, so
    // everything checked below has gone through the archive.
    VNPresetManager restarted;
    ASSERT_EQ(restarted.presets().size(), 1u);
    const auto loaded = restarted.presets()[0];
    EXPECT_EQ(loaded->presetName(), "Drama night");
    EXPECT_EQ(loaded->tagsDict(), source->tagsDict());
    EXPECT_EQ(loaded->mediaKind(), 9);
    ASSERT_EQ(loaded->artworks().size(), 1u);
    EXPECT_EQ(loaded->artworks()[0]->data(), pngBytes());
    // A freshly loaded set counts as unedited; if it did not, the next savePresets() would write
    // every loaded file again.
    EXPECT_FALSE(loaded->isEdited());
}

TEST_F(PresetsTest, SavingUnderANameThatExistsReplacesThatSet)
{
    {
        VNPresetManager manager;
        int updates = 0;
        QObject::connect(&manager, &VNPresetManager::presetManagerUpdated, [&] { ++updates; });
        ASSERT_TRUE(manager.newSetFromExistingMetadata(*makeSet("A", "first")));
        ASSERT_TRUE(manager.newSetFromExistingMetadata(*makeSet("B", "other")));
        // The second "A" takes the slot of the first: the order stays A, B rather than becoming B,
        // A, and the replacement is announced once, which makes three announcements for three
        // saves.
        ASSERT_TRUE(manager.newSetFromExistingMetadata(*makeSet("A", "second")));
        EXPECT_EQ(updates, 3);
        EXPECT_EQ(namesOf(manager), QStringList({"A", "B"}));  // in the old set's place
        EXPECT_EQ(titleOf(manager.presets()[0]), "second");
    }
    EXPECT_EQ(allFiles(), QStringList({"data/Vantrel/A.vnpreset", "data/Vantrel/B.vnpreset"}));

    VNPresetManager restarted;
    ASSERT_EQ(namesOf(restarted).size(), 2);
    EXPECT_EQ(titleOf(restarted, "A"), "second");

    // A set renamed in place to a name another set holds: at the save the
    // edited one replaces the other, so the two never share the file.
    const auto b = restarted.presets()[restarted.presets()[0]->presetName() == "A" ? 1 : 0];
    // The list holds shared pointers, so this renames the manager's own set and the manager hears
    // nothing of it. The index was chosen by name because the order after a load is not fixed.
    b->setPresetName("A");
    // Only edited sets are written, so the flag is set explicitly for the save below to take this
    // one up.
    b->setIsEdited(true);
    int updates = 0;
    QObject::connect(&restarted, &VNPresetManager::presetManagerUpdated, [&] { ++updates; });
    EXPECT_TRUE(restarted.savePresets());
    EXPECT_EQ(updates, 1);
    ASSERT_EQ(restarted.presets().size(), 1u);
    // It is the same object that survives, not a copy, and the former "A" has left the list.
    EXPECT_EQ(restarted.presets()[0], b);
    // A third manager shows what is on disk: "A" now carries the title "other", which was saved as
    // "B" at first.
    VNPresetManager again;
    EXPECT_EQ(titleOf(again, "A"), "other");
}

TEST_F(PresetsTest, OnlyEditedSetsAreWrittenAndEveryFailureIsReported)
{
    {
        // This manager only puts the two files there. The one after the block loads them, so its
        // sets start out unedited.
        VNPresetManager manager;
        ASSERT_TRUE(manager.newSetFromExistingMetadata(*makeSet("Kept", "k")));
        ASSERT_TRUE(manager.newSetFromExistingMetadata(*makeSet("Changed", "c")));
    }
    VNPresetManager manager;
    ASSERT_EQ(manager.presets().size(), 2u);
    // Both files are deleted behind the manager's back. From here on, a file that exists again
    // proves that it was written.
    ASSERT_TRUE(QFile::remove(presetFile("Kept")));
    ASSERT_TRUE(QFile::remove(presetFile("Changed")));
    EXPECT_TRUE(manager.savePresets());  // nothing edited: nothing written
    EXPECT_FALSE(QFile::exists(presetFile("Kept")));

    for (const auto& preset : manager.presets()) {
        if (preset->presetName() == "Changed")
            preset->setTag(QStringLiteral("new"), QStringLiteral("Name"));
    }
    // Nobody set the edited flag here: setTag() alone has to mark the set, or "Changed" would not
    // come back.
    EXPECT_TRUE(manager.savePresets());
    EXPECT_FALSE(QFile::exists(presetFile("Kept")));
    EXPECT_TRUE(QFile::exists(presetFile("Changed")));

    // One write that fails is reported, whatever comes after it.
    ASSERT_TRUE(QDir().mkpath(presetFile("Blocked")));  // a folder where the file would go
    // Put straight into the list, since newSetFromExistingMetadata() would already try to save it.
    // It goes to the front so that its failure comes first and a later set cannot turn the result
    // back to true.
    manager.presets().insert(manager.presets().begin(), makeSet("Blocked", "b"));
    manager.presets().front()->setIsEdited(true);
    EXPECT_FALSE(manager.savePresets());
    EXPECT_TRUE(QFile::exists(presetFile("Changed")));
}

TEST_F(PresetsTest, ASetNameNeverLeavesTheFolder)
{
    // Files a hostile name would reach, which must stay as they are.
    const QString outside = QString::fromStdString(_dir.file("data/victim.vnpreset"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(outside).absolutePath()));
    vantrel::test::writeFile(outside.toStdString(), "keep me");

    VNPresetManager manager;
    int updates = 0;
    QObject::connect(&manager, &VNPresetManager::presetManagerUpdated, [&] { ++updates; });
    // Taken from data/Vantrel, "../victim" is exactly the file written above. The name with a null
    // character needs its length of 8 given, or it would end at "nul". The last one has 247
    // characters, and with the 9 of ".vnpreset" that makes 256, one more than the usual limit of
    // 255.
    const QString refused[] = {
        "",
        ".hidden",
        "..",
        "../victim",
        "../../elsewhere",
        "sub/inner",
        "/tmp/absolute",
        QString::fromUtf8("nul\0byte", 8),
        QString(247, QLatin1Char('x')),  // with ".vnpreset", longer than a file name may be
    };
    for (const QString& name : refused) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(VNPresetManager::isValidPresetName(name));
        // Each way into the folder has to refuse by itself: the check, the save, the path and the
        // removal.
        EXPECT_FALSE(manager.newSetFromExistingMetadata(*makeSet(name, "t")));
        EXPECT_TRUE(manager.presetFilePath(name).isEmpty());
        EXPECT_FALSE(manager.removePresetWithName(name));
    }
    EXPECT_TRUE(manager.presets().empty());
    EXPECT_EQ(updates, 0);

    // A set renamed in place to such a name is not written anywhere.
    ASSERT_TRUE(manager.newSetFromExistingMetadata(*makeSet("Fine", "t")));
    // The setter takes any name, so a check made only when a set is added would not be enough;
    // savePresets() has to check again.
    manager.presets()[0]->setPresetName("../victim");
    EXPECT_FALSE(manager.savePresets());
    // The file saved under the old name stays, and nothing new appears anywhere below the root.
    EXPECT_EQ(allFiles(), QStringList({"data/Vantrel/Fine.vnpreset", "data/victim.vnpreset"}));
    EXPECT_EQ(vantrel::test::readFile(outside.toStdString()), std::vector<uint8_t>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    // Takes the set with the refused name out of the list, so that it plays no part in the saves
    // below.
    manager.presets().clear();

    // Names that are odd but stay inside are kept as they are.
    for (const QString& name : {QStringLiteral("Фильмы: ночь #1 (HD)?"), QStringLiteral("a.b..c"),
                                QString(246, QLatin1Char('y'))}) {
        // The longest of these names has 246 characters, which with the extension gives 255 and
        // just fits.
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(manager.newSetFromExistingMetadata(*makeSet(name, "t")));
        EXPECT_TRUE(QFile::exists(presetFile(name)));
    }
}

TEST_F(PresetsTest, LoadingWalksSubfoldersAndSkipsWhatIsNoPreset)
{
    archive(*makeSet("Top", "saved"), presetFile("Top"));
    archive(*makeSet("Nested", "below"), _folder + "/sub/deeper/Nested.vnpreset");
    // The same name below the folder: the folder's own file is the set.
    archive(*makeSet("Top", "stale copy"), _folder + "/sub/Top.vnpreset");
    archive(*makeSet("Other", "wrong extension"), _folder + "/Other.preset");

    KRKeyedArchiver image;
    // The same key "root" as in archive(), so that only the class of the stored object differs
    // from a preset.
    image.encodeObject(QStringLiteral("root"), KRImage(pngBytes(), KRImageTypePNG));
    ASSERT_TRUE(image.writeToFile(presetFile("Image")));  // an archive of another class
    vantrel::test::writeFile(presetFile("Broken").toStdString(), "not an archive");
    // The first half of a valid archive: it begins correctly and breaks off, unlike "Broken",
    // which is none from the first byte.
    const QByteArray whole = KRKeyedArchiver::archivedDataWithRootObject(*makeSet("Cut", "short"));
    vantrel::test::writeFile(presetFile("Cut").toStdString(), whole.left(whole.size() / 2).toStdString());

    VNPresetManager manager;
    QStringList names = namesOf(manager);
    // Sorted because the order in which the folder is walked is not part of what is tested.
    names.sort();
    EXPECT_EQ(names, QStringList({"Nested", "Top"}));
    for (const auto& preset : manager.presets()) {
        EXPECT_FALSE(preset->isEdited());
        if (preset->presetName() == "Top")
            EXPECT_EQ(titleOf(preset), "saved");
    }
    // Loading again adds no second entry for a file.
    EXPECT_TRUE(manager.loadPresets());
    // Two sets as before: the second load recognises the files it already holds.
    EXPECT_EQ(manager.presets().size(), 2u);
}

TEST_F(PresetsTest, RemovingAnnouncesBeforeTheFileIsDeleted)
{
    VNPresetManager manager;
    ASSERT_TRUE(manager.newSetFromExistingMetadata(*makeSet("A", "a")));
    ASSERT_TRUE(manager.newSetFromExistingMetadata(*makeSet("B", "b")));

    // What a listener finds at the moment of the announcement: the length of the list and whether
    // the file is still there.
    struct Seen {
        qsizetype sets;
        bool fileThere;
    };
    std::vector<Seen> seen;
    // A lambda connected without a context object runs inside the emit itself, so it records the
    // state in the middle of the removal and not the one after it.
    QObject::connect(&manager, &VNPresetManager::presetManagerUpdated,
                     [&] { seen.push_back({qsizetype(manager.presets().size()), QFile::exists(presetFile("A"))}); });
    EXPECT_TRUE(manager.removePresetAtIndex(0));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].sets, 1);  // already out of the list
    EXPECT_TRUE(seen[0].fileThere);  // not yet deleted
    EXPECT_FALSE(QFile::exists(presetFile("A")));
    EXPECT_EQ(namesOf(manager), QStringList{"B"});

    // One set is left, so 0 is the only valid index. Index 1 lies just past the end, and neither
    // refusal is announced.
    EXPECT_FALSE(manager.removePresetAtIndex(1));
    EXPECT_FALSE(manager.removePresetAtIndex(-1));
    EXPECT_EQ(seen.size(), 1u);

    // By name only the file goes.
    EXPECT_TRUE(manager.removePresetWithName("B"));
    // The second call finds no file any more and says so, although "B" is still in the list.
    EXPECT_FALSE(manager.removePresetWithName("B"));
    EXPECT_EQ(namesOf(manager), QStringList{"B"});
    EXPECT_TRUE(allFiles().isEmpty());
}

TEST_F(PresetsTest, WithoutAFolderNothingIsLoadedSavedOrDeleted)
{
    // Written while the folder is still set, so there is a real file that the manager must neither
    // find nor delete afterwards.
    archive(*makeSet("Existing", "e"), presetFile("Existing"));
    KRResourceLocator::setApplicationDataFolder(QString());
    VNPresetManager manager;
    EXPECT_TRUE(manager.presets().empty());
    EXPECT_FALSE(manager.loadPresets());
    EXPECT_FALSE(manager.newSetFromExistingMetadata(*makeSet("New", "n")));
    // Fails even though the list is empty: a missing folder is an error here, not a save with
    // nothing to do.
    EXPECT_FALSE(manager.savePresets());
    EXPECT_FALSE(manager.removePresetWithName("Existing"));
    EXPECT_EQ(allFiles(), QStringList{"data/Vantrel/Existing.vnpreset"});
}

TEST_F(PresetsTest, TheSharedManagerLoadsOnFirstUse)
{
    // The file has to be there before the first sharedManager() call, because that call makes the
    // manager and loads it. The other tests of this fixture use managers of their own and so do
    // not use up that first call.
    archive(*makeSet("Shared", "s"), presetFile("Shared"));
    VNPresetManager* shared = VNPresetManager::sharedManager();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared, VNPresetManager::sharedManager());
    EXPECT_EQ(namesOf(*shared), QStringList{"Shared"});
}

}  // namespace
