/*
 * Answers where the program's resources and its application data live, with a default for each
 * that a caller can override. The overrides and their flags sit in one shared Folders object, and
 * the getters and setters hold its mutex while they touch it, so they may be called from different
 * threads. Defaults are worked out on each call and not stored.
 */
#include "framework/KRResourceLocator.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <mutex>

namespace {

struct Folders {
    std::mutex lock;
    QString resources;
    QString applicationData;
    // Kept apart from the string so that an override with an empty path still counts as set and
    // suppresses the default.
    bool resourcesSet = false;
    bool applicationDataSet = false;
};

Folders& folders()
{
    // Built on first use; C++ makes this initialization thread-safe, so the mutex exists before
    // anyone locks it.
    static Folders shared;
    return shared;
}

}  // namespace

QString KRResourceLocator::resourcesFolder()
{
    Folders& f = folders();
    std::lock_guard guard(f.lock);
    if (f.resourcesSet)
        return f.resources;
    // applicationDirPath() needs an application object; before one exists the answer is an empty
    // string, and a later call can still succeed.
    if (!QCoreApplication::instance())
        return QString();
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("resources"));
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
    // Takes and releases the lock inside the call. Holding it here as well would deadlock, since
    // std::mutex is not recursive.
    const QString folder = resourcesFolder();
    if (folder.isEmpty())
        return QString();
    return QDir(folder).filePath(name);
}
