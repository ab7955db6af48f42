/*
 * Empties the download cache once its folder has passed a comparison with the root, home and
 * general cache folders, and hands the clearing of series names to the search controller.
 */
#include "app/search/VNMetadataPrefsActions.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/search/VNMetadataSearchController.h"
#include "metadata/VNDownloadCache.h"

void VNMetadataPrefsActions::clearRecentSearches()
{
    VNMetadataSearchController::clearRecentSearches();
}

bool VNMetadataPrefsActions::isProgramCacheFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString path = QFileInfo(folder).absoluteFilePath();
    // Empty when the folder doesn't exist, and then just the cleaned absolute paths are compared.
    // The canonical form also catches a symbolic link that leads to, say, the home folder.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    for (const QString& forbidden :
         {QDir::rootPath(), QDir::homePath(), QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)}) {
        if (forbidden.isEmpty())
            continue;
        const QString other = QFileInfo(forbidden).absoluteFilePath();
        const QString otherCanonical = QFileInfo(other).canonicalFilePath();
        if (QDir::cleanPath(path) == QDir::cleanPath(other) ||
            (!canonical.isEmpty() && canonical == otherCanonical))
            return false;
    }
    return true;
}

bool VNMetadataPrefsActions::deleteCachedMetadata()
{
    VNDownloadCache& cache = VNDownloadCache::shared();
    if (!isProgramCacheFolder(cache.folder()))
        return false;
    return cache.removeAll();
}
