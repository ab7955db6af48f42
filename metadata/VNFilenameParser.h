// Guessing a movie title or a TV series and episode from a media file's
// name. A group-tagged name ("[Group] Show Name - 05.mkv") is read here; any
// other goes to the shipped Perl script "ParseFilename/ParseFilename.pl",
// run as /usr/bin/perl with an argument vector (never a shell), a timeout,
// and PERL5LIB, PERLLIB and PERL5OPT removed from its environment.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <chrono>
#include <optional>

// "type" ("tv" or "movie"); "seriesName", "seasonNum", "episodeNum" for tv;
// "title" for movie.
using VNFilenameInfo = QMap<QString, QString>;

// The whole guess for a file name with its extension and without a folder;
// nothing for an empty name or when neither the pattern nor the script
// tells anything.
std::optional<VNFilenameInfo> parseFilename(const QString& name);

// The group-tagged episode pattern alone: season "1", the episode without
// leading zeros, underscores in the series read as blanks.
std::optional<VNFilenameInfo> matchGroupTaggedEpisode(const QString& name);

// Reads the script's standard output: "tv", series, season, episode or
// "movie", title, one per line.
std::optional<VNFilenameInfo> filenameInfoFromScriptOutput(const QByteArray& output);

// Runs the script on the name; its standard output, or nothing when it could
// not be started or did not end in time.
inline constexpr std::chrono::milliseconds kFilenameScriptTimeout{10000};
std::optional<QByteArray> runFilenameScript(const QString& name,
                                            std::chrono::milliseconds timeout = kFilenameScriptTimeout);
