/*
 * Holds an MP4 file's tracks and metadata in memory and writes changes back on a save.
 * writeToUrl() first gets a file in place, by copying the current one or creating an empty one;
 * update() then opens it, muxes new tracks, deletes removed ones and writes edited ones. A track
 * added here has id 0 until it gets a place in the file, and counts as muxed once a save has
 * closed the file with it. cancel() may come from another thread, so _cancelled is atomic and
 * _muxer is guarded by _muxerLock.
 */
#include "framework/KRFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <set>
#include <typeinfo>

#include "framework/KRAudioTrack.h"
#include "framework/KRChapterTrack.h"
#include "framework/KRFileImporter.h"
#include "framework/KRFormats.h"
#include "framework/KRKeyedArchiver.h"
#include "framework/KRMP4Utilities.h"
#include "framework/KRMetadata.h"
#include "framework/KRSubtitleTrack.h"
#include "framework/KRTrack.h"
#include "framework/KRVideoTrack.h"

namespace {

// Compares the dynamic type itself, so an object of a class derived from T does not match. The
// static casts below rely on this test.
template <class T>
bool isExactly(const KRTrack& track)
{
    return typeid(track) == typeid(T);
}

bool attribute(const QVariantMap& attributes, const QString& key)
{
    return attributes.value(key).toBool();
}

QByteArray pathOf(const QUrl& url)
{
    return url.toLocalFile().toUtf8();
}

// Gives 0 for a missing path, so runWithFileProgress() can poll a target that the work has not
// created yet.
uint64_t fileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? uint64_t(info.size()) : 0;
}

KRError cancelledError()
{
    return makeFrameworkError(QStringLiteral("The save was cancelled."),
                              QStringLiteral("The file keeps what it had before the save."), KRErrorSaveCancelled);
}

KRError systemError(const QFileDevice& file)
{
    return KRError(QStringLiteral("QFileDevice"), qint32(file.error()),
                   {{KRLocalizedDescriptionKey, file.errorString()}});
}

// One lock for the whole process, since the preview maker it guards is shared by every KRFile.
std::mutex& previewLock()
{
    static std::mutex lock;
    return lock;
}

KRFile::ChaptersPreviewMaker& previewMaker()
{
    static KRFile::ChaptersPreviewMaker maker;
    return maker;
}

}  // namespace

// Metadata starts as an empty object, not null, because update() dereferences it unchecked;
// initWithCoder() keeps it when the archive has none.
KRFile::KRFile() : _metadata(std::make_shared<KRMetadata>()) {}

KRFile::KRFile(KRFileDelegate* delegate) : KRFile()
{
    _delegate = delegate;
}

KRFile::~KRFile() = default;

// ---- Opening ----------------------------------------------------------------------------------

std::shared_ptr<KRFile> KRFile::initWithExistingFile(const QUrl& url, KRFileDelegate* delegate)
{
    MP4FileRef handle = MP4Read(pathOf(url).constData());
    if (!handle)
        return nullptr;
    const char* brand = nullptr;
    // Brands have four characters, so the QuickTime one is padded with two spaces. Such a file is
    // refused with null; one without the property is accepted.
    if (MP4GetStringProperty(handle, "ftyp.majorBrand", &brand) && brand && std::strcmp(brand, "qt  ") == 0) {
        MP4Close(handle, 0);
        return nullptr;
    }

    auto file = std::make_shared<KRFile>(delegate);
    file->_fileURL = url;
    file->_hasFileRepresentation = true;
    const uint32_t count = MP4GetNumberOfTracks(handle, nullptr, 0);
    // Needed before the loop: only the text track referenced as chapters becomes a chapter track,
    // and other text tracks stay plain KRTrack objects.
    const MP4TrackId chapterId = chapterReferenceTrack(handle);
    for (uint32_t i = 0; i < count; i++) {
        const MP4TrackId id = MP4FindTrackId(handle, uint16_t(i), nullptr, 0);
        const char* type = MP4GetTrackType(handle, id);
        const QByteArray handler = type ? QByteArray(type) : QByteArray();
        const int32_t trackId = int32_t(id);
        std::shared_ptr<KRTrack> track;
        if (handler.compare("soun", Qt::CaseInsensitive) == 0)
            track = std::make_shared<KRAudioTrack>(url, trackId, handle);
        else if (handler.compare("vide", Qt::CaseInsensitive) == 0)
            track = std::make_shared<KRVideoTrack>(url, trackId, handle);
        else if (handler == "text" && id == chapterId)
            track = std::make_shared<KRChapterTrack>(url, trackId, handle);
        else if (handler == "sbtl" || handler == "subp")
            track = std::make_shared<KRSubtitleTrack>(url, trackId, handle);
        else if (handler == "clcp")
            track = std::make_shared<KRClosedCaptionTrack>(url, trackId, handle);
        else
            track = std::make_shared<KRTrack>(url, trackId, handle);
        file->_tracks.push_back(std::move(track));
    }
    // A reference is an id that may name a later track, so it is resolved once the list is
    // complete.
    file->reconnectReferences();
    file->_metadata = std::make_shared<KRMetadata>(url, handle);
    MP4Close(handle, 0);
    return file;
}

