// The framework's model of one MP4 movie file: its tracks in the order they
// are shown and written, its tags, and what a save needs (the tracks removed
// since reading, one importer per source file of new tracks). It is made
// empty, from an existing MP4 file or from an archive; it saves to a new
// place, updates its file in place, and optimizes it.
//
// A file object is used by one thread at a time (the interface while a
// document edits it, one background thread while it saves); only `cancel`
// may come from another thread during a save. The delegate hears of the
// progress and the end of a save on the saving thread.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/base/KRError.h"
#include "framework/mux/KRMuxer.h"
#include "mp4/mp4.h"

class KRChapterTrack;
class KRFile;
class KRFileImporter;
class KRKeyedArchiver;
class KRKeyedUnarchiver;
class KRMetadata;
class KRTrack;

// Codes of the "KRError" domain besides those of KRError.h.
enum KRFileErrorCode : qint32 {
    // The save was cancelled; the file keeps what it had (a new file is not made).
    KRErrorSaveCancelled = 300,
    // Not a failure: the save succeeded, but went past what it could not
    // read (the warnings, as shown to the user).
    KRErrorSaveWarnings = 301,
};

// Save attributes: keys of the attributes map, read as booleans.
inline const QString KRChaptersPreview = QStringLiteral("KRChaptersPreview");
inline const QString KRAlternateGroups = QStringLiteral("KRAlternateGroups");
inline const QString KR64BitData = QStringLiteral("KR64BitData");
inline const QString KR64BitTime = QStringLiteral("KR64BitTime");
// writeToUrl only: the saved file is optimized, and a file written to
// another place is so before it takes the destination's place.
inline const QString KROptimize = QStringLiteral("KROptimize");

// Both operations are optional: a sender asks first whether they are answered.
class KRFileDelegate {
public:
    virtual ~KRFileDelegate() = default;
    virtual bool answersProgressStatus() const { return false; }
    // Percent of a save, a copy or an optimization.
    virtual void progressStatus(float percent) {}
    virtual bool answersEndSave() const { return false; }
    // An update or an optimization has ended.
    virtual void endSave(KRFile& file) {}
};

class KRFile : public KRMuxerDelegate {
public:
    // An empty file object: no file on disk, no tracks, empty tags.
    KRFile();
    explicit KRFile(KRFileDelegate* delegate);
    ~KRFile() override;
    KRFile(const KRFile&) = delete;
    KRFile& operator=(const KRFile&) = delete;

    // The tracks and tags of an MP4 file; null when it cannot be read or is
    // a QuickTime movie (major brand "qt  "). The file is closed again
    // before this answers.
    static std::shared_ptr<KRFile> initWithExistingFile(const QUrl& url, KRFileDelegate* delegate);

    // ---- The track list -------------------------------------------------------
    uint32_t tracksCount() const { return uint32_t(_tracks.size()); }
    // Null for an index outside the list.
    std::shared_ptr<KRTrack> trackAtIndex(uint32_t index) const;
    // The first track with that id, or null.
    std::shared_ptr<KRTrack> trackWithTrackID(uint32_t trackId) const;
    std::vector<std::shared_ptr<KRTrack>> tracksWithMediaType(const QString& mediaType) const;
    // The last track of exactly the chapter class, or null.
    std::shared_ptr<KRChapterTrack> chapters() const;
    // The longest track in milliseconds (each counted by its low 32 bits).
    uint32_t duration() const;
    // Adopts a new track: its id becomes its source id, it is marked new
    // and changed, a track that must be converted takes its converted
    // format, its importer is shared by source file, a new chapter track
    // replaces the old one.
    void addTrack(const std::shared_ptr<KRTrack>& track);
    void removeTrackAtIndex(uint32_t index);
    // Tracks in the file are deleted from it at the next save; references
    // other tracks hold to them are cleared.
    void removeTracksAtIndexes(const QList<uint32_t>& indexes);
    void moveTrackAtIndex(uint32_t from, uint32_t to);
    // Turns the track ids that sound and subtitle tracks read from the file
    // into references to the tracks of this list.
    void reconnectReferences();

    const std::vector<std::shared_ptr<KRTrack>>& tracks() const { return _tracks; }
    const std::vector<std::shared_ptr<KRTrack>>& tracksToBeDeleted() const { return _tracksToBeDeleted; }
    std::shared_ptr<KRMetadata> metadata() const { return _metadata; }
    KRFileDelegate* delegate() const { return _delegate; }
    void setDelegate(KRFileDelegate* delegate) { _delegate = delegate; }
    QUrl URL() const { return _fileURL; }
    bool hasFileRepresentation() const { return _hasFileRepresentation; }
    // The importers of new tracks by source file path (empty after a save).
    const QMap<QString, std::shared_ptr<KRFileImporter>>& importers() const { return _importers; }

