// The settings store: registered defaults behind the stored values.
#include <gtest/gtest.h>

#include "framework/store/KRSettings.h"
#include "support/test_support.h"

namespace {

using vantrel::test::TempDir;

TEST(Settings, DefaultsShowWhereNothingIsStored)
{
    // Declared before the store, so it is destroyed after it and the folder outlasts the object
    // using it.
    TempDir dir;
    KRSettings settings(QString::fromStdString(dir.file("settings.ini")));
    // Defaults are given as text and converted when read: "80" as an integer, "YES" as a boolean.
    settings.registerDefaults({{"VNAudioBitrate", "80"}, {"VNAudioConvertAC3", "YES"}, {"Empty", ""}});

    EXPECT_EQ(settings.integerForKey("VNAudioBitrate"), 80);
    EXPECT_TRUE(settings.boolForKey("VNAudioConvertAC3"));
    // A default answers reads but does not count as stored, so callers can tell a user's choice
    // from a fallback.
    EXPECT_FALSE(settings.hasStoredValue("VNAudioBitrate"));
    EXPECT_TRUE(settings.stringForKey("Missing").isNull());
    EXPECT_FALSE(settings.boolForKey("Missing"));

    settings.setValue("VNAudioBitrate", 128);
    // A stored false must win over the default "YES"; treating false as nothing stored would bring
    // true back.
    settings.setValue("VNAudioConvertAC3", false);
    EXPECT_EQ(settings.integerForKey("VNAudioBitrate"), 128);
    EXPECT_FALSE(settings.boolForKey("VNAudioConvertAC3"));

    // Removing the stored value brings the default back.
    settings.removeObjectForKey("VNAudioBitrate");
    EXPECT_EQ(settings.integerForKey("VNAudioBitrate"), 80);
}

TEST(Settings, StoredValuesLastAndTextReadsAsNumbers)
{
    TempDir dir;
    const QString path = QString::fromStdString(dir.file("settings.ini"));
    {
        // The first store ends with this block, so the second has the file to read from.
        KRSettings settings(path);
        settings.setValue("Flag", "yes");
        settings.setValue("Off", "NO");
        // Reads as 42: the leading blank is skipped and the number ends at the blank before
        // "kbit".
        settings.setValue("Number", " 42 kbit");
        settings.setValue("True", true);
        settings.synchronize();
    }
    KRSettings again(path);
    EXPECT_TRUE(again.boolForKey("Flag"));
    EXPECT_FALSE(again.boolForKey("Off"));
    EXPECT_EQ(again.integerForKey("Number"), 42);
    EXPECT_TRUE(again.boolForKey("True"));
    EXPECT_TRUE(again.hasStoredValue("Flag"));
}

}  // namespace
