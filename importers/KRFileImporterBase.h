// The base of every importer: what it read of its source (tracks, tags),
// the input and output tracks of a save, the sample queues it fills, and
// the life of its demux thread (started by startReading, ended by setDone,
// stopped by cancelReading).
//
// A subclass takes the file's URL in its constructor (the base's, inherited,
// unless it has more to set up) and lists its tracks and metadata in its
// override of open(), which answers false with the error when the file
// cannot be read. It answers the muxer's questions per output track and
// overrides startReading: it calls the base first, then startDemuxThread
// with its format's thread name. The demux thread reads the source in
// order, stops when isCancelled() says so, updates the progress, hands
// every sample to enqueue() and ends with setDone().
//
// Who owns the demux thread: the thread reads the subclass's own members
// (its source file, parser, reading state), so it must have ended before
// the subclass's destructor runs. Every importer is made by KRImporterOwner,
// whose shared pointer stops the thread before it destroys the importer;
// nothing else can make one, because every importer's constructor takes a
// KRImporterKey first and only the owner makes keys. A subclass therefore
// never stops the thread in its destructor.
//
// Tracks are keyed by sourceId: the output tracks are every track the muxer
// writes; two of them may read one source track (an AC-3 track kept beside
// its AAC conversion) and then share one input track, the first of them.
#pragma once

#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/mux/KRFileImporter.h"
#include "framework/model/KRMetadata.h"
#include "framework/mux/KRSampleBuffer.h"
#include "framework/base/KRThread.h"
#include "framework/model/KRTrack.h"

class KRImporterOwner;

// What every importer's constructor takes first and hands to its base: only
// KRImporterOwner makes one, so an importer is made by the owner or not at
// all.
class KRImporterKey {
private:
    friend class KRImporterOwner;
    KRImporterKey() = default;
};

class KRFileImporterBase : public KRFileImporter {
public:
    KRFileImporterBase(KRImporterKey key, const QUrl& fileURL);
    // Lets go of what the save hung on the tracks. The demux thread has
    // ended by then: the owner stopped it.
    ~KRFileImporterBase() override;

    const QUrl& fileURL() const { return _fileURL; }
    // The tracks found in the source, in the source's order; each one's Id
    // is the id the importer reads it by.
    std::vector<KRTrackRef>& tracks() { return _tracksArray; }
    const std::vector<KRTrackRef>& tracks() const { return _tracksArray; }
    void setTracks(std::vector<KRTrackRef> tracks) { _tracksArray = std::move(tracks); }
    // The source's tags, or null.
    std::shared_ptr<KRMetadata> metadata() const { return _metadata; }
    void setMetadata(std::shared_ptr<KRMetadata> metadata) { _metadata = std::move(metadata); }
    // Whether `tracks` holds this very track.
    bool containsTrack(const KRTrack& track) const;

    // ---- The save ------------------------------------------------------------
    void setActiveTrack(const KRTrackRef& track) override;
    const std::vector<KRTrackRef>& inputTracks() const { return _inputTracks; }
    const std::vector<KRTrackRef>& outputTracks() const { return _outputsTracks; }
    // The input track of a source track id, or null.
    KRTrackRef inputTrackWithTrackID(uint32_t sourceId) const;

    // Gives every output track a new sample queue. Subclasses call this
    // first, then start their demux thread. A second call does nothing.
    void startReading() override;
    bool done() const override;
    float progress() const override;
    // Stops reading: refuses further samples (the output queues and the
    // converters are cancelled first, so a demux thread waiting for room in
    // either is let go), then waits for the demux thread to end. Answers at
    // once when it has ended already or never started.
    void cancelReading() override;

    // Called by the demux thread once, as its last act (the flag is not
    // looked at): marks the importer done and signals the end of reading.
    void setDone(bool flag = true);

    // Hands a sample to every output track that reads its source track
    // (`trackId` = the track's sourceId), in output order: to the track's
    // converter when it has one, else to its queue, waiting while the queue
    // is full. Outputs share the sample; a converter, which may rework what
    // it is given, gets a copy of its own when the sample has more than one
    // output. Called on the demux thread.
    void enqueue(const KRSampleRef& sample);
    // Reading was cancelled; the demux thread looks at it as it goes.
    bool isCancelled() const { return _cancelled.load(std::memory_order_acquire) != 0; }
    // Written by the demux thread, percent of the source read.
    void setProgress(float percent) { _progress.store(percent, std::memory_order_relaxed); }

