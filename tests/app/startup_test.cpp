// The first start of the program: the registered settings are in place,
// the interface speaks Russian, and no document opens by itself.
#include <QApplication>
#include <QMenuBar>
#include <gtest/gtest.h>

#include "app/application/VNAppDelegate.h"
#include "app/application/VNDocumentController.h"
#include "app/prefs/VNPrefsController.h"
#include "app/start/VNStartWindow.h"
#include "framework/KRSettings.h"
#include "tests/app/support/app_test_env.h"

using namespace vantrel::apptest;

TEST(Startup, FirstStartHasDefaultsRussianInterfaceAndNoDocument)
{
    clearSettings();
    ASSERT_FALSE(KRSettings::standard().hasStoredValue(QStringLiteral("AppleLanguages")));
    forceInterfaceLanguage();
    ASSERT_TRUE(installInterfaceTranslations());

    VNAppDelegate delegate;
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();

    KRSettings& settings = KRSettings::standard();
    EXPECT_EQ(settings.value(QStringLiteral("AppleLanguages")).toStringList(), QStringList{QStringLiteral("ru_RU")});
    EXPECT_TRUE(settings.boolForKey(QStringLiteral("FirstLaunch")));
    EXPECT_FALSE(settings.hasStoredValue(QStringLiteral("DonateAskDate")));
    EXPECT_EQ(settings.integerForKey(QStringLiteral("VNAudioMixdown")), 1);
    EXPECT_EQ(settings.integerForKey(QStringLiteral("VNAudioBitrate")), 96);
    EXPECT_EQ(settings.stringForKey(QStringLiteral("VNSaveFormat")), QStringLiteral("m4v"));

    EXPECT_TRUE(delegate.documentController()->documents().isEmpty());
    ASSERT_TRUE(spinUntil([&] { return delegate.startWindow()->isVisible(); }));
    const QString fileMenu = delegate.startWindow()->menuBar()->actions().first()->text();
    EXPECT_EQ(fileMenu, QStringLiteral("&Файл"));
    saveScreenshot(delegate.startWindow(), QStringLiteral("start_window"));
}
