/*
 * Turns Matroska's nanosecond times into sample durations, by holding frames or pictures back
 * until later ones settle how long they last. Video goes through a queue: add() fills it, next()
 * computes a step from the clock without moving it, and written() moves the clock, so a step has
 * to be reported before the next one is requested. The two subtitle timelines each hold one sample
 * and push finished ones into their sink in milliseconds.
 */
#include "importers/matroska/MatroskaTiming.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint64_t kNanosecondsPerVideoUnit = 10000;
constexpr uint64_t kNanosecondsPerMillisecond = 1000000;

uint64_t videoUnits(uint64_t nanoseconds)
{
    return nanoseconds / kNanosecondsPerVideoUnit;
}

uint64_t milliseconds(uint64_t nanoseconds)
{
    return nanoseconds / kNanosecondsPerMillisecond;
}

KRSampleRef emptySubpicture(uint32_t trackId, uint64_t duration)
{
    // Two zero bytes: a subpicture that shows nothing.
    static constexpr uint8_t kGap[2] = {};
    KRSampleRef gap = KRSampleBuffer::copyOf(kGap, sizeof kGap);
    gap->duration = duration;
    gap->isSync = 1;
    gap->trackId = trackId;
    return gap;
}

}  // namespace

void MatroskaVideoWindow::add(const MatroskaSample& frame)
{
    if (_finished)
        return;
    _queue.push_back(frame);
    ++_frames;
}

void MatroskaVideoWindow::finish()
{
    if (_finished)
        return;
    _finished = true;
    if (_frames == 0)
        return;
    // The end of the frame shown last is the next presentation time of the
    // frames that have no later one in the window.
    const auto latest = std::max_element(
        _queue.begin(), _queue.end(),
        [](const MatroskaSample& a, const MatroskaSample& b) { return a.startTime < b.startTime; });
    // The marker is not counted in _frames, so next() measures distances to it but never returns
    // it. Taking the larger time covers a last frame whose end is missing or precedes its start.
    MatroskaSample marker;
    marker.startTime = std::max(latest->endTime, latest->startTime);
    _queue.push_back(marker);
}

std::optional<MatroskaVideoStep> MatroskaVideoWindow::next()
{
    if (_buffer >= _frames || (!_finished && _frames - _buffer < kReadAhead))
        return std::nullopt;

    const MatroskaSample& frame = _queue[_buffer];
    // The distance to the next presentation time in the window.
    std::optional<uint64_t> distance;
    // Starts of 0, 80 and 40 ms in decode order, with an end marker at 120, each get a distance of
    // 40. The clock then reads 0, 40 and 80, which gives offsets of 0, +40 and -40 ms. Two frames
    // with equal starts get a distance of 0.
    for (size_t i = 0; i < _queue.size(); ++i) {
        if (i == _buffer || _queue[i].startTime < frame.startTime)
            continue;
        const uint64_t d = _queue[i].startTime - frame.startTime;
        if (!distance || d < *distance)
            distance = d;
    }
    if (!distance)
        distance = frame.endTime > frame.startTime ? frame.endTime - frame.startTime : 0;

    MatroskaVideoStep step;
    step.frame = frame;
    step.clockAfter = _clock + *distance;
    // Subtracting rounded clocks carries the remainder on: frames of 41708333 ns last 4170 units,
    // then 4171.
    step.duration = videoUnits(step.clockAfter) - videoUnits(_clock);
    step.offset = int64_t(videoUnits(frame.startTime)) - int64_t(videoUnits(_clock));

    // Once 20 sent frames lie behind, dropping the oldest shifts the queue, so the same index
    // already points to the next frame.
    if (_buffer == kReadAhead) {
        _queue.pop_front();
        --_frames;
    } else {
        ++_buffer;
    }
    return step;
}

void MatroskaVobSubTimeline::add(const KRSampleRef& sample, uint64_t start, uint64_t end)
{
    if (_held) {
        uint64_t heldEnd = _heldEnd;
        // A held picture without a usable end lasts until this start, and a longer one is cut
        // here. If this start lies before the held one, the held end stays as it is.
        if (start >= _heldStart && (heldEnd <= _heldStart || start < heldEnd))
            heldEnd = start;
        send(_held, _heldStart, heldEnd);
    }
    _held = sample;
    _heldStart = start;
    _heldEnd = end;
}

void MatroskaVobSubTimeline::finish()
{
    if (_held)
        send(_held, _heldStart, _heldEnd);
    _held.reset();
}

void MatroskaVobSubTimeline::send(const KRSampleRef& sample, uint64_t start, uint64_t end)
{
    // Starting no earlier than the time already written keeps overlapping pictures from being
    // counted twice.
    const uint64_t startMs = std::max(milliseconds(start), _writtenMs);
    const uint64_t endMs = milliseconds(end);
    // A picture with no time of its own on screen (it starts with the next
    // one, or ends before the previous one did) is left out.
    if (endMs <= startMs)
        return;
    if (startMs > _writtenMs)
        _sink(emptySubpicture(sample->trackId, startMs - _writtenMs));
    sample->duration = endMs - startMs;
    sample->offset = 0;
    sample->timestamp = start;
    sample->isSync = 1;
    _sink(sample);
    _writtenMs = endMs;
}

void MatroskaPgsTimeline::add(const KRSampleRef& sample, uint64_t start)
{
    sample->timestamp = start;
    sample->duration = 0;
    sample->isSync = 1;
    if (!_held) {
        auto leading = std::make_shared<KRSampleBuffer>();
        leading->duration = milliseconds(start);
        leading->isSync = 1;
        leading->trackId = sample->trackId;
        _sink(leading);
        _held = sample;
        return;
    }
    // A set that starts before the held one is sent at once, lasting up to the held start, and the
    // held one keeps waiting.
    if (sample->timestamp >= _held->timestamp) {
        _held->duration = milliseconds(sample->timestamp) - milliseconds(_held->timestamp);
        _sink(_held);
        _held = sample;
    } else {
        sample->duration = milliseconds(_held->timestamp - sample->timestamp);
        _sink(sample);
    }
}
