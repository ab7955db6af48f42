// Where the program finds its shipped resources (tables, scripts,
// translations, fallback recognition data) and keeps its own data. The
// application sets both folders at start-up; until then they stand where
// the running program has them.
#pragma once

#include <QString>

class KRResourceLocator {
public:
    // The folder of shipped resources. Default: programResourcesFolder().
    static QString resourcesFolder();
    static void setResourcesFolder(const QString& folder);

    // The running program's resources: the "resources" folder beside it
    // where there is one (a build tree), else the data folder of the prefix
    // it is installed in (<prefix>/share/vantrel beside <prefix>/bin); the
    // empty string without a running application.
    static QString programResourcesFolder();

    // The folder for the program's own files (presets, the queue, downloaded
    // recognition data). Default: the platform's application-data location.
    static QString applicationDataFolder();
    static void setApplicationDataFolder(const QString& folder);

    // The path of a resource by its name relative to the resources folder;
    // the empty string when no resources folder is known.
    static QString resourcePath(const QString& name);
};
