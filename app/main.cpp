// The program: the interface comes up in Russian, files named on the
// command line open as documents handed over by the system, and no empty
// document opens by itself.
#include <QApplication>
#include <QTimer>

#include "app/application/VNAppDelegate.h"
#include "app/application/VNDocumentController.h"
#include "app/prefs/VNPrefsWindow.h"
#include "app/queue/VNQueueController.h"
#include "app/queue/VNQueueWindow.h"
#include "metadata/VNBackgroundQueue.h"

int main(int argc, char** argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Vantrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("vantrel"));
    forceInterfaceLanguage();
    locateResources();
    installInterfaceTranslations();

    VNQueueController::install();
    VNQueueWindow::install();
    VNPrefsWindow::install();
    VNAppDelegate delegate;
    delegate.applicationWillFinishLaunching();

    const QList<QUrl> files = filesFromArguments(QCoreApplication::arguments().mid(1));
    delegate.applicationDidFinishLaunching();
    QTimer::singleShot(0, &delegate, [&delegate, files] { delegate.documentController()->openFiles(files); });
    const int status = QApplication::exec();
    // The metadata services' work still running is cancelled and waited
    // for, so that no thread of ours runs past this point.
    stopBackgroundWork();
    return status;
}
