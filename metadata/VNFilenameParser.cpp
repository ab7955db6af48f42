/*
 * Turns a video's file name into a small map: a type, with either series, season and episode or a
 * title. parseFilename tries the bracketed-group pattern first and starts the Perl script only
 * when that fails, then reads the script's output line by line. Nothing is kept between calls, and
 * a failure at any step gives no value.
 */
#include "metadata/VNFilenameParser.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>

#include <QFileInfo>

#include "framework/store/KRResourceLocator.h"

namespace {

const QString kPerl = QStringLiteral("/usr/bin/perl");

VNFilenameInfo episodeInfo(const QString& series, const QString& season, const QString& episode)
{
    return {{QStringLiteral("type"), QStringLiteral("tv")},
            {QStringLiteral("seriesName"), series},
            {QStringLiteral("seasonNum"), season},
            {QStringLiteral("episodeNum"), episode}};
}

}  // namespace

std::optional<VNFilenameInfo> matchGroupTaggedEpisode(const QString& name)
{
    // "[Group]_Some_Show_-_07.mkv" gives the series "Some_Show" and the number "07", returned as
    // "Some Show", season "1", episode "7". The series part cannot contain parentheses.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\[(.+)\](?:(?:\s|_)+)?([^()]+)(?:(?:\s|_)+)(?:(?:-\s|-_|Ep)+)([0-9][0-9]?))"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    QString series = match.captured(2);
    series.replace(QLatin1Char('_'), QLatin1Char(' '));
    return episodeInfo(series, QStringLiteral("1"), QString::number(match.captured(3).toInt()));
}

std::optional<VNFilenameInfo> filenameInfoFromScriptOutput(const QByteArray& output)
{
    const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
    if (lines.isEmpty())
        return std::nullopt;
    if (lines[0] == QLatin1String("tv")) {
        // The lines are kind, series, season and episode. A closing newline adds an empty fifth
        // piece, so the count is a minimum.
        if (lines.size() < 4)
            return std::nullopt;
        QString series = lines[1];
        series.replace(QLatin1Char('.'), QLatin1Char(' '));
        return episodeInfo(series, lines[2], lines[3]);
    }
    if (lines[0] == QLatin1String("movie")) {
        if (lines.size() < 2)
            return std::nullopt;
        QString title = lines[1];
        // Each mark becomes a space and only the ends are trimmed: "Some.Film.(2010)" becomes
        // "Some Film  2010", with two spaces inside.
        for (const char c : {'.', '(', ')', '[', ']'})
            title.replace(QLatin1Char(c), QLatin1Char(' '));
        return VNFilenameInfo{{QStringLiteral("type"), QStringLiteral("movie")},
                              {QStringLiteral("title"), title.trimmed()}};
    }
    return std::nullopt;
}

std::optional<QByteArray> runFilenameScript(const QString& name, std::chrono::milliseconds timeout)
{
    const QString folder = KRResourceLocator::resourcePath(QStringLiteral("ParseFilename"));
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return std::nullopt;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Nothing from the user's environment may load code into the script.
    for (const char* variable : {"PERL5LIB", "PERLLIB", "PERL5OPT"})
        environment.remove(QString::fromLatin1(variable));

    QProcess process;
    process.setProgram(kPerl);
    // Arguments go to the program as a list, without a shell, so spaces and quotes in the name
    // arrive unchanged.
    process.setArguments({QStringLiteral("-I%1/lib").arg(folder), QStringLiteral("%1/ParseFilename.pl").arg(folder),
                          name});
    process.setProcessEnvironment(environment);
    // With no input to read, the script cannot block waiting for any.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    // The limit applies to the start and to the run separately, so 5000 ms may come to nearly 10
    // seconds, plus the wait after a kill.
    const int waitMs = int(timeout.count());
    if (!process.waitForStarted(waitMs))
        return std::nullopt;
    if (!process.waitForFinished(waitMs)) {
        process.kill();
        // Gives the killed process time to end before its QProcess is destroyed.
        process.waitForFinished(1000);
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

std::optional<VNFilenameInfo> parseFilename(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    // A match here spares starting a process and takes precedence over the script's reading.
    if (auto episode = matchGroupTaggedEpisode(name))
        return episode;
    const std::optional<QByteArray> output = runFilenameScript(name);
    if (!output)
        return std::nullopt;
    return filenameInfoFromScriptOutput(*output);
}
