// File-name guessing: the group-tagged pattern, the shipped Perl script run
// through the real /usr/bin/perl, and how the script's lines are read.
#include "metadata/VNFilenameParser.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include "framework/store/KRResourceLocator.h"
#include "tests/metadata/support/qt_test_app.h"
#include "tests/support/test_support.h"

namespace {

VNFilenameInfo tv(const QString& series, const QString& season, const QString& episode)
{
    return {{"type", "tv"}, {"seriesName", series}, {"seasonNum", season}, {"episodeNum", episode}};
}

VNFilenameInfo movie(const QString& title)
{
    return {{"type", "movie"}, {"title", title}};
}

// Turns a guess into one line for gtest's failure message. No guess gives "nothing", which differs
// from an empty map, shown as an empty string.
std::string show(const std::optional<VNFilenameInfo>& info)
{
    if (!info)
        return "nothing";
    std::string out;
    for (auto it = info->begin(); it != info->end(); ++it)
        out += it.key().toStdString() + "=" + it.value().toStdString() + "; ";
    return out;
}

// The resources folder is a setting shared by the whole process, so TearDown resets it after each
// test, also after the one that points it elsewhere.
class FilenameParser : public ::testing::Test {
protected:
    void SetUp() override { KRResourceLocator::setResourcesFolder(vantrel::test::sourceResourcesFolder()); }
    void TearDown() override { KRResourceLocator::setResourcesFolder(QString()); }
};

TEST_F(FilenameParser, GuessesFromRealNames)
{
    struct Case {
        const char* name;
        std::optional<VNFilenameInfo> expected;
    };
    // Leading zeros are dropped ("S02E05" gives 2 and 5), and a double episode counts as its
    // first. Of two numbers that look like years the later one ends the title, so
    // "Blade.Runner.2049.2017" keeps 2049, and a leading 1917 stays a title. An episode code with
    // no series name in front of it gives nothing.
    const Case cases[] = {
        // The group-tagged pattern.
        {"[Group] Show Name - 05.mkv", tv("Show Name", "1", "5")},
        {"[Group]_Show_Name_Ep12.mkv", tv("Show Name", "1", "12")},
        {"[Fansub] Long Series Name - 07 [720p].mkv", tv("Long Series Name", "1", "7")},
        // Parentheses leave the pattern; the script still reads the episode.
        {"[Group] Show (2010) - 05.mkv", tv("Show (2010)", "1", "5")},
        // The script's episode forms.
        {"The.Show.S02E05.720p.HDTV.x264.mkv", tv("The Show", "2", "5")},
        {"the_show_s1e12.avi", tv("the show", "1", "12")},
        {"Show Name 3x07.mkv", tv("Show Name", "3", "7")},
        {"Show Name Season 2 Episode 10.mp4", tv("Show Name", "2", "10")},
        {"Show.S01E02E03.mkv", tv("Show", "1", "2")},
        // Movies: the title ends at the year or the first release word.
        {"The.Matrix.1999.1080p.BluRay.x264.mkv", movie("The Matrix")},
        {"Inception (2010).mkv", movie("Inception")},
        {"Blade.Runner.2049.2017.mkv", movie("Blade Runner 2049")},
        {"1917 (2019).mkv", movie("1917")},
        {"Movie_Title_720p.mkv", movie("Movie Title")},
        {"Plain Title.m4v", movie("Plain Title")},
        {"Привет.Мир.2015.mkv", movie("Привет Мир")},
        // Nothing to tell.
        {"S01E02.mkv", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(show(parseFilename(QString::fromUtf8(c.name))), show(c.expected));
    }
}

TEST_F(FilenameParser, AParenthesisInTheSeriesLeavesThePattern)
{
    EXPECT_FALSE(matchGroupTaggedEpisode("[Group] Show (2010) - 05.mkv").has_value());
    EXPECT_FALSE(matchGroupTaggedEpisode("Show Name - 05.mkv").has_value());
    // The pattern reads two digits of the episode: "123" gives 12 and the 3 is ignored.
    EXPECT_EQ(show(matchGroupTaggedEpisode("[G] Show - 123.mkv")), show(tv("Show", "1", "12")));
}

TEST_F(FilenameParser, TheNameIsOnlyData)
{
    vantrel::test::TempDir dir;
    // The temporary directory is new, so this file can exist only if one of the names below was
    // run as code.
    const QString marker = QString::fromStdString(dir.file("ran"));
    // Shell substitution, Perl text that closes a quote, a name that looks like a perl option, and
    // a pipe as perl's open would take it.
    for (const QString& name : {QStringLiteral("$(touch %1); `touch %1`.mkv").arg(marker),
                                QStringLiteral("'; system('touch %1'); '.mkv").arg(marker),
                                QStringLiteral("-e system('touch %1')").arg(marker),
                                QStringLiteral("| touch %1 |.mkv").arg(marker)}) {
        SCOPED_TRACE(name.toStdString());
        const auto info = parseFilename(name);
        // A movie answer shows that the script really read the name; without it the absent marker
        // would prove little.
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->value("type"), "movie");
        EXPECT_FALSE(QFileInfo::exists(marker));
    }
}

TEST_F(FilenameParser, ThePerlEnvironmentOfTheUserIsNotUsed)
{
    // A PERL5LIB with its own "strict" would run before the script's code, and
    // PERL5OPT can load any module.
    vantrel::test::TempDir dir;
    // This module prints a valid movie answer and exits, so loading it would show as the title
    // "hijacked" and not just as a failure.
    vantrel::test::writeFile(dir.file("strict.pm"), "package strict; print \"movie\\nhijacked\\n\"; exit 0;\n");
    qputenv("PERL5LIB", QByteArray::fromStdString(dir.path()));
    qputenv("PERLLIB", QByteArray::fromStdString(dir.path()));
    // Perl stops at startup when a module named here cannot be found, so an inherited value would
    // end in no guess.
    qputenv("PERL5OPT", "-MNo::Such::Module");
    const auto info = parseFilename("The.Matrix.1999.mkv");
    qunsetenv("PERL5LIB");
    qunsetenv("PERLLIB");
    qunsetenv("PERL5OPT");
    EXPECT_EQ(show(info), show(movie("The Matrix")));
}

TEST_F(FilenameParser, WithoutTheScriptOnlyThePatternAnswers)
{
    // Replaces the folder set in SetUp. The group-tagged pattern is matched without the script, so
    // it can still answer.
    KRResourceLocator::setResourcesFolder("/nonexistent/resources");
    EXPECT_FALSE(parseFilename("The.Matrix.1999.mkv").has_value());
    EXPECT_EQ(show(parseFilename("[Group] Show Name - 05.mkv")), show(tv("Show Name", "1", "5")));
}

TEST(FilenameScriptOutput, Lines)
{
    struct Case {
        const char* output;
        std::optional<VNFilenameInfo> expected;
    };
    // The output is split at line feeds; dots, brackets and parentheses become blanks and the ends
    // are trimmed, so ".(" leaves two blanks before 2010. A series needs four lines and a movie
    // two, where the empty piece after a last line feed counts. Any other first line, an empty one
    // included, gives nothing.
    const Case cases[] = {
        {"tv\nSeries.Name\n1\n5\n", tv("Series Name", "1", "5")},
        {"tv\nseries\n01\n005\n", tv("series", "01", "005")},  // passed on as written
        {"tv\nseries\nseason", std::nullopt},                  // three lines
        {"tv\nseries\nseason\n", tv("series", "season", "")},  // the final line feed makes a fourth
        {"movie\nThe.Movie.(2010)\n", movie("The Movie  2010")},
        {"movie\n [Title] \n", movie("Title")},
        {"movie", std::nullopt},
        {"movie\n", movie("")},
        {"", std::nullopt},
        {"film\nTitle\n", std::nullopt},
        {"\ntv\nx\n1\n2\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(show(filenameInfoFromScriptOutput(c.output)), show(c.expected));
    }
}

}  // namespace
