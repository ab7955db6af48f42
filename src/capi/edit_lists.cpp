// The C interface of edit lists: adding and removing a track's edits,
// reading and changing their fields, and reading the sample that plays at a
// time of the edited timeline. Every function catches whatever the library
// throws, logs it and returns its failure value.
#include <cstdint>

#include "mp4/mp4.h"
#include "src/capi/guard.h"
#include "src/engine/file.h"
#include "src/util/exception.h"

using namespace mp4::impl;
using namespace mp4::impl::capi;

extern "C" {

MP4EditId MP4AddTrackEdit(MP4FileRef hFile, MP4TrackId trackId, MP4EditId editId, MP4Timestamp startTime,
                          MP4Duration duration, bool dwell)
{
    // The edit is created first and then filled in, because the setters need the id that the
    // engine hands out. That id, not the editId passed in, names the new edit from here on.
    return WithFile(hFile, "MP4AddTrackEdit", MP4_INVALID_EDIT_ID, [&](MP4File& file) {
        MP4EditId newEditId = file.AddTrackEdit(trackId, editId);
        // Without an id there is no edit to fill in, so the setters are skipped and the caller
        // gets the same invalid id.
        if (newEditId == MP4_INVALID_EDIT_ID)
            return MP4_INVALID_EDIT_ID;
        file.SetTrackEditMediaStart(trackId, newEditId, startTime);
        file.SetTrackEditDuration(trackId, newEditId, duration);
        file.SetTrackEditDwell(trackId, newEditId, dwell);
        return newEditId;
    });
}

bool MP4DeleteTrackEdit(MP4FileRef hFile, MP4TrackId trackId, MP4EditId editId)
{
    return WithFile(hFile, "MP4DeleteTrackEdit", false, [&](MP4File& file) {
        // The engine call reports trouble by throwing, so reaching the return means the edit was
        // deleted. The three setters below follow the same pattern.
        file.DeleteTrackEdit(trackId, editId);
        return true;
    });
}

MP4Timestamp MP4GetTrackEditMediaStart(MP4FileRef hFile, MP4TrackId trackId, MP4EditId editId)
{
    // The second constant is what the caller gets if the engine throws, for instance over an id it
    // rejects.
    return WithFile(hFile, "MP4GetTrackEditMediaStart", MP4_INVALID_TIMESTAMP,
                    [&](MP4File& file) { return file.GetTrackEditMediaStart(trackId, editId); });
}

bool MP4SetTrackEditMediaStart(MP4FileRef hFile, MP4TrackId trackId, MP4EditId editId, MP4Timestamp startTime)
{
    return WithFile(hFile, "MP4SetTrackEditMediaStart", false, [&](MP4File& file) {
        file.SetTrackEditMediaStart(trackId, editId, startTime);
        return true;
    });
}

MP4Duration MP4GetTrackEditDuration(MP4FileRef hFile, MP4TrackId trackId, MP4EditId editId)
{
    return WithFile(hFile, "MP4GetTrackEditDuration", MP4_INVALID_DURATION,
                    [&](MP4File& file) { return file.GetTrackEditDuration(trackId, editId); });
}

bool MP4SetTrackEditDuration(MP4FileRef hFile, MP4TrackId trackId, MP4EditId editId, MP4Duration duration)
{
    return WithFile(hFile, "MP4SetTrackEditDuration", false, [&](MP4File& file) {
        file.SetTrackEditDuration(trackId, editId, duration);
        return true;
    });
}

int8_t MP4GetTrackEditDwell(MP4FileRef hFile, MP4TrackId trackId, MP4EditId editId)
{
    // Three answers share the result: 1 for a dwell, 0 for none and -1 for failure. A caller must
    // compare with 1, since -1 also counts as true in a plain test.
    return WithFile(hFile, "MP4GetTrackEditDwell", int8_t(-1),
                    [&](MP4File& file) { return int8_t(file.GetTrackEditDwell(trackId, editId) ? 1 : 0); });
}

bool MP4SetTrackEditDwell(MP4FileRef hFile, MP4TrackId trackId, MP4EditId editId, bool dwell)
{
    return WithFile(hFile, "MP4SetTrackEditDwell", false, [&](MP4File& file) {
        file.SetTrackEditDwell(trackId, editId, dwell);
        return true;
    });
}

bool MP4ReadSampleByEditTime(MP4FileRef hFile, MP4TrackId trackId, MP4Timestamp when, uint8_t** ppBytes,
                             uint32_t* pNumBytes, MP4Timestamp* pStartTime, MP4Duration* pDuration,
                             MP4Duration* pRenderingOffset, bool* pIsSyncSample)
{
    // Both steps are public calls that catch their own failures, so no guard is needed around
    // them. The lookup fills pStartTime and pDuration.
    MP4SampleId sampleId = MP4GetSampleIdFromEditTime(hFile, trackId, when, pStartTime, pDuration);
    if (sampleId == MP4_INVALID_SAMPLE_ID) {
        // Nothing plays there (the lookup has said why); a read of sample 0
        // would only add a second, less telling line.
        if (pNumBytes)
            *pNumBytes = 0;
        // Only the byte count is cleared on this path; ppBytes, pRenderingOffset and pIsSyncSample
        // are not written, so a caller must test the result before using them.
        return false;
    }
    // The two null arguments stand where the read would report start time and duration. Passing
    // the caller's pointers again would overwrite the lookup's edit-based times with the sample's
    // own.
    return MP4ReadSample(hFile, trackId, sampleId, ppBytes, pNumBytes, nullptr, nullptr, pRenderingOffset,
                         pIsSyncSample);
}

}  // extern "C"
