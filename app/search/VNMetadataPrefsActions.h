// The two maintenance buttons of the metadata search that the preferences
// window places: forgetting the remembered TV series names, and emptying
// the program's own download cache.
#pragma once

#include <QString>

class VNMetadataPrefsActions {
public:
    // Removes "Previously used TV series" from the settings.
    static void clearRecentSearches();
    // Deletes every cached download in the program's cache folder (the
    // folder itself stays). Never anything outside it: a folder that is not
    // the program's own (none, the user's whole cache, the home folder or
    // the root) is left alone. Answers whether everything went.
    static bool deleteCachedMetadata();
    // Whether the cache could be emptied in that folder.
    static bool isProgramCacheFolder(const QString& folder);
};
