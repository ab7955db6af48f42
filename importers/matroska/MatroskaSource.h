// One open Matroska or WebM file as the importer reads it: the parser over
// the file, the tracks and chapters it offers as framework tracks, the
// metadata of its title and tags, the answers the muxer asks for per track,
// and the demux pass that turns its frames into samples.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/model/KRMetadata.h"
#include "framework/mux/KRSampleBuffer.h"
#include "framework/model/KRTrack.h"
#include "importers/matroska/MatroskaTiming.h"
#include "importers/text/VNSubSerializer.h"
#include "matroska/matroska.h"

// The reading state of one source track during the demux pass.
struct MatroskaDemuxHelper {
    explicit MatroskaDemuxHelper(uint32_t id) : sourceId(id) {}

    uint32_t sourceId;
    // Video: the window, the number of samples sent (the MP4 sample numbers
    // the clean-up revisits) and the smallest rendering offset sent (units
    // of 10 microseconds; starts at 0).
    MatroskaVideoWindow window;
    uint32_t samplesWritten = 0;
    int64_t minDisplayOffset = 0;
    // Bitmap subtitles.
    std::unique_ptr<MatroskaVobSubTimeline> vobSub;
    std::unique_ptr<MatroskaPgsTimeline> pgs;
    // Text subtitles: the lines until the end of the track, and the end
    // (milliseconds) of the samples sent.
    std::unique_ptr<VNSubSerializer> ss;
    uint64_t current_time = 0;
};

class MatroskaSource {
public:
    // Opens the file; null when it is not a Matroska file the parser
    // reads (the parser says why on standard error).
    static std::unique_ptr<MatroskaSource> open(const QString& path);
    ~MatroskaSource();
    MatroskaSource(const MatroskaSource&) = delete;
    MatroskaSource& operator=(const MatroskaSource&) = delete;

    // The video, audio and subtitle tracks in file order (Id = the parser's
    // track index), then a chapter track when the file has chapters.
    const std::vector<KRTrackRef>& tracks() const { return _tracks; }
    // The title and the first tag's names the framework knows; null when
    // there is none.
    std::shared_ptr<KRMetadata> metadata() const { return _metadata; }
    // The longest track, milliseconds.
    uint64_t fileDuration() const { return _fileDuration; }

    // By source track id (the parser's index).
    uint32_t timescaleForTrack(uint32_t sourceId) const;
    QByteArray magicCookieForTrack(uint32_t sourceId) const;

    // What the demux pass reports to: every sample in the order it is
    // made, the percent of the file read, and whether to stop.
    // `warn` hears, once the pass has ended, what it could not read (frames
    // that lie past the end of the file, a parse error that ended it).
    struct DemuxSink {
        std::function<void(const KRSampleRef&)> enqueue;
        std::function<void(float)> progress;
        std::function<bool()> cancelled;
        std::function<void(const QString&)> warn;
    };
    // The demux pass over the tracks of the helpers, from the start of the
    // file to its end (or to the next frame once cancelled), then the
    // samples still held back.
    void demux(const std::vector<std::shared_ptr<MatroskaDemuxHelper>>& helpers, const DemuxSink& sink);

    const TrackInfo* trackInfo(uint32_t sourceId) const;

private:
    MatroskaSource() = default;

    void readTracks(const QUrl& url);
    void readChapters(const QUrl& url);
    void readMetadata();
    std::vector<uint64_t> copyGuessedTrackDataLength();
    // The first frame of a track: its start (milliseconds) and, for AC-3,
    // the configuration record from its header.
    uint64_t firstFrame(uint32_t index, QByteArray* ac3Record);
    bool readFrame(const TrackInfo& track, uint64_t filePos, uint32_t size, uint8_t** data, uint32_t* length);
    // readFrame in the demux pass: a frame that cannot be read is counted
    // as lost (`start`, nanoseconds, is its time).
    bool readDemuxFrame(const TrackInfo& track, uint64_t start, uint64_t filePos, uint32_t size, uint8_t** data,
                        uint32_t* length);

    void sendVideoStep(MatroskaDemuxHelper& helper, const TrackInfo& track, const MatroskaVideoStep& step,
                       const DemuxSink& sink);
    void demuxSubtitle(MatroskaDemuxHelper& helper, const TrackInfo& track, uint64_t start, uint64_t end,
                       uint64_t filePos, uint32_t size, const DemuxSink& sink);
    // A subtitle frame's times on the file's own time line, its end held
    // within the segment and within what an MP4 track's times can hold.
    void placeCue(uint64_t& start, uint64_t& end) const;
    void flushText(MatroskaDemuxHelper& helper, const DemuxSink& sink);

    MatroskaFile* _matroskaFile = nullptr;
    StdIoStream* _ioStream = nullptr;
    uint64_t _fileSize = 0;
    uint64_t _fileDuration = 0;
    // Added to the reader's subtitle times (nanoseconds): the time of the
    // first block in a file of subtitles only, whose time line otherwise
    // would start at its first cue.
    uint64_t _subtitleOrigin = 0;
    // The segment's end on the reader's clock (nanoseconds); 0 when the
    // file does not say.
    uint64_t _segmentEnd = 0;
    std::vector<KRTrackRef> _tracks;
    std::shared_ptr<KRMetadata> _metadata;
    // Per parser track: the AC-3 configuration record read at opening.
    std::vector<QByteArray> _ac3Records;
    // The frames of the demux pass that could not be read: how many, the
    // earliest one's time (nanoseconds) and why the first one failed.
    struct LostFrames {
        uint64_t count = 0;
        uint64_t firstTime = UINT64_MAX;
        QString reason;
    };
    LostFrames _lost;
};