// ---- The track list -------------------------------------------------------------------------

std::shared_ptr<KRTrack> KRFile::trackAtIndex(uint32_t index) const
{
    return index < _tracks.size() ? _tracks[index] : nullptr;
}

// addTrack() gives new tracks id 0, so looking up 0 would find the first unsaved one. That is why
// reconnectReferences() skips id 0.
std::shared_ptr<KRTrack> KRFile::trackWithTrackID(uint32_t trackId) const
{
    for (const auto& track : _tracks)
        if (track->Id() == trackId)
            return track;
    return nullptr;
}

std::vector<std::shared_ptr<KRTrack>> KRFile::tracksWithMediaType(const QString& mediaType) const
{
    std::vector<std::shared_ptr<KRTrack>> found;
    for (const auto& track : _tracks)
        if (track->mediaType() == mediaType)
            found.push_back(track);
    return found;
}

std::shared_ptr<KRChapterTrack> KRFile::chapters() const
{
    for (auto it = _tracks.rbegin(); it != _tracks.rend(); ++it)
        if (isExactly<KRChapterTrack>(**it))
            return std::static_pointer_cast<KRChapterTrack>(*it);
    return nullptr;
}

uint32_t KRFile::duration() const
{
    uint32_t longest = 0;
    for (const auto& track : _tracks)
        longest = std::max(longest, uint32_t(track->duration()));
    return longest;
}

// Puts the track in the state the next save treats as new: id 0, not muxed, edited. Its id in the
// source is stored first, because setId(0) would lose it.
void KRFile::addTrack(const std::shared_ptr<KRTrack>& track)
{
    track->setSourceId(track->Id());
    track->setId(0);
    track->setMuxed(false);
    track->setIsEdited(true);
    track->setLanguage(track->language());
    track->setName(track->name());

    if (isExactly<KRChapterTrack>(*track)) {
        const auto old = std::find_if(_tracks.begin(), _tracks.end(),
                                      [](const auto& t) { return isExactly<KRChapterTrack>(*t); });
        if (old != _tracks.end())
            _tracks.erase(old);
    }

    if (mustConvertFormat(track->format()) || track->needConversion()) {
        track->setNeedConversion(true);
        // Stored before setFormat() below replaces it with the format of the converted output.
        track->setSourceFormat(track->format());
        if (isExactly<KRAudioTrack>(*track)) {
            auto& audio = static_cast<KRAudioTrack&>(*track);
            audio.setFormat(KRFormatNameAAC);
            // Recorded before setChannels() overwrites the count. Six channels become 1 with the
            // mono mixdown, 2 with any other named mixdown, and stay 6 when none is named.
            audio.setSourceChannels(audio.channels());
            if (audio.mixdownType() == QLatin1String("VNMonoMixdown") || audio.sourceChannels() == 1)
                audio.setChannels(1);
            else if (!audio.mixdownType().isEmpty())
                audio.setChannels(2);
        } else if (isExactly<KRSubtitleTrack>(*track)) {
            track->setFormat(KRFormatNameTx3g);
        }
    }

    if (track->hasMuxerHelper()) {
        // The helper refers to its importer weakly, while _importers owns it under the source
        // path. Tracks from one source thus share the importer registered first, which stays alive
        // until update() clears the map.
        const std::shared_ptr<KRFileImporter> importer = track->muxerHelper()->importer.lock();
        if (importer && !track->sourceURL().isEmpty()) {
            const QString path = track->sourceURL().toLocalFile();
            if (const auto known = _importers.constFind(path); known != _importers.cend())
                track->muxerHelper()->importer = *known;
            else
                _importers.insert(path, importer);
        }
    }
    _tracks.push_back(track);
}

