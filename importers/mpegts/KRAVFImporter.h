// The importer of MPEG transport streams ("m2ts", "mts"). It lists the
// stream's tracks with the format names of their media subtypes, builds the
// codec records from the first frames (the avcC from H.264 parameter sets,
// the AudioSpecificConfig from the first ADTS header, the AC-3 record from
// the first sync frame), and on its demux thread ("AVFoundation Demuxer")
// reads every active track in one interleaved pass: H.264 access units
// become length-prefixed samples, ADTS frames raw AAC frames, and several
// frames in one packet several samples. Each track's times start at its
// first decoding time; where the stream's timestamps jump (two streams
// joined, a wrap), the track's timeline is carried on and the jump
// recorded, and cleanUp writes each written track's edits from the track's
// segment, corrected by those records.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "importers/KRFileImporterBase.h"
#include "importers/mpegts/AVFAsset.h"

// A timestamp discontinuity of one track: the source presentation time of
// the sample where it was found and the correction from then on, both in
// the track's time scale.
struct AVFDiscontinuity {
    int64_t presentationTime = 0;
    int64_t correction = 0;
    uint32_t timeScale = 0;
};

// The timeline of one input track: source times in, output times out.
class AVFDemuxHelper {
public:
    // `timeScale`: the track's; `maxStep`: the longest decode step that is
    // still a sample's duration and not a jump.
    AVFDemuxHelper(uint32_t timeScale, int64_t maxStep);

    struct Timing {
        int64_t outputDecodeTime = 0;
        int64_t presentationOffset = 0;  // presentation - decode, as the source has it
        int64_t sourcePresentationTime = 0;
    };
    // The next sample's source decode and presentation times (unwrapped,
    // from the track's first decoding time on, in its time scale). Answers
    // the duration of the sample before it (none for the first), which a
    // jump does not lengthen: that sample then keeps the step before it.
    std::optional<int64_t> addSample(int64_t decodeTime, int64_t presentationTime, Timing* timing);
    // The duration of the last sample: the one given when known, else the
    // step before it.
    int64_t lastDuration(int64_t known) const;
    void finish(int64_t lastDuration);

    const std::vector<AVFDiscontinuity>& discontinuities() const { return _discontinuity; }
    // The output presentation time of the earliest sample shown, and the
    // end of the one shown last (both in the time scale).
    int64_t firstPresentation() const { return _firstPresentation; }
    int64_t endTime() const { return _end; }
    uint32_t timeScale() const { return _timeScale; }
    // The correction of the last discontinuity found before a source time,
    // 0 when there is none.
    int64_t correctionBefore(int64_t sourceTime) const;

private:
    uint32_t _timeScale;
    int64_t _maxStep;
    bool _started = false;
    int64_t _correctionValue = 0;  // output - source
    int64_t _lastOutputDecode = 0;
    int64_t _lastStep = 0;
    int64_t _firstPresentation = 0;
    int64_t _lastPresentation = 0;
    int64_t _end = 0;
    std::vector<AVFDiscontinuity> _discontinuity;
};

// The frames of an audio packet of the subtype ("aac ", "aach": the raw
// data blocks of its ADTS frames; "ac-3": its sync frames), as (offset,
// size) in the packet, each checked against the packet's bytes: a frame
// that does not fit ends the list, and what follows the last frame that
// does is dropped. A packet that does not start with a frame header of its
// format is one frame as it is.
std::vector<std::pair<size_t, size_t>> avfAudioFrames(uint32_t subType, const uint8_t* data, size_t size);

// Made by createImporter, which never fails for it: a stream that cannot be
// read gives an importer without tracks.
class KRAVFImporter : public KRFileImporterBase {
public:
    using KRFileImporterBase::KRFileImporterBase;

    // Audio: the sample rate; other tracks: 90000.
    uint32_t timescaleForTrack(const KRTrack& track) override;
    KRFrameSize sizeForTrack(const KRTrack& track) override;
    QByteArray magicCookieForTrack(const KRTrack& track) override;
    void startReading() override;
    bool cleanUp(MP4FileRef file) override;

    // The format name of a media subtype ("Unknown" for one the table does
    // not hold, empty for none).
    static QString formatForSubType(uint32_t subType, bool hasDescription = true);

    // The timeline of a source track once reading started, or null.
    std::shared_ptr<AVFDemuxHelper> demuxHelper(uint32_t sourceId) const;

protected:
    bool open(KRError* error) override;

private:
    void demux(std::map<uint32_t, std::shared_ptr<AVFDemuxHelper>> helpers);
    void convertMetadata();

    std::unique_ptr<AVFAsset> _localAsset;
    std::map<uint32_t, std::shared_ptr<AVFDemuxHelper>> _helpers;
};
