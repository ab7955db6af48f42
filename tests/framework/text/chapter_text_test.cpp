// Chapter text files: the pair form against mkvmerge's reading of the same
// file (through ffprobe), the one-line form, and files that cannot be read.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <string>
#include <vector>

#include "framework/text/KRChapterText.h"
#include "support/test_support.h"

using vantrel::test::fixture;
using vantrel::test::run;
using vantrel::test::TempDir;
using vantrel::test::writeFile;

namespace {

// A plain copy of the start in milliseconds and the title. Samples are held by pointer, so
// comparing lists of them directly would compare addresses and not contents.
struct Chapter {
    uint64_t start;
    std::string title;
    bool operator==(const Chapter&) const = default;
};

// GoogleTest finds this through the namespace of Chapter, so it must stay next to the type;
// without it, a failed comparison shows no readable titles.
void PrintTo(const Chapter& c, std::ostream* os)
{
    *os << "{" << c.start << ", \"" << c.title << "\"}";
}

std::vector<Chapter> chaptersOf(const QList<KRTextSampleRef>& samples)
{
    std::vector<Chapter> out;
    for (const KRTextSampleRef& s : samples)
        out.push_back({s->timestamp(), s->title().toStdString()});
    return out;
}

std::vector<Chapter> parsed(const std::string& path)
{
    QList<KRTextSampleRef> samples;
    // EXPECT and not ASSERT, since ASSERT returns without a value and so works only in void
    // functions.
    EXPECT_EQ(parseChapterTextFile(QString::fromStdString(path), samples), 1);
    return chaptersOf(samples);
}

TEST(ParseChapterTextFile, PairFormReadsAsMkvmergeReadsIt)
{
    const auto out = run({"ffprobe", "-v", "error", "-show_chapters", "-of", "json",
                          fixture("text_chapters.mkv")});
    ASSERT_EQ(out.exitCode, 0) << out.err;
    std::vector<Chapter> expected;
    const QJsonArray probed =
        QJsonDocument::fromJson(QByteArray::fromStdString(out.out)).object()["chapters"].toArray();
    // The probe counts starts in nanoseconds and the samples in milliseconds, hence the division:
    // 5000000000 becomes 5000.
    for (const QJsonValue& c : probed)
        expected.push_back({uint64_t(c["start"].toDouble() / 1e6),
                            c["tags"]["title"].toString().toStdString()});
    // Stops the test here if the count is off, since the next statement writes to the second
    // element.
    ASSERT_EQ(expected.size(), 3u);
    // mkvmerge names a chapter without a name "Chapter 02"; we count as written.
    expected[1].title = "Chapter 2";
    // The same chapters in two encodings must give equal lists, which checks the decoding of
    // titles along with the times.
    EXPECT_EQ(parsed(fixture("text_chapters.utf8.txt")), expected);
    EXPECT_EQ(parsed(fixture("text_chapters.cp1251.txt")), expected);
}

TEST(ParseChapterTextFile, FormsAndTimes)
{
    // 00:05:30,250 is 330 seconds and 250 milliseconds, so 330250; comma and dot both work. A
    // chapter without a name takes its place in the list as its number, so the third becomes
    // "Chapter 3". A fraction of 1001 is out of range and counts as 0, which leaves 1000 for
    // 00:00:01.1001. The byte order mark is a literal of its own because the digits after it would
    // otherwise be read as part of the last hex escape.
    struct Case {
        const char* what;
        std::string file;
        std::vector<Chapter> chapters;
    } const cases[] = {
        {"one line each", "00:00:00.000 Intro\n00:05:30,250 Second part\n00:10:00.000\n",
         {{0, "Intro"}, {330250, "Second part"}, {600000, "Chapter 3"}}},
        {"line ends, blank lines and no final line feed",
         "\xef\xbb\xbf" "00:00:01.000 One\r\n\r\n00:00:02.000 Two words\r00:00:03.000 Three",
         {{1000, "One"}, {2000, "Two words"}, {3000, "Three"}}},
        {"unreadable times are 0, seconds above 60 too",
         "soon Later\n00:00:61.000 Sixty-one\n00:00:01.1001 Fraction\n",
         {{0, "Later"}, {0, "Sixty-one"}, {1000, "Fraction"}}},
        {"pairs with an empty name", "CHAPTER01=00:00:00.000\nCHAPTER01NAME=\n",
         {{0, "Chapter 1"}}},
        {"pairs: keys do not matter, a last time without a name",
         "CH1=00:01:00.000\nN=First\nCH2=00:02:00.000\n",
         {{60000, "First"}, {120000, "Chapter 2"}}},
        {"an empty file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFile(dir.file("c.txt"), c.file);
        EXPECT_EQ(parsed(dir.file("c.txt")), c.chapters);
    }
}

TEST(ParseChapterTextFile, AppendsAndLeavesTheListAloneOnFailure)
{
    TempDir dir;
    // Begins with one sample to show that parsing adds to the list and never clears it. The
    // missing file returns 0 and leaves that sample alone; the good file then puts 9000 behind it.
    QList<KRTextSampleRef> samples{std::make_shared<KRTextSample>(5, QStringLiteral("kept"))};
    EXPECT_EQ(parseChapterTextFile(QString::fromStdString(dir.file("none.txt")), samples), 0);
    ASSERT_EQ(samples.size(), 1);
    writeFile(dir.file("c.txt"), std::string("00:00:09.000 Nine\n"));
    EXPECT_EQ(parseChapterTextFile(QString::fromStdString(dir.file("c.txt")), samples), 1);
    EXPECT_EQ(chaptersOf(samples), (std::vector<Chapter>{{5, "kept"}, {9000, "Nine"}}));
}

}  // namespace