void KRFile::removeTrackAtIndex(uint32_t index)
{
    removeTracksAtIndexes({index});
}

void KRFile::removeTracksAtIndexes(const QList<uint32_t>& indexes)
{
    // The set sorts the indexes and drops duplicates, and out-of-range ones are skipped: {3, 1, 3,
    // 9} on five tracks becomes {1, 3}.
    std::set<uint32_t> ordered;
    for (uint32_t index : indexes)
        if (index < _tracks.size())
            ordered.insert(index);
    for (uint32_t index : ordered) {
        const std::shared_ptr<KRTrack> removed = _tracks[index];
        // Only a track already in the file needs deleting there, and that waits for update(), so
        // the file is unchanged until a save.
        if (removed->muxed())
            _tracksToBeDeleted.push_back(removed);
        for (const auto& track : _tracks) {
            if (isExactly<KRAudioTrack>(*track)) {
                auto& audio = static_cast<KRAudioTrack&>(*track);
                if (audio.fallbackTrack() == removed)
                    audio.setFallbackTrack(nullptr);
                if (audio.followsTrack() == removed)
                    audio.setFollowsTrack(nullptr);
            } else if (isExactly<KRSubtitleTrack>(*track)) {
                auto& subtitle = static_cast<KRSubtitleTrack&>(*track);
                if (subtitle.forcedTrack() == removed)
                    subtitle.setForcedTrack(nullptr);
            }
        }
    }
    // Erased from the highest index down, as each erase shifts what follows: for {1, 3}, erasing 1
    // first would make 3 name the track that was at 4.
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it)
        _tracks.erase(_tracks.begin() + *it);
}

void KRFile::moveTrackAtIndex(uint32_t from, uint32_t to)
{
    if (from >= _tracks.size())
        return;
    const std::shared_ptr<KRTrack> track = _tracks[from];
    _tracks.erase(_tracks.begin() + from);
    // The target counts positions before the removal, so a move towards the end needs one less. In
    // A B C D, moving 1 to 3 leaves A C D, inserts at 2 and gives A C B D. A target past the end
    // is clamped.
    size_t at = (from < to || to > _tracks.size()) ? size_t(to) - 1 : size_t(to);
    at = std::min(at, _tracks.size());
    _tracks.insert(_tracks.begin() + qsizetype(at), track);
}

// Turns stored track ids into pointers; an id that no track has gives null.
void KRFile::reconnectReferences()
{
    for (const auto& track : _tracks) {
        if (isExactly<KRAudioTrack>(*track)) {
            auto& audio = static_cast<KRAudioTrack&>(*track);
            if (audio.fallbackTrackId() != 0)
                audio.setFallbackTrack(trackWithTrackID(audio.fallbackTrackId()));
            if (audio.followsTrackId() != 0)
                audio.setFollowsTrack(trackWithTrackID(audio.followsTrackId()));
        } else if (isExactly<KRSubtitleTrack>(*track)) {
            auto& subtitle = static_cast<KRSubtitleTrack&>(*track);
            if (subtitle.forcedTrackId() != 0)
                subtitle.setForcedTrack(trackWithTrackID(subtitle.forcedTrackId()));
        }
    }
}

uint64_t KRFile::dataSize() const
{
    uint64_t total = 0;
    for (const auto& track : _tracks)
        total += track->dataLength();
    return total;
}

// ---- Alternate groups ---------------------------------------------------------------------------

void KRFile::organizeAlternateGroupsForMediaType(const QString& mediaType, uint32_t groupId)
{
    const auto tracks = tracksWithMediaType(mediaType);
    if (tracks.empty())
        return;
    // The first enabled track stays on and later ones go off: off, on, on becomes off, on, off. If
    // none was on, the first is enabled.
    bool enabledOne = false;
    for (const auto& track : tracks) {
        track->setAlternate_group(groupId);
        if (track->enabled()) {
            if (enabledOne)
                track->setEnabled(false);
            enabledOne = true;
        }
    }
    if (!enabledOne)
        tracks.front()->setEnabled(true);
}

