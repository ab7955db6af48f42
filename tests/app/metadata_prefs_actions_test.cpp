// The preferences' two maintenance actions of the metadata search: the
// remembered series are forgotten, and the download cache is emptied in the
// program's own folder only, never in the user's whole cache.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "app/search/VNMetadataPrefsActions.h"
#include "app/search/VNMetadataSearchController.h"
#include "framework/store/KRSettings.h"
#include "metadata/VNDownloadCache.h"
#include "tests/app/support/app_test_env.h"
#include "tests/support/test_support.h"

using namespace vantrel::apptest;

namespace {

// ASSERT_TRUE returns from this helper alone, not from the calling test, and needs the helper to
// return void. The file is closed, and its bytes flushed, when the QFile leaves scope.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("cached");
}

class MetadataPrefsActions : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The download cache object and the settings are shared by the whole process. Without
        // this, the next test would start with a folder that goes away together with dir.
        VNDownloadCache::shared().setFolder(QString());
        clearSettings();
    }
    vantrel::test::TempDir dir;
};

}  // namespace

TEST_F(MetadataPrefsActions, ClearingRecentSeriesForgetsThemAll)
{
    setSetting(VNMetadataSearchController::kRecentSeriesKey, QStringList{"Show Name", "Another"});
    // Shows that the stored list really is read back, so the empty list below comes from the
    // clearing.
    ASSERT_EQ(VNMetadataSearchController::recentSeries().size(), 2);
    VNMetadataPrefsActions::clearRecentSearches();
    EXPECT_TRUE(VNMetadataSearchController::recentSeries().isEmpty());
    // An empty list left in the store would pass the check above as well; the key itself has to be
    // gone.
    EXPECT_FALSE(KRSettings::standard().hasStoredValue(VNMetadataSearchController::kRecentSeriesKey));
}

TEST_F(MetadataPrefsActions, DeletingCachedMetadataEmptiesOnlyTheProgramsFolder)
{
    // The user's cache with the program's folder inside and another's beside.
    const QString userCache = QString::fromStdString(dir.file("cache"));
    const QString ours = userCache + "/vantrel";
    const QString theirs = userCache + "/other";
    ASSERT_TRUE(QDir().mkpath(ours));
    ASSERT_TRUE(QDir().mkpath(theirs));
    // One name with an extension and one without, so a deletion that goes by extension would leave
    // a file behind.
    touch(ours + "/0123abcd.jpg");
    touch(ours + "/4567ef01");
    touch(theirs + "/keep.me");
    touch(userCache + "/keep.too");

    VNDownloadCache::shared().setFolder(ours);
    EXPECT_TRUE(VNMetadataPrefsActions::deleteCachedMetadata());
    EXPECT_TRUE(QDir(ours).exists());
    // Hidden is asked for too, because entryList leaves dot files out by default.
    EXPECT_TRUE(QDir(ours).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QFile::exists(theirs + "/keep.me"));
    EXPECT_TRUE(QFile::exists(userCache + "/keep.too"));
}

TEST_F(MetadataPrefsActions, AFolderThatIsNotTheProgramsOwnIsLeftAlone)
{
    const QString generic = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    ASSERT_FALSE(generic.isEmpty());
    ASSERT_TRUE(QDir().mkpath(generic));
    // This file lies outside dir, so the fixture does not remove it; the test does so itself at
    // the end.
    const QString bystander = generic + "/vantrel-prefs-test-bystander";
    touch(bystander);
    // The generic folder comes with and without its trailing slash, since a plain string
    // comparison would take the two for different folders.
    for (const QString& folder : {QString(), generic, generic + "/", QDir::homePath(), QDir::rootPath()}) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_FALSE(VNMetadataPrefsActions::isProgramCacheFolder(folder));
        VNDownloadCache::shared().setFolder(folder);
        EXPECT_FALSE(VNMetadataPrefsActions::deleteCachedMetadata());
    }
    EXPECT_TRUE(QFile::exists(bystander));
    QFile::remove(bystander);
    // The counterpart to the refusals: a check that answered false to everything would pass the
    // loop but fail here.
    EXPECT_TRUE(VNMetadataPrefsActions::isProgramCacheFolder(
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
}
