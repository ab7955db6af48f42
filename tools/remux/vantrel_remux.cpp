// vantrel-remux [--convert] [--previews] [--update] SRC DST
//
// Opens SRC through the importer chosen by its extension and writes DST as
// a new MP4 file with SRC's tracks, chapters and tags, as the document and
// the batch queue do. Without options every track whose format MP4 takes as
// it is passes through unchanged. --convert also marks for conversion every
// track whose format must be converted, gives each AC-3 track an AAC copy
// (Dolby Pro Logic II mixdown) as its fallback, keeping the AC-3, and turns
// VobSub and PGS into text; DTS, which few MP4 players play, becomes AAC
// too. --previews adds chapter preview pictures.
// --update adds the tracks to DST, an existing MP4 file, in place.
//
// On success it prints one line with the time taken; on failure the error,
// and it exits with 1. Each track of SRC that is not written gets a line on
// standard error that names it and says why. A save that had to go past
// damage (a source that ends early, audio frames that could not be decoded)
// keeps what it could read, prints a warning line for each fault and exits
// with 2. A new DST is written beside DST and takes its place only once
// complete, so a failed, cancelled or killed run leaves DST as it was; SRC
// and DST must be two files. Ctrl-C (or SIGTERM), from the first moment on,
// cancels the run, which leaves an updated file as it was too. A file-size
// limit (ulimit -f) fails the write, with the reason, rather than ending the
// program.
#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <thread>

#include "framework/model/KRAudioTrack.h"
#include "framework/model/KRChapterTrack.h"
#include "framework/model/KRFile.h"
#include "framework/base/KRFormats.h"
#include "framework/model/KRMetadata.h"
#include "framework/model/KRSubtitleTrack.h"
#include "importers/KRImporterFactory.h"
#include "services/VNServices.h"

namespace {

std::atomic<int> stopRequested{0};

void onStopSignal(int)
{
    stopRequested.store(1);
}

// The library's log lines go to standard error, so that standard output
// holds only the one line of the result.
void logToStandardError(MP4LogLevel, const char* format, va_list arguments)
{
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
}

int usage()
{
    std::fprintf(stderr,
                 "usage: vantrel-remux [--convert] [--previews] [--update] SRC DST\n"
                 "exit status: 0 written; 2 written with warnings (part of the source could not be read\n"
                 "or decoded; the file holds the rest); 1 failed\n");
    return 1;
}

int fail(const QString& description, const QString& suggestion = {})
{
    QString text = description;
    if (!suggestion.isEmpty())
        text += QLatin1Char(' ') + suggestion;
    std::fprintf(stderr, "vantrel-remux: %s\n", text.toLocal8Bit().constData());
    return 1;
}

int fail(const KRError& error)
{
    return fail(error.localizedDescription(), error.localizedRecoverySuggestion());
}

int cancelled()
{
    return fail(QStringLiteral("The save was cancelled."),
                QStringLiteral("The file keeps what it had before the save."));
}

// Whether both names stand for one file on disk, whatever their spelling.
bool sameFile(const QString& a, const QString& b)
{
    struct stat sa;
    struct stat sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

template <class T>
bool isExactly(const KRTrack& track)
{
    return typeid(track) == typeid(T);
}

struct Options {
    bool convert = false;
    bool previews = false;
    bool update = false;
    QString source;
    QString destination;
};

bool parse(const QStringList& arguments, Options* options)
{
    QStringList paths;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--convert"))
            options->convert = true;
        else if (argument == QLatin1String("--previews"))
            options->previews = true;
        else if (argument == QLatin1String("--update"))
            options->update = true;
        else if (argument.startsWith(QLatin1String("--")))
            return false;
        else
            paths.append(argument);
    }
    if (paths.size() != 2)
        return false;
    options->source = paths[0];
    options->destination = paths[1];
    return true;
}

// One line on standard error for a track of the source that is not
// written, naming it (its number in the source, format and name) and why.
void tellLeftOut(const KRTrack& track, const QString& why)
{
    const QString format = track.format().isEmpty() ? QStringLiteral("unknown format") : track.format();
    const QString text = QStringLiteral("track %1 (%2, \"%3\") is left out: %4")
                             .arg(track.Id())
                             .arg(format, track.name(), why);
    std::fprintf(stderr, "vantrel-remux: %s\n", text.toLocal8Bit().constData());
}

// The tracks of the source to write, in the source's order: chapters, every
// track MP4 takes as it is, and with --convert those that must be
// converted (an AC-3 track gains an AAC copy before it).
std::vector<KRTrackRef> chooseTracks(const KRFileImporterBase& importer, const Options& options,
                                     QStringList* leftOut)
{
    std::vector<KRTrackRef> chosen;
    for (const KRTrackRef& track : importer.tracks()) {
        if (isExactly<KRChapterTrack>(*track)) {
            if (!options.update)
                chosen.push_back(track);
            else
                tellLeftOut(*track, QStringLiteral("--update keeps the chapters of DST"));
            continue;
        }
        const QString& format = track->format();
        if (options.convert && format == KRFormatNameAC3 && isExactly<KRAudioTrack>(*track)) {
            chosen.push_back(static_cast<KRAudioTrack&>(*track).makeAACCompanion());
            chosen.push_back(track);
        } else if (options.convert && (format == KRFormatNameVobSub || format == KRFormatNamePGS)) {
            track->setNeedConversion(true);
            chosen.push_back(track);
        } else if (options.convert && (mustConvertFormat(format) || format == KRFormatNameDTS)) {
            track->setNeedConversion(true);
            if (isExactly<KRAudioTrack>(*track))
                static_cast<KRAudioTrack&>(*track).setMixdownType(KRAudioTrack::MixdownDolbyProLogicII);
            chosen.push_back(track);
        } else if (canMuxFormat(format)) {
            chosen.push_back(track);
        } else {
            leftOut->append(format.isEmpty() ? QStringLiteral("unknown") : format);
            if (!options.convert && (mustConvertFormat(format) || format == KRFormatNameDTS))
                tellLeftOut(*track, QStringLiteral("MP4 takes it only converted (--convert)"));
            else
                tellLeftOut(*track, QStringLiteral("MP4 takes no track of this format, and it cannot be converted"));
        }
    }
    return chosen;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything else, so that a stop at any moment is a cancel: the
    // handler only sets a flag, which the steps below and the save's
    // watcher read. A write past the file-size limit then fails with EFBIG
    // and is reported, instead of the signal ending the program.
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGXFSZ, SIG_IGN);

