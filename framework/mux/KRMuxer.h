// What the file object needs of the muxer, which moves the samples of new
// tracks from their importers into an MP4 file open for modification: it
// creates one MP4 track per new track (with a converter where one is
// needed), then pulls and writes samples until every track is done or it is
// cancelled. The muxer itself is built on this interface and registers its
// factory; until it does, there is no muxer.
#pragma once

#include <QStringList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "framework/base/KRError.h"
#include "mp4/mp4.h"

class KRTrack;

// Told the progress of the sample loop (percent), on the saving thread.
class KRMuxerDelegate {
public:
    virtual ~KRMuxerDelegate() = default;
    virtual void progressStatus(float percent) = 0;
};

class KRMuxer {
public:
    using Factory = std::function<std::unique_ptr<KRMuxer>(KRMuxerDelegate* delegate)>;

    virtual ~KRMuxer();

    // A new muxer reporting to the delegate (not owned), made by the
    // registered factory; null while none is registered.
    static std::unique_ptr<KRMuxer> initWithDelegate(KRMuxerDelegate* delegate);
    static void setFactory(Factory factory);

    // Adds a track to mux (chapter tracks are left out: they write themselves).
    virtual void addTrack(const std::shared_ptr<KRTrack>& track) = 0;
    // Creates the MP4 tracks and the converters in the file (which the
    // caller keeps open and closes). False when a converter could not be
    // made, with its error; tracks created before and after it stay.
    virtual bool setup(MP4FileRef fileHandle, KRError* error) = 0;
    // The sample loop, to its end, on the calling thread.
    virtual void work() = 0;
    // Ends the loop after its current pass; from any thread.
    virtual void cancel() = 0;
    // The loop ended early: cancelled, or a sample could not be written.
    virtual bool isCancelled() const = 0;
    // Why the loop ended early when it was not cancelled from outside (a
    // converter that could not go on, a sample the file did not take, with
    // the system's reason); false when there is no such reason.
    virtual bool failureReason(KRError* error) const { return false; }
    // What the loop's sources and converters could not carry over whole
    // (a source that ends early, audio frames that could not be decoded),
    // one sentence each, once the loop has ended. The samples written stand.
    virtual QStringList warnings() const { return {}; }
    // The converted tracks whose encoder put samples of its own before the
    // first source sample (AAC priming): how many, and how many follow from
    // the source, in the track's time scale. The caller gives each such
    // track the edit that skips them, once the track's other edits are in.
    struct EncoderDelay {
        std::shared_ptr<KRTrack> track;
        uint64_t delay = 0;
        uint64_t length = 0;
    };
    virtual std::vector<EncoderDelay> encoderDelays() const { return {}; }
    // Why setup left the track out of the file (it gets no MP4 track and
    // keeps id 0); empty for a track it did not leave out.
    virtual QString skipReason(const KRTrack& track) const { return QString(); }
};