    // A read error the demux thread stopped at or went past: `detail` says
    // what was lost ("track 2 ends at sample 40 of 90: ..."). The save keeps
    // what was read and reports the fault, named with the source file, as a
    // warning; the same text is kept once. Any thread.
    void addReadWarning(const QString& detail);
    QStringList warnings() const override;
    // The error that stopped the demux thread: a sample whose memory could
    // not be had (std::bad_alloc out of the thread's entry) ends reading, and
    // the save fails with this error. The first one is kept. Any thread.
    void failReading(const QString& detail);
    bool failed(KRError* error) const override;

protected:
    // Reads the source's tracks and tags; false, with the error when one is
    // given, for a file the importer cannot read. Called once, by
    // createImporter, right after the importer is made. Base: nothing, true.
    virtual bool open(KRError* error);

    // Starts the demux thread under its name, unless one was started already
    // or the importer is done. `entry` must end with setDone().
    void startDemuxThread(const QString& name, std::function<void()> entry);
    // Waits until a demux thread that was started has ended (after the
    // muxer saw the importer done, before cleanUp touches what it read).
    void waitForDemuxThread();

    QUrl _fileURL;
    int32_t _chapterId = 0;

private:
    friend class KRImporterOwner;
    // Cancels reading and waits until the demux thread has ended; nothing
    // when none was started. The owner calls it before the importer goes.
    void stopDemuxThread();

    // Where the samples of one output track go, taken from its record when
    // reading starts.
    struct Route {
        uint32_t sourceId = 0;
        std::shared_ptr<KRFifo> fifo;
        std::shared_ptr<KRConverterProtocol> converter;
    };

    std::shared_ptr<KRMetadata> _metadata;
    std::vector<KRTrackRef> _tracksArray;
    std::vector<KRTrackRef> _inputTracks;
    // The input track of each source id, so that a file of thousands of
    // tracks does not search the list once per track.
    std::unordered_map<uint32_t, KRTrackRef> _inputById;
    std::vector<KRTrackRef> _outputsTracks;
    std::unique_ptr<KRThread> _demuxerThread;
    std::atomic<float> _progress{0};
    std::atomic<int32_t> _cancelled{0};
    std::atomic<int32_t> _done{0};
    // Signalled once when the demux thread ends; whoever waits for it gives
    // the signal back, so every later wait passes at once.
    std::counting_semaphore<> _doneSem{0};
    std::atomic<bool> _endSignalled{false};
    bool _reading = false;
    // By source id (the output order kept among equal ids), so that a
    // sample finds its tracks without a pass over every track.
    std::vector<Route> _routes;
    mutable std::mutex _warningsLock;
    QStringList _warnings;
    std::optional<KRError> _failure;  // under _warningsLock
};

// Makes every importer and hands it out in a shared pointer that, when the
// last holder lets go, first stops the demux thread (cancelling the queues
// and converters it may wait on, then joining it) and only then destroys
// the importer, so the thread never runs over members that are gone.
class KRImporterOwner {
public:
    // An importer made from `args` (what its constructor takes after the
    // key), not opened.
    template <class Importer, class... Args>
    static std::shared_ptr<Importer> make(Args&&... args)
    {
        return std::shared_ptr<Importer>(new Importer(KRImporterKey(), std::forward<Args>(args)...),
                                         [](Importer* importer) {
                                             static_cast<KRFileImporterBase*>(importer)->stopDemuxThread();
                                             delete importer;
                                         });
    }

    // The importer of the file, opened: null, with the error when one is
    // given, for a file the importer cannot read.
    template <class Importer>
    static std::shared_ptr<Importer> create(const QUrl& url, KRError* error)
    {
        std::shared_ptr<Importer> importer = make<Importer>(url);
        if (!static_cast<KRFileImporterBase&>(*importer).open(error))
            return nullptr;
        return importer;
    }
};

// The importer of the file made by `Importer`, or null with the error (when
// given) because that importer cannot read it. The one way the importer of
// a file is made.
template <class Importer>
std::shared_ptr<Importer> createImporter(const QUrl& url, KRError* error)
{
    return KRImporterOwner::create<Importer>(url, error);
}
