// MP4File: reading operations the C interface needs beyond the accessors of
// the reading side.
#include "src/impl.h"
#include "src/mp4track.h"

namespace mp4::impl {

uint32_t MP4File::GetTrackMaxSampleSize(uint32_t trackId)
{
    return GetTrack(trackId)->GetMaxSampleSize();
}

}  // namespace mp4::impl
