/*
 * Gives the widget tests one QApplication that needs no screen, made before the first test and
 * deleted after the last by a GoogleTest environment that registers itself at program start, plus
 * helpers for default settings and screenshots.
 */
#include "widget_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QWidget>

#include "framework/KRSettings.h"

namespace {

class OffscreenApplication : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Has to come before the QApplication, whose constructor chooses the platform plugin.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv, so they are static and outlive SetUp().
        static int argc = 1;
        static char name[] = "vantrel-tests";
        static char* argv[] = {name, nullptr};
        _app = new QApplication(argc, argv);
    }
    void TearDown() override { delete _app; }

private:
    QApplication* _app = nullptr;
};

// Runs during static initialization, before the tests start; GoogleTest takes ownership of the
// environment.
const auto* registered = ::testing::AddGlobalTestEnvironment(new OffscreenApplication);

}  // namespace

void registerApplicationDefaults(KRSettings& settings)
{
    settings.registerDefaults({{QStringLiteral("VNAudioMixdown"), QStringLiteral("1")},
                               {QStringLiteral("VNAudioConvertAC3"), QStringLiteral("YES")},
                               {QStringLiteral("VNAudioKeepAC3"), QStringLiteral("YES")},
                               {QStringLiteral("VNSubtitleConvertBitmap"), QStringLiteral("YES")}});
}

void saveScreenshot(QWidget& widget, const QString& name)
{
    const QString folder = QDir::currentPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(widget.grab().save(folder + u'/' + name + QStringLiteral(".png")));
}