void KRFile::organizeAlternateGroups()
{
    organizeAlternateGroupsForMediaType(KRTrackTypeVideo, 0);
    organizeAlternateGroupsForMediaType(KRTrackTypeSound, 1);
    organizeAlternateGroupsForMediaType(KRTrackTypeSubtitle, 2);
    // Comes after the groups so that they cannot leave a chapter track enabled.
    for (const auto& track : _tracks)
        if (isExactly<KRChapterTrack>(*track))
            track->setEnabled(false);
}

// ---- Saving ------------------------------------------------------------------------------------------

void KRFile::setChaptersPreviewMaker(ChaptersPreviewMaker maker)
{
    std::lock_guard guard(previewLock());
    previewMaker() = std::move(maker);
}

void KRFile::sendProgress(float percent)
{
    if (_delegate && _delegate->answersProgressStatus())
        _delegate->progressStatus(percent);
}

// The muxer is created with this object as its delegate, so its progress arrives here and goes on
// to the file's own delegate.
void KRFile::progressStatus(float percent)
{
    sendProgress(percent);
}

void KRFile::sendEndSave()
{
    if (_delegate && _delegate->answersEndSave())
        _delegate->endSave(*this);
}

void KRFile::cancel()
{
    // Counted before the lock is taken: if the muxer is not published yet, update() sees the count
    // right after publishing it and cancels it there, so the request is not lost in between.
    _cancelled.fetch_add(1);
    std::lock_guard guard(_muxerLock);
    if (_muxer)
        _muxer->cancel();
}

// Runs the work on another thread while this one polls about every 0.45 seconds and reports the
// growing file's size against the total: 50 MB of 200 MB is 25 percent. The wait ends early when
// the work finishes, and get() returns its result or rethrows its exception.
bool KRFile::runWithFileProgress(const std::function<bool()>& work, const QString& growing, uint64_t total)
{
    std::future<bool> result = std::async(std::launch::async, work);
    while (result.wait_for(std::chrono::microseconds(0)) != std::future_status::ready) {
        // An empty source has nothing to measure the copy by.
        const float percent = total == 0 ? 0.0f : float(double(fileSize(growing)) / double(total) * 100.0);
        sendProgress(percent);
        result.wait_for(std::chrono::microseconds(450000));
    }
    return result.get();
}

