// The C interface of samples: reading, writing and describing single samples
// of a track, and converting times between time scales. Every function
// catches whatever the library throws, logs it and returns its failure value
// (all ones for 64-bit times and durations).
#include <cstdint>

#include "mp4/mp4.h"
#include "src/capi/guard.h"
#include "src/engine/file.h"
#include "src/util/exception.h"

using namespace mp4::impl;
using namespace mp4::impl::capi;

namespace {

// Reads one sample of a track whose id the body picks, filling the caller's
// extras. On failure the count is 0 and a buffer this read allocated is gone
// (the engine releases it and nulls the pointer).
template <typename PickSample>
bool ReadOneSample(MP4FileRef hFile, const char* function, MP4TrackId trackId, PickSample&& pickSample,
                   uint8_t** ppBytes, uint32_t* pNumBytes, MP4Timestamp* pStartTime, MP4Duration* pDuration,
                   MP4Duration* pRenderingOffset, bool* pIsSyncSample) noexcept
{
    MP4File* file = FileOf(hFile);
    // Only these two out-pointers are required; the other four go to the engine as they came. The
    // refusal is not logged, but the count is cleared even for a null handle.
    if (!file || !ppBytes || !pNumBytes) {
        if (pNumBytes)
            *pNumBytes = 0;
        return false;
    }
    // The sample id is picked inside the guard, so a lookup that throws is logged and reported
    // like a failed read, and no read is tried.
    bool done = Guard(function, false, [&] {
        MP4SampleId sampleId = pickSample(*file);
        file->ReadSample(trackId, sampleId, ppBytes, pNumBytes, pStartTime, pDuration, pRenderingOffset, pIsSyncSample);
        return true;
    });
    // pNumBytes is known not to be null here. The times and the sync flag are not reset, so after
    // a failure the caller must not rely on them.
    if (!done)
        *pNumBytes = 0;
    return done;
}

}  // namespace

