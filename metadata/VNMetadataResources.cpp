/*
 * Keeps one folder name behind a mutex and builds resource paths from it, falling back to the
 * program's own folder while the name is empty.
 */
#include "metadata/VNMetadataResources.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex& folderMutex()
{
    // Function-local, so it exists before the first use even during static initialisation.
    static QMutex mutex;
    return mutex;
}

QString& namedFolder()
{
    static QString folder;
    return folder;
}

}  // namespace

void setMetadataResourcesFolder(const QString& folder)
{
    QMutexLocker lock(&folderMutex());
    namedFolder() = folder;
}

QString metadataResourcesFolder()
{
    {
        QMutexLocker lock(&folderMutex());
        if (!namedFolder().isEmpty())
            return namedFolder();
    }
    return QCoreApplication::applicationDirPath() + QStringLiteral("/resources");
}

QString metadataResourcePath(const QString& name)
{
    const QString path = metadataResourcesFolder() + QLatin1Char('/') + name;
    // Existence is checked at each call, so a file added later is found.
    return QFileInfo::exists(path) ? path : QString();
}