    QCoreApplication application(argc, argv);
    Options options;
    if (!parse(QCoreApplication::arguments(), &options))
        return usage();

    MP4SetLogHandler(logToStandardError);
    MP4SetLogVerbosity(MP4LogLevel(1));
    installServices();

    const auto started = std::chrono::steady_clock::now();
    const QUrl sourceURL = QUrl::fromLocalFile(QFileInfo(options.source).absoluteFilePath());
    const QUrl destinationURL = QUrl::fromLocalFile(QFileInfo(options.destination).absoluteFilePath());

    // The new file would take the source's place while the source is read
    // for it, and whatever the importer does not carry would be lost.
    if (!options.update && sameFile(options.source, options.destination))
        return fail(QStringLiteral("The source and the destination are the same file."),
                    QStringLiteral("Choose another destination for the new file."));
    if (stopRequested.load())
        return cancelled();

    KRError error;
    const std::shared_ptr<KRFileImporterBase> importer = KRImporterFactory::importerForURL(sourceURL, &error);
    if (!importer) {
        if (error.code() != 0)
            return fail(error);
        return fail(QStringLiteral("The file could not be opened."),
                    QStringLiteral("No importer reads \"%1\" files.").arg(QFileInfo(options.source).suffix()));
    }

    QStringList leftOut;
    const std::vector<KRTrackRef> tracks = chooseTracks(*importer, options, &leftOut);
    const bool anyMedia = std::any_of(tracks.begin(), tracks.end(),
                                      [](const KRTrackRef& t) { return !isExactly<KRChapterTrack>(*t); });
    if (!anyMedia)
        return fail(QStringLiteral("There is nothing to write."),
                    leftOut.isEmpty()
                        ? QStringLiteral("The source has no tracks.")
                        : QStringLiteral("No track of the source can be written to an MP4 file (%1).")
                              .arg(leftOut.join(QStringLiteral(", "))));

    std::shared_ptr<KRFile> file;
    if (options.update) {
        file = KRFile::initWithExistingFile(destinationURL, nullptr);
        if (!file)
            return fail(QStringLiteral("The movie could not be opened."),
                        QStringLiteral("\"%1\" is not an MP4 file that can be updated.").arg(options.destination));
    } else {
        file = std::make_shared<KRFile>();
    }
    for (const KRTrackRef& track : tracks)
        file->addTrack(track);
    if (!options.update && importer->metadata())
        file->metadata()->mergeMetadata(importer->metadata().get());

    QVariantMap attributes;
    attributes.insert(KRChaptersPreview, options.previews);
    // 32-bit chunk offsets cannot reach past 4 GB.
    attributes.insert(KR64BitData, QFileInfo(options.source).size() > qint64(3900) * 1000 * 1000);

    if (stopRequested.load())
        return cancelled();
    // A stop signal cancels the save from a thread of its own: the handler
    // itself may only set a flag. The cancel is sent again until the save
    // ends, so that one that reaches the file object before its save has
    // begun is not forgotten when the save begins.
    std::atomic<bool> saving{true};
    std::thread watcher([&] {
        while (saving.load()) {
            if (stopRequested.load())
                file->cancel();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    const bool saved = options.update ? file->updateMP4FileWithAttributes(attributes, &error)
                                      : file->writeToUrl(destinationURL, attributes, &error);
    saving.store(false);
    watcher.join();
    if (!saved)
        return fail(error.code() != 0 ? error
                                      : makeFrameworkError(QStringLiteral("The file could not be saved."),
                                                           std::nullopt, KRErrorFile));

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%s -> %s in %.3f s\n", options.source.toLocal8Bit().constData(),
                options.destination.toLocal8Bit().constData(), seconds);
    // Written, but not whole: status 2, so that a script can tell.
    const QStringList warnings = file->warnings();
    for (const QString& warning : warnings)
        std::fprintf(stderr, "vantrel-remux: warning: %s\n", warning.toLocal8Bit().constData());
    return warnings.isEmpty() ? 0 : 2;
}
