// The importer as the framework sees it: one object per source file that
// reads its source on a demux thread of its own and feeds the tracks chosen
// for a save. The importers build on this base; the framework only calls it.
//
// The framework cannot depend on the importers above it, so making an
// importer goes through a factory that the importers register at start-up
// (`setFactory`). Until one is registered, `initWithURL` answers null, as it
// does for a file it has no importer for.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>

#include "framework/base/KRError.h"
#include "mp4/mp4.h"

class KRTrack;

// An uncompressed source's stream description (PCM): sample rate, format id
// and flags, bytes per packet, frames per packet, bytes per frame, channels
// per frame, bits per channel. All zero where a source has none.
struct KRAudioStreamDescription {
    double sampleRate = 0;
    uint32_t formatID = 0;
    uint32_t formatFlags = 0;
    uint32_t bytesPerPacket = 0;
    uint32_t framesPerPacket = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t channelsPerFrame = 0;
    uint32_t bitsPerChannel = 0;
};

// Width then height, in pixels.
struct KRFrameSize {
    float width = 0;
    float height = 0;
};

class KRFileImporter {
public:
    using Factory = std::function<std::shared_ptr<KRFileImporter>(const QUrl& url, KRError* error)>;

    virtual ~KRFileImporter();

    // The importer for the file, chosen by its extension, or null (for an
    // extension without an importer, without an error; for a file the
    // chosen importer cannot read, with the importer's error when `error`
    // is given). The new importer is the importer of every track it offers.
    static std::shared_ptr<KRFileImporter> initWithURL(const QUrl& url, KRError* error);
    // Registers the factory behind initWithURL (an empty one removes it).
    static void setFactory(Factory factory);

    // Makes the track an output track (and the input track of its source
    // track unless one with the same sourceId is there already). Only output
    // tracks are read and get a sample queue.
    virtual void setActiveTrack(const std::shared_ptr<KRTrack>& track) = 0;
    // The time scale of the samples delivered for the track (for sound, the
    // sample rate). Base: 0.
    virtual uint32_t timescaleForTrack(const KRTrack& track);
    // The frame size. Base: 0 x 0.
    virtual KRFrameSize sizeForTrack(const KRTrack& track);
    // The codec configuration in the form the format's muxing needs (avcC,
    // AudioSpecificConfig, the 48-byte AC-3 record, the 64-byte palette...),
    // or empty. Base: empty.
    virtual QByteArray magicCookieForTrack(const KRTrack& track);
    // The description of an uncompressed source. Base: all zero.
    virtual KRAudioStreamDescription audioDescriptionForTrack(const KRTrack& track);

    // Gives every output track a sample queue and starts the demux thread.
    virtual void startReading() = 0;
    // The demux thread has delivered its last sample.
    virtual bool done() const = 0;
    // Percent of the source read.
    virtual float progress() const = 0;
    // Stops the demux thread and waits for it, then cancels the converters.
    virtual void cancelReading() = 0;
    // The importer's last changes to the written file after a completed
    // loop. Base: nothing, false.
    virtual bool cleanUp(MP4FileRef file);
    // What reading could not take of the source (a read error that ended a
    // track early or skipped part of it), one sentence per fault, for the
    // save to report. Complete once the importer is done. Base: none.
    virtual QStringList warnings() const { return {}; }
    // Reading could not go on (memory for a sample could not be had): the
    // tracks it feeds are short, and the save must fail with this error
    // rather than keep them. Any thread; the error is filled when given.
    // Base: false.
    virtual bool failed(KRError* error) const { return false; }
};
