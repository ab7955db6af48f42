// The QuickTime metadata keys the importer turns into tags: the user-data
// items of the movie ("\xA9nam" and the like), the common keys they stand
// for, and the QuickTime metadata keys ("com.apple.quicktime.*"), which
// libavformat's movie reader reads.
#pragma once

#include <QString>
#include <utility>
#include <vector>

struct QTUserDataKey {
    uint32_t type;  // the item's four-character code
    QString tag;    // the tag name
};

// The common keys, as user-data items: title, description, publisher,
// creation date, type, copyrights, album, artist, software.
const std::vector<QTUserDataKey>& qtCommonUserDataKeys();
// The user-data keys of the movie.
const std::vector<QTUserDataKey>& qtUserDataKeys();
// The tag name of a QuickTime metadata key without its "com.apple.quicktime."
// prefix ("displayname"), compared without regard to case; empty for a key
// the table does not hold.
QString qtQuickTimeMetadataTag(const QString& key);
// The QuickTime metadata of the movie file as (tag name, value), in the
// file's order; empty when the file has none or cannot be read.
std::vector<std::pair<QString, QString>> qtQuickTimeMetadata(const QString& path);
