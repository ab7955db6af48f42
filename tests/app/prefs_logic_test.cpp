// The preferences without a window: the information of a metadata set and
// the list of sets as the preset manager changes it from elsewhere.
#include <gtest/gtest.h>

#include <QAbstractItemModel>

#include "app/prefs/VNPrefsController.h"
#include "framework/model/KRMetadata.h"
#include "metadata/VNPresetManager.h"
#include "tests/app/support/app_test_env.h"

using namespace vantrel::apptest;

namespace {

class PreferencesLogic : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearSettings();
        VNPrefsController::registerUserDefaults();
    }
    void TearDown() override
    {
        VNPresetManager* presets = VNPresetManager::sharedManager();
        while (!presets->presets().empty())
            presets->removePresetAtIndex(0);
        clearSettings();
    }

    static void addSet(const char* name)
    {
        KRMetadata set;
        set.setPresetName(name);
        set.setTag(QStringLiteral("Studio"), QStringLiteral("Studio"));
        ASSERT_TRUE(VNPresetManager::sharedManager()->newSetFromExistingMetadata(set));
    }
};

}  // namespace

// The bubble shows the set in the metadata editor, where it can be changed:
// closing it keeps what was typed. A change of the list made elsewhere (a
// set saved from a document) reads the list again and closes the bubble
// first.
TEST_F(PreferencesLogic, ClosingTheInformationKeepsItsEditsAndAChangeElsewhereClosesIt)
{
    VNPresetManager* presets = VNPresetManager::sharedManager();
    addSet("Films");
    VNPrefsController prefs;
    int reloaded = 0;
    int closed = 0;
    QObject::connect(&prefs, &VNPrefsController::setsReloaded, [&] { reloaded++; });
    QObject::connect(&prefs, &VNPrefsController::infoWindowClosed, [&] { closed++; });
    ASSERT_EQ(prefs.setsModel()->rowCount(), 1);

    prefs.toggleInfoWindow(0);
    ASSERT_TRUE(prefs.isInfoWindowShown());
    ASSERT_EQ(prefs.infoSet(), presets->presets()[0]);
    EXPECT_EQ(prefs.currentRow(), 0);
    prefs.infoSet()->setTag(QStringLiteral("Edited Studio"), QStringLiteral("Studio"));
    prefs.toggleInfoWindow(0);
    EXPECT_FALSE(prefs.isInfoWindowShown());
    EXPECT_EQ(closed, 1);
    // What was typed reached the set's file.
    VNPresetManager fromDisk;
    ASSERT_EQ(fromDisk.presets().size(), 1u);
    EXPECT_EQ(fromDisk.presets()[0]->tagsDict().value("Studio"), "Edited Studio");

    prefs.toggleInfoWindow(0);
    ASSERT_TRUE(prefs.isInfoWindowShown());
    addSet("Series");
    EXPECT_FALSE(prefs.isInfoWindowShown());
    EXPECT_EQ(closed, 2);
    EXPECT_GE(reloaded, 1);
    ASSERT_EQ(prefs.setsModel()->rowCount(), 2);
    EXPECT_EQ(prefs.setsModel()->index(1, 0).data().toString(), "Series");

    // Rows that hold no set change nothing.
    prefs.toggleInfoWindow(5);
    prefs.deletePreset(-1);
    EXPECT_FALSE(prefs.isInfoWindowShown());
    EXPECT_EQ(presets->presets().size(), 2u);
}
