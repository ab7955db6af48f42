/*
 * Keeps downloaded bytes in one file per address and hands them back while they may still be used.
 * A lookup derives the file name from the address, checks the file's age against the clock, and
 * goes to the network only when no usable file is found; a successful download is written back
 * before it is returned. The mutex is held just long enough to copy the folder or read the clock,
 * so downloads and file work run side by side on several threads.
 */
#include "metadata/VNDownloadCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStandardPaths>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

bool isShortAlphanumeric(const QString& text)
{
    // A name ending in "." yields an empty extension and is refused here like a missing one.
    if (text.isEmpty() || text.size() > 8)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
        if (!ok)
            return false;
    }
    return true;
}

// The text after the last "." of the last "/"-separated piece, or nothing.
QString lastExtension(const QString& text)
{
    // With no "/" the search gives -1, so the piece starts at 0 and is the whole text. Cutting
    // there first keeps a folder's dot out: "/v1.2/cover" has no extension.
    const QString piece = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = piece.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : piece.mid(dot + 1);
}

QString addressText(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

// The folder and any missing parents; the folder itself private to the user.
bool makeFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    const QFileInfo info(folder);
    // Only the parents are made here; the last folder is left to mkdir so that it has its private
    // mode from the start.
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    const QByteArray path = QFile::encodeName(info.absoluteFilePath());
    // The second look accepts a folder that another task made since the first check.
    return ::mkdir(path.constData(), 0700) == 0 || QFileInfo(folder).isDir();
}

}  // namespace

QString md5String(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

VNDownloadCache& VNDownloadCache::shared()
{
    static VNDownloadCache cache(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    return cache;
}

VNDownloadCache::VNDownloadCache(const QString& folder) : _folder(folder) {}

QString VNDownloadCache::folder() const
{
    QMutexLocker lock(&_mutex);
    return _folder;
}

void VNDownloadCache::setFolder(const QString& folder)
{
    QMutexLocker lock(&_mutex);
    _folder = folder;
}

void VNDownloadCache::setClock(Clock clock)
{
    QMutexLocker lock(&_mutex);
    _clock = std::move(clock);
}

QDateTime VNDownloadCache::now() const
{
    QMutexLocker lock(&_mutex);
    // The clock function runs with the mutex held, so it must not call back into this cache.
    return _clock ? _clock() : QDateTime::currentDateTimeUtc();
}

QString VNDownloadCache::cacheFileName(const QUrl& url)
{
    // The query counts in the digest but not in the extension: "/a/cover.png?w=200" and
    // "/a/cover.png?w=400" get two files, both ending in ".png".
    const QString digest = md5String(addressText(url));
    const QString extension = lastExtension(url.path());
    return isShortAlphanumeric(extension) ? digest + QLatin1Char('.') + extension : digest;
}

bool VNDownloadCache::isJpegAddress(const QUrl& url)
{
    // The whole address text is searched, query included: "cover.jpg?w=200" yields "jpg?w=200", so
    // that file ages like the others.
    return lastExtension(addressText(url)).toLower() == QLatin1String("jpg");
}

QDateTime VNDownloadCache::fileTime(const QString& path)
{
    // Read in UTC straight from the file system: no local-time conversion.
    struct statx info {};
    const QByteArray name = QFile::encodeName(path);
    if (::statx(AT_FDCWD, name.constData(), 0, STATX_BTIME | STATX_MTIME, &info) != 0)
        return QDateTime();
    const statx_timestamp& stamp = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    return QDateTime::fromMSecsSinceEpoch(qint64(stamp.tv_sec) * 1000 + stamp.tv_nsec / 1000000, Qt::UTC);
}

std::optional<QByteArray> VNDownloadCache::downloadDataOrGetFromCache(const QUrl& url, const VNFetchOptions& options)
{
    // One copy serves both the lookup and the store, so a setFolder during the download cannot
    // split them.
    const QString folder = this->folder();
    const QString name = cacheFileName(url);
    if (!folder.isEmpty()) {
        const QString path = folder + QLatin1Char('/') + name;
        const QFileInfo info(path);
        if (info.isFile()) {
            const QDateTime made = fileTime(path);
            const bool fresh = made.isValid() && made.msecsTo(now()) < kMaxAgeSeconds * 1000;
            if (isJpegAddress(url) || fresh) {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    return std::nullopt;
                return file.readAll();
            }
        }
    }

    VNFetchResult result = fetchUrl(url, options);
    // A failed download leaves an outdated file in place but does not serve it.
    if (!result.ok())
        return std::nullopt;
    if (!folder.isEmpty())
        store(folder, name, result.body);
    return std::move(result.body);
}

void VNDownloadCache::store(const QString& folder, const QString& name, const QByteArray& bytes) const
{
    // A failed write only costs a later download.
    if (!makeFolder(folder))
        return;
    // The replacement is a new file renamed over the old one, so the creation time that fileTime
    // reads starts afresh; writing in place could leave the entry outdated.
    QSaveFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

bool VNDownloadCache::removeAll()
{
    const QString folder = this->folder();
    if (folder.isEmpty())
        return true;
    bool all = true;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System);
    // Removal comes before the "&&", so one failure does not spare the files after it. Subfolders
    // are not entered.
    while (files.hasNext())
        all = QFile::remove(files.next()) && all;
    return all;
}
