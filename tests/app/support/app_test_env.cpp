/*
 * Builds one QApplication for the whole test program through a global gtest environment, and
 * supplies the helpers that tests call while it lives. Setup redirects platform, runtime and
 * settings paths first, because the application and the settings stores pick them up when they are
 * created. Waiting rests on polling: a condition is checked between short rounds of the event
 * loop. Clearing settings and closing windows serve the tests and the environment's own teardown
 * alike.
 */
#include "tests/app/support/app_test_env.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

#include "app/application/VNAppDelegate.h"
#include "app/document/VNDocumentWindow.h"
#include "app/start/VNStartWindow.h"
#include "framework/store/KRResourceLocator.h"
#include "framework/store/KRSettings.h"
#include "services/VNServices.h"
#include "tests/app/support/qt_warnings.h"
#include "tests/support/test_support.h"

namespace vantrel::apptest {

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Qt chooses its platform plugin while the QApplication is constructed, so this has no
        // effect if set later.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Before the application is made: what the platform says while
        // starting counts too.
        installQtWarningCheck();
        // No desktop session: no bus to hold off sleep on.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        QStandardPaths::setTestModeEnabled(true);
        // A session has a private runtime folder; a test run may come without
        // one (Qt warns and picks one of its own in /tmp).
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            // Kept as a member because the folder is deleted with the object. A non-null pointer
            // also tells TearDown that the variable was set here and not by the session.
            _runtimeFolder = std::make_unique<QTemporaryDir>();
            QFile::setPermissions(_runtimeFolder->path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(_runtimeFolder->path()));
        }
        // Test programs run side by side: each has a settings folder of its own.
        _settingsFolder = std::make_unique<QTemporaryDir>();
        // The path applies only to QSettings objects made afterwards, so both formats are
        // redirected before anything opens a store.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _settingsFolder->path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _settingsFolder->path());
        // A default-constructed QSettings, as in clearSettings(), finds its file from these two
        // names.
        QCoreApplication::setOrganizationName(QStringLiteral("VantrelTests"));
        QCoreApplication::setApplicationName(QStringLiteral("app"));
        // QApplication keeps references to argc and argv for its whole life, so they are static
        // and not locals of SetUp.
        static int argc = 1;
        static char name[] = "vantrel_app_test";
        static char* argv[] = {name, nullptr};
        _app = std::make_unique<QApplication>(argc, argv);
        KRResourceLocator::setResourcesFolder(QStringLiteral(VANTREL_APP_RESOURCES_DIR));
        KRResourceLocator::setApplicationDataFolder(_settingsFolder->filePath(QStringLiteral("data")));
        installInterfaceTranslations();
        installServices();
        clearSettings();
    }

    void TearDown() override
    {
        // Widgets must not outlive the QApplication, and clearing settings needs the redirected
        // folder, so the order is windows, settings, application, folder.
        closeAllWindows();
        clearSettings();
        _app.reset();
        _settingsFolder.reset();
        if (_runtimeFolder) {
            qunsetenv("XDG_RUNTIME_DIR");
            _runtimeFolder.reset();
        }
    }

private:
    std::unique_ptr<QTemporaryDir> _settingsFolder;
    std::unique_ptr<QTemporaryDir> _runtimeFolder;
    std::unique_ptr<QApplication> _app;
};

// The call runs during static initialisation, before the tests start. gtest takes ownership of the
// environment, and the variable exists only to make the call happen.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace

bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        // The condition gets one more look after the time is up, so a change that came in the
        // meantime still counts as success.
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents() leaves deleteLater() requests pending when no outer event loop runs, so
        // they are delivered here; otherwise a condition waiting for an object to go might never
        // hold.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

void spinFor(std::chrono::milliseconds time)
{
    // Unlike spinUntil(), this delivers no deferred deletes itself, and a time of zero returns
    // without handling events.
    QDeadlineTimer deadline(time);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

void setSetting(const QString& key, const QVariant& value)
{
    if (value.isValid())
        KRSettings::standard().setValue(key, value);
    else
        KRSettings::standard().removeObjectForKey(key);
}

void clearSettings()
{
    QSettings store;
    store.clear();
    // Writes the emptied store out before the shared one reads it, or old values could come back.
    store.sync();
    // The shared store reads the same file again.
    KRSettings::standard().synchronize();
}

QUrl fixtureUrl(const char* name)
{
    return QUrl::fromLocalFile(QString::fromStdString(vantrel::test::fixture(name)));
}

QByteArray fixtureBytes(const char* name)
{
    const std::vector<uint8_t> bytes = vantrel::test::readFile(vantrel::test::fixture(name));
    // This constructor copies the bytes, so the result outlives the local vector.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

QString saveScreenshot(QWidget* widget, const QString& name)
{
    const QString folder = QStringLiteral(VANTREL_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    widget->grab().save(path);
    return path;
}

void closeAllWindows()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible())
            continue;
        // Document windows have a way to close that skips the question, which no one would answer
        // here. The start window is only hidden, so it remains for later tests.
        if (auto* document = qobject_cast<VNDocumentWindow*>(widget))
            document->closeWithoutAsking();
        else if (qobject_cast<VNStartWindow*>(widget))
            widget->hide();
        else
            widget->close();
    }
    // Windows that delete themselves on close do so through deleteLater(); this makes them go
    // before the function returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace vantrel::apptest
