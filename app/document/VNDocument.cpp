/*
 * Keeps one file object, an undo stack and a change count in step and announces changes to them by
 * signals. Opening, reverting and the read-back after a save all go through openFile and
 * setMp4File, which also drops the undo history. A save runs on a worker thread while a local
 * event loop keeps the interface alive; the result comes back through a shared SaveRun, and
 * endOfSave then reloads the file and clears the count. Track commands edit the file object
 * directly, emit a refresh signal and, except for moving a track, add to the count.
 */
#include "app/document/VNDocument.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <optional>
#include <thread>

#include "app/common/VNPowerInhibitor.h"
#include "app/common/VNQueueLink.h"
#include "framework/model/KRChapterTrack.h"
#include "framework/base/KRFormats.h"
#include "framework/mux/KRMP4Utilities.h"
#include "framework/model/KRMetadata.h"
#include "framework/store/KRSettings.h"
#include "framework/model/KRSubtitleTrack.h"
#include "framework/model/KRTrack.h"
#include "framework/model/KRVideoTrack.h"

namespace {

// The error of a document that cannot be read: the system's status domain,
// "unimplemented", no user information.
const QString kStatusErrorDomain = QStringLiteral("NSOSStatusErrorDomain");
constexpr qint32 kUnimplementedStatus = -4;

// A file object's tracks hold more bytes than 32-bit chunk offsets reach
// comfortably: the save panel then asks for 64-bit offsets.
constexpr uint64_t k64BitDataThreshold = 4200000000ull;

// Compares only what follows the last dot, without the dot and in any case: "tags.en.NFO" matches
// "nfo".
bool extensionIs(const QUrl& url, std::initializer_list<const char*> extensions)
{
    const QString extension = QFileInfo(url.path()).suffix();
    for (const char* candidate : extensions)
        if (extension.compare(QLatin1String(candidate), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

}  // namespace

VNDocument::VNDocument(QObject* parent)
    : QObject(parent)
    , _mp4File(std::make_shared<KRFile>(this))
{
    // A push, undo or redo moves the stack's index, and this connection turns the move into change
    // counts. Code that pushes a command must not count the change itself as well.
    connect(&_undoStack, &QUndoStack::indexChanged, this, &VNDocument::onUndoIndexChanged);
}

VNDocument::~VNDocument()
{
    // A file object kept alive by someone else (a queue item) no longer
    // reports here.
    if (_mp4File && _mp4File->delegate() == this)
        _mp4File->setDelegate(nullptr);
}

// ---- Document life ------------------------------------------------------------------------------

bool VNDocument::openFile(const QUrl& url, std::shared_ptr<KRFile>* file, KRError* error)
{
    *file = KRFile::initWithExistingFile(url, this);
    if (*file)
        return true;
    if (error)
        *error = KRError(kStatusErrorDomain, kUnimplementedStatus, {});
    return false;
}

// The new file is opened before anything is replaced, so a failure leaves the current file object,
// undo history and change count as they were.
bool VNDocument::readFromURL(const QUrl& url, KRError* error)
{
    std::shared_ptr<KRFile> file;
    if (!openFile(url, &file, error))
        return false;
    setMp4File(file);
    // setMp4File leaves the change count alone, so it is cleared here, once the new file object is
    // in place.
    updateChangeCount(VNChangeType::Cleared);
    return true;
}

bool VNDocument::revertToContentsOfURL(const QUrl& url, KRError* error)
{
    std::shared_ptr<KRFile> file;
    if (!openFile(url, &file, error))
        return false;
    setMp4File(file);
    updateChangeCount(VNChangeType::Cleared);
    return true;
}

// Unlike the two readers above, it leaves the change count to its caller; endOfSave clears it
// afterwards.
void VNDocument::reloadFile(const QUrl& url)
{
    if (url.isEmpty())
        return;
    std::shared_ptr<KRFile> file;
    if (!openFile(url, &file, nullptr)) {
        emit closeRequested();
        return;
    }
    setMp4File(file);
}

void VNDocument::setMp4File(std::shared_ptr<KRFile> file)
{
    // The old object is detached only while it still reports here, since it may live on with
    // another owner and another delegate. Setting the same object again skips this.
    if (_mp4File && _mp4File != file && _mp4File->delegate() == this)
        _mp4File->setDelegate(nullptr);
    // Taken before the object is replaced, because fileURL() reads from the current one; the
    // comparison at the end needs the old value.
    const QUrl before = fileURL();
    _mp4File = std::move(file);
    if (_mp4File)
        _mp4File->setDelegate(this);
    // Undo commands refer to the tracks of the old object.
    clearUndoHistory();
    emit tracksChanged();
    if (fileURL() != before)
        emit fileURLChanged(fileURL());
}

QUrl VNDocument::fileURL() const
{
    // A file object that has not been written yet has no file on disk, and the document then
    // counts as untitled.
    if (!_mp4File || !_mp4File->hasFileRepresentation())
        return QUrl();
    return _mp4File->URL();
}

QString VNDocument::displayName() const
{
    const QUrl url = fileURL();
    if (url.isEmpty())
        return tr("Untitled");
    return QFileInfo(url.toLocalFile()).fileName();
}

// ---- Changes --------------------------------------------------------------------------------------

void VNDocument::updateChangeCount(VNChangeType change)
{
    // The signal goes out only when the edited state flips: going from 1 to 2 changes is silent,
    // going from 1 to 0 is announced.
    const bool wasEdited = isDocumentEdited();
    switch (change) {
    case VNChangeType::Done:
        _changeCount++;
        break;
    case VNChangeType::Undone:
        _changeCount--;
        break;
    case VNChangeType::Cleared:
        _changeCount = 0;
        break;
    }
    if (wasEdited != isDocumentEdited())
        emit editedChanged(isDocumentEdited());
}

// Turns a move of the undo index into single changes. From 2 to 5 the delta is 3 and counts three
// changes done; from 5 to 4 it is -1 and counts one undone. One of the two loops always runs zero
// times.
void VNDocument::onUndoIndexChanged(int index)
{
    const int delta = index - _undoIndex;
    // Stored even while counting is switched off, so the next delta starts from the stack's real
    // position.
    _undoIndex = index;
    if (_ignoreUndoIndex)
        return;
    for (int i = 0; i < delta; i++)
        updateChangeCount(VNChangeType::Done);
    for (int i = 0; i > delta; i--)
        updateChangeCount(VNChangeType::Undone);
}

void VNDocument::clearUndoHistory()
{
    // Clearing a stack moves its index back to 0. Without the flag, dropping three applied
    // commands would count as three undone changes and could make an edited document look
    // unedited.
    _ignoreUndoIndex = true;
    _undoStack.clear();
    _undoIndex = _undoStack.index();
    _ignoreUndoIndex = false;
}

// ---- Saving -----------------------------------------------------------------------------------------

QVariantMap VNDocument::saveAttributes(VNSaveOperation operation, bool data64, bool time64) const
{
    const KRSettings& settings = KRSettings::standard();
    QVariantMap attributes;
    if (settings.boolForKey(QStringLiteral("chaptersPreviewTrack")))
        attributes.insert(KRChaptersPreview, true);
    if (settings.boolForKey(QStringLiteral("VNOrganizeAlternateGroups")))
        attributes.insert(KRAlternateGroups, true);
    // The 64-bit choices come from the save panel, so a plain Save leaves them out even when they
    // are still set from an earlier Save As.
    if (operation == VNSaveOperation::SaveAs) {
        if (data64)
            attributes.insert(KR64BitData, true);
        if (time64)
            attributes.insert(KR64BitTime, true);
    }
    return attributes;
}

void VNDocument::setSaveOptions(bool data64, bool time64)
{
    _saveData64 = data64;
    _saveTime64 = time64;
}

namespace {

// What the save's worker and the interface thread share. The worker writes
// the result, then `done`; the interface thread reads the result only after
// it has seen `done`. `loop` is touched on the interface thread only.
struct SaveRun {
    bool success = false;
    KRError error;
    QStringList warnings;
    std::atomic<bool> done{false};
    QEventLoop* loop = nullptr;
};

}  // namespace

// Blocks its caller until the worker has ended, yet events keep being handled in the local loop,
// so other document code can run in the middle of this call. All signals are emitted on the
// calling thread.
bool VNDocument::writeSafelyToURL(const QUrl& url, VNSaveOperation operation, KRError* error)
{
    // The local loop still delivers commands, so a second save can be asked for during the first.
    // It is refused without any signal, and the error is left untouched.
    if (_saving)
        return false;
    // Settings, options and the optimize flag are read here on the interface thread and handed to
    // the worker as copies, so later changes to them do not reach a running save.
    const QVariantMap attributes = saveAttributes(operation, _saveData64, _saveTime64);
    const bool optimize = _optimize;
    // The worker's own reference keeps the file object alive until the work ends, whatever happens
    // to the document's.
    std::shared_ptr<KRFile> file = _mp4File;

    _saving = true;
    // Reset before the worker starts; a request left from an earlier save would otherwise make the
    // timer below cancel this one.
    _cancelRequested = false;
    emit saveStarted(QStringLiteral("Saving…"));
    std::optional<VNPowerInhibitor> inhibitor(std::in_place, QStringLiteral("Vantrel Save Operation"));

    // Shared ownership, because the queued quit call can still be waiting in the event queue after
    // this function has returned.
    auto run = std::make_shared<SaveRun>();
    QEventLoop loop;
    run->loop = &loop;
    // The worker only passes this pointer on; it is tested and used in a call queued to the
    // application's thread, so a document gone by then is skipped.
    QPointer<VNDocument> self(this);
    std::thread worker([run, file, url, operation, attributes, optimize, self] {
        KRError workError;
        bool success = false;
        switch (operation) {
        case VNSaveOperation::Save:
            success = file->updateMP4FileWithAttributes(attributes, &workError);
            break;
        case VNSaveOperation::SaveAs:
            success = file->writeToUrl(url, attributes, &workError);
            break;
        case VNSaveOperation::SaveTo:
        case VNSaveOperation::Autosave:
            break;
        }
        // Optimizing rewrites what was saved; after a failed save there is
        // nothing new to rewrite.
        if (optimize && success) {
            QMetaObject::invokeMethod(
                qApp,
                [self] {
                    if (self)
                        emit self->saveLabelChanged(QStringLiteral("Optimizing…"));
                },
                Qt::QueuedConnection);
            if (!file->optimize()) {
                success = false;
                workError = makeFrameworkError(QStringLiteral("The file could not be optimized."),
                                               QStringLiteral("The saved file was kept as it was written."),
                                               KRErrorFile);
            }
        }
        run->success = success;
        run->error = workError;
        // Warnings are collected only for a successful save; a failed one is described by its
        // error.
        if (success)
            run->warnings = file->warnings();
        // Release pairs with the acquire loads on the interface thread: whoever sees true here
        // also sees the success, error and warnings written before it. It must stay the last write
        // to the result.
        run->done.store(true, std::memory_order_release);
        // The quit travels through the event queue because quitting a loop that has not started
        // yet has no effect. If the work ends between the check of done and exec(), the queued
        // call is still waiting and ends the loop once it runs.
        QMetaObject::invokeMethod(
            qApp,
            [run] {
                if (run->loop)
                    run->loop->quit();
            },
            Qt::QueuedConnection);
    });

    // A cancel that reaches the file object before its save has begun is
    // forgotten when the save begins: it is sent again until the work ends.
    QTimer resendCancel;
    resendCancel.setInterval(100);
    // Runs on the interface thread from within the local loop, so it fires only while that loop is
    // turning.
    connect(&resendCancel, &QTimer::timeout, this, [this, file] {
        if (_cancelRequested.load())
            file->cancel();
    });
    resendCancel.start();

    // A very short save may be finished already, and then the loop is not entered at all.
    if (!run->done.load(std::memory_order_acquire))
        loop.exec();
    resendCancel.stop();
    // The loop only ends early when the whole program is told to exit: the
    // save is then cancelled. Either way the worker has ended or ends soon,
    // and it never waits for this thread.
    if (!run->done.load(std::memory_order_acquire))
        file->cancel();
    // The thread must be joined before its object is destroyed, or the program would terminate.
    // After it, the result can be read without further synchronization.
    worker.join();
    // The loop is a local of this function. A quit call that is still queued, as when the loop was
    // skipped, then finds null and does nothing.
    run->loop = nullptr;
    // Released as soon as the work has ended, before the file is read back and before any error is
    // shown.
    inhibitor.reset();

    // The request is used up by the save that carried it out, successful or not. One made during a
    // save that started without it stays for the next save.
    if (optimize)
        _optimize = false;
    _saving = false;
    if (error)
        *error = run->error;
    // Comes after _saving is reset, so slots of saveEnded already see the document as idle and may
    // start another save.
    endOfSave(url, run->success, run->error);
    // Saved, but not whole: the user hears what was lost.
    if (run->success && !run->warnings.isEmpty())
        emit errorPresented(makeFrameworkError(
            QStringLiteral("The file was saved, but not all of its sources could be read."),
            run->warnings.join(QLatin1Char('\n')), KRErrorSaveWarnings));
    return run->success;
}

void VNDocument::endOfSave(const QUrl& url, bool success, const KRError& error)
{
    // Sent before the file is read back, so a listener hears of the end while the document still
    // holds the object that was saved. After a failure nothing more happens, and the edits and the
    // change count stay.
    emit saveEnded(success, error);
    if (!success)
        return;
    // The file is read back, so ids, sizes and flags come from it.
    reloadFile(url);
    updateChangeCount(VNChangeType::Cleared);
}

void VNDocument::cancelSaveOperation()
{
    if (!_saving)
        return;
    // The flag is set besides the direct call because that call alone can come too early; the
    // timer in writeSafelyToURL repeats it while the flag is set.
    _cancelRequested = true;
    _mp4File->cancel();
}

bool VNDocument::saveAndOptimize(KRError* error)
{
    // Passes only for an unedited document with a file on disk, so the save writes over its own
    // URL. A refusal leaves the error untouched.
    if (!validateAction(VNDocumentAction::SaveAndOptimize, -1))
        return false;
    _optimize = true;
    return writeSafelyToURL(fileURL(), VNSaveOperation::Save, error);
}

// Collects the panel's starting values without changing the document. The stored extension takes
// precedence over the default format: with "m4a" stored the index becomes 2, while an extension
// outside the three known ones is still allowed but keeps the default index.
VNSavePanelSetup VNDocument::prepareSavePanel() const
{
    const KRSettings& settings = KRSettings::standard();
    VNSavePanelSetup setup;
    setup.formatIndex = int(settings.integerForKey(QStringLiteral("defaultSaveFormat")));
    if (settings.value(QStringLiteral("VNSaveFormat")).isValid()) {
        setup.allowedExtension = settings.stringForKey(QStringLiteral("VNSaveFormat"));
        // The format box says what the name and the filter say.
        if (const int index = saveFormatForExtension(setup.allowedExtension); index >= 0)
            setup.formatIndex = index;
    }
    // The first track that knows its source names the file: a source "Film.part1.mkv" proposes
    // "Film.part1", since only the last suffix is cut. With no such track the name stays empty.
    for (const auto& track : _mp4File->tracks()) {
        if (track->sourceURL().isEmpty())
            continue;
        setup.defaultName = QFileInfo(track->sourceURL().path()).completeBaseName();
        break;
    }
    setup.check64BitData = _mp4File->dataSize() > k64BitDataThreshold;
    return setup;
}

QString VNDocument::extensionForSaveFormat(int index)
{
    switch (index) {
    case 1:
        return QStringLiteral("mp4");
    case 2:
        return QStringLiteral("m4a");
    // Index 0 and any unknown index both give "m4v", so a setting out of range still leads to a
    // usable extension.
    default:
        return QStringLiteral("m4v");
    }
}

int VNDocument::saveFormatForExtension(const QString& extension)
{
    // Asks extensionForSaveFormat for the indexes 0 to 2, so both directions share one table. A
    // format added there needs this bound raised too.
    for (int index = 0; index < 3; index++)
        if (extension.compare(extensionForSaveFormat(index), Qt::CaseInsensitive) == 0)
            return index;
    return -1;
}

QUrl VNDocument::urlWithExtension(const QUrl& url, const QString& extension)
{
    if (extension.isEmpty() || url.isEmpty())
        return url;
    if (QFileInfo(url.path()).suffix().compare(extension, Qt::CaseInsensitive) == 0)
        return url;
    // The extension is appended, not exchanged: "film.m4v" with "mp4" becomes "film.m4v.mp4",
    // while "film.MP4" was returned unchanged above.
    return QUrl::fromLocalFile(url.toLocalFile() + QLatin1Char('.') + extension);
}

void VNDocument::setSaveFormat(int index)
{
    KRSettings::standard().setValue(QStringLiteral("VNSaveFormat"), extensionForSaveFormat(index));
}

// ---- Exporting ---------------------------------------------------------------------------------------

bool VNDocument::canExportTrack(int row) const
{
    if (row < 0)
        return false;
    // The negative row is turned away first because the cast to unsigned would make -1 into
    // 4294967295.
    const std::shared_ptr<KRTrack> track = _mp4File->trackAtIndex(uint32_t(row));
    if (!track || !track->muxed())
        return false;
    return dynamic_cast<KRSubtitleTrack*>(track.get()) || dynamic_cast<KRChapterTrack*>(track.get());
}

VNExportSetup VNDocument::exportSetup(int row) const
{
    VNExportSetup setup;
    setup.defaultName = QFileInfo(fileURL().path()).completeBaseName();
    const std::shared_ptr<KRTrack> track = row < 0 ? nullptr : _mp4File->trackAtIndex(uint32_t(row));
    // Anything that is not a subtitle track, a missing row included, gets the chapter set-up. For
    // "Film.m4v" that is "Film - Chapters" with "txt"; a subtitle track gives "Film." followed by
    // its language, with "srt".
    if (track && dynamic_cast<KRSubtitleTrack*>(track.get())) {
        setup.defaultName += QStringLiteral(".%1").arg(track->language());
        setup.allowedExtension = QStringLiteral("srt");
    } else {
        setup.defaultName += QStringLiteral(" - Chapters");
        setup.allowedExtension = QStringLiteral("txt");
    }
    return setup;
}

bool VNDocument::exportTrack(int row, const QUrl& url, KRError* error) const
{
    const std::shared_ptr<KRTrack> track = row < 0 ? nullptr : _mp4File->trackAtIndex(uint32_t(row));
    // A dynamic_cast of null gives null, so a missing track passes both tests and ends in false,
    // with the error not set.
    if (auto* subtitles = dynamic_cast<KRSubtitleTrack*>(track.get()))
        return subtitles->exportToURL(url, error);
    if (auto* chapters = dynamic_cast<KRChapterTrack*>(track.get()))
        return chapters->exportToURL(url, error);
    return false;
}

// ---- Track commands ------------------------------------------------------------------------------------

void VNDocument::deleteTrack(int row)
{
    if (row < 0 || uint32_t(row) >= _mp4File->tracksCount())
        return;
    _mp4File->removeTrackAtIndex(uint32_t(row));
    // Regrouping follows the removal, so the groups are worked out from the tracks that remain.
    _mp4File->organizeAlternateGroups();
    emit tracksChanged();
    updateChangeCount(VNChangeType::Done);
}

void VNDocument::moveTrack(int from, int to)
{
    if (from < 0 || to < 0 || uint32_t(from) >= _mp4File->tracksCount())
        return;
    _mp4File->moveTrackAtIndex(uint32_t(from), uint32_t(to));
    emit tracksChanged();
}

void VNDocument::addChapterTrack(const QUrl& url)
{
    _mp4File->addTrack(KRChapterTrack::chapterTrackFromFile(url));
    emit tracksChanged();
    updateChangeCount(VNChangeType::Done);
}

void VNDocument::addChaptersEvery(int minutes)
{
    // An interval of nothing would put every chapter at one time.
    if (minutes <= 0)
        return;
    // Widened before multiplying: in 32-bit signed arithmetic 35792 minutes would already
    // overflow, as 2147520000 milliseconds.
    const uint64_t step = uint64_t(minutes) * 60000u;
    // An existing chapter track is kept and receives the new chapters beside those it has.
    std::shared_ptr<KRChapterTrack> chapters = _mp4File->chapters();
    if (!chapters) {
        chapters = std::make_shared<KRChapterTrack>();
        chapters->setDuration(_mp4File->duration());
        _mp4File->addTrack(chapters);
    }
    uint64_t end = _mp4File->duration();
    // Chapter k starts at (k - 1) steps, strictly before the end. With 5 minutes and a file of
    // 720000 ms, the starts are 0, 300000 and 600000; 900000 ends the loop. A file without
    // duration gets no chapters.
    for (uint64_t k = 1; end != 0 && (k - 1) * step < end; k++) {
        chapters->addChapter(QStringLiteral("Chapter %1").arg(k), (k - 1) * step);
        // Read again after each chapter, so the limit follows the file's duration should the
        // longer chapter track alter it.
        end = _mp4File->duration();
    }
    emit tracksChanged();
    updateChangeCount(VNChangeType::Done);
}

void VNDocument::iTunesFriendlyTrackGroups()
{
    _mp4File->organizeAlternateGroups();
    emit tracksChanged();
    updateChangeCount(VNChangeType::Done);
}

// A row without a track also answers 0, so the result does not tell a missing track from one
// without an offset.
qint64 VNDocument::trackOffset(int row) const
{
    const std::shared_ptr<KRTrack> track = row < 0 ? nullptr : _mp4File->trackAtIndex(uint32_t(row));
    return track ? track->startOffset() : 0;
}

void VNDocument::setTrackOffset(int row, qint64 milliseconds)
{
    const std::shared_ptr<KRTrack> track = row < 0 ? nullptr : _mp4File->trackAtIndex(uint32_t(row));
    if (!track)
        return;
    // The change is counted even when the new offset equals the old one.
    track->setStartOffset(milliseconds);
    emit tracksChanged();
    updateChangeCount(VNChangeType::Done);
}

void VNDocument::addMetadata(const QUrl& url)
{
    if (extensionIs(url, {"xml", "nfo"})) {
        const KRMetadata read(url);
        _mp4File->metadata()->mergeMetadata(&read);
    } else if (std::shared_ptr<KRFile> other = KRFile::initWithExistingFile(url, nullptr)) {
        _mp4File->metadata()->mergeMetadata(other->metadata().get());
    }
    emit paneRefreshRequested();
    updateChangeCount(VNChangeType::Done);
}

void VNDocument::metadataImportDone(const std::shared_ptr<KRMetadata>& metadata)
{
    if (!metadata)
        return;
    _mp4File->metadata()->mergeMetadata(metadata.get());
    // Runs after the merge, so the value worked out from the picture size is set last. With
    // several video tracks, the last one that classifies as HD decides.
    for (const auto& track : _mp4File->tracks()) {
        const auto* video = dynamic_cast<const KRVideoTrack*>(track.get());
        if (!video)
            continue;
        const int hd = classifyHdSize(uint64_t(video->trackWidth()), uint64_t(video->trackHeight()));
        // A class of 0 sets nothing and leaves any merged tag as it is.
        if (hd != 0)
            _mp4File->metadata()->setTag(hd, QStringLiteral("HD Video"));
        updateChangeCount(VNChangeType::Done);
    }
    emit paneRefreshRequested();
    updateChangeCount(VNChangeType::Done);
}

void VNDocument::sendToQueue(const QUrl& destination, bool data64, bool time64)
{
    VNQueueLink* queue = VNQueueLink::shared();
    // Refused during a save because the worker is using the same file object that the queue would
    // take over.
    if (!queue || _saving)
        return;
    if (destination.isEmpty()) {
        if (!_mp4File->hasFileRepresentation())
            return;
        // Updating in place passes no attributes, so the two 64-bit choices count only when there
        // is a destination.
        queue->addItem(_mp4File, QUrl(), QVariantMap());
    } else {
        QVariantMap attributes;
        if (data64)
            attributes.insert(KR64BitData, true);
        if (time64)
            attributes.insert(KR64BitTime, true);
        queue->addItem(_mp4File, destination, attributes);
    }
    // The queue item carries the edited file object: nothing to ask.
    emit closeRequested();
}

// ---- Drops -----------------------------------------------------------------------------------------------

bool VNDocument::performDrop(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return false;
    QList<QUrl> importable;
    // Chapter and metadata files take effect at once, in the order dropped, while importable files
    // are gathered first. Dropping one "txt", one "nfo" and two importable files adds chapters,
    // merges tags and asks for a single sheet with two URLs.
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        if (extensionIs(url, {"txt"}))
            addChapterTrack(url);
        else if (extensionIs(url, {"xml", "nfo"}))
            addMetadata(url);
        else if (isImportableExtension(QFileInfo(url.path()).suffix()))
            importable.append(url);
    }
    if (!importable.isEmpty())
        emit showImportSheetRequested(importable);
    // True means that URLs were given, even if none of them was of use.
    return true;
}

// ---- The import sheet ------------------------------------------------------------------------------------

void VNDocument::importDoneWithTracks(const std::vector<std::shared_ptr<KRTrack>>& tracks,
                                      const std::shared_ptr<KRMetadata>& metadata)
{
    // Tracks go in before the regrouping below, so the groups take the new ones into account.
    for (const auto& track : tracks)
        _mp4File->addTrack(track);
    updateChangeCount(VNChangeType::Done);
    if (KRSettings::standard().boolForKey(QStringLiteral("VNOrganizeAlternateGroups")))
        _mp4File->organizeAlternateGroups();
    if (metadata) {
        _mp4File->metadata()->mergeMetadata(metadata.get());
        updateChangeCount(VNChangeType::Done);
    }
    emit tracksChanged();
}

// ---- Validation ---------------------------------------------------------------------------------------------

bool VNDocument::validateAction(VNDocumentAction action, int selectedRow) const
{
    // There is no default case, so a compiler can point out a newly added command that is not
    // handled here. A value outside the enumeration falls through to false.
    switch (action) {
    case VNDocumentAction::Save:
        return isDocumentEdited();
    case VNDocumentAction::Revert:
        return isDocumentEdited() && !fileURL().isEmpty();
    case VNDocumentAction::SaveAndOptimize:
        // Requires an unedited document, the reverse of Save: this command exists to rewrite a
        // file already on disk.
        return !isDocumentEdited() && _mp4File->hasFileRepresentation();
    case VNDocumentAction::ShowTrackOffsetSheet:
        return selectedRow >= 0 && uint32_t(selectedRow) < _mp4File->tracksCount();
    case VNDocumentAction::Export:
        return canExportTrack(selectedRow);
    case VNDocumentAction::SaveAs:
    case VNDocumentAction::SelectMetadataFile:
    case VNDocumentAction::SelectFile:
    // Enabled without looking at the selection; deleteTrack itself ignores a row that does not
    // exist.
    case VNDocumentAction::DeleteTrack:
    case VNDocumentAction::SearchMetadata:
    case VNDocumentAction::SendToQueue:
    case VNDocumentAction::SendToExternalApp:
    case VNDocumentAction::AddChaptersEvery:
    case VNDocumentAction::ITunesFriendlyTrackGroups:
        return true;
    }
    return false;
}

bool VNDocument::validateToolbarItem(VNToolbarItem item, int selectedRow, bool applicationActive) const
{
    switch (item) {
    case VNToolbarItem::AddTracks:
    case VNToolbarItem::SearchMetadata:
    case VNToolbarItem::SendToQueue:
        return true;
    case VNToolbarItem::DeleteTrack:
        // Stricter than the menu command of the same name: the button needs a selected row and an
        // active application.
        return selectedRow >= 0 && applicationActive;
    case VNToolbarItem::Other:
        return false;
    }
    return false;
}

// ---- KRFileDelegate ----------------------------------------------------------------------------------------------

void VNDocument::progressStatus(float percent)
{
    // Called on the saving thread, so the signal is handed to the interface thread with a copy of
    // the percentage. The guarded pointer is checked there, and a report that arrives after the
    // document is gone is dropped.
    QPointer<VNDocument> self(this);
    QMetaObject::invokeMethod(
        qApp,
        [self, percent] {
            if (self)
                emit self->saveProgress(percent);
        },
        Qt::QueuedConnection);
}

void VNDocument::endSave(KRFile&)
{
    // The save's wait ends with its worker, not with this call.
}
