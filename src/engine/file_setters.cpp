// MP4File: the operations that change single facts of a track or of the
// movie: time scales, language, name, decoder configuration, samples, the
// profile levels of the initial object descriptor and the session SDP text.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "src/descriptor/descriptor.h"
#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/engine/track.h"
#include "src/util/array.h"
#include "src/util/enum_table.h"
#include "src/util/exception.h"
#include "src/util/owned.h"
#include "src/util/utilities.h"

namespace mp4::impl {

namespace {

// This path starts below a trak atom, and MakeTrackName supplies the part for the given track. The
// SDP path after it starts at moov and is used as it stands.
constexpr const char* kDecSpecificInfoPath = "mdia.minf.stbl.stsd.*[0].esds.decConfigDescr.decSpecificInfo";
// The space after "rtp" belongs to the name, since atom types are four characters long.
// SetSessionSdp creates the atom with the same spelling.
constexpr const char* kSessionSdpPath = "moov.udta.hnti.rtp .sdpText";

// The language field of a track, or null when it has none of that kind.
MP4LanguageCodeProperty* FindLanguageProperty(MP4File& file, uint32_t trackId)
{
    char path[64];
    // The index counts trak atoms, not entries of m_pTracks. The two can differ, because
    // GenerateTracks leaves some trak atoms without a track object.
    std::snprintf(path, sizeof(path), "moov.trak[%u].mdia.mdhd.language", unsigned(file.FindTrakAtomIndex(trackId)));
    MP4Property* pProperty = nullptr;
    if (!file.FindProperty(path, &pProperty) || !pProperty || pProperty->GetType() != KindLanguageCode)
        return nullptr;
    return static_cast<MP4LanguageCodeProperty*>(pProperty);
}

}  // namespace

// ---- Track facts ---------------------------------------------------------------------------

void MP4File::SetTrackTimeScale(uint32_t trackId, uint32_t value)
{
    // A time scale is a number of units per second and serves as a divisor when times are
    // converted, so zero is refused before anything is written.
    if (value == 0)
        THROW_EXCEPTION("invalid value");
    SetTrackIntegerValue(trackId, "mdia.mdhd.timeScale", value);
}

bool MP4File::SetTrackLanguage(uint32_t trackId, const char* code)
{
    CheckWriteAccess(__FILE__, __LINE__, __FUNCTION__);
    MP4LanguageCodeProperty* pLanguage = FindLanguageProperty(*this, trackId);
    if (!pLanguage)
        return false;
    // A null code is looked up as the empty string, so the table lookup never receives a null
    // pointer.
    pLanguage->SetValue(LanguageCodeTable.NameToValue(code ? code : ""));
    return true;
}

bool MP4File::SetTrackName(uint32_t trackId, const char* name)
{
    CheckWriteAccess(__FILE__, __LINE__, __FUNCTION__);

    // The shared path buffer is reused below; keep this path apart.
    char namePath[40];
    std::snprintf(namePath, sizeof(namePath), "%s", MakeTrackName(trackId, "udta.name"));
    MP4Atom* pMetaAtom = FindAtom(namePath);
    if (!pMetaAtom) {
        // The atom is created on first use, then looked up again by the same path. If it still
        // can't be found, the caller gets false and no name is stored.
        AddDescendantAtoms(FindTrackAtom(trackId, nullptr), "udta.name");
        pMetaAtom = FindAtom(namePath);
        if (!pMetaAtom)
            return false;
    }

    MP4Property* pMetadataProperty = nullptr;
    // The lookup that fills pMetadataProperty runs inside the ASSERT, so this code depends on the
    // macro evaluating its argument.
    ASSERT(pMetaAtom->FindProperty("name.value", (MP4Property**)&pMetadataProperty));
    ASSERT(pMetadataProperty);
    ASSERT(pMetadataProperty->GetType() == KindBytes);
    // A null name counts as length 0 and so sets an empty value.
    size_t length = name ? std::strlen(name) : 0;
    // The property takes a 32-bit size. Without this check a length of 2^32 + 5 would be cut to 5
    // by the cast below.
    if (length > UINT32_MAX)
        THROW_EXCEPTION("track name too long");
    static_cast<MP4BytesProperty*>(pMetadataProperty)
        ->SetValue(reinterpret_cast<const uint8_t*>(name), uint32_t(length));
    return true;
}

void MP4File::SetTrackESConfiguration(uint32_t trackId, const uint8_t* pConfig, uint32_t configSize)
{
    MP4Property* pFound = nullptr;
    // The path has to end at a descriptor property, which holds a list of descriptors; the next
    // lookup is made relative to that list. Any other outcome throws before something is changed.
    if (!FindProperty(MakeTrackName(trackId, kDecSpecificInfoPath), &pFound) || !pFound ||
        pFound->GetType() != DescriptorProperty)
        THROW_EXCEPTION("no such property");
    MP4DescriptorProperty* pConfigDescriptors = static_cast<MP4DescriptorProperty*>(pFound);

    MP4Property* pInfoProperty = nullptr;
    if (!pConfigDescriptors->FindProperty("decSpecificInfo[0].info", &pInfoProperty) || !pInfoProperty) {
        // No decoder-specific descriptor yet: make one.
        MP4Descriptor* pDescriptor = pConfigDescriptors->AddDescriptor(0x05);
        // The descriptor is generated before the second lookup, which needs its info property to
        // exist. The tag 0x05 passed above is the one whose descriptor is then found as
        // decSpecificInfo.
        pDescriptor->Generate();
        pInfoProperty = nullptr;
        pConfigDescriptors->FindProperty("decSpecificInfo[0].info", &pInfoProperty);
        ASSERT(pInfoProperty);
    }
    ASSERT(pInfoProperty->GetType() == KindBytes);
    // Replaces the whole info value of the first decoder-specific descriptor, whether it was
    // already there or has just been added.
    static_cast<MP4BytesProperty*>(pInfoProperty)->SetValue(pConfig, configSize);
}

// ---- Samples ---------------------------------------------------------------------------------

void MP4File::WriteSample(uint32_t trackId, const uint8_t* pBytes, uint32_t numBytes, uint64_t duration,
                          uint64_t renderingOffset, bool isSyncSample)
{
    CheckWriteAccess(__FILE__, __LINE__, __FUNCTION__);
    // An unknown track id throws here, as does a failed write, so the modification time below
    // changes only after the sample call has returned.
    GetTrack(trackId)->WriteSample(pBytes, numBytes, duration, renderingOffset, isSyncSample);
    // The cached pointer may be null, in which case the time stamp is skipped and the sample is
    // still written.
    if (m_pModificationProperty)
        m_pModificationProperty->SetValue(MP4TimestampNow());
}

void MP4File::WriteSampleDependency(uint32_t trackId, const uint8_t* pBytes, uint32_t numBytes, uint64_t duration,
                                    uint64_t renderingOffset, bool isSyncSample, uint32_t dependencyFlags)
{
    CheckWriteAccess(__FILE__, __LINE__, __FUNCTION__);
    // Follows the same sequence as WriteSample, with the dependency flags handed on to the track.
    GetTrack(trackId)->WriteSampleDependency(pBytes, numBytes, duration, renderingOffset, isSyncSample,
                                             dependencyFlags);
    if (m_pModificationProperty)
        m_pModificationProperty->SetValue(MP4TimestampNow());
}

void MP4File::SetSampleRenderingOffset(uint32_t trackId, uint32_t sampleId, uint64_t renderingOffset)
{
    CheckWriteAccess(__FILE__, __LINE__, __FUNCTION__);
    GetTrack(trackId)->SetSampleRenderingOffset(sampleId, renderingOffset);
    if (m_pModificationProperty)
        m_pModificationProperty->SetValue(MP4TimestampNow());
}

// ---- Movie time scale ----------------------------------------------------------------------

void MP4File::SetTimeScale(uint32_t value)
{
    if (value == 0)
        THROW_EXCEPTION("invalid value");
    ASSERT(m_pTimeScaleProperty);
    // Changes the scale alone and converts no stored duration; RescaleMovieTimeScale is the method
    // that keeps durations in step.
    m_pTimeScaleProperty->SetValue(value);
}

void MP4File::RescaleMovieTimeScale(uint32_t newTimeScale)
{
    uint32_t oldTimeScale = GetMovieTimeScale();
    // With equal scales nothing is converted or written.
    if (newTimeScale == oldTimeScale)
        return;

    // The duration is read while the old scale still applies. GetDuration also asserts the cached
    // pointer that is dereferenced directly two lines below.
    uint64_t movieDuration = GetDuration();
    SetTimeScale(newTimeScale);
    // Keeps the length in seconds: going from 600 to 1000, a duration of 6000 becomes 10000, which
    // is ten seconds either way.
    m_pDurationProperty->SetValue(MP4ConvertTime(movieDuration, oldTimeScale, newTimeScale));

    for (uint32_t i = 0; i < m_pTracks.Size(); i++) {
        MP4Track* pTrack = m_pTracks[i];
        MP4Property* pProperty = nullptr;
        // The duration in tkhd counts in movie units, so it has to follow the new scale, while the
        // media's own scale in mdhd is left alone. A track without this field still has its edits
        // rescaled below.
        if (pTrack->GetTrakAtom()->FindProperty("trak.tkhd.duration", &pProperty) && pProperty &&
            IsIntegerKind(pProperty)) {
            MP4IntegerProperty* pDuration = static_cast<MP4IntegerProperty*>(pProperty);
            pDuration->SetValue(MP4ConvertTime(pDuration->GetValue(), oldTimeScale, newTimeScale));
        }
        // Segment durations lie on the movie's timeline too: left alone they
        // would no longer cover the media they did.
        pTrack->RescaleEditDurations(oldTimeScale, newTimeScale);
    }
}

// ---- Initial object descriptor ------------------------------------------------------------------

void MP4File::SetODProfileLevel(uint8_t value)
{
    // The five profile setters differ only in the path. Their uint8_t parameter limits each level
    // to 0 to 255, and the field is looked up on every call because CacheProperties keeps no
    // pointer to it.
    SetIntegerProperty("moov.iods.ODProfileLevelId", value);
}

void MP4File::SetSceneProfileLevel(uint8_t value)
{
    SetIntegerProperty("moov.iods.sceneProfileLevelId", value);
}

void MP4File::SetVideoProfileLevel(uint8_t value)
{
    // The video level is stored in the field named visualProfileLevelId.
    SetIntegerProperty("moov.iods.visualProfileLevelId", value);
}

void MP4File::SetAudioProfileLevel(uint8_t value)
{
    SetIntegerProperty("moov.iods.audioProfileLevelId", value);
}

void MP4File::SetGraphicsProfileLevel(uint8_t value)
{
    SetIntegerProperty("moov.iods.graphicsProfileLevelId", value);
}

// ---- Session SDP ----------------------------------------------------------------------------------

void MP4File::SetSessionSdp(const char* sdpString)
{
    // Write access is checked before the tree is touched, as the next call may add atoms to it.
    CheckWriteAccess(__FILE__, __LINE__, "SetStringProperty");
    // The atoms on the way to the SDP text are added first, so that the path used by
    // SetStringProperty can be resolved.
    AddDescendantAtomsAt("moov", "udta.hnti.rtp ");
    SetStringProperty(kSessionSdpPath, sdpString);
}

void MP4File::AppendSessionSdp(const char* sdpFragment)
{
    // A missing old text or a null fragment counts as empty, so the first append simply sets the
    // text.
    const char* oldSdp = GetSessionSdp();
    size_t oldLength = oldSdp ? std::strlen(oldSdp) : 0;
    size_t fragmentLength = sdpFragment ? std::strlen(sdpFragment) : 0;
    // One extra byte holds the terminator. With 10 old characters and 5 new ones the block has 16
    // bytes, the fragment starts at offset 10 and the terminator sits at 15.
    MP4Block<char> newSdp = MP4AllocBlock<char>(oldLength + fragmentLength + 1);
    // Skipping empty parts also keeps null pointers away from memcpy, which doesn't allow them
    // even for zero bytes.
    if (oldLength)
        std::memcpy(newSdp.get(), oldSdp, oldLength);
    if (fragmentLength)
        std::memcpy(newSdp.get() + oldLength, sdpFragment, fragmentLength);
    newSdp.get()[oldLength + fragmentLength] = '\0';
    // The joined text is complete in its own block by now, so oldSdp is no longer needed when the
    // stored value is replaced.
    SetSessionSdp(newSdp.get());
}

}  // namespace mp4::impl
