// The download cache: its file names, its two-hour rule, ".jpg" images kept
// for ever, and that only complete success answers are kept.
#include "metadata/VNDownloadCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/metadata/support/fake_http_server.h"
#include "tests/metadata/support/qt_test_app.h"
#include "tests/support/test_support.h"

using vantrel::test::FakeHttpServer;
using vantrel::test::FakeResponse;
using vantrel::test::TempDir;

namespace {

// Only builds the path and does not create the folder, so tests can check whether and how the
// cache creates it.
QString folderIn(const TempDir& dir, const char* name = "cache")
{
    return QString::fromStdString(dir.file(name));
}

// Hidden and system files are listed too, so a leftover part file with a leading dot would be
// noticed.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

TEST(DownloadCache, Md5String)
{
    EXPECT_EQ(md5String(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5String("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5String("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    // UTF-8 bytes, up to the first zero byte.
    EXPECT_EQ(md5String(QString::fromUtf8("\xc3\xa9")), vantrel::test::md5Hex({0xc3, 0xa9}).c_str());
    // The length 7 is passed so that the zero byte really gets into the string; without it the
    // text would end at "abc" and the test would prove nothing.
    EXPECT_EQ(md5String(QString::fromLatin1("abc\0def", 7)), md5String("abc"));
}

TEST(DownloadCache, FileNames)
{
    struct Case {
        const char* url;
        const char* extension;  // what follows the digest and a dot; "" for none
    };
    // An extension is kept only if it has one to eight letters or digits and belongs to the last
    // part of the path. A dot in a folder name or in the query does not count, and of "tar.gz"
    // only "gz" is left.
    for (const Case& c : {
             Case{"http://h/api/GetSeries.php?seriesname=Lost", "php"},
             Case{"http://h/api/KEY/series/73739/all/en.xml", "xml"},
             Case{"https://h/3/search/movie?api_key=k&query=x", ""},
             Case{"https://h/banners/posters/1.JPG", "JPG"},       // kept as written
             Case{"https://h/a/archive.tar.gz", "gz"},
             Case{"https://h/a/file.abcdefgh", "abcdefgh"},        // eight
             Case{"https://h/a/file.abcdefghi", ""},               // nine
             Case{"https://h/a/file.j-g", ""},
             Case{"https://h/a/file.%2E%2E%2Fx", ""},
             Case{"https://h/a.dir/file", ""},
             Case{"https://h/a/file.", ""},
             Case{"https://h/", ""},
         }) {
        SCOPED_TRACE(c.url);
        const QUrl url(QString::fromLatin1(c.url));
        // The digest covers the whole encoded address with its query, so two searches on the same
        // path get different files.
        const QString digest = md5String(url.toString(QUrl::FullyEncoded));
        const QString expected = *c.extension ? digest + "." + c.extension : digest;
        EXPECT_EQ(VNDownloadCache::cacheFileName(url), expected);
        // The name must stay a single path component, also for an address with an encoded slash
        // such as "%2Fx".
        EXPECT_FALSE(VNDownloadCache::cacheFileName(url).contains('/'));
    }
}

// A cache over the fake server whose clock the test sets, measured from the
// time of the cached file.
class CacheAges : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The function reads the member anew on each call, so a test moves the cache's time just
        // by assigning to clock.
        cache.setClock([this] { return clock; });
        clock = QDateTime::currentDateTimeUtc();
    }

    // Fetches once, then sets the clock to the cached file's time plus the age.
    QString fetchAndAge(const QString& target, qint64 ageSeconds)
    {
        EXPECT_TRUE(cache.downloadDataOrGetFromCache(server.url(target)).has_value());
        const QString path = cache.folder() + "/" + VNDownloadCache::cacheFileName(server.url(target));
        EXPECT_TRUE(QFileInfo::exists(path));
        // Counts from the file's own time and not from now, so the age is exact however long the
        // fetch took.
        clock = VNDownloadCache::fileTime(path).addSecs(ageSeconds);
        return path;
    }

    FakeHttpServer server;
    TempDir dir;
    // Must be declared after dir: members are built in order, and the folder's path comes from
    // dir.
    VNDownloadCache cache{folderIn(dir)};
    QDateTime clock;
};

TEST_F(CacheAges, AnAnswerIsUsedForLessThanTwoHours)
{
    struct Case {
        qint64 age;
        int hits;
    };
    // One hit means the second request was answered from the file, two that it was downloaded
    // again. The limit itself is already too old: 7199 seconds is used, 7200 is not. At -60 the
    // file is newer than the clock and still counts as fresh.
    for (const Case& c : {Case{0, 1}, Case{7199, 1}, Case{7200, 2}, Case{86400, 2}, Case{-60, 1}}) {
        SCOPED_TRACE(c.age);
        // Each age has its own address, so neither a file nor a hit count carries over from the
        // case before.
        const QString target = QStringLiteral("/api/answer%1.xml").arg(c.age);
        server.route(target, FakeResponse::xml("<Data/>"));
        fetchAndAge(target, c.age);
        const auto again = cache.downloadDataOrGetFromCache(server.url(target));
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(*again, "<Data/>");
        EXPECT_EQ(server.hits(target), c.hits);
    }
}

TEST_F(CacheAges, AJpegAddressIsKeptWhateverItsAge)
{
    // The ending is compared without regard to case, although the file name keeps it as written.
    for (const char* target : {"/banners/a.jpg", "/banners/b.JPG", "/banners/c.Jpg"}) {
        SCOPED_TRACE(target);
        server.route(target, FakeResponse::ok("\xff\xd8\xff image", "image/jpeg"));
        fetchAndAge(target, 10LL * 365 * 86400);
        EXPECT_EQ(cache.downloadDataOrGetFromCache(server.url(target)), QByteArray("\xff\xd8\xff image"));
        EXPECT_EQ(server.hits(target), 1);
    }
    // Not a ".jpg" address: a query after the name, another image type.
    for (const char* target : {"/img/a.jpg?w=100", "/img/a.png", "/img/jpg"}) {
        SCOPED_TRACE(target);
        // Routes by the part before the "?", so the address with a query is answered as well.
        server.routePath(QString(target).section('?', 0, 0), FakeResponse::ok("image"));
        fetchAndAge(target, 7200);
        cache.downloadDataOrGetFromCache(server.url(target));
        EXPECT_EQ(server.hits(target), 2);
    }
}

TEST_F(CacheAges, ARedownloadIsAgedFromItsOwnTime)
{
    server.route("/a.xml", FakeResponse::xml("first"));
    // At 7200 seconds the first answer has just expired, so the next request has to fetch
    // "second".
    const QString path = fetchAndAge("/a.xml", 7200);
    server.route("/a.xml", FakeResponse::xml("second"));
    EXPECT_EQ(cache.downloadDataOrGetFromCache(server.url("/a.xml")), QByteArray("second"));
    // The new download lies at the same path, so fileTime now gives its time. 7199 seconds after
    // that it is still used, and the count stays at 2.
    clock = VNDownloadCache::fileTime(path).addSecs(7199);
    EXPECT_EQ(cache.downloadDataOrGetFromCache(server.url("/a.xml")), QByteArray("second"));
    EXPECT_EQ(server.hits("/a.xml"), 2);
}

TEST(DownloadCache, OnlyCompleteSuccessAnswersAreKept)
{
    FakeResponse truncated = FakeResponse::ok(QByteArray(5000, 'z'));
    // The body has 5000 bytes but the answer ends after 100, so a success status alone is not
    // enough for the cache to keep it.
    truncated.cutAfter = 100;
    FakeResponse hang;
    hang.hang = true;
    struct Case {
        const char* name;
        FakeResponse response;
    };
    for (const Case& c : {Case{"notFound", FakeResponse::error(404, "<html>not here</html>")},
                          Case{"serverError", FakeResponse::error(500, "{\"error\":true}")},
                          Case{"redirectWithoutTarget", FakeResponse::error(302)},
                          Case{"truncated", truncated}, Case{"hang", hang}}) {
        SCOPED_TRACE(c.name);
        FakeHttpServer server;
        TempDir dir;
        VNDownloadCache cache(folderIn(dir));
        server.route("/a.json", c.response);
        VNFetchOptions options;
        // Ends the hanging case after 300 ms per request; the other cases are answered at once.
        options.timeout = std::chrono::milliseconds(300);
        EXPECT_FALSE(cache.downloadDataOrGetFromCache(server.url("/a.json"), options).has_value());
        // The second request must reach the server again: a failure is not remembered either.
        EXPECT_FALSE(cache.downloadDataOrGetFromCache(server.url("/a.json"), options).has_value());
        EXPECT_EQ(server.hits("/a.json"), 2);
        EXPECT_TRUE(filesIn(cache.folder()).isEmpty());
    }
}

TEST(DownloadCache, CreatesAPrivateFolderAndLeavesNoPartFiles)
{
    FakeHttpServer server;
    server.route("/a.json", FakeResponse::json("{}"));
    TempDir dir;
    // Two levels that do not exist yet, so the parent has to be created too.
    const QString folder = folderIn(dir, "caches/org.vantrel.Vantrel");
    VNDownloadCache cache(folder);
    ASSERT_EQ(cache.downloadDataOrGetFromCache(server.url("/a.json")), QByteArray("{}"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // The mask leaves only the permission bits; 0700 gives access to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Exactly one file under its final name, so nothing temporary is left beside it.
    EXPECT_EQ(filesIn(folder), QStringList{VNDownloadCache::cacheFileName(server.url("/a.json"))});
}

TEST(DownloadCache, WithoutAFolderEveryRequestDownloads)
{
    FakeHttpServer server;
    server.route("/a.json", FakeResponse::json("{}"));
    // A null folder turns storing off but is no error: both requests succeed, and each one costs a
    // download.
    VNDownloadCache cache{QString()};
    EXPECT_EQ(cache.downloadDataOrGetFromCache(server.url("/a.json")), QByteArray("{}"));
    EXPECT_EQ(cache.downloadDataOrGetFromCache(server.url("/a.json")), QByteArray("{}"));
    EXPECT_EQ(server.hits("/a.json"), 2);
}

TEST(DownloadCache, RemoveAllEmptiesTheFolder)
{
    FakeHttpServer server;
    server.route("/a.json", FakeResponse::json("{}"));
    server.route("/b.jpg", FakeResponse::ok("img"));
    TempDir dir;
    VNDownloadCache cache(folderIn(dir));
    cache.downloadDataOrGetFromCache(server.url("/a.json"));
    cache.downloadDataOrGetFromCache(server.url("/b.jpg"));
    ASSERT_EQ(filesIn(cache.folder()).size(), 2);
    EXPECT_TRUE(cache.removeAll());
    EXPECT_TRUE(filesIn(cache.folder()).isEmpty());
    // A ".jpg" does not expire by age, so the second hit can only come from the removal.
    cache.downloadDataOrGetFromCache(server.url("/b.jpg"));
    EXPECT_EQ(server.hits("/b.jpg"), 2);
}

TEST(DownloadCache, RefusedAddressesNeverReachTheCache)
{
    TempDir dir;
    VNDownloadCache cache(folderIn(dir));
    EXPECT_FALSE(cache.downloadDataOrGetFromCache(QUrl("file:///etc/passwd")).has_value());
    // The address is refused before anything is set up on disk: not even the folder is created.
    EXPECT_FALSE(QFileInfo::exists(cache.folder()));
}

}  // namespace
