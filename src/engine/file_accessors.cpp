// MP4File: the readers of single facts of a track or of the movie: track
// paths and the properties below them, counting and finding tracks by type,
// time scales, durations, languages, names, codec configurations, the
// sample-level reads the C interface reaches through the file object, the
// profile levels of the initial object descriptor and the session SDP.
#include <strings.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/engine/track.h"
#include "src/util/array.h"
#include "src/util/enum_table.h"
#include "src/util/exception.h"
#include "src/util/log.h"
#include "src/util/owned.h"
#include "src/util/utilities.h"

namespace mp4::impl {

// ---- Per-track paths -----------------------------------------------------------------------

uint16_t MP4File::FindTrakAtomIndex(uint32_t trackId)
{
    // Id 0 is never looked up: it goes straight to the exception, like an id the index does not
    // hold. An index above 0xFFFF counts as not found too, because the cast to 16 bits would turn
    // 65536 into 0 and lead the caller to another track.
    if (trackId) {
        const auto found = m_trakIndexById.find(trackId);
        if (found != m_trakIndexById.end() && found->second <= 0xFFFF)
            return uint16_t(found->second);
    }
    THROW_EXCEPTION("Track id " + std::to_string(trackId) + " doesn't exist");
}

// The path is built in m_pathBuffer, one buffer of the file object that later calls write over. A
// result must be used up before the next MakeTrackName; two results held side by side would both
// read as the later path. The number in the path is the position of the trak box, not the track
// id: a track at index 2 asked for "tkhd.volume" gives "moov.trak[2].tkhd.volume".
char* MP4File::MakeTrackName(uint32_t trackId, const char* name)
{
    uint16_t trakIndex = FindTrakAtomIndex(trackId);
    // A null or empty name gives the path of the trak box itself, without a trailing dot.
    // FindTrackAtom(trackId, nullptr) relies on this to reach the whole track.
    if (!name || !*name)
        std::snprintf(m_pathBuffer, sizeof(m_pathBuffer), "moov.trak[%u]", unsigned(trakIndex));
    else
        std::snprintf(m_pathBuffer, sizeof(m_pathBuffer), "moov.trak[%u].%s", unsigned(trakIndex), name);
    return m_pathBuffer;
}

MP4Atom* MP4File::FindTrackAtom(uint32_t trackId, const char* name)
{
    return FindAtom(MakeTrackName(trackId, name));
}

// A path that leads to no property ends in an exception rather than a default value.
// GetTrackEsdsObjectTypeId depends on that to know when to try its second path.
uint64_t MP4File::GetTrackIntegerValue(uint32_t trackId, const char* name)
{
    return GetIntegerProperty(MakeTrackName(trackId, name));
}

float MP4File::GetTrackFloatValue(uint32_t trackId, const char* name)
{
    return GetFloatProperty(MakeTrackName(trackId, name));
}

const char* MP4File::GetTrackStringValue(uint32_t trackId, const char* name)
{
    return GetStringProperty(MakeTrackName(trackId, name));
}

// The block handed out becomes the caller's: GetTrackName and GetTrackAudioMpeg4Type give theirs
// back with MP4ReleaseMemory.
void MP4File::GetTrackBytesValue(uint32_t trackId, const char* name, uint8_t** ppValue, uint32_t* pValueSize)
{
    GetBytesProperty(MakeTrackName(trackId, name), ppValue, pValueSize);
}

// ---- Counting and finding tracks -----------------------------------------------------------------

namespace {

// Each ES fact has two paths, since the "esds" box may lie in the sample entry or in a box inside
// it; the extra star stands for that box between. The first path of a pair is tried before the
// deeper one.
constexpr const char* kEsdsObjectTypePath = "mdia.minf.stbl.stsd.*.esds.decConfigDescr.objectTypeId";
constexpr const char* kEsdsObjectTypeDeeperPath = "mdia.minf.stbl.stsd.*.*.esds.decConfigDescr.objectTypeId";
constexpr const char* kEsConfigurationPath = "mdia.minf.stbl.stsd.*[0].esds.decConfigDescr.decSpecificInfo[0].info";
constexpr const char* kEsConfigurationDeeperPath =
    "mdia.minf.stbl.stsd.*[0].*.esds.decConfigDescr.decSpecificInfo[0].info";

}  // namespace

// Whether a track's ES object type is subType. A track without an ES
// description (AC-3, ALAC, PCM...) has no object type and so is not of that
// subtype: counting or finding the MPEG-4 tracks of a file must not fail
// because the file also holds other tracks of the same kind.
bool MP4File::TrackHasObjectType(uint32_t trackId, uint8_t subType)
{
    // Any exception of the lookup counts as "not this type", so one odd track cannot stop a walk
    // over all of them. Exceptions are caught by pointer, and the handler passes the object to
    // OwnedException so that it does not leak.
    try {
        return GetTrackEsdsObjectTypeId(trackId) == subType;
    } catch (Exception* x) {
        OwnedException ignored(x);
        return false;
    }
}

// Calls visit for the matching tracks in the order of m_pTracks and stops at the first call that
// returns true. The result tells whether a visit stopped the walk, not whether a track matched:
// CountTracks gets false however many it counts.
template <typename Visit>
bool MP4File::VisitTracksOfType(const char* type, uint8_t subType, Visit&& visit)
{
    const char* normType = MP4CanonicalTrackType(type);
    // The subtype narrows the search only for sound and video tracks, and 0 means any subtype. For
    // another type, such as "hint", a nonzero subType is ignored and the tracks match by type
    // alone.
    bool bySubType = subType && (std::strcmp(normType, "soun") == 0 || std::strcmp(normType, "vide") == 0);
    for (uint32_t i = 0; i < m_pTracks.Size(); i++) {
        // A track may have no type string, and strcmp must not see a null pointer, so such a track
        // is passed over before the comparison.
        const char* trackType = m_pTracks[i]->GetType();
        if (!trackType || std::strcmp(normType, trackType) != 0)
            continue;
        if (bySubType && !TrackHasObjectType(m_pTracks[i]->GetId(), subType))
            continue;
        if (visit(*m_pTracks[i]))
            return true;
    }
    return false;
}

uint32_t MP4File::CountTracks(const char* type, uint8_t subType)
{
    // Without a type the count covers the whole track list, and subType plays no part.
    if (!type)
        return m_pTracks.Size();

    uint32_t typeSeen = 0;
    VisitTracksOfType(type, subType, [&](MP4Track&) {
        typeSeen++;
        return false;
    });
    return typeSeen;
}

// The index is zero-based and counts only the tracks that match. In a file with tracks soun, vide,
// vide, index 1 of type "vide" is the third track. Without a type the index goes straight into the
// track list.
uint32_t MP4File::FindTrackId(uint16_t index, const char* type, uint8_t subType)
{
    if (!type)
        return m_pTracks[index]->GetId();

    uint32_t typeSeen = 0;
    uint32_t trackId = 0;
    bool found = VisitTracksOfType(type, subType, [&](MP4Track& track) {
        // The comparison uses the count before this track, and the increment happens either way.
        // For index 1 the first match compares 1 with 0 and moves on, the second compares 1 with 1
        // and ends the walk.
        if (index != typeSeen++)
            return false;
        trackId = track.GetId();
        return true;
    });
    if (found)
        return trackId;
    THROW_EXCEPTION("Track index doesn't exist - track " + std::to_string(index) + " type " + type);
}

// ---- Track facts ---------------------------------------------------------------------------------

const char* MP4File::GetTrackType(uint32_t trackId)
{
    return GetTrack(trackId)->GetType();
}

uint32_t MP4File::GetTrackTimeScale(uint32_t trackId)
{
    return GetTrack(trackId)->GetMediaTimeScale();
}

// The value is in units of the track's own media time scale, not the movie's, so it has to be
// paired with GetTrackTimeScale before it means a length of time.
uint64_t MP4File::GetTrackDuration(uint32_t trackId)
{
    return GetTrackIntegerValue(trackId, "mdia.mdhd.duration");
}

uint32_t MP4File::GetTrackNumberOfSamples(uint32_t trackId)
{
    return GetTrack(trackId)->GetNumberOfSamples();
}

uint64_t MP4File::GetTrackFixedSampleDuration(uint32_t trackId)
{
    return GetTrack(trackId)->GetFixedSampleDuration();
}

// An average over the whole track: the sample count divided by the duration in milliseconds, times
// 1000. With 300 samples and a duration of 900000 at time scale 90000, the duration is 10000 ms
// and the rate 30.0. A track shorter than the millisecond conversion can show gives 0.0 instead of
// a division by zero.
double MP4File::GetTrackVideoFrameRate(uint32_t trackId)
{
    uint32_t numSamples = GetTrackNumberOfSamples(trackId);
    uint64_t msDuration = MP4ConvertTime(GetTrackDuration(trackId), GetTrackTimeScale(trackId), 1000);
    if (msDuration == 0)
        return 0.0;
    return double(numSamples) / double(msDuration) * 1000.0;
}

// Despite its name it takes any time in the track's media scale, not just the full duration: 45000
// in a track of scale 90000 becomes 500 when timeScale is 1000.
uint64_t MP4File::ConvertFromTrackDuration(uint32_t trackId, uint64_t duration, uint32_t timeScale)
{
    return MP4ConvertTime(duration, GetTrackTimeScale(trackId), timeScale);
}

int MP4File::GetTrackAudioChannels(uint32_t trackId)
{
    return int(GetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.*[0].channels"));
}

// The caller's buffer must hold 4 bytes. False means the track has no language property of the
// expected kind, and then the buffer is left as it was; true with an empty string means the
// property is there but its value has no three-letter name.
bool MP4File::GetTrackLanguage(uint32_t trackId, char* code)
{
    char path[64];
    // A local buffer is enough here: the longest path, with index 65535, is 35 characters. It also
    // leaves m_pathBuffer alone.
    std::snprintf(path, sizeof(path), "moov.trak[%u].mdia.mdhd.language", unsigned(FindTrakAtomIndex(trackId)));
    MP4Property* pProperty = nullptr;
    if (!FindProperty(path, &pProperty) || !pProperty || pProperty->GetType() != KindLanguageCode)
        return false;

    std::string name;
    LanguageCodeTable.ValueToName(static_cast<MP4LanguageCodeProperty*>(pProperty)->GetValue(), name);
    // Three letters and their terminator are the 4 bytes copied. A name of another length is not
    // cut to fit but replaced by four zero bytes.
    if (name.size() == 3) {
        std::memcpy(code, name.c_str(), 4);
    } else {
        std::memset(code, 0, 4);
    }
    return true;
}

// On success the caller owns the returned text. On false, for a missing or an empty name box,
// *name is not written, so a caller must not read it.
bool MP4File::GetTrackName(uint32_t trackId, char** name)
{
    // The box is looked for first because reading the value of a missing one would throw, and a
    // track without a name is an ordinary case.
    if (!FindTrackAtom(trackId, "udta.name"))
        return false;
    uint8_t* pValue = nullptr;
    uint32_t valueSize = 0;
    GetTrackBytesValue(trackId, "udta.name.value", &pValue, &valueSize);
    if (!valueSize) {
        MP4ReleaseMemory(pValue);
        return false;
    }
    // The stored name is plain bytes with a length and need not end in a zero, hence the copy with
    // one byte more. The size is widened before the addition so that it cannot wrap at 32 bits.
    char* text = static_cast<char*>(MP4Malloc(size_t(valueSize) + 1));
    std::memcpy(text, pValue, valueSize);
    text[valueSize] = '\0';
    MP4ReleaseMemory(pValue);
    *name = text;
    return true;
}

// ---- Codec configuration ---------------------------------------------------------------------

uint8_t MP4File::GetTrackEsdsObjectTypeId(uint32_t trackId)
{
    // The entry's "esds" lies directly in it, or one box deeper (as in the
    // "wave" box of QuickTime sound entries).
    try {
        return uint8_t(GetTrackIntegerValue(trackId, kEsdsObjectTypePath));
    } catch (Exception* x) {
        OwnedException ignored(x);
    }
    // This second read is not guarded: when neither path exists its exception reaches the caller,
    // which TrackHasObjectType takes as "no object type".
    return uint8_t(GetTrackIntegerValue(trackId, kEsdsObjectTypeDeeperPath));
}

// The configuration is read only for object type 0x40; any other object type gives 0. A caller
// therefore cannot tell such a track from one whose configuration is empty, which gives 0 too.
uint8_t MP4File::GetTrackAudioMpeg4Type(uint32_t trackId)
{
    if (uint8_t(GetTrackIntegerValue(trackId, kEsdsObjectTypePath)) != 0x40)
        return 0;

    uint8_t* pConfig = nullptr;
    uint32_t configSize = 0;
    GetTrackBytesValue(trackId, kEsConfigurationPath, &pConfig, &configSize);
    uint8_t type = AudioObjectTypeOf(pConfig, configSize);
    MP4ReleaseMemory(pConfig);
    return type;
}

// The type sits in the top bits of the first byte: 0x12 is 00010 010, so the type is 2. The bytes
// F8 20 start with the escape 11111; the next six bits are 000 001, and the type is 32 + 1 = 33.
uint8_t MP4File::AudioObjectTypeOf(const uint8_t* pConfig, uint32_t configSize)
{
    if (!pConfig || !configSize)
        return 0;
    // 5 bits, or the escape 31 and 6 more bits for the types from 32 on.
    uint8_t type = pConfig[0] >> 3;
    // The escape needs bits of a second byte. A one-byte configuration that starts with it gives
    // 0, as an empty one does, instead of reading past the end.
    if (type == 31)
        type = configSize < 2 ? 0 : uint8_t(32 + (((pConfig[0] & 7) << 3) | (pConfig[1] >> 5)));
    return type;
}

// Tries the configuration directly below the entry, then one box deeper. Only the second failure
// is passed on to the caller.
void MP4File::GetTrackESConfiguration(uint32_t trackId, uint8_t** ppConfig, uint32_t* pConfigSize)
{
    try {
        GetTrackBytesValue(trackId, kEsConfigurationPath, ppConfig, pConfigSize);
        return;
    } catch (Exception* x) {
        OwnedException ignored(x);
    }
    GetTrackBytesValue(trackId, kEsConfigurationDeeperPath, ppConfig, pConfigSize);
}

void MP4File::GetTrackVideoMetadata(uint32_t trackId, uint8_t** ppConfig, uint32_t* pConfigSize)
{
    GetTrackBytesValue(trackId, "mdia.minf.stbl.stsd.*[0].*.metadata", ppConfig, pConfigSize);
}

namespace {

// Copies of one parameter-set table of an "avcC" box, as a null-terminated
// array of blocks and a parallel array of sizes. False when a field is
// missing; the arrays stay null when allocation fails.
bool CopyParameterSets(MP4Atom* pAvcCAtom, const char* countPath, const char* lengthPath, const char* unitPath,
                       uint8_t*** pppSets, uint32_t** ppSizes)
{
    MP4Property* pCount = nullptr;
    MP4Property* pLength = nullptr;
    MP4Property* pUnit = nullptr;
    // The type checks must come before the casts below, which are static and trust the kind. The
    // length column only has to exist: the sizes handed out are those of the stored blocks.
    if (!pAvcCAtom->FindProperty(countPath, &pCount) || !pCount || pCount->GetType() > KindInteger64 ||
        !pAvcCAtom->FindProperty(lengthPath, &pLength) || !pLength || !pAvcCAtom->FindProperty(unitPath, &pUnit) ||
        !pUnit || pUnit->GetType() != KindBytes)
        return false;

    // The count field comes from the file and may claim more sets than the table holds. With a
    // count of 5 and 3 stored units, 3 are copied.
    uint32_t count = uint32_t(static_cast<MP4IntegerProperty*>(pCount)->GetValue(0));
    MP4BytesProperty* pUnits = static_cast<MP4BytesProperty*>(pUnit);
    if (count > pUnits->GetCount())
        count = pUnits->GetCount();

    // calloc zeroes the array, and the one element beyond count stays null as the end mark. It
    // also makes the allocation non-empty when count is 0, so an empty table yields a valid array
    // holding only the end mark.
    uint8_t** sets = static_cast<uint8_t**>(std::calloc(size_t(count) + 1, sizeof(uint8_t*)));
    if (!sets)
        return true;
    uint32_t* sizes = static_cast<uint32_t*>(std::calloc(size_t(count) + 1, sizeof(uint32_t)));
    if (!sizes) {
        std::free(sets);
        return true;
    }
    // Until Dismiss, an exception in the copy loop frees the blocks made so far and both arrays.
    // The outputs are assigned only after the loop, so the caller never sees a half-filled table.
    ScopeGuard release([&] {
        for (uint32_t i = 0; i < count; i++)
            MP4ReleaseMemory(sets[i]);
        std::free(sets);
        std::free(sizes);
    });
    for (uint32_t i = 0; i < count; i++) {
        uint8_t* pValue = nullptr;
        uint32_t valueSize = 0;
        pUnits->GetValue(&pValue, &valueSize, i);
        // An empty set gets a block too: a null entry ends the list, and
        // the sets after it would be lost to the caller and never freed.
        sets[i] = static_cast<uint8_t*>(MP4Malloc(valueSize ? valueSize : 1));
        if (valueSize)
            std::memcpy(sets[i], pValue, valueSize);
        sizes[i] = valueSize;
    }
    release.Dismiss();
    *pppSets = sets;
    *ppSizes = sizes;
    return true;
}

}  // namespace

void MP4File::GetTrackH264SeqPictHeaders(uint32_t trackId, uint8_t*** pppSeqHeader, uint32_t** ppSeqHeaderSize,
                                         uint8_t*** pppPictHeader, uint32_t** ppPictHeaderSize)
{
    *pppSeqHeader = nullptr;
    *ppSeqHeaderSize = nullptr;
    *pppPictHeader = nullptr;
    *ppPictHeaderSize = nullptr;

    // The four outputs are already null here, so each early return below leaves the caller with a
    // clear "nothing". The format may be "encv" too, as a protected H.264 entry keeps its "avcC"
    // box.
    const char* format = GetTrackMediaDataName(trackId);
    if (!format || (strcasecmp(format, "avc1") != 0 && strcasecmp(format, "encv") != 0))
        return;
    std::string entryPath = std::string("mdia.minf.stbl.stsd.") + format + ".avcC";
    MP4Atom* pAvcCAtom = FindTrackAtom(trackId, entryPath.c_str());
    if (!pAvcCAtom) {
        globalLog.printError("%s: \"%s\": Could not find avcC properties", "GetTrackH264SeqPictHeaders", GetLogName());
        return;
    }

    if (!CopyParameterSets(pAvcCAtom, "avcC.numOfSequenceParameterSets",
                           "avcC.sequenceEntries.sequenceParameterSetLength",
                           "avcC.sequenceEntries.sequenceParameterSetNALUnit", pppSeqHeader, ppSeqHeaderSize)) {
        globalLog.printError("%s: \"%s\": Could not find avcC properties", "GetTrackH264SeqPictHeaders", GetLogName());
        return;
    }
    // A failure here keeps the sequence sets already copied: the caller can get those together
    // with null picture arrays, and still has to free them.
    if (!CopyParameterSets(pAvcCAtom, "avcC.numOfPictureParameterSets", "avcC.pictureEntries.pictureParameterSetLength",
                           "avcC.pictureEntries.pictureParameterSetNALUnit", pppPictHeader, ppPictHeaderSize))
        globalLog.printError("%s: \"%s\": Could not find avcC picture table properties", "GetTrackH264SeqPictHeaders",
                             GetLogName());
}

// The name is given only when the track has exactly one sample entry. No "stsd", an empty one or
// several entries give null, because one name could not stand for them; callers must check for it.
const char* MP4File::GetTrackMediaDataName(uint32_t trackId)
{
    MP4Atom* pStsdAtom = FindTrackAtom(trackId, "mdia.minf.stbl.stsd");
    if (!pStsdAtom || pStsdAtom->GetNumberOfChildAtoms() != 1) {
        globalLog.printError("%s: \"%s\": track %d has more than 1 child atoms in stsd", "GetTrackMediaDataName",
                             GetLogName(), int(trackId));
        return nullptr;
    }
    return pStsdAtom->GetChildAtom(0)->GetType();
}

bool MP4File::GetTrackMediaDataOriginalFormat(uint32_t trackId, char* originalFormat, uint32_t buflen)
{
    // Four characters and the terminator need 5 bytes. The check comes before the lookup, so a
    // short buffer gives false while a missing "frma" throws.
    if (buflen < 5)
        return false;
    uint32_t format = uint32_t(GetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.*.sinf.frma.data-format"));
    MP4IntToFourCC(format, originalFormat);
    return true;
}

bool MP4File::IsIsmaCrypMediaTrack(uint32_t trackId)
{
    GetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.*.sinf.frma.data-format");
    return true;
}

// ---- Samples ----------------------------------------------------------------------------------------

uint32_t MP4File::GetSampleSize(uint32_t trackId, uint32_t sampleId)
{
    return GetTrack(trackId)->GetSampleSize(sampleId);
}

uint32_t MP4File::GetTrackMaxSampleSize(uint32_t trackId)
{
    return GetTrack(trackId)->GetMaxSampleSize();
}

uint32_t MP4File::GetSampleIdFromTime(uint32_t trackId, uint64_t when, bool wantSyncSample)
{
    return GetTrack(trackId)->GetSampleIdFromTime(when, wantSyncSample);
}

// The track computes start time and duration in one call; the output that is not wanted is passed
// as null, here and in GetSampleDuration.
uint64_t MP4File::GetSampleTime(uint32_t trackId, uint32_t sampleId)
{
    uint64_t timestamp = 0;
    GetTrack(trackId)->GetSampleTimes(sampleId, &timestamp, nullptr);
    return timestamp;
}

uint64_t MP4File::GetSampleDuration(uint32_t trackId, uint32_t sampleId)
{
    uint64_t duration = 0;
    GetTrack(trackId)->GetSampleTimes(sampleId, nullptr, &duration);
    return duration;
}

uint64_t MP4File::GetSampleRenderingOffset(uint32_t trackId, uint32_t sampleId)
{
    return GetTrack(trackId)->GetSampleRenderingOffset(sampleId);
}

bool MP4File::GetSampleSync(uint32_t trackId, uint32_t sampleId)
{
    return GetTrack(trackId)->IsSyncSample(sampleId);
}

void MP4File::ReadSample(uint32_t trackId, uint32_t sampleId, uint8_t** ppBytes, uint32_t* pNumBytes,
                         uint64_t* pStartTime, uint64_t* pDuration, uint64_t* pRenderingOffset, bool* pIsSyncSample,
                         bool* pHasDependencyFlags, uint32_t* pDependencyFlags)
{
    GetTrack(trackId)->ReadSample(sampleId, ppBytes, pNumBytes, pStartTime, pDuration, pRenderingOffset, pIsSyncSample,
                                  pHasDependencyFlags, pDependencyFlags);
}

// ---- Movie ------------------------------------------------------------------------------------------

uint8_t MP4File::GetODProfileLevel()
{
    // This and the profile levels below are read from the "iods" box of the movie and narrowed to
    // the byte they occupy there. They are facts of the whole movie, so no track id is needed.
    return uint8_t(GetIntegerProperty("moov.iods.ODProfileLevelId"));
}

uint8_t MP4File::GetSceneProfileLevel()
{
    return uint8_t(GetIntegerProperty("moov.iods.sceneProfileLevelId"));
}

uint8_t MP4File::GetVideoProfileLevel()
{
    return uint8_t(GetIntegerProperty("moov.iods.visualProfileLevelId"));
}

// Looks for the bytes 00 00 01 B0 at any offset and returns the byte after them, or 0 when they do
// not occur. For the five bytes 00 00 01 B0 03 only offset 0 is tried, and the result is 3.
uint8_t MP4File::VisualProfileLevelInConfig(const uint8_t* pConfig, uint32_t configSize)
{
    // The size test guards the subtraction: with configSize 4, configSize - 5 would wrap to a huge
    // unsigned value and the loop would read far past the block.
    for (uint32_t i = 0; configSize >= 5 && i <= configSize - 5; i++) {
        if (pConfig[i] == 0x00 && pConfig[i + 1] == 0x00 && pConfig[i + 2] == 0x01 && pConfig[i + 3] == 0xB0)
            return pConfig[i + 4];
    }
    return 0;
}

uint8_t MP4File::GetAudioProfileLevel()
{
    return uint8_t(GetIntegerProperty("moov.iods.audioProfileLevelId"));
}

uint8_t MP4File::GetGraphicsProfileLevel()
{
    return uint8_t(GetIntegerProperty("moov.iods.graphicsProfileLevelId"));
}

// The space in "rtp " belongs to the four-character box type; without it the path would not match.
const char* MP4File::GetSessionSdp()
{
    return GetStringProperty("moov.udta.hnti.rtp .sdpText");
}

}  // namespace mp4::impl