extern "C" {

// ---- Reading and writing samples ------------------------------------------------------------------

bool MP4ReadSample(MP4FileRef hFile, MP4TrackId trackId, MP4SampleId sampleId, uint8_t** ppBytes, uint32_t* pNumBytes,
                   MP4Timestamp* pStartTime, MP4Duration* pDuration, MP4Duration* pRenderingOffset, bool* pIsSyncSample)
{
    // The id is already known, so the picker ignores the file and hands it back unchecked; judging
    // it is left to the engine's read.
    return ReadOneSample(
        hFile, "MP4ReadSample", trackId, [&](MP4File&) { return sampleId; }, ppBytes, pNumBytes, pStartTime, pDuration,
        pRenderingOffset, pIsSyncSample);
}

bool MP4ReadSampleFromTime(MP4FileRef hFile, MP4TrackId trackId, MP4Timestamp when, uint8_t** ppBytes,
                           uint32_t* pNumBytes, MP4Timestamp* pStartTime, MP4Duration* pDuration,
                           MP4Duration* pRenderingOffset, bool* pIsSyncSample)
{
    // The false asks for the sample at that time whether or not it is a sync sample. A caller who
    // wants to start decoding there can look up a sync sample with MP4GetSampleIdFromTime first
    // and read it by id.
    return ReadOneSample(
        hFile, "MP4ReadSampleFromTime", trackId,
        [&](MP4File& file) { return file.GetSampleIdFromTime(trackId, when, false); }, ppBytes, pNumBytes, pStartTime,
        pDuration, pRenderingOffset, pIsSyncSample);
}

bool MP4WriteSample(MP4FileRef hFile, MP4TrackId trackId, const uint8_t* pBytes, uint32_t numBytes,
                    MP4Duration duration, MP4Duration renderingOffset, bool isSyncSample)
{
    // Bytes, duration and offset are passed on unchanged, so special values such as
    // MP4_INVALID_DURATION get their meaning from the engine. True says only that the engine did
    // not throw.
    return WithFile(hFile, "MP4WriteSample", false, [&](MP4File& file) {
        file.WriteSample(trackId, pBytes, numBytes, duration, renderingOffset, isSyncSample);
        return true;
    });
}

bool MP4WriteSampleDependency(MP4FileRef hFile, MP4TrackId trackId, const uint8_t* pBytes, uint32_t numBytes,
                              MP4Duration duration, MP4Duration renderingOffset, bool isSyncSample,
                              uint32_t dependencyFlags)
{
    // Takes the same path as MP4WriteSample, with the dependency flags handed to the engine as
    // they are.
    return WithFile(hFile, "MP4WriteSampleDependency", false, [&](MP4File& file) {
        file.WriteSampleDependency(trackId, pBytes, numBytes, duration, renderingOffset, isSyncSample, dependencyFlags);
        return true;
    });
}

// ---- Describing samples ----------------------------------------------------------------------------

uint32_t MP4GetSampleSize(MP4FileRef hFile, MP4TrackId trackId, MP4SampleId sampleId)
{
    // The failure value is typed because Result is deduced from it: a plain 0 would make it int,
    // and sizes would pass through a signed type. 0 is also the size of an empty sample, so it
    // does not prove a failure.
    return WithFile(hFile, "MP4GetSampleSize", uint32_t(0),
                    [&](MP4File& file) { return file.GetSampleSize(trackId, sampleId); });
}

uint32_t MP4GetTrackMaxSampleSize(MP4FileRef hFile, MP4TrackId trackId)
{
    // As with the single size, 0 can mean a failure or a track without any sample data.
    return WithFile(hFile, "MP4GetTrackMaxSampleSize", uint32_t(0),
                    [&](MP4File& file) { return file.GetTrackMaxSampleSize(trackId); });
}

MP4SampleId MP4GetSampleIdFromTime(MP4FileRef hFile, MP4TrackId trackId, MP4Timestamp when, bool wantSyncSample)
{
    // Sample ids count from 1, which leaves the invalid id free to signal that the lookup failed.
    return WithFile(hFile, "MP4GetSampleIdFromTime", MP4_INVALID_SAMPLE_ID,
                    [&](MP4File& file) { return file.GetSampleIdFromTime(trackId, when, wantSyncSample); });
}

MP4SampleId MP4GetSampleIdFromEditTime(MP4FileRef hFile, MP4TrackId trackId, MP4Timestamp when,
                                       MP4Timestamp* pStartTime, MP4Duration* pDuration)
{
    // The start time and duration are extra answers that only the engine fills in. Nothing clears
    // them here on a failure, so the returned id has to be checked before they are used.
    return WithFile(hFile, "MP4GetSampleIdFromEditTime", MP4_INVALID_SAMPLE_ID,
                    [&](MP4File& file) { return file.GetSampleIdFromEditTime(trackId, when, pStartTime, pDuration); });
}

MP4Timestamp MP4GetSampleTime(MP4FileRef hFile, MP4TrackId trackId, MP4SampleId sampleId)
{
    // 0 could not serve as the failure value, since it is the normal start time of a track's first
    // sample.
    return WithFile(hFile, "MP4GetSampleTime", MP4_INVALID_TIMESTAMP,
                    [&](MP4File& file) { return file.GetSampleTime(trackId, sampleId); });
}

MP4Duration MP4GetSampleDuration(MP4FileRef hFile, MP4TrackId trackId, MP4SampleId sampleId)
{
    return WithFile(hFile, "MP4GetSampleDuration", MP4_INVALID_DURATION,
                    [&](MP4File& file) { return file.GetSampleDuration(trackId, sampleId); });
}

MP4Duration MP4GetSampleRenderingOffset(MP4FileRef hFile, MP4TrackId trackId, MP4SampleId sampleId)
{
    // An offset of 0 is common, so failure needs a value outside the usual range. The offset is an
    // MP4Duration, hence the invalid duration.
    return WithFile(hFile, "MP4GetSampleRenderingOffset", MP4_INVALID_DURATION,
                    [&](MP4File& file) { return file.GetSampleRenderingOffset(trackId, sampleId); });
}

bool MP4SetSampleRenderingOffset(MP4FileRef hFile, MP4TrackId trackId, MP4SampleId sampleId,
                                 MP4Duration renderingOffset)
{
    // The offset is not compared with MP4_INVALID_DURATION, so a failed result of the getter must
    // not be fed back in without a check.
    return WithFile(hFile, "MP4SetSampleRenderingOffset", false, [&](MP4File& file) {
        file.SetSampleRenderingOffset(trackId, sampleId, renderingOffset);
        return true;
    });
}

int8_t MP4GetSampleSync(MP4FileRef hFile, MP4TrackId trackId, MP4SampleId sampleId)
{
    // Gives 1 for a sync sample, 0 for any other and -1 for a failure. As -1 also counts as true
    // in a condition, callers should compare with 1. The int from the conditional is brought back
    // to int8_t by WithFile.
    return WithFile(hFile, "MP4GetSampleSync", int8_t(-1),
                    [&](MP4File& file) { return file.GetSampleSync(trackId, sampleId) ? 1 : 0; });
}

// ---- Time conversion --------------------------------------------------------------------------------

uint64_t MP4ConvertFromMovieDuration(MP4FileRef hFile, MP4Duration duration, uint32_t timeScale)
{
    // The input is in ticks of the movie's time scale, the result in ticks of timeScale. At a
    // movie scale of 1000, a duration of 5000 is 5 seconds, which is 450000 at a timeScale of
    // 90000.
    return WithFile(hFile, "MP4ConvertFromMovieDuration", MP4_INVALID_DURATION,
                    [&](MP4File& file) { return file.ConvertFromMovieDuration(duration, timeScale); });
}

uint64_t MP4ConvertFromTrackTimestamp(MP4FileRef hFile, MP4TrackId trackId, MP4Timestamp timeStamp, uint32_t timeScale)
{
    // Here the source scale is the track's own, not the movie's, so the track id matters even
    // though no sample is involved.
    return WithFile(hFile, "MP4ConvertFromTrackTimestamp", MP4_INVALID_TIMESTAMP,
                    [&](MP4File& file) { return file.ConvertFromTrackTimestamp(trackId, timeStamp, timeScale); });
}

MP4Timestamp MP4ConvertToTrackTimestamp(MP4FileRef hFile, MP4TrackId trackId, uint64_t timeStamp, uint32_t timeScale)
{
    // The opposite direction: timeScale describes the input and the result is in the track's
    // ticks. An input of 3000 at 1000 is 3 seconds, or 144000 in a track that runs at 48000.
    return WithFile(hFile, "MP4ConvertToTrackTimestamp", MP4_INVALID_TIMESTAMP,
                    [&](MP4File& file) { return file.ConvertToTrackTimestamp(trackId, timeStamp, timeScale); });
}

uint64_t MP4ConvertFromTrackDuration(MP4FileRef hFile, MP4TrackId trackId, MP4Duration duration, uint32_t timeScale)
{
    // The time conversions return the invalid value of their own kind, timestamp or duration, so
    // callers should compare with the matching constant.
    return WithFile(hFile, "MP4ConvertFromTrackDuration", MP4_INVALID_DURATION,
                    [&](MP4File& file) { return file.ConvertFromTrackDuration(trackId, duration, timeScale); });
}

MP4Duration MP4ConvertToTrackDuration(MP4FileRef hFile, MP4TrackId trackId, uint64_t duration, uint32_t timeScale)
{
    // Ticks are whole numbers, so converting there and back need not restore the input: one tick
    // at 90000 is only 1/90 of a tick at 1000.
    return WithFile(hFile, "MP4ConvertToTrackDuration", MP4_INVALID_DURATION,
                    [&](MP4File& file) { return file.ConvertToTrackDuration(trackId, duration, timeScale); });
}

}  // extern "C"
