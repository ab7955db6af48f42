// The platform layer's free functions: path text, temporary names, errno
// text, clocks, random numbers, stat and rename.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/io.h"
#include "support/test_support.h"

using namespace mp4::platform::io;
using vantrel::test::TempDir;
using vantrel::test::writeFile;

// Calls the functions directly and compares their results with literal texts, with the C library's
// own answers or with files made in a temporary directory. Several cases lean on state that
// outlives a call: the generator that seedRandom resets, and the errno that the last-error calls
// report. A seed therefore has to come right before the draw it fixes, and an error check right
// after the call that failed.
TEST(PathTextTest, CleanPathname)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a///b/./c", "a/b/c"}, {"a//b", "a/b"},         {"//", "/"},       {"a/././b", "a/b"},
        {"a/.b", "a/.b"},       {"./a", "./a"},          {"a/..//b", "a/../b"}, {"plain", "plain"},
        {"", ""},               {"/x//.//y", "/x/y"},
    };
    for (const auto& c : cases) {
        std::string p = c.in;
        cleanPathname(p);
        EXPECT_EQ(p, c.out) << c.in;
    }
    EXPECT_EQ(DIRECTORY_SEPARATOR, "/");
}

TEST(PathTextTest, ExtensionAndStripping)
{
    // Only a dot in the last component counts, so "a.b/c" has no extension, and the last such dot
    // wins: "a.tar.gz" gives "gz". A leading dot is no exception, which leaves ".hidden" empty
    // once stripped. Stripping also collapses doubled slashes, as "dir//f.m4v" shows.
    const struct {
        const char* in;
        const char* extension;
        const char* stripped;
    } cases[] = {
        {"x/y.mp4", "mp4", "x/y"},
        {"a.b/c", "", "a.b/c"},
        {"movie", "", "movie"},
        {"a.tar.gz", "gz", "a.tar"},
        {"dir//f.m4v", "m4v", "dir/f"},
        {".hidden", "hidden", ""},
        {"x.", "", "x"},
    };
    for (const auto& c : cases) {
        std::string e = c.in, s = c.in;
        pathnameExtension(e);
        stripPathnameExtension(s);
        EXPECT_EQ(e, c.extension) << c.in;
        EXPECT_EQ(s, c.stripped) << c.in;
    }
}

TEST(TempNameTest, DirectoryPrefixNumberSuffix)
{
    // The number is the generator's next value, at least 8 digits.
    const uint32_t seed = 12345;
    seedRandom(seed);
    long r = randomNumber();
    char digits[32];
    snprintf(digits, sizeof digits, "%08ld", r);

    const struct {
        const char* dir;
        std::string expected;
    } cases[] = {
        {"dir", std::string("dir/tmp") + digits + ".mp4"},
        {"dir/", std::string("dir/tmp") + digits + ".mp4"},
        {"", std::string("tmp") + digits + ".mp4"},
        {"/", std::string("/tmp") + digits + ".mp4"},
    };
    for (const auto& c : cases) {
        // Making a name draws a number, so the seed is set again for each case; otherwise the
        // second name would hold the sequence's second value, not r.
        seedRandom(seed);
        // The old content must be replaced, not appended to.
        std::string name = "old";
        makeTempPathname(name, c.dir, "tmp", ".mp4");
        EXPECT_EQ(name, c.expected) << c.dir;
    }

    // Small values are padded, ten-digit ones written whole.
    bool sawSmall = false, sawTen = false;
    for (uint32_t s = 1; s < 200000 && !(sawSmall && sawTen); s++) {
        seedRandom(s);
        long v = randomNumber();
        // Seeding with s again makes the name draw the same v that was just looked at. A v of 4711
        // must give "00004711", which stol reads as decimal despite the zeros.
        seedRandom(s);
        std::string name;
        makeTempPathname(name, "", "", "");
        if (v < 10000000) {
            sawSmall = true;
            EXPECT_EQ(name.size(), 8u);
            EXPECT_EQ(std::stol(name), v);
        } else if (v >= 1000000000) {
            sawTen = true;
            EXPECT_EQ(name, std::to_string(v));
        }
    }
    EXPECT_TRUE(sawSmall);
    EXPECT_TRUE(sawTen);
}

TEST(RandomTest, SeededSequencesRepeatAndStayInRange)
{
    seedRandom(7);
    long a = randomNumber(), b = randomNumber();
    seedRandom(7);
    EXPECT_EQ(randomNumber(), a);
    EXPECT_EQ(randomNumber(), b);
    for (int i = 0; i < 1000; i++) {
        long v = randomNumber();
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 2147483647L);
    }
}

TEST(ClockTest, MillisecondsAndSecondsSince1970)
{
    // The two time() calls bracket the tested clocks, so the check holds even when a second
    // boundary falls between them.
    int64_t before = int64_t(time(nullptr));
    int64_t ms = currentTimeMilliseconds();
    int64_t s = currentTimeSeconds();
    int64_t after = int64_t(time(nullptr));
    EXPECT_GE(ms / 1000, before);
    EXPECT_LE(ms / 1000, after);
    EXPECT_GE(s, before);
    EXPECT_LE(s, after);
}

TEST(ErrorTextTest, CodesAndTexts)
{
    EXPECT_EQ(errorText(ENOENT), strerror(ENOENT));
    EXPECT_EQ(errorText(34), strerror(ERANGE));
    struct stat st;
    ASSERT_NE(stat("/nonexistent/really", &st), 0);
    EXPECT_EQ(lastErrorCode(), ENOENT);
    EXPECT_EQ(lastErrorText(), strerror(ENOENT));
}

TEST(StatTest, ExistsDirectoryFileAndSize)
{
    TempDir dir;
    std::string file = dir.file("f.bin");
    writeFile(file, std::string(1234, 'x'));

    EXPECT_TRUE(pathExists(dir.path()));
    EXPECT_TRUE(pathIsDirectory(dir.path()));
    EXPECT_FALSE(pathIsFile(dir.path()));
    EXPECT_TRUE(pathExists(file));
    EXPECT_TRUE(pathIsFile(file));
    EXPECT_FALSE(pathIsDirectory(file));
    std::string missing = dir.file("nope");
    EXPECT_FALSE(pathExists(missing));
    EXPECT_FALSE(pathIsFile(missing));
    EXPECT_FALSE(pathIsDirectory(missing));

    // These functions return true on failure. The 99 put in beforehand shows that size is really
    // written: 1234 for the file, and 0 when the path is missing.
    uint64_t size = 99;
    EXPECT_FALSE(fileSizeOf(file, size));
    EXPECT_EQ(size, 1234u);
    size = 99;
    EXPECT_TRUE(fileSizeOf(missing, size));
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(fileSizeOf(dir.path(), size));  // stat knows directories too
}

TEST(RenameTest, MovesAndReportsFailure)
{
    TempDir dir;
    std::string from = dir.file("tmp00004711.mp4"), to = dir.file("movie.mp4");
    writeFile(from, std::string("data"));
    writeFile(to, std::string("old"));
    EXPECT_FALSE(renamePath(from, to));  // replaces the target
    EXPECT_FALSE(pathExists(from));
    uint64_t size = 0;
    fileSizeOf(to, size);
    // Four bytes are "data"; three would mean that "old" had survived.
    EXPECT_EQ(size, 4u);

    // The first rename took the source away, so the same call now fails and must leave the target
    // in place.
    EXPECT_TRUE(renamePath(from, to));
    EXPECT_EQ(lastErrorCode(), ENOENT);
    EXPECT_TRUE(pathExists(to));
}
