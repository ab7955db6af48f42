// The download cache through which the providers' requests and the artwork
// downloads pass. One file per address, named by the MD5 of the address and
// the extension of its path; a file is used again while it is younger than
// two hours, and for ever when the address names a ".jpg" image.
//
// Only complete 2xx answers are kept. Files are written by atomic
// replacement, so a reader never sees one half written; two tasks fetching
// one address at once may both download it.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "metadata/VNFetch.h"

class VNDownloadCache {
public:
    static constexpr qint64 kMaxAgeSeconds = 7200;

    // The cache of the application, in its folder of the user's caches.
    static VNDownloadCache& shared();

    // A cache in the given folder; an empty folder caches nothing.
    explicit VNDownloadCache(const QString& folder);

    QString folder() const;
    void setFolder(const QString& folder);

    // The clock that ages cached files (the system clock when unset).
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock);

    // The resource's bytes, from the cache or downloaded (and then cached),
    // or nothing when it cannot be had.
    std::optional<QByteArray> downloadDataOrGetFromCache(const QUrl& url, const VNFetchOptions& options = {});

    // Deletes every cached file; answers whether all went.
    bool removeAll();

    // The MD5 of the address text, then "." and the extension of its path
    // when that is 1 to 8 ASCII letters or digits.
    static QString cacheFileName(const QUrl& url);
    // When a cached file was made: its creation time where the file system
    // keeps one, else its modification time.
    static QDateTime fileTime(const QString& path);
    // Whether the address text ends in a "jpg" extension, in any case.
    static bool isJpegAddress(const QUrl& url);

private:
    QDateTime now() const;
    void store(const QString& folder, const QString& name, const QByteArray& bytes) const;

    mutable QMutex _mutex;  // guards the folder and the clock, not the files
    QString _folder;
    Clock _clock;
};

// The lower-case hexadecimal MD5 of the text's UTF-8 bytes, up to the first
// zero byte.
QString md5String(const QString& text);
