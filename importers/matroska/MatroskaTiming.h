// Sample timing of the Matroska importer. Matroska stores a presentation
// time per frame and no decode time; an MP4 track needs, per sample in
// decode order, a duration and a rendering offset. Bitmap subtitles need
// their pictures laid end to end with empty samples in the gaps.
//
// Every duration here is the difference of two absolute times rounded down
// to the track's unit, so the sum of the durations written never drifts
// from the source's clock, however many samples there are.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "framework/mux/KRSampleBuffer.h"

// One video frame waiting in the window: its place in the file, not its bytes.
struct MatroskaSample {
    uint64_t startTime = 0;  // presentation time, nanoseconds
    uint64_t endTime = 0;    // nanoseconds
    uint64_t filePos = 0;
    uint32_t frameSize = 0;
    uint32_t frameFlags = 0;  // the parser's frame flags
};

// What to write for one frame, in units of 10 microseconds (the video
// tracks' time scale of 100000).
struct MatroskaVideoStep {
    MatroskaSample frame;
    uint64_t duration = 0;
    int64_t offset = 0;      // presentation minus decode time
    uint64_t clockAfter = 0;  // the decode clock (nanoseconds) once it is written
};

// The decode times of a video track from its presentation times. Frames
// come in decode order; a frame's decode duration is the distance from its
// presentation time to the next later presentation time among the frames
// around it (up to 20 sent before it and 19 read after it), and its decode
// time is the sum of the durations before it. The window holds at most 40
// frame records whatever the length of the track.
class MatroskaVideoWindow {
public:
    static constexpr size_t kReadAhead = 20;

    void add(const MatroskaSample& frame);
    // The end of the track: every frame still waiting comes out of next().
    void finish();
    // The next frame to write: while 20 frames wait to be sent (so each
    // add() lets one out once the window is full); after finish(), while
    // any is left. Each frame comes out once.
    std::optional<MatroskaVideoStep> next();
    // The frame of `step` was written: the decode clock moves on. A frame
    // that is not written (its bytes could not be read) leaves the clock
    // where it was, so the next frame's decode time is where this one's was.
    void written(const MatroskaVideoStep& step) { _clock = step.clockAfter; }

    bool isEmpty() const { return _buffer >= _frames; }

private:
    std::deque<MatroskaSample> _queue;  // decode order; after finish(), an end marker last
    size_t _frames = 0;                 // real frames in _queue
    size_t _buffer = 0;                 // position of the next frame to send
    bool _finished = false;
    uint64_t _clock = 0;  // nanoseconds
};

using MatroskaSampleSink = std::function<void(const KRSampleRef&)>;

// VobSub pictures of one track on a millisecond timeline without holes: a
// picture that starts after the previous one ended gets a 2-byte empty
// sample before it; a picture that outlasts the start of the next one is
// cut there, so every picture starts on time. A picture waits until the
// next one (or the end of the track) settles its end.
class MatroskaVobSubTimeline {
public:
    explicit MatroskaVobSubTimeline(MatroskaSampleSink sink) : _sink(std::move(sink)) {}
    // `sample` holds the picture's bytes and track id; times in nanoseconds.
    void add(const KRSampleRef& sample, uint64_t start, uint64_t end);
    void finish();

private:
    void send(const KRSampleRef& sample, uint64_t start, uint64_t end);

    MatroskaSampleSink _sink;
    KRSampleRef _held;
    uint64_t _heldStart = 0;
    uint64_t _heldEnd = 0;
    uint64_t _writtenMs = 0;
};

// PGS display sets: each lasts until the next one starts (the next one
// usually clears the screen); an empty sample covers the time before the
// first. The last one is not written: nothing tells its end.
class MatroskaPgsTimeline {
public:
    explicit MatroskaPgsTimeline(MatroskaSampleSink sink) : _sink(std::move(sink)) {}
    // `sample` holds the bytes and track id; `start` in nanoseconds.
    void add(const KRSampleRef& sample, uint64_t start);

private:
    MatroskaSampleSink _sink;
    KRSampleRef _held;
};
