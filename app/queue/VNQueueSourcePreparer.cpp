/*
 * Builds the file object for one queue source in a fixed order: the source's own tracks, the
 * subtitles beside it, the metadata, then the grouping. The extension decides whether an existing
 * MP4 is opened or a new file is filled from an importer. Settings are read from the standard
 * store and options from the shared object at the moment each step needs them, so a change made
 * during the preparation affects the steps still to come. An early failure fills the error, when
 * one is given, and returns null.
 */
#include "app/queue/VNQueueSourcePreparer.h"

#include <QDir>
#include <QFileInfo>

#include "app/queue/VNQueueMetadataSearch.h"
#include "app/queue/VNQueueOptions.h"
#include "framework/model/KRAudioTrack.h"
#include "framework/model/KRFile.h"
#include "framework/base/KRFormats.h"
#include "framework/mux/KRMP4Utilities.h"
#include "framework/model/KRMetadata.h"
#include "framework/store/KRSettings.h"
#include "framework/model/KRTrack.h"
#include "framework/model/KRVideoTrack.h"
#include "importers/KRImporterFactory.h"

namespace {

// A source of the MP4 family, by its extension: such a source is updated
// in place.
bool isMP4Family(const QUrl& url)
{
    // Just the last suffix counts, in either case: "film.part1.MP4" gives "mp4". The content is
    // not looked at here; opening the file in prepare() decides whether it can be read.
    const QString extension = QFileInfo(url.path()).suffix().toLower();
    return extension == QLatin1String("m4a") || extension == QLatin1String("m4v") || extension == QLatin1String("mp4");
}

KRError openError(const QString& reason)
{
    return makeFrameworkError(QStringLiteral("The file could not be opened."), reason, KRErrorFile);
}

}  // namespace

VNQueueSourcePreparer::VNQueueSourcePreparer(KRFileDelegate* delegate, const VNQueueOptions* options,
                                             VNQueueMetadataSearch* search)
    : _delegate(delegate)
    , _options(options)
    , _search(search)
{
}

