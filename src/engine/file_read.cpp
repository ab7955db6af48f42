// MP4File: reading a whole file (its tree, its track objects and the cached
// movie header fields), finding a track by id, and the movie's time scale
// and duration.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "mp4/mp4.h"
#include "platform/io.h"
#include "src/box/atom_root.h"
#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/engine/track.h"
#include "src/rtp/hint.h"
#include "src/util/array.h"
#include "src/util/exception.h"
#include "src/util/log.h"
#include "src/util/owned.h"

namespace mp4::impl {

using mp4::platform::io::MODE_READ;

// The order of the three steps matters: CacheProperties finds its fields by path, so the atom tree
// has to be read before it runs.
void MP4File::Read(const char* name, const MP4ProviderCallbacks* callbacks)
{
    Open(name, MODE_READ, callbacks);
    ReadFromFile();
    CacheProperties();
}

void MP4File::GenerateTracks()
{
    // The loop has no count to go by. It asks for moov.trak[0], moov.trak[1] and so on, and ends
    // at the first index with no atom; a null root atom ends it at once.
    for (uint32_t trakIndex = 0;; trakIndex++) {
        char trakName[32];
        std::snprintf(trakName, sizeof(trakName), "moov.trak[%u]", trakIndex);
        MP4Atom* pTrakAtom = m_pRootAtom ? m_pRootAtom->FindAtom(trakName) : nullptr;
        if (!pTrakAtom)
            break;

        MP4Property* pTrackIdProperty = nullptr;
        MP4Property* pTypeProperty = nullptr;
        // The kind is tested because the static_cast below is unchecked. It relies on the kinds up
        // to KindInteger64 all being integer kinds.
        bool haveId = pTrakAtom->FindProperty("trak.tkhd.trackId", &pTrackIdProperty) && pTrackIdProperty &&
                      pTrackIdProperty->GetType() <= KindInteger64;
        bool haveType = pTrakAtom->FindProperty("trak.mdia.hdlr.handlerType", &pTypeProperty) && pTypeProperty &&
                        pTypeProperty->GetType() == KindString;
        // A trak with no usable id or handler type is still listed, under id 0, but gets no track
        // object.
        if (!haveId || !haveType) {
            ListTrak(0, pTrakAtom);
            continue;
        }

        uint32_t trackId = uint32_t(static_cast<MP4IntegerProperty*>(pTrackIdProperty)->GetValue(0));
        // Listed before the track object is built, so the trak keeps its entry even when the
        // constructor throws.
        ListTrak(trackId, pTrakAtom);

        // A trak whose handler type is exactly "hint" gets the RTP hint
        // track object.
        const char* handlerType = static_cast<MP4StringProperty*>(pTypeProperty)->GetValue(0);
        bool isHint = handlerType && std::strcmp(handlerType, "hint") == 0;
        MP4Track* pTrack = nullptr;
        try {
            pTrack = isHint ? new MP4RtpHintTrack(*this, *pTrakAtom) : new MP4Track(*this, *pTrakAtom);
        } catch (Exception* x) {
            // A trak without the tables a track needs stays in the tree,
            // without a track object.
            OwnedException owned(x);
            globalLog.printException(*owned);
            continue;
        }
        ListTrack(pTrack);

        const char* type = pTrack->GetType();
        // Zero in m_odTrackId means none found yet. The first "odsm" track is kept and later ones
        // only cause a warning.
        if (type && std::strcmp(type, "odsm") == 0) {
            if (m_odTrackId == 0)
                m_odTrackId = trackId;
            else
                globalLog.printWarning("%s: \"%s\": multiple OD tracks present", "GenerateTracks", GetLogName());
        }
    }
}

// Keeps pointers to the property objects, not copies of their values, so a getter sees what a
// setter such as SetTimeScale last wrote without a new path lookup.
void MP4File::CacheProperties()
{
    MP4Property* pProperty;
    FindIntegerProperty("moov.mvhd.modificationTime", &pProperty);
    m_pModificationProperty = static_cast<MP4IntegerProperty*>(pProperty);
    FindIntegerProperty("moov.mvhd.timeScale", &pProperty);
    m_pTimeScaleProperty = static_cast<MP4IntegerProperty*>(pProperty);
    FindIntegerProperty("moov.mvhd.duration", &pProperty);
    m_pDurationProperty = static_cast<MP4IntegerProperty*>(pProperty);
}

// ---- Tracks and the movie header -------------------------------------------------------------

uint16_t MP4File::FindTrackIndex(uint32_t trackId)
{
    const auto found = m_trackIndexById.find(trackId);
    // The result is 16 bits wide. Index 65536 would be cut to 0 and name the wrong track, so an
    // index above 65535 is treated like an unknown id and throws.
    if (found != m_trackIndexById.end() && found->second <= 0xFFFF)
        return uint16_t(found->second);
    THROW_EXCEPTION("Track id " + std::to_string(trackId) + " doesn't exist");
}

// An unknown id throws in FindTrackIndex, so m_pTracks is indexed only with a position the id map
// holds.
MP4Track* MP4File::GetTrack(uint32_t trackId)
{
    return m_pTracks[FindTrackIndex(trackId)];
}

uint32_t MP4File::GetMovieTimeScale()
{
    ASSERT(m_pTimeScaleProperty);
    return uint32_t(m_pTimeScaleProperty->GetValue(0));
}

uint64_t MP4File::GetDuration()
{
    ASSERT(m_pDurationProperty);
    return m_pDurationProperty->GetValue(0);
}

// Only ever raises the stored value: with 9000 stored, 12000 replaces it and 5000 changes nothing.
void MP4File::UpdateMovieDuration(uint64_t duration)
{
    ASSERT(m_pDurationProperty);
    if (m_pDurationProperty->GetValue(0) < duration)
        m_pDurationProperty->SetValue(duration, 0);
}

}  // namespace mp4::impl
