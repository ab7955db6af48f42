/*
 * Holds a movie's tracks and metadata, loads them from an MP4 file, and saves edits back. Edits
 * change the objects in memory, and update carries them to disk: it muxes new tracks, deletes
 * removed ones, writes edited fields and closes the file. writeToUrl runs update on the object's
 * own file or on a replacement beside another destination, which it renames into place at the end.
 * _fileHandle is open only inside update. A cancel may arrive from another thread; it goes through
 * the _cancelled counter and through _muxer, which _muxerLock guards.
 */
#include "framework/model/KRFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <set>
#include <tuple>
#include <typeinfo>

#include "framework/model/KRAudioTrack.h"
#include "framework/model/KRChapterTrack.h"
#include "framework/mux/KRFileImporter.h"
#include "framework/base/KRFormats.h"
#include "framework/store/KRKeyedArchiver.h"
#include "framework/mux/KRMP4Utilities.h"
#include "framework/model/KRMetadata.h"
#include "framework/model/KRSubtitleTrack.h"
#include "framework/base/KRThread.h"
#include "framework/model/KRTrack.h"
#include "framework/model/KRVideoTrack.h"

namespace {

// Compares the object's real class, so an object of a derived class does not match. The static
// casts in this code rest on this test.
template <class T>
bool isExactly(const KRTrack& track)
{
    return typeid(track) == typeid(T);
}

// A key that is not in the map gives an invalid variant, which reads as false, so options are off
// unless set.
bool attribute(const QVariantMap& attributes, const QString& key)
{
    return attributes.value(key).toBool();
}

QByteArray pathOf(const QUrl& url)
{
    return url.toLocalFile().toUtf8();
}

// The size of the file a name stands for (links followed, so a file of this
// process reached through /proc counts too); 0 for none.
uint64_t fileSize(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

// Whether both names stand for one file on disk (device and inode, links
// followed), whatever their spelling.
bool sameFile(const QString& a, const QString& b)
{
    // A name that does not exist makes the answer false, so a destination yet to be created is not
    // taken for the current file.
    struct stat sa;
    struct stat sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

KRError cancelledError()
{
    return makeFrameworkError(QStringLiteral("The save was cancelled."),
                              QStringLiteral("The file keeps what it had before the save."), KRErrorSaveCancelled);
}

// Code 0 means that the system gave no reason, and the error is then built without one.
std::optional<QString> reasonFor(int code)
{
    return code != 0 ? std::optional<QString>(systemReasonText(code)) : std::nullopt;
}

// A file the library could not finish: past the reach of 32-bit chunk
// offsets, or for the system's reason (a full disk, the file-size limit, an
// I/O error).
KRError finishError(int code)
{
    if (code == EOVERFLOW)
        return makeFourGigabyteError();
    return makeFrameworkError(QStringLiteral("Unable to write the file"), reasonFor(code), KRErrorFile);
}

KRError createError(int code)
{
    return makeFrameworkError(QStringLiteral("Unable to create the file"), reasonFor(code), KRErrorFile);
}

KRError optimizeError()
{
    return makeFrameworkError(QStringLiteral("The file could not be optimized."), std::nullopt, KRErrorFile);
}

// Copies the file's bytes into the file the second name stands for, inside
// the kernel where the file systems allow it; stops early when `cancelled`
// is raised. False on failure or cancel, with the system's reason (0 for a
// cancel).
bool copyFileBytes(const QString& from, const QString& to, const std::atomic<int>& cancelled, int* errorCode)
{
    *errorCode = 0;
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *errorCode = errno;
        return false;
    }
    // The target is opened without O_CREAT, so it has to exist already; here it is the replacement
    // file that writeToUrl has created. Its old content is cut off.
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out < 0) {
        *errorCode = errno;
        ::close(in);
        return false;
    }
    // A cancel is seen between two steps: small enough that a slow disk
    // ends one soon, large enough that the calls cost nothing to speak of.
    constexpr size_t kStep = 4u << 20;
    bool inKernel = true;
    std::vector<char> buffer;
    bool copied = false;
    for (;;) {
        // Leaves with `copied` still false and the error code still 0, which is how a cancel
        // differs from a failure.
        if (cancelled.load() != 0)
            break;
        ssize_t n = -1;
        if (inKernel) {
            n = ::copy_file_range(in, nullptr, out, nullptr, kStep, 0);
            // These codes mean that the kernel cannot copy between these two files, so the loop
            // changes to plain reads and writes for good. The null offsets above make the kernel
            // move both descriptors' own positions, so the fallback carries on from the byte where
            // the kernel copy stopped.
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
                inKernel = false;
                continue;
            }
        } else {
            // The 1 MiB buffer is allocated only if the fallback is needed.
            if (buffer.empty())
                buffer.resize(1u << 20);
            n = ::read(in, buffer.data(), buffer.size());
            // write may take less than it is given. If 400 KiB of a 1 MiB block are accepted,
            // `done` moves on and the remaining 624 KiB are tried next.
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t put = ::write(out, buffer.data() + done, size_t(n - done));
                if (put < 0 && errno == EINTR)
                    continue;
                if (put <= 0) {
                    // A write of zero bytes sets no errno, so one is supplied; otherwise the
                    // failure would report a stale code or none. Setting n to -1 then hands the
                    // failure to the shared check below the branches.
                    if (put == 0)
                        errno = EIO;
                    n = -1;
                    break;
                }
                done += put;
            }
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *errorCode = errno;
            break;
        }
        // Reading nothing more is the end of the source, and the one way in which the copy counts
        // as complete.
        if (n == 0) {
            copied = true;
            break;
        }
    }
    // close can report a write error that the system had put off, so a complete copy may still
    // turn into a failure here. After an earlier failure its result is ignored, which keeps the
    // first reason.
    if (::close(out) != 0 && copied) {
        *errorCode = errno;
        copied = false;
    }
    ::close(in);
    return copied;
}

