/*
 * Answers where resources and application data stand, from folders set by the program or else from
 * defaults worked out at each call. The set folders live in one shared record, and its mutex
 * guards each read and write of them.
 */
#include "framework/store/KRResourceLocator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <mutex>

namespace {

// The flags are separate from the strings, so an empty folder that was set still counts as set and
// hides the default.
struct Folders {
    std::mutex lock;
    QString resources;
    QString applicationData;
    bool resourcesSet = false;
    bool applicationDataSet = false;
};

Folders& folders()
{
    static Folders shared;
    return shared;
}

}  // namespace

// The build sets where an installed program's resources stand, relative to
// the program's folder (bin/ to share/vantrel/ in the prefix).
#ifndef VANTREL_INSTALLED_RESOURCES_FROM_PROGRAM
#define VANTREL_INSTALLED_RESOURCES_FROM_PROGRAM "../share/vantrel"
#endif

QString KRResourceLocator::programResourcesFolder()
{
    // applicationDirPath() needs the application object; before it exists the answer is a null
    // string.
    if (!QCoreApplication::instance())
        return QString();
    const QDir program(QCoreApplication::applicationDirPath());
    const QString beside = program.filePath(QStringLiteral("resources"));
    if (QFileInfo(beside).isDir())
        return beside;
    // Returned without a check that the folder exists.
    return QDir::cleanPath(program.filePath(QStringLiteral(VANTREL_INSTALLED_RESOURCES_FROM_PROGRAM)));
}

QString KRResourceLocator::resourcesFolder()
{
    Folders& f = folders();
    std::lock_guard guard(f.lock);
    if (f.resourcesSet)
        return f.resources;
    // Runs with the lock held, so programResourcesFolder() must not take it: std::mutex is not
    // recursive.
    return programResourcesFolder();
}

void KRResourceLocator::setResourcesFolder(const QString& folder)
{
    Folders& f = folders();
    std::lock_guard guard(f.lock);
    f.resources = folder;
    f.resourcesSet = true;
}

QString KRResourceLocator::applicationDataFolder()
{
    Folders& f = folders();
    std::lock_guard guard(f.lock);
    if (f.applicationDataSet)
        return f.applicationData;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void KRResourceLocator::setApplicationDataFolder(const QString& folder)
{
    Folders& f = folders();
    std::lock_guard guard(f.lock);
    f.applicationData = folder;
    f.applicationDataSet = true;
}

QString KRResourceLocator::resourcePath(const QString& name)
{
    const QString folder = resourcesFolder();
    // QDir takes an empty path as the current directory, so without this check names would resolve
    // there.
    if (folder.isEmpty())
        return QString();
    return QDir(folder).filePath(name);
}