QString VNQueueSourcePreparer::samePathKey(const QString& path)
{
    // Resolving links needs an existing file, and canonicalFilePath() is empty for any other. The
    // cleaned absolute path then stands in, so a path not yet on disk still has a key to compare.
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

std::shared_ptr<KRFile> VNQueueSourcePreparer::prepare(const QUrl& url, KRError* error) const
{
    KRSettings& settings = KRSettings::standard();
    std::shared_ptr<KRFile> file;
    // The importers stay alive until the file holds their tracks.
    std::vector<std::shared_ptr<KRFileImporterBase>> importers;
    if (isMP4Family(url)) {
        file = KRFile::initWithExistingFile(url, _delegate);
        if (!file) {
            if (error)
                *error = openError(QStringLiteral("It is not an MP4 file that Vantrel can read."));
            return nullptr;
        }
    } else {
        KRError factoryError;
        std::shared_ptr<KRFileImporterBase> importer = KRImporterFactory::importerForURL(url, &factoryError);
        if (!importer) {
            // The factory's own error is passed on when it set one; an empty domain means it did
            // not, and a general reason is given instead.
            if (error)
                *error = factoryError.domain().isEmpty()
                             ? openError(QStringLiteral("Vantrel has no importer for files of this kind."))
                             : factoryError;
            return nullptr;
        }
        file = std::make_shared<KRFile>(_delegate);
        const bool convertAC3 = settings.boolForKey(QStringLiteral("VNAudioConvertAC3"));
        const bool keepAC3 = settings.boolForKey(QStringLiteral("VNAudioKeepAC3"));
        const bool convertBitmap = settings.boolForKey(QStringLiteral("VNSubtitleConvertBitmap"));
        // Counts the source's own tracks that were added. An AAC companion does not count.
        int taken = 0;
        for (const KRTrackRef& track : importer->tracks()) {
            const QString format = track->format();
            if (format == KRFormatNameAC3 && convertAC3) {
                auto* audio = dynamic_cast<KRAudioTrack*>(track.get());
                // With the keep setting off, an AC-3 track that already has a fallback gets no
                // companion and is converted itself. The same happens to a track that is not a
                // KRAudioTrack.
                if (audio && (keepAC3 || !audio->fallbackTrack())) {
                    // The AAC copy stands before the AC-3 track, which stays
                    // as it is: enabled, with the copy as its fallback.
                    file->addTrack(audio->makeAACCompanion());
                } else {
                    track->setNeedConversion(true);
                }
            }
            // DTS is marked for conversion whatever the settings say, while bitmap subtitles are
            // marked only when their setting is on.
            if (format == KRFormatNameDTS)
                track->setNeedConversion(true);
            if (format == KRFormatNameVobSub && convertBitmap)
                track->setNeedConversion(true);
            if (canMuxFormat(format) || mustConvertFormat(format)) {
                file->addTrack(track);
                ++taken;
            }
        }
        if (taken == 0) {
            if (error)
                *error = openError(QStringLiteral("It holds no track that an MP4 file can take."));
            return nullptr;
        }
        importers.push_back(std::move(importer));
    }

    // This runs for an opened MP4 as well. It comes after the check on taken tracks, so subtitles
    // beside a source cannot make up for a source with no usable track.
    for (const KRTrackRef& track : loadSubtitles(url, &importers))
        file->addTrack(track);

    if (_options->metadata) {
        const std::shared_ptr<KRMetadata> found = _search->searchMetadataForFile(url);
        // The search's flags are merged first: the HD flag comes from the
        // file's own video.
        if (found)
            file->metadata()->mergeMetadata(found.get());
        // The flag is set even when the search found nothing. A size that classifies as 0 leaves
        // the tag as it was, and with several video tracks the last one with a nonzero class
        // decides.
        for (const KRTrackRef& track : file->tracks()) {
            const auto* video = dynamic_cast<const KRVideoTrack*>(track.get());
            if (!video)
                continue;
            const int hd = classifyHdSize(uint64_t(video->trackWidth()), uint64_t(video->trackHeight()));
            if (hd != 0)
                file->metadata()->setTag(hd, QStringLiteral("HD Video"));
        }
    }
    // Grouping comes last so that it sees the companions and the added subtitles too.
    if (_options->iTunesGroups)
        file->organizeAlternateGroups();
    return file;
}

std::vector<std::shared_ptr<KRTrack>> VNQueueSourcePreparer::loadSubtitles(
    const QUrl& url, std::vector<std::shared_ptr<KRFileImporterBase>>* importers)
{
    std::vector<std::shared_ptr<KRTrack>> tracks;
    const QFileInfo source(url.toLocalFile());
    // Only the last suffix is cut off: "Alien.2.mkv" gives "Alien.2", which "Alien.2.eng.srt"
    // matches and "Alien.srt" does not.
    const QString base = source.completeBaseName();
    const QString sourceKey = samePathKey(source.absoluteFilePath());
    const QFileInfoList entries = source.dir().entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // The suffix is compared exactly as written, in lower case, unlike the name below, where
        // case does not matter.
        if (entry.suffix() != QLatin1String("srt"))
            continue;
        // A subtitle source is its own track, not its own sidecar.
        if (samePathKey(entry.absoluteFilePath()) == sourceKey)
            continue;
        // Every name that begins with the source's: "Alien.rus.srt",
        // "Alien_ukr.srt" and "Aliens.srt" all go with "Alien.mkv".
        const QString name = entry.completeBaseName();
        if (name.size() < base.size() || name.left(base.size()).compare(base, Qt::CaseInsensitive) != 0)
            continue;
        std::shared_ptr<KRFileImporterBase> importer =
            KRImporterFactory::importerForURL(QUrl::fromLocalFile(entry.absoluteFilePath()), nullptr);
        // A subtitle file that no importer takes is passed over without an error; the source is
        // still prepared.
        if (!importer)
            continue;
        for (const KRTrackRef& track : importer->tracks())
            tracks.push_back(track);
        if (importers)
            importers->push_back(std::move(importer));
    }
    return tracks;
}

