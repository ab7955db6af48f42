// The program: the interface comes up in Russian, files named on the
// command line open as documents handed over by the system, and no empty
// document opens by itself.
#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include "app/application/VNAppDelegate.h"
#include "app/application/VNDocumentController.h"

int main(int argc, char** argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Vantrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("vantrel"));
    forceInterfaceLanguage();
    locateResources();
    installInterfaceTranslations();

    VNAppDelegate delegate;
    delegate.applicationWillFinishLaunching();

    QList<QUrl> files;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (const QString& argument : arguments)
        if (!argument.startsWith(QLatin1Char('-')))
            files.append(QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath()));

    delegate.applicationDidFinishLaunching();
    QTimer::singleShot(0, &delegate, [&delegate, files] { delegate.documentController()->openFiles(files); });
    return QApplication::exec();
}
