/*
 * Gives the test program one Qt core application with private settings, and helpers for waiting
 * and for temporary settings. A global test environment sets this up before the first test and
 * takes it down after the last. Keys stored through setSetting are remembered in one list, which
 * clearSettings removes and empties; that list has no lock.
 */
#include "tests/metadata/support/qt_test_app.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <QStringList>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

#include "framework/store/KRSettings.h"

namespace vantrel::test {

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        // Test programs run side by side: each keeps its settings in a
        // folder of its own.
        _settingsFolder = std::make_unique<QTemporaryDir>();
        // The paths must be set before the settings objects they are meant for are created.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _settingsFolder->path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _settingsFolder->path());
        QCoreApplication::setOrganizationName(QStringLiteral("VantrelTests"));
        QCoreApplication::setApplicationName(QStringLiteral("metadata"));
        // QCoreApplication keeps references to argc and argv, so they must outlive this method.
        static int argc = 1;
        static char name[] = "vantrel_metadata_test";
        static char* argv[] = {name, nullptr};
        _app = std::make_unique<QCoreApplication>(argc, argv);
        clearSettings();
    }

    void TearDown() override
    {
        clearSettings();
        // The application goes before the folder, whose removal deletes the settings files.
        _app.reset();
        _settingsFolder.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> _settingsFolder;
    std::unique_ptr<QCoreApplication> _app;
};

// Registration happens during static initialization, before the tests run; GoogleTest takes
// ownership of the object.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace

bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        // The condition gets one last check after the deadline, since it may have come true during
        // the last round of events.
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void spinFor(std::chrono::milliseconds time)
{
    QDeadlineTimer deadline(time);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

namespace {

QStringList& keysSet()
{
    static QStringList keys;
    return keys;
}

}  // namespace

void setSetting(const QString& key, const QVariant& value)
{
    KRSettings& settings = KRSettings::standard();
    if (value.isValid()) {
        settings.setValue(key, value);
        keysSet().append(key);
    } else {
        // An invalid QVariant means removal, so there is no new key to remember.
        settings.removeObjectForKey(key);
    }
}

void clearSettings()
{
    for (const QString& key : keysSet())
        KRSettings::standard().removeObjectForKey(key);
    keysSet().clear();
}

QString sourceResourcesFolder()
{
    return QStringLiteral(VANTREL_SOURCE_DIR "/resources");
}

}  // namespace vantrel::test