// Three cases end in update(): the file's own URL is changed in place, another URL gets a copy
// that is then changed, and an object without a file gets a new empty one. update() opens whatever
// _fileURL names, so the URL is switched before the call and put back on failure.
bool KRFile::writeToUrl(const QUrl& url, const QVariantMap& attributes, KRError* error)
{
    if (url.isEmpty()) {
        if (error)
            *error = makeFrameworkError(QStringLiteral("Invalid path."),
                                        QStringLiteral("The destination path cannot be empty."), KRErrorFile);
        return false;
    }
    // Reset here and not in update(), so a cancel that arrives during the copy still counts when
    // muxing starts.
    _cancelled.store(0);
    const QString destination = url.toLocalFile();

    if (_hasFileRepresentation) {
        if (url == _fileURL)
            return update(attributes, error);

        // The copy goes to a temporary name beside the destination and takes
        // its place only once complete.
        const QString source = _fileURL.toLocalFile();
        const QString temporary = destination + QStringLiteral(".copy-tmp");
        // QFile::copy() does not overwrite, so a leftover of this name has to go first.
        QFile::remove(temporary);
        KRError copyError;
        const bool copied = runWithFileProgress(
            [&] {
                QFile from(source);
                if (!from.copy(temporary)) {
                    copyError = systemError(from);
                    return false;
                }
                return true;
            },
            temporary, fileSize(source));
        // std::rename() can replace an existing destination, which QFile::rename() refuses to do.
        // A failed copy has already filled copyError, so errno is used only when the rename itself
        // failed.
        if (!copied || std::rename(QFile::encodeName(temporary).constData(),
                                   QFile::encodeName(destination).constData()) != 0) {
            if (copied)
                copyError = makeFrameworkError(QStringLiteral("Unable to create the file"),
                                               QString::fromLocal8Bit(std::strerror(errno)), KRErrorFile);
            QFile::remove(temporary);
            if (error)
                *error = copyError;
            return false;
        }
        const QUrl previous = _fileURL;
        _fileURL = url;
        if (update(attributes, error))
            return true;
        // The copy is not the saved file: it goes, and the object stays on
        // the file it stood on.
        QFile::remove(destination);
        _fileURL = previous;
        return false;
    }

    // A new file, its brands by the extension.
    const QString extension = QFileInfo(destination).suffix();
    // The trailing space pads M4V and M4A to four characters. The extension test is
    // case-sensitive, and a name matching neither keeps mp42 and isom.
    const char* major = "mp42";
    std::vector<const char*> compatible = {"mp42", "isom"};
    if (extension == KRExtensionM4V) {
        major = "M4V ";
        compatible = {"M4V ", "M4A ", "mp42", "isom"};
    } else if (extension == KRExtensionM4A) {
        major = "M4A ";
        compatible = {"M4A ", "mp42", "isom"};
    }
    const uint32_t flags = (attribute(attributes, KR64BitData) ? MP4_CREATE_64BIT_DATA : 0) |
                           (attribute(attributes, KR64BitTime) ? MP4_CREATE_64BIT_TIME : 0);
    MP4FileRef created = MP4CreateEx(QFile::encodeName(destination).constData(), flags, 1, 1, major, 0,
                                     compatible.data(), uint32_t(compatible.size()));
    if (!created) {
        if (error)
            *error = makeFrameworkError(QStringLiteral("Unable to create the file"), std::nullopt, KRErrorFile);
        return false;
    }
    MP4SetTimeScale(created, 600);
    // Closed again because update() opens the file by its path.
    if (!MP4Close(created, 0)) {
        QFile::remove(destination);
        if (error)
            *error = makeFrameworkError(QStringLiteral("Unable to create the file"), std::nullopt, KRErrorFile);
        return false;
    }
    const QUrl previous = _fileURL;
    _fileURL = url;
    if (update(attributes, error)) {
        _hasFileRepresentation = true;
        return true;
    }
    // A partial new file would open in players as if it were complete.
    QFile::remove(destination);
    _fileURL = previous;
    return false;
}

bool KRFile::updateMP4FileWithAttributes(const QVariantMap& attributes, KRError* error)
{
    _cancelled.store(0);
    return update(attributes, error);
}

// The member is cleared first, so the handle is not used again even when MP4Close() reports
// failure.
bool KRFile::closeFile()
{
    MP4FileRef handle = _fileHandle;
    _fileHandle = nullptr;
    return MP4Close(handle, 0);
}

// Undoes a failed mux. A non-zero id on an unmuxed track shows that this save gave it a place in
// the file; that is deleted and the id returns to 0, so a later save starts afresh. The refreshes
// come last, to see the file without those tracks.
void KRFile::removeAddedTracks(const std::vector<std::shared_ptr<KRTrack>>& added)
{
    for (const auto& track : added) {
        if (track->Id() != 0 && !track->muxed()) {
            MP4DeleteTrack(_fileHandle, track->Id());
            track->setId(0);
        }
    }
    refreshNextTrackId(_fileHandle);
    refreshMovieDuration(_fileHandle);
}