    // ---- Saving ------------------------------------------------------------------
    // Saves to the URL. The object's own file under any name (the same file
    // on disk, links followed) is updated in place. Any other destination
    // gets a new file written beside it, a copy of the file on disk or a
    // new MP4 file, which the whole save runs on (tracks, tags, close,
    // chapter previews, optimizing when asked) and which takes the
    // destination's place, pushed to storage, only when all of that
    // succeeded; the URL is then the destination's. A save that fails or is
    // cancelled leaves the destination as it was, removes its new file and
    // leaves the object as it was.
    bool writeToUrl(const QUrl& url, const QVariantMap& attributes, KRError* error);
    // Updates the file at the object's URL in place: deletes removed tracks,
    // muxes new ones, writes the changed tracks and tags. A save that is
    // cancelled, or whose samples cannot be written, takes the new tracks
    // out again and answers NO, so the file keeps what it had.
    bool updateMP4FileWithAttributes(const QVariantMap& attributes, KRError* error);
    // Rewrites the file with the movie box first and the chunks interleaved,
    // through a new file beside it that replaces it only when complete.
    // The delegate hears endSave either way.
    bool optimize();
    // Cancels a running save (any thread).
    void cancel();
    // What the last save could not take whole and went past (a source that
    // ends early, audio frames that could not be decoded), one sentence
    // each: the save answered yes with what it could read. Empty after a
    // save that took everything; read on the saving thread after the save
    // or in endSave.
    QStringList warnings() const { return _warnings; }
    // Forwards the muxer's progress to the delegate.
    void progressStatus(float percent) override;

    // The sum of the tracks' data lengths, in bytes.
    uint64_t dataSize() const;
    // Deletes a track from the file open for the save; nothing without one.
    void removeMuxedTrack(const std::shared_ptr<KRTrack>& track);
    // Puts the tracks of the type into the group; of them the first enabled
    // track stays enabled (the first is enabled when none was).
    void organizeAlternateGroupsForMediaType(const QString& mediaType, uint32_t groupId);
    // Video in group 0, sound in 1, subtitles in 2; chapter tracks disabled.
    void organizeAlternateGroups();

    // Chapter preview pictures are added after a save asked for them by a
    // maker registered here (none until one is); it answers success.
    using ChaptersPreviewMaker = std::function<bool(KRFile& file)>;
    static void setChaptersPreviewMaker(ChaptersPreviewMaker maker);

    // ---- Archive ---------------------------------------------------------------------
    // An unarchived file object has no importers, and its tracks keep the
    // reference ids they were archived with.
    static QString classArchiveName() { return QStringLiteral("KRFile"); }
    void encodeWithCoder(KRKeyedArchiver& coder) const;
    void initWithCoder(KRKeyedUnarchiver& coder);

private:
    bool update(const QVariantMap& attributes, KRError* error);
    // Closes the file of the save road; false with the system's error number
    // (0 when the failure was not the system's).
    bool closeFile(int* errorCode = nullptr);
    // Writes the file at `from` optimized into a replacement file (by its
    // name), reporting progress.
    bool optimizeInto(const QString& from, MP4ReplacementRef replacement);
    // Deletes the MP4 tracks the muxer made for tracks that did not get
    // their samples, and gives those tracks no id again.
    void removeAddedTracks(const std::vector<std::shared_ptr<KRTrack>>& added);
    // Runs `work` on a thread of that name while this one reports the size
    // of `growing` against `total` bytes every 0.45 s, and returns once
    // the thread has ended (at once when the work ends; a cancel reaches
    // the work through `_cancelled`, which the copy looks at between steps).
    bool runWithFileProgress(const QString& name, const std::function<bool()>& work, const QString& growing,
                             uint64_t total);
    void sendProgress(float percent);
    void sendEndSave();

    MP4FileRef _fileHandle = nullptr;
    QUrl _fileURL;
    KRFileDelegate* _delegate = nullptr;
    std::vector<std::shared_ptr<KRTrack>> _tracksToBeDeleted;
    QMap<QString, std::shared_ptr<KRFileImporter>> _importers;
    bool _hasFileRepresentation = false;
    std::atomic<int> _cancelled{0};
    std::vector<std::shared_ptr<KRTrack>> _tracks;
    std::shared_ptr<KRMetadata> _metadata;
    std::unique_ptr<KRMuxer> _muxer;
    std::mutex _muxerLock;
    QStringList _warnings;  // the muxer is reached by `cancel` from another thread
};
