// Sleep is held off during a save through the desktop's inhibitor on the
// session bus; without a bus nothing happens. A private dbus-daemon stands
// in for the session bus, with a screen saver that records its calls.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <mutex>

#include "app/common/VNPowerInhibitor.h"
#include "app/document/VNDocument.h"
#include "app/prefs/VNPrefsController.h"
#include "framework/model/KRTrack.h"
#include "tests/app/support/app_test_env.h"
#include "tests/support/test_support.h"

using namespace vantrel::apptest;

namespace {

// The screen saver's inhibitor: records "Inhibit <app> <reason>" and
// "UnInhibit <cookie>".
class FakeScreenSaver : public QDBusVirtualObject {
public:
    // Answers only the two calls it knows, matched by interface, member and number of arguments.
    // Returning false leaves any other message to QtDBus.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.ScreenSaver"))
            return false;
        if (message.member() == QLatin1String("Inhibit") && message.arguments().size() == 2) {
            // The call is recorded before the reply is sent, so a caller that has its reply can
            // already find the entry in the list.
            record(QStringLiteral("Inhibit %1 %2")
                       .arg(message.arguments()[0].toString(), message.arguments()[1].toString()));
            // The cookie goes out as an unsigned 32-bit value. The tests expect the same number
            // back in UnInhibit, which shows that the inhibitor kept it.
            connection.send(message.createReply(QVariant::fromValue(uint(4711))));
            return true;
        }
        if (message.member() == QLatin1String("UnInhibit") && message.arguments().size() == 1) {
            record(QStringLiteral("UnInhibit %1").arg(message.arguments()[0].toUInt()));
            connection.send(message.createReply());
            return true;
        }
        return false;
    }
    QString introspect(const QString&) const override { return QString(); }

    // Bus calls arrive on the service thread while the tests add their own entries from theirs, so
    // the list is changed only under the lock.
    void record(const QString& call)
    {
        std::lock_guard guard(lock);
        calls.append(call);
    }
    // Returns a copy made under the lock, so the caller can compare it while further calls come
    // in.
    QStringList recorded()
    {
        std::lock_guard guard(lock);
        return calls;
    }

    // This mutex is not recursive: code that already holds it has to use the list directly, as
    // SetUp does, because record and recorded would lock it again.
    std::mutex lock;
    QStringList calls;
};

// The daemon, the thread and the fake are static and shared by the tests of the suite. Only the
// recorded calls are cleared between tests.
class PrivateBus : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        daemon = new QProcess;
        // Without forking, the daemon stays the child process that the teardown kills. It prints
        // its address on standard output, where it is read below.
        daemon->start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon->waitForStarted(10000));
        ASSERT_TRUE(daemon->waitForReadyRead(10000));
        address = QString::fromLatin1(daemon->readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
        // The program's own calls go to the session bus named here.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toLatin1());

        serviceThread = new QThread;
        serviceThread->start();
        saver = new FakeScreenSaver;
        // QtDBus delivers calls on the thread its object lives in, so the fake can answer while
        // the test's own thread is blocked waiting for a reply.
        saver->moveToThread(serviceThread);
        QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("service"));
        ASSERT_TRUE(service.isConnected());
        // The object is registered before the service name, so a client that can find the name
        // also finds something to answer it.
        ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), saver));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    }

    static void TearDownTestSuite()
    {
        // The connections go first, so that no call reaches the fake any more. Its thread has to
        // finish before the fake is deleted, and the daemon is stopped last.
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        serviceThread->quit();
        serviceThread->wait();
        delete saver;
        delete serviceThread;
        daemon->kill();
        daemon->waitForFinished();
        delete daemon;
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    void SetUp() override
    {
        std::lock_guard guard(saver->lock);
        saver->calls.clear();
    }

    static QProcess* daemon;
    static QString address;
    static QThread* serviceThread;
    static FakeScreenSaver* saver;
};

QProcess* PrivateBus::daemon = nullptr;
QString PrivateBus::address;
QThread* PrivateBus::serviceThread = nullptr;
FakeScreenSaver* PrivateBus::saver = nullptr;

}  // namespace

TEST_F(PrivateBus, InhibitorHoldsUntilItGoes)
{
    {
        // The inner block ends the inhibitor's life before the last check, since its destructor is
        // what sends UnInhibit.
        VNPowerInhibitor inhibitor(QStringLiteral("Vantrel Queue Started"),
                                   QDBusConnection::connectToBus(address, QStringLiteral("client")));
        EXPECT_TRUE(inhibitor.isHeld());
        EXPECT_EQ(saver->recorded(), QStringList{QStringLiteral("Inhibit Vantrel Vantrel Queue Started")});
    }
    // value(1) gives an empty string when there is no second entry, so a missing call fails the
    // comparison instead of reading past the list.
    EXPECT_EQ(saver->recorded().value(1), QStringLiteral("UnInhibit 4711"));
}

TEST_F(PrivateBus, WithoutABusNothingIsHeld)
{
    // No connection was opened under this name, so the object is not connected. The fake must stay
    // silent even though the environment names a working bus.
    VNPowerInhibitor inhibitor(QStringLiteral("Vantrel Save Operation"), QDBusConnection(QStringLiteral("none")));
    EXPECT_FALSE(inhibitor.isHeld());
    EXPECT_TRUE(saver->recorded().isEmpty());
}

TEST_F(PrivateBus, ASaveHoldsOffSleepWhileItWrites)
{
    clearSettings();
    VNPrefsController::registerUserDefaults();
    setSetting(QStringLiteral("chaptersPreviewTrack"), QStringLiteral("NO"));
    vantrel::test::TempDir dir;
    const std::string path = vantrel::test::copyFixture(dir, "app_movie_1080.mp4", "Film.mp4");
    VNDocument document;
    ASSERT_TRUE(document.readFromURL(QUrl::fromLocalFile(QString::fromStdString(path)), nullptr));
    // The signals go into the same list as the bus calls, so a single comparison checks their
    // order.
    QObject::connect(&document, &VNDocument::saveStarted, [] { saver->record(QStringLiteral("started")); });
    QObject::connect(&document, &VNDocument::saveEnded, [] { saver->record(QStringLiteral("ended")); });
    document.mp4File()->trackAtIndex(0)->setName(QStringLiteral("Renamed"));
    // The document is handed no connection, so its call reaches the fake through the address set
    // in the environment. The save goes over the copy in the temporary folder, not the fixture.
    ASSERT_TRUE(document.writeSafelyToURL(document.fileURL(), VNSaveOperation::Save, nullptr));
    EXPECT_EQ(saver->recorded(), (QStringList{QStringLiteral("started"),
                                              QStringLiteral("Inhibit Vantrel Vantrel Save Operation"),
                                              QStringLiteral("UnInhibit 4711"), QStringLiteral("ended")}));
    clearSettings();
}