bool KRFile::update(const QVariantMap& attributes, KRError* error)
{
    _fileHandle = MP4Modify(pathOf(_fileURL).constData());
    if (!_fileHandle) {
        // The library refuses a file that another editor has open at once
        // (errno EBUSY); that one is fine, only busy, and says so.
        const bool busy = errno == EBUSY;
        if (error)
            *error = makeFrameworkError(
                QStringLiteral("Unable to open the file"),
                busy ? std::optional<QString>(QStringLiteral(
                           "The file is being changed by another program. Try again once it has finished."))
                     : std::nullopt,
                KRErrorFile);
        return false;
    }

    // The new tracks that an importer feeds.
    std::vector<std::shared_ptr<KRTrack>> fed;
    for (const auto& track : _tracks) {
        if (track->muxed())
            continue;
        muxer_helper* helper = track->muxerHelper();
        // The importer can be gone after a restore from an archive or an earlier save, as both
        // clear _importers. It is then taken from the map or opened from the source, once per
        // path.
        if (!isExactly<KRChapterTrack>(*track) && !helper->importer.lock() && !track->sourceURL().isEmpty()) {
            const QString path = track->sourceURL().toLocalFile();
            std::shared_ptr<KRFileImporter> importer = _importers.value(path);
            if (!importer) {
                importer = KRFileImporter::initWithURL(track->sourceURL(), nullptr);
                if (importer)
                    _importers.insert(path, importer);
            }
            if (!importer) {
                if (error)
                    *error = makeFrameworkError(QStringLiteral("Missing sources."),
                                                QStringLiteral("One or more sources files are missing."),
                                                KRErrorMissingSource);
                closeFile();
                return false;
            }
            helper->importer = importer;
        }
        // A track without an importer skips the muxer, but writeToFile() below still gets it if it
        // is edited.
        if (helper->importer.lock())
            fed.push_back(track);
    }

    bool muxed = true;
    KRError muxError;
    if (!fed.empty()) {
        std::unique_ptr<KRMuxer> muxer = KRMuxer::initWithDelegate(this);
        if (!muxer) {
            if (error)
                *error = makeFrameworkError(QStringLiteral("Unable to mux the new tracks."),
                                            QStringLiteral("This program has no muxer."), KRErrorTrackWrite);
            closeFile();
            return false;
        }
        for (const auto& track : fed)
            muxer->addTrack(track);
        // When setup fails, _muxer stays unset and control falls through to the common clean-up
        // with muxError.
        muxed = muxer->setup(_fileHandle, &muxError);
        if (muxed) {
            {
                std::lock_guard guard(_muxerLock);
                _muxer = std::move(muxer);
            }
            // A cancel that came before the muxer was known reaches it now.
            if (_cancelled.load() != 0)
                _muxer->cancel();
            // Runs without _muxerLock, otherwise cancel() would block until the work had ended.
            _muxer->work();
            std::lock_guard guard(_muxerLock);
            muxed = !_muxer->isCancelled() && _cancelled.load() == 0;
            // Taken back under the lock, so cancel() finds no muxer from here on; it is destroyed
            // after the lock is released.
            muxer = std::move(_muxer);
            // A requested cancel is reported first, then the muxer's own reason, and the general
            // message only when it gives none.
            if (!muxed && _cancelled.load() != 0)
                muxError = cancelledError();
            else if (!muxed && !muxer->failureReason(&muxError))
                muxError = makeFrameworkError(QStringLiteral("Failed to write samples into the mp4 file"),
                                              std::nullopt, KRErrorTrackWrite);
        }
    }
    // The importers are released, and no track keeps a record of them or of
    // the queues and converters of this save.
    _importers.clear();
    for (const auto& track : _tracks)
        track->clearMuxerHelper();
    if (!muxed) {
        removeAddedTracks(fed);
        closeFile();
        if (error)
            *error = muxError;
        return false;
    }

    // Removed tracks go only once the new ones are in, so a failed mux
    // leaves the file with everything it had.
    for (const auto& track : _tracksToBeDeleted)
        removeMuxedTrack(track);

    // Alters groups and enabled flags, so it has to run before the loop that writes the tracks.
    if (attribute(attributes, KRAlternateGroups))
        organizeAlternateGroups();
    refreshMovieDuration(_fileHandle);

    bool tracksWritten = true;
    KRError trackError;
    for (const auto& track : _tracks) {
        if (!track->isEdited())
            continue;
        // A failure ends the loop but not the save: the metadata is still written and the file
        // closed, and trackError is returned at the end.
        if (!track->writeToFile(_fileHandle, &trackError)) {
            tracksWritten = false;
            break;
        }
    }
    if (_metadata->isEdited())
        _metadata->writeMetadataWithFileHandle(_fileHandle);

    // Nothing is marked as saved before the close succeeds; on failure the pending deletions stay
    // queued and new tracks stay unmuxed.
    if (!closeFile()) {
        if (error)
            *error = makeFrameworkError(
                QStringLiteral("File excedes 4 GB."),
                QStringLiteral("The file is bigger than 4 GB, but it was created with 32bit data chunk offset.\n"
                               "Select 64bit data chunk offset in the save panel."),
                KRErrorFile);
        return false;
    }
    // The file now holds the new tracks and no longer the removed ones.
    _tracksToBeDeleted.clear();
    for (const auto& track : _tracks)
        if (track->Id() != 0)
            track->setMuxed(true);

    if (attribute(attributes, KRChaptersPreview) && !_tracks.empty()) {
        ChaptersPreviewMaker maker;
        {
            // Copied under the lock and called after its release, so a maker may run long or
            // install another without a deadlock. The file is closed by then, so it can be opened
            // again.
            std::lock_guard guard(previewLock());
            maker = previewMaker();
        }
        if (maker)
            maker(*this);
    }
    // Reached only after a successful close; the early returns above report failure through the
    // result and error alone.
    sendEndSave();
    if (!tracksWritten && error)
        *error = trackError;
    return tracksWritten;
}