// Guards the maker below, which all KRFile objects of the process share.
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

// The metadata object exists from the start, because update asks it whether it was edited without
// testing for null.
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
    // A file of the QuickTime brand is refused with the same null result as one that cannot be
    // read. Brands have four characters, hence the two spaces.
    if (MP4GetStringProperty(handle, "ftyp.majorBrand", &brand) && brand && std::strcmp(brand, "qt  ") == 0) {
        MP4Close(handle, 0);
        return nullptr;
    }

    auto file = std::make_shared<KRFile>(delegate);
    file->_fileURL = url;
    file->_hasFileRepresentation = true;
    const uint32_t count = MP4GetNumberOfTracks(handle, nullptr, 0);
    // Read before the loop because the handler alone does not settle it: a "text" track becomes a
    // chapter track only if it is the one referenced for chapters, and any other is kept as a
    // plain track.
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
    // Waits until all tracks are loaded, since a reference may name a track that comes later in
    // the file.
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

// Tracks not yet written have id 0, so asking for 0 may return the first of those.
// reconnectReferences skips ids of 0 for that reason.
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

void KRFile::addTrack(const std::shared_ptr<KRTrack>& track)
{
    // The id so far belongs to the source, and the importer side still needs it, so it moves to
    // the source id before it is cleared. Id 0 and the lowered muxed flag mark the track as new
    // for the next update.
    track->setSourceId(track->Id());
    track->setId(0);
    track->setMuxed(false);
    track->setIsEdited(true);
    track->setLanguage(track->language());
    track->setName(track->name());

    // The list takes one chapter track at a time: an added one displaces the first already there
    // and goes to the end.
    if (isExactly<KRChapterTrack>(*track)) {
        const auto old = std::find_if(_tracks.begin(), _tracks.end(),
                                      [](const auto& t) { return isExactly<KRChapterTrack>(*t); });
        if (old != _tracks.end())
            _tracks.erase(old);
    }

    if (mustConvertFormat(track->format()) || track->needConversion()) {
        track->setNeedConversion(true);
        // The source format has to be noted before setFormat replaces it further down.
        track->setSourceFormat(track->format());
        if (isExactly<KRAudioTrack>(*track)) {
            auto& audio = static_cast<KRAudioTrack&>(*track);
            audio.setFormat(KRFormatNameAAC);
            // The source count is taken before the channels change. Six channels with the Pro
            // Logic II mixdown give a source count of 6 and an output of 2; an empty mixdown keeps
            // 6. A mono source stays at 1 whatever the mixdown.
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
        // Tracks from the same source path share one importer, the first one registered. The
        // helper holds it weakly, so the entry in _importers is what keeps it alive until update
        // has used it.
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
    // The set sorts the indexes and drops duplicates; those beyond the list are left out.
    std::set<uint32_t> ordered;
    for (uint32_t index : indexes)
        if (index < _tracks.size())
            ordered.insert(index);
    for (uint32_t index : ordered) {
        const std::shared_ptr<KRTrack> removed = _tracks[index];
        // Only a track that is in the file needs deleting there, and that waits for the next
        // update. A track never written just leaves the list.
        if (removed->muxed())
            _tracksToBeDeleted.push_back(removed);
        // References to the removed track are cleared explicitly. The deletion list keeps a muxed
        // track alive, so a weak pointer to it would not expire by itself and its id would be
        // written as a reference to a deleted track.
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
    // Erases from the highest index down, so the lower ones stay right: for 1 and 3, erasing 3
    // first leaves 1 where it was.
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it)
        _tracks.erase(_tracks.begin() + *it);
}

void KRFile::moveTrackAtIndex(uint32_t from, uint32_t to)
{
    if (from >= _tracks.size())
        return;
    const std::shared_ptr<KRTrack> track = _tracks[from];
    _tracks.erase(_tracks.begin() + from);
    // `to` names a gap in the list as it was before the move. Moving 0 to 2 in A, B, C first
    // leaves B, C; the gap has shifted down by one, so A goes in at 1 and the result is B, A, C.
    // Moving 2 to 0 needs no shift and gives C, A, B. The limit on the next line turns a target
    // past the end into an append.
    size_t at = (from < to || to > _tracks.size()) ? size_t(to) - 1 : size_t(to);
    at = std::min(at, _tracks.size());
    _tracks.insert(_tracks.begin() + qsizetype(at), track);
}

// Replaces stored ids by pointers to the tracks that bear them. An id that no track bears gives a
// null pointer, and since the setters also clear the id, the reference is then gone.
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
    // The first enabled track of the kind stays on and later ones are switched off, so off, on, on
    // becomes off, on, off. If none was on, the first track is switched on.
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
    // The chapter track stays disabled, whatever was set on it before.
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

// The muxer reports here, since update hands this object to it as its delegate.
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
    // The counter is raised before the lock is taken, and update looks at it after publishing the
    // muxer. So either this call finds the muxer, or update sees the raised counter and cancels
    // it; a cancel between the two steps is not lost.
    _cancelled.fetch_add(1);
    std::lock_guard guard(_muxerLock);
    if (_muxer)
        _muxer->cancel();
}

// Runs `work` on a thread of its own while the calling thread reports progress from the size of
// the growing file: 50 MB of a total of 200 MB is 25 percent. The delegate is therefore called on
// the caller's thread.
bool KRFile::runWithFileProgress(const QString& name, const std::function<bool()>& work, const QString& growing,
                                 uint64_t total)
{
    // What the worker hands back; the wait between two reports ends as
    // soon as it has ended.
    std::mutex lock;
    std::condition_variable ended;
    bool finished = false;
    bool result = false;
    std::exception_ptr failure;
    KRThread worker(name, [&] {
        bool answer = false;
        std::exception_ptr thrown;
        // An exception is caught on the worker and carried to the calling thread, which throws it
        // again after the join.
        try {
            answer = work();
        } catch (...) {
            thrown = std::current_exception();
        }
        std::lock_guard guard(lock);
        result = answer;
        failure = thrown;
        finished = true;
        ended.notify_all();
    });
    std::unique_lock guard(lock);
    while (!finished) {
        // The lock is released while reporting, so a slow delegate does not keep the worker from
        // handing over its result.
        guard.unlock();
        // An empty source has nothing to measure the copy by.
        const float percent = total == 0 ? 0.0f : float(double(fileSize(growing)) / double(total) * 100.0);
        sendProgress(percent);
        guard.lock();
        // Reports come about every 450 ms, but the end of the work wakes the wait at once. The
        // predicate covers a worker that finished between the unlock and the wait.
        ended.wait_for(guard, std::chrono::milliseconds(450), [&] { return finished; });
    }
    guard.unlock();
    // The worker uses the mutex, the condition and the result variables of this call, so it has to
    // be joined before they go out of scope.
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

bool KRFile::writeToUrl(const QUrl& url, const QVariantMap& attributes, KRError* error)
{
    if (url.isEmpty()) {
        if (error)
            *error = makeFrameworkError(QStringLiteral("Invalid path."),
                                        QStringLiteral("The destination path cannot be empty."), KRErrorFile);
        return false;
    }
    // Forgets a cancel from an earlier save. It is done here and not in update, which would
    // otherwise wipe out a cancel that came during the copy.
    _cancelled.store(0);
    const QString destination = url.toLocalFile();
    const bool optimizing = attribute(attributes, KROptimize);

    // The object's own file, under whatever name: an update in place.
    if (_hasFileRepresentation && (url == _fileURL || sameFile(_fileURL.toLocalFile(), destination))) {
        // The new spelling of the name is kept, as both stand for the same file.
        _fileURL = url;
        if (!update(attributes, error))
            return false;
        if (optimizing && !optimize()) {
            if (error)
                *error = optimizeError();
            return false;
        }
        return true;
    }

    // Any other file is written beside the destination, and the whole save
    // runs on that new file; the destination is touched only by the rename
    // at the end.
    MP4ReplacementRef replacement = MP4CreateReplacement(QFile::encodeName(destination).constData());
    if (!replacement) {
        if (error)
            *error = createError(MP4GetLastErrorCode());
        return false;
    }
    const QString written = QFile::decodeName(MP4GetReplacementName(replacement));

    // What the save changes in the object, given back when it fails.
    const QUrl previousURL = _fileURL;
    const bool previousRepresentation = _hasFileRepresentation;
    const std::vector<std::shared_ptr<KRTrack>> previousDeleted = _tracksToBeDeleted;
    // update changes ids and muxed flags to fit the file it writes. If that file is thrown away,
    // the tracks have to return to the values that fit the previous one, or a later save would
    // address tracks that are not there.
    std::vector<std::tuple<std::shared_ptr<KRTrack>, uint32_t, bool>> previousTracks;
    for (const auto& track : _tracks)
        previousTracks.emplace_back(track, track->Id(), track->muxed());
    // Each failure from here on leaves through this function. It holds `replacement` by reference
    // and so releases whichever replacement is current at that moment.
    const auto fail = [&](const KRError& reason) {
        MP4ReleaseReplacement(replacement);
        _fileURL = previousURL;
        _hasFileRepresentation = previousRepresentation;
        _tracksToBeDeleted = previousDeleted;
        for (const auto& [track, id, muxed] : previousTracks) {
            track->setId(id);
            track->setMuxed(muxed);
        }
        if (error)
            *error = reason;
        return false;
    };

    // An object that already has a file starts from a full copy of it; update then adds and
    // deletes inside the copy, and the original stays as it was.
    if (_hasFileRepresentation) {
        const QString source = _fileURL.toLocalFile();
        int copyCode = 0;
        const bool copied = runWithFileProgress(
            QStringLiteral("File Copy"), [&] { return copyFileBytes(source, written, _cancelled, &copyCode); }, written,
            fileSize(source));
        if (!copied)
            return fail(_cancelled.load() != 0 ? cancelledError() : createError(copyCode));
    } else {
        // A new file, its brands by the destination's extension.
        const QString extension = QFileInfo(destination).suffix();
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
        MP4FileRef created = MP4CreateEx(QFile::encodeName(written).constData(), flags, 1, 1, major, 0,
                                         compatible.data(), uint32_t(compatible.size()));
        if (!created)
            return fail(createError(MP4GetLastErrorCode()));
        // Sets the movie's time scale to 600 units a second.
        MP4SetTimeScale(created, 600);
        // Closed again at once, because update opens the file itself by name.
        if (!MP4Close(created, 0))
            return fail(createError(MP4GetLastErrorCode()));
    }

    // The update, its chapter previews among it, reads and writes the new
    // file by its name.
    _fileURL = QUrl::fromLocalFile(written);
    KRError updateError;
    if (!update(attributes, &updateError))
        return fail(updateError);

    if (optimizing) {
        // A second replacement is needed, since the optimizer reads the first one while it writes.
        MP4ReplacementRef optimized = MP4CreateReplacement(QFile::encodeName(destination).constData());
        if (!optimized)
            return fail(createError(MP4GetLastErrorCode()));
        const bool optimizedWell = optimizeInto(written, optimized);
        // update has already sent this once, so a delegate hears the end of a save twice when it
        // is optimized.
        sendEndSave();
        if (!optimizedWell) {
            MP4ReleaseReplacement(optimized);
            return fail(optimizeError());
        }
        // The optimized file is the one that takes the destination's place.
        MP4ReleaseReplacement(replacement);
        // From here on the failure function and the commit work on the optimized file.
        replacement = optimized;
    }

    // A cancel that came after the samples were written still keeps the
    // destination as it was.
    if (_cancelled.load() != 0)
        return fail(cancelledError());
    if (!MP4CommitReplacement(replacement))
        return fail(createError(MP4GetLastErrorCode()));
    MP4ReleaseReplacement(replacement);
    // Takes the destination's name only after the rename, so the object does not claim a file that
    // was never put in place.
    _fileURL = url;
    _hasFileRepresentation = true;
    return true;
}

// Saves into the current file without a replacement, so a failure partway is not undone by
// discarding a copy as in writeToUrl.
bool KRFile::updateMP4FileWithAttributes(const QVariantMap& attributes, KRError* error)
{
    _cancelled.store(0);
    return update(attributes, error);
}

bool KRFile::closeFile(int* errorCode)
{
    // The member is cleared before closing, so the handle is not used again even when the close
    // fails. The library's error code is read only after a failure.
    MP4FileRef handle = _fileHandle;
    _fileHandle = nullptr;
    const bool closed = MP4Close(handle, 0);
    if (errorCode)
        *errorCode = closed ? 0 : MP4GetLastErrorCode();
    return closed;
}

void KRFile::removeAddedTracks(const std::vector<std::shared_ptr<KRTrack>>& added)
{
    for (const auto& track : added) {
        // A non-zero id with the muxed flag still down marks a track that this save created. Its
        // id returns to 0, so another attempt starts it afresh; tracks the file held before are
        // not touched.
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
    _warnings.clear();
    _fileHandle = MP4Modify(pathOf(_fileURL).constData());
    if (!_fileHandle) {
        // The library refuses a file that another editor has open at once
        // (errno EBUSY); that one is fine, only busy, and says so.
        const bool busy = errno == EBUSY;
        // The error for any other cause carries no reason text.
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
        // A new track may have lost its importer, for instance after an earlier save cleared the
        // helpers or after the object was read from an archive. The source is then opened again,
        // once per path. Chapter tracks are exempt, as they carry their chapters in memory.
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
                // Nothing has been added yet at this point, so closing is enough and no tracks
                // need taking out.
                closeFile();
                return false;
            }
            helper->importer = importer;
        }
        if (helper->importer.lock())
            fed.push_back(track);
    }

    bool muxed = true;
    KRError muxError;
    std::vector<KRMuxer::EncoderDelay> encoderDelays;
    // Why the muxer left tracks out, asked before it goes.
    std::vector<std::pair<const KRTrack*, QString>> skipped;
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
        // If the setup fails, the muxer is never published and muxError holds the reason; the
        // common cleanup further down removes any tracks it had created.
        muxed = muxer->setup(_fileHandle, &muxError);
        if (muxed) {
            {
                std::lock_guard guard(_muxerLock);
                _muxer = std::move(muxer);
            }
            // A cancel that came before the muxer was known reaches it now.
            if (_cancelled.load() != 0)
                _muxer->cancel();
            // Runs without the lock, so that cancel can take it and reach the muxer while it
            // works.
            _muxer->work();
            std::lock_guard guard(_muxerLock);
            muxed = !_muxer->isCancelled() && _cancelled.load() == 0;
            // Taking the muxer back under the lock means that a later cancel finds none there; the
            // object is then destroyed at the end of this block. Warnings, encoder delays and skip
            // reasons are therefore fetched now.
            muxer = std::move(_muxer);
            _warnings = muxer->warnings();
            encoderDelays = muxer->encoderDelays();
            for (const auto& track : fed) {
                const QString reason = muxer->skipReason(*track);
                if (!reason.isEmpty())
                    skipped.emplace_back(track.get(), reason);
            }
            // The reasons have an order: a cancel by the user first, then the muxer's own failure,
            // then a general message.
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
        // The file is changed in place, so the tracks added by the failed mux are taken out before
        // it is closed.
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

    // Comes before the loop that writes the tracks, so the groups and enabled flags it sets reach
    // the file in this same save.
    if (attribute(attributes, KRAlternateGroups))
        organizeAlternateGroups();
    refreshMovieDuration(_fileHandle);

    bool tracksWritten = true;
    KRError trackError;
    for (const auto& track : _tracks) {
        if (!track->isEdited())
            continue;
        // The first failure ends the loop but not the save: the metadata is still written, the
        // file is closed properly, and the error is returned at the end.
        if (!track->writeToFile(_fileHandle, &trackError)) {
            tracksWritten = false;
            // A track the muxer left out keeps its kind's error, told which
            // track it is and why, so that the user can leave it out and
            // save again.
            for (const auto& [left, reason] : skipped) {
                if (left != track.get())
                    continue;
                const QString kind = track->defaultName().toLower();
                const QString source = QFileInfo(track->sourceURL().toLocalFile()).fileName();
                trackError = makeFrameworkError(
                    trackError.localizedDescription(),
                    QStringLiteral("The %1 \"%2\" (%3) from \"%4\" was left out of the file: %5. Untick it and "
                                   "save again.")
                        .arg(kind, track->name(), track->format(), source, reason),
                    trackError.code());
            }
            break;
        }
    }
    // The encoders' priming is hidden last, so that it moves whatever edits
    // the importer and the track's start offset gave the track.
    for (const auto& delayed : encoderDelays)
        if (delayed.track->Id() != 0)
            hideEncoderDelay(_fileHandle, delayed.track->Id(), delayed.delay, delayed.length);
    // The edits just made can alter how long a track plays, so the movie's duration is worked out
    // again.
    if (!encoderDelays.empty())
        refreshMovieDuration(_fileHandle);
    if (_metadata->isEdited())
        _metadata->writeMetadataWithFileHandle(_fileHandle);

    int closeCode = 0;
    // After a failed close the muxed flags and the deletion list stay as they were, so the object
    // does not take the changes as saved.
    if (!closeFile(&closeCode)) {
        if (error)
            *error = finishError(closeCode);
        return false;
    }
    // The file now holds the new tracks and no longer the removed ones.
    _tracksToBeDeleted.clear();
    // A track that ended with id 0, such as a chapter track with no chapters, is not in the file
    // and remains new.
    for (const auto& track : _tracks)
        if (track->Id() != 0)
            track->setMuxed(true);

    if (attribute(attributes, KRChaptersPreview) && !_tracks.empty()) {
        // The maker is copied under the lock and called outside it, so a long run does not hold up
        // setChaptersPreviewMaker. By now the file is closed, and the maker can open it by name.
        ChaptersPreviewMaker maker;
        {
            std::lock_guard guard(previewLock());
            maker = previewMaker();
        }
        if (maker)
            maker(*this);
    }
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
        // For a chapter track both chapter forms are removed together. If the library finds no
        // chapters to delete, the track is removed like any other.
        if (MP4DeleteChapters(_fileHandle, MP4ChapterKindAny, track->Id()) == MP4ChapterKindNone)
            MP4DeleteTrack(_fileHandle, track->Id());
    } else {
        MP4DeleteTrack(_fileHandle, track->Id());
    }
    refreshNextTrackId(_fileHandle);
    refreshMovieDuration(_fileHandle);
}

bool KRFile::optimizeInto(const QString& from, MP4ReplacementRef replacement)
{
    const QByteArray source = QFile::encodeName(from);
    // The progress total is the size of the source, so the percentage is an estimate: the
    // optimized file need not come out equally long.
    const char* target = MP4GetReplacementName(replacement);
    const bool result =
        target && runWithFileProgress(
                      QStringLiteral("Optimizer"), [&] { return MP4Optimize(source.constData(), target); },
                      QFile::decodeName(target), fileSize(from));
    return result;
}

bool KRFile::optimize()
{
    const QString current = _fileURL.toLocalFile();
    MP4ReplacementRef replacement =
        current.isEmpty() ? nullptr : MP4CreateReplacement(QFile::encodeName(current).constData());
    if (!replacement) {
        sendEndSave();
        return false;
    }
    // Written beside the file, with its permissions, and put in its place
    // only when complete.
    const bool result = optimizeInto(current, replacement) && MP4CommitReplacement(replacement);
    MP4ReleaseReplacement(replacement);
    sendEndSave();
    return result;
}

// ---- Archive -------------------------------------------------------------------------------------------

void KRFile::encodeWithCoder(KRKeyedArchiver& coder) const
{
    // Importers and muxer helpers are not archived. A new track keeps its place in the list, and
    // update opens its source again when the object is saved.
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
    // Both lists name the classes that initWithExistingFile creates, since a list may mix them and
    // each entry has to come back as its own class.
    _tracksToBeDeleted =
        coder.decodeObjectListOfClasses<KRTrack, KRTrack, KRVideoTrack, KRAudioTrack, KRSubtitleTrack,
                                        KRClosedCaptionTrack, KRChapterTrack>(QStringLiteral("tracksToBeDeleted"));
    _hasFileRepresentation = coder.decodeBool(QStringLiteral("hasFileRepresentation"));
    _tracks = coder.decodeObjectListOfClasses<KRTrack, KRTrack, KRVideoTrack, KRAudioTrack, KRSubtitleTrack,
                                              KRClosedCaptionTrack, KRChapterTrack>(QStringLiteral("tracks"));
    // Without archived metadata the empty object from the constructor stays, so _metadata is not
    // null afterwards either.
    if (auto metadata = coder.decodeObject<KRMetadata>(QStringLiteral("metadata")))
        _metadata = std::move(metadata);
    _importers.clear();
}