void KRFile::removeMuxedTrack(const std::shared_ptr<KRTrack>& track)
{
    if (!_fileHandle)
        return;
    if (isExactly<KRChapterTrack>(*track)) {
        // When no chapters were removed, the track is deleted like any other.
        if (MP4DeleteChapters(_fileHandle, MP4ChapterKindAny, track->Id()) == MP4ChapterKindNone)
            MP4DeleteTrack(_fileHandle, track->Id());
    } else {
        MP4DeleteTrack(_fileHandle, track->Id());
    }
    refreshNextTrackId(_fileHandle);
    refreshMovieDuration(_fileHandle);
}

// Writes an optimized copy beside the file, movie.mp4 to movie.mp4.tmp, and renames it over the
// original, which stays as it was if a step fails. Unlike update(), it sends the end of the save
// on failure too.
bool KRFile::optimize()
{
    bool result = false;
    const QString current = _fileURL.toLocalFile();
    if (!current.isEmpty()) {
        const QFileInfo info(current);
        const QString temporary = info.dir().filePath(info.fileName() + QStringLiteral(".tmp"));
        const QByteArray from = QFile::encodeName(current);
        const QByteArray to = QFile::encodeName(temporary);
        result = runWithFileProgress([&] { return MP4Optimize(from.constData(), to.constData()); }, temporary,
                                     fileSize(current));
        if (result) {
            QFile::setPermissions(temporary, QFile::permissions(current));
            result = std::rename(to.constData(), from.constData()) == 0;
        }
        // Never a temporary file left behind.
        if (!result)
            QFile::remove(temporary);
    }
    sendEndSave();
    return result;
}

// ---- Archive -------------------------------------------------------------------------------------------

void KRFile::encodeWithCoder(KRKeyedArchiver& coder) const
{
    // Importers are left out, as update() reopens them from the tracks' source URLs. Pending
    // deletions are stored, so a restored object still carries them out on its next save.
    coder.encodeInt32(QStringLiteral("KRFileVersion"), 2);
    coder.encodeUrl(QStringLiteral("fileUrl"), _fileURL);
    coder.encodeObjectList(QStringLiteral("tracksToBeDeleted"), _tracksToBeDeleted);
    coder.encodeBool(QStringLiteral("hasFileRepresentation"), _hasFileRepresentation);
    coder.encodeObjectList(QStringLiteral("tracks"), _tracks);
    coder.encodeObject(QStringLiteral("metadata"), _metadata);
}

void KRFile::initWithCoder(KRKeyedUnarchiver& coder)
{
    _fileURL = coder.decodeUrl(QStringLiteral("fileUrl"));
    // Both lists name the concrete track classes, so a new track class has to be added to each.
    _tracksToBeDeleted =
        coder.decodeObjectListOfClasses<KRTrack, KRTrack, KRVideoTrack, KRAudioTrack, KRSubtitleTrack,
                                        KRClosedCaptionTrack, KRChapterTrack>(QStringLiteral("tracksToBeDeleted"));
    _hasFileRepresentation = coder.decodeBool(QStringLiteral("hasFileRepresentation"));
    _tracks = coder.decodeObjectListOfClasses<KRTrack, KRTrack, KRVideoTrack, KRAudioTrack, KRSubtitleTrack,
                                              KRClosedCaptionTrack, KRChapterTrack>(QStringLiteral("tracks"));
    if (auto metadata = coder.decodeObject<KRMetadata>(QStringLiteral("metadata")))
        _metadata = std::move(metadata);
    _importers.clear();
}
