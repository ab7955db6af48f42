// The C interface of whole-track work: duplicating a track (plain or
// encrypted, with or without its samples), copying single samples, deleting
// a track, its media time scale, the RTP payload of hint tracks and the
// questions about protected sample entries.
//
// The duplication calls are built from other interface calls and report
// failure by their result alone; the calls they make log their own failures.
// The others catch whatever the library throws, log it and return their
// failure value.
#include <strings.h>
#include <cstdint>
#include <cstdio>

#include "mp4/mp4.h"
#include "src/capi/guard.h"
#include "src/engine/file.h"
#include "src/util/array.h"
#include "src/util/exception.h"

using namespace mp4::impl;
using namespace mp4::impl::capi;

namespace {

// A text the file owns, copied before the file changes (4 characters and
// some room); false for none.
template <size_t N>
bool CopyCode(const char* text, char (&out)[N])
{
    if (!text)
        return false;
    std::snprintf(out, N, "%s", text);
    return true;
}

bool Is(const char* text, const char* code)
{
    return strcasecmp(text, code) == 0;
}

// The log's verbosity is 0 while it lives, for calls whose failure is an
// expected answer; the level before comes back afterwards.
class QuietLog {
public:
    QuietLog() : saved_(MP4GetLogVerbosity()) { MP4SetLogVerbosity(MP4_LOG_NONE); }
    ~QuietLog() { MP4SetLogVerbosity(saved_); }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

private:
    MP4LogLevel saved_;
};

// What the plain and the encrypting duplication do differently.
struct Encryption {
    const MP4IsmaCrypParams* params = nullptr;
    bool active = false;     // the encrypting variant
    bool hintTrack = false;  // its flag: duplicate hint tracks
};

// The destination's profile level of one kind becomes the source's. A source
// without an initial object descriptor has no level to give; reading one
// would only fail, and its failure value (0) is no level to store.
void CopyProfileLevel(MP4FileRef srcFile, MP4FileRef dstFile, uint8_t (*get)(MP4FileRef),
                      void (*set)(MP4FileRef, uint8_t))
{
    if (MP4HaveAtom(srcFile, "moov.iods"))
        set(dstFile, get(srcFile));
}

void CopyProfileLevel(MP4FileRef srcFile, MP4FileRef dstFile, uint8_t (*get)(MP4FileRef, MP4TrackId),
                      void (*set)(MP4FileRef, uint8_t))
{
    if (MP4HaveAtom(srcFile, "moov.iods"))
        set(dstFile, get(srcFile, MP4_INVALID_TRACK_ID));
}

// The H.264 track of the destination, configured as the source's, with its
// parameter sets.
MP4TrackId AddH264Like(MP4FileRef srcFile, MP4TrackId srcTrackId, MP4FileRef dstFile, uint32_t timeScale,
                       MP4Duration sampleDuration, uint16_t width, uint16_t height)
{
    uint8_t profile = 0;
    uint8_t level = 0;
    uint32_t lengthSize = 0;
    uint64_t compatibility = 0;
    if (!MP4GetTrackH264ProfileLevel(srcFile, srcTrackId, &profile, &level) ||
        !MP4GetTrackH264LengthSize(srcFile, srcTrackId, &lengthSize) ||
        !MP4GetTrackIntegerProperty(srcFile, srcTrackId, "mdia.minf.stbl.stsd.*[0].avcC.profile_compatibility",
                                    &compatibility))
        return MP4_INVALID_TRACK_ID;

    MP4TrackId dstTrackId = MP4AddH264VideoTrack(dstFile, timeScale, sampleDuration, width, height, profile,
                                                 uint8_t(compatibility), level, uint8_t(lengthSize - 1));
    if (dstTrackId == MP4_INVALID_TRACK_ID)
        return MP4_INVALID_TRACK_ID;

    uint8_t** seqHeaders = nullptr;
    uint32_t* seqSizes = nullptr;
    uint8_t** pictHeaders = nullptr;
    uint32_t* pictSizes = nullptr;
    if (MP4GetTrackH264SeqPictHeaders(srcFile, srcTrackId, &seqHeaders, &seqSizes, &pictHeaders, &pictSizes)) {
        for (uint32_t i = 0; seqHeaders && seqHeaders[i]; i++) {
            MP4AddH264SequenceParameterSet(dstFile, dstTrackId, seqHeaders[i], uint16_t(seqSizes[i]));
            MP4ReleaseMemory(seqHeaders[i]);
        }
        for (uint32_t i = 0; pictHeaders && pictHeaders[i]; i++) {
            MP4AddH264PictureParameterSet(dstFile, dstTrackId, pictHeaders[i], uint16_t(pictSizes[i]));
            MP4ReleaseMemory(pictHeaders[i]);
        }
    }
    MP4ReleaseMemory(seqHeaders);
    MP4ReleaseMemory(seqSizes);
    MP4ReleaseMemory(pictHeaders);
    MP4ReleaseMemory(pictSizes);
    return dstTrackId;
}

// Makes the destination track for a source track of any kind; 0 for a kind
// that cannot be duplicated.
MP4TrackId AddTrackLike(MP4FileRef srcFile, MP4TrackId srcTrackId, MP4FileRef dstFile, const char* type,
                        const char* entry, const Encryption& enc, MP4TrackId hintReference)
{
    uint32_t timeScale = MP4GetTrackTimeScale(srcFile, srcTrackId);
    MP4Duration sampleDuration = MP4GetTrackFixedSampleDuration(srcFile, srcTrackId);

    if (Is(type, "vide")) {
        uint16_t width = MP4GetTrackVideoWidth(srcFile, srcTrackId);
        uint16_t height = MP4GetTrackVideoHeight(srcFile, srcTrackId);
        if (Is(entry, "avc1")) {
            if (enc.active)
                return MP4AddEncH264VideoTrack(dstFile, timeScale, sampleDuration, width, height, srcFile, srcTrackId,
                                               enc.params);
            return AddH264Like(srcFile, srcTrackId, dstFile, timeScale, sampleDuration, width, height);
        }
        if (enc.active) {
            CopyProfileLevel(srcFile, dstFile, MP4GetVideoProfileLevel, MP4SetVideoProfileLevel);
            return MP4AddEncVideoTrack(dstFile, timeScale, sampleDuration, width, height, enc.params,
                                       MP4GetTrackEsdsObjectTypeId(srcFile, srcTrackId), entry);
        }
        if (Is(entry, "mp4v")) {
            CopyProfileLevel(srcFile, dstFile, MP4GetVideoProfileLevel, MP4SetVideoProfileLevel);
            return MP4AddVideoTrack(dstFile, timeScale, sampleDuration, width, height,
                                    MP4GetTrackEsdsObjectTypeId(srcFile, srcTrackId));
        }
        if (Is(entry, "jpeg"))
            return MP4AddJpegVideoTrack(dstFile, timeScale, sampleDuration, width, height);
        return MP4_INVALID_TRACK_ID;
    }

    if (Is(type, "soun")) {
        if (enc.active) {
            CopyProfileLevel(srcFile, dstFile, MP4GetAudioProfileLevel, MP4SetAudioProfileLevel);
            return MP4AddEncAudioTrack(dstFile, timeScale, sampleDuration, enc.params,
                                       MP4GetTrackEsdsObjectTypeId(srcFile, srcTrackId));
        }
        if (!Is(entry, "mp4a"))
            return MP4_INVALID_TRACK_ID;
        CopyProfileLevel(srcFile, dstFile, MP4GetAudioProfileLevel, MP4SetAudioProfileLevel);
        return MP4AddAudioTrack(dstFile, timeScale, sampleDuration, MP4GetTrackEsdsObjectTypeId(srcFile, srcTrackId));
    }

    if (Is(type, "odsm"))
        return MP4AddODTrack(dstFile);
    if (Is(type, "sdsm"))
        return MP4AddSceneTrack(dstFile);
    if (Is(type, "hint")) {
        if (enc.active) {
            if (!enc.hintTrack)
                return MP4_INVALID_TRACK_ID;
            hintReference = MP4GetHintTrackReferenceTrackId(srcFile, srcTrackId);
        }
        if (hintReference == MP4_INVALID_TRACK_ID)
            return MP4_INVALID_TRACK_ID;
        return MP4AddHintTrack(dstFile, hintReference);
    }
    if (Is(type, "crsm") || Is(type, "m7sm") || Is(type, "ocsm") || Is(type, "ipsm") || Is(type, "mjsm"))
        return MP4AddSystemsTrack(dstFile, type);
    return MP4AddTrack(dstFile, type, 1000);
}

MP4TrackId DuplicateTrack(MP4FileRef srcFile, MP4TrackId srcTrackId, MP4FileRef dstFile, const Encryption& enc,
                          MP4TrackId hintReference)
{
    if (!srcFile)
        return MP4_INVALID_TRACK_ID;
    if (!dstFile)
        dstFile = srcFile;

    char type[16];
    char entry[16];
    if (!CopyCode(MP4GetTrackType(srcFile, srcTrackId), type) ||
        !CopyCode(MP4GetTrackMediaDataName(srcFile, srcTrackId), entry))
        return MP4_INVALID_TRACK_ID;

    MP4TrackId dstTrackId = AddTrackLike(srcFile, srcTrackId, dstFile, type, entry, enc, hintReference);
    if (dstTrackId == MP4_INVALID_TRACK_ID)
        return MP4_INVALID_TRACK_ID;

    // A track whose samples would be timed in another scale is no duplicate.
    if (!MP4SetTrackTimeScale(dstFile, dstTrackId, MP4GetTrackTimeScale(srcFile, srcTrackId))) {
        MP4DeleteTrack(dstFile, dstTrackId);
        return MP4_INVALID_TRACK_ID;
    }

    if (Is(type, "soun") || Is(type, "vide")) {
        uint8_t* pConfig = nullptr;
        uint32_t configSize = 0;
        bool haveConfig;
        if (enc.active) {
            haveConfig = MP4GetTrackESConfiguration(srcFile, srcTrackId, &pConfig, &configSize);
        } else {
            // Most tracks but MPEG-4 ones have no such configuration; that is no failure.
            QuietLog quiet;
            haveConfig = MP4GetTrackESConfiguration(srcFile, srcTrackId, &pConfig, &configSize);
        }
        if (haveConfig && pConfig) {
            bool stored = MP4SetTrackESConfiguration(dstFile, dstTrackId, pConfig, configSize);
            MP4ReleaseMemory(pConfig);
            if (!stored && !enc.active) {
                MP4DeleteTrack(dstFile, dstTrackId);
                return MP4_INVALID_TRACK_ID;
            }
        }
    }

    if (Is(type, "hint")) {
        char* payloadName = nullptr;
        char* encodingParams = nullptr;
        uint8_t payloadNumber = 0;
        uint16_t maxPayloadSize = 0;
        // A source without a payload description (no or an empty rtpmap)
        // gets none invented: there is nothing to copy.
        if (MP4GetHintTrackRtpPayload(srcFile, srcTrackId, &payloadName, &payloadNumber, &maxPayloadSize,
                                      &encodingParams) &&
            payloadName && *payloadName) {
            bool stored = MP4SetHintTrackRtpPayload(dstFile, dstTrackId, payloadName, &payloadNumber, maxPayloadSize,
                                                    encodingParams, true, true);
            MP4ReleaseMemory(payloadName);
            MP4ReleaseMemory(encodingParams);
            if (!stored && !enc.active) {
                MP4DeleteTrack(dstFile, dstTrackId);
                return MP4_INVALID_TRACK_ID;
            }
        } else {
            MP4ReleaseMemory(payloadName);
            MP4ReleaseMemory(encodingParams);
        }
    }
    return dstTrackId;
}

// Copies every sample of the source track into the new track, in stored
// order or in the order the edit list plays them; on the first failure the
// new track goes again.
template <typename CopyOne>
MP4TrackId CopySamples(MP4FileRef srcFile, MP4TrackId srcTrackId, MP4FileRef dstFile, MP4TrackId dstTrackId,
                       bool applyEdits, CopyOne&& copyOne)
{
    if (!dstFile)
        dstFile = srcFile;
    bool viaEdits = applyEdits && MP4GetTrackNumberOfEdits(srcFile, srcTrackId) > 0;

    bool copied = true;
    if (!viaEdits) {
        uint32_t numSamples = MP4GetTrackNumberOfSamples(srcFile, srcTrackId);
        for (MP4SampleId sampleId = 1; copied && sampleId <= numSamples; sampleId++)
            copied = copyOne(sampleId, MP4_INVALID_DURATION);
    } else {
        MP4Duration editsDuration = MP4GetTrackEditTotalDuration(srcFile, srcTrackId, 0);
        for (MP4Timestamp editTime = 0; copied && editTime < editsDuration;) {
            MP4Timestamp sampleStart = 0;
            MP4Duration sampleDuration = 0;
            MP4SampleId sampleId =
                MP4GetSampleIdFromEditTime(srcFile, srcTrackId, editTime, &sampleStart, &sampleDuration);
            // Each copy must move the edited time on: a sample that took no
            // time there would be found and copied again and again.
            if (sampleId == MP4_INVALID_SAMPLE_ID || sampleDuration == 0) {
                copied = false;
                break;
            }
            copied = copyOne(sampleId, sampleDuration);
            if (sampleDuration >= editsDuration - editTime)
                break;
            editTime += sampleDuration;
        }
    }
    if (!copied) {
        MP4DeleteTrack(dstFile, dstTrackId);
        return MP4_INVALID_TRACK_ID;
    }
    return dstTrackId;
}

}  // namespace

extern "C" {

// ---- Duplication ---------------------------------------------------------------------------------------

MP4TrackId MP4DuplicateTrack(MP4FileRef srcFile, MP4TrackId srcTrackId, MP4FileRef dstFile,
                             MP4TrackId dstHintTrackReferenceTrack)
{
    return DuplicateTrack(srcFile, srcTrackId, dstFile, Encryption{}, dstHintTrackReferenceTrack);
}

MP4TrackId MP4EncAndDuplicateTrack(MP4FileRef srcFile, MP4TrackId srcTrackId, const MP4IsmaCrypParams* icPp,
                                   MP4FileRef dstFile, uint32_t dupHintTrack)
{
    Encryption enc{icPp, true, dupHintTrack != 0};
    return DuplicateTrack(srcFile, srcTrackId, dstFile, enc, MP4_INVALID_TRACK_ID);
}

MP4TrackId MP4DuplicateTrackWithSamples(MP4FileRef srcFile, MP4TrackId srcTrackId, MP4FileRef dstFile, bool applyEdits,
                                        MP4TrackId dstHintTrackReferenceTrack)
{
    MP4TrackId dstTrackId = MP4DuplicateTrack(srcFile, srcTrackId, dstFile, dstHintTrackReferenceTrack);
    if (dstTrackId == MP4_INVALID_TRACK_ID)
        return MP4_INVALID_TRACK_ID;
    return CopySamples(srcFile, srcTrackId, dstFile, dstTrackId, applyEdits,
                       [&](MP4SampleId sampleId, MP4Duration duration) {
                           return MP4CopySample(srcFile, srcTrackId, sampleId, dstFile, dstTrackId, duration);
                       });
}

MP4TrackId MP4EncAndDuplicateTrackWithSamples(MP4FileRef srcFile, MP4TrackId srcTrackId, const MP4IsmaCrypParams* icPp,
                                              MP4EncryptSampleFunc encfcnp, uint32_t encfcnparam1, MP4FileRef dstFile,
                                              bool applyEdits, uint32_t dupHintTrack)
{
    MP4TrackId dstTrackId = MP4EncAndDuplicateTrack(srcFile, srcTrackId, icPp, dstFile, dupHintTrack);
    if (dstTrackId == MP4_INVALID_TRACK_ID)
        return MP4_INVALID_TRACK_ID;
    return CopySamples(srcFile, srcTrackId, dstFile, dstTrackId, applyEdits,
                       [&](MP4SampleId sampleId, MP4Duration duration) {
                           return MP4EncAndCopySample(srcFile, srcTrackId, sampleId, encfcnp, encfcnparam1, dstFile,
                                                      dstTrackId, duration);
                       });
}

// ---- Copying samples ------------------------------------------------------------------------------------

bool MP4CopySample(MP4FileRef srcFile, MP4TrackId srcTrackId, MP4SampleId srcSampleId, MP4FileRef dstFile,
                   MP4TrackId dstTrackId, MP4Duration dstSampleDuration)
{
    return WithFile(srcFile, "MP4CopySample", false, [&](MP4File& file) {
        file.CopyTrackSample(srcTrackId, srcSampleId, FileOf(dstFile), dstTrackId, dstSampleDuration);
        return true;
    });
}

bool MP4EncAndCopySample(MP4FileRef srcFile, MP4TrackId srcTrackId, MP4SampleId srcSampleId,
                         MP4EncryptSampleFunc encfcnp, uint32_t encfcnparam1, MP4FileRef dstFile, MP4TrackId dstTrackId,
                         MP4Duration dstSampleDuration)
{
    return WithFile(srcFile, "MP4EncAndCopySample", false, [&](MP4File& file) {
        // Refused before the sample is read: nothing is left to release then.
        MP4EncryptSampleFunc callback = encfcnp;
        ASSERT(callback);
        MP4File::EncAndCopySample(&file, srcTrackId, srcSampleId, encfcnp, encfcnparam1, FileOf(dstFile), dstTrackId,
                                  dstSampleDuration);
        return true;
    });
}

// ---- Deletion and the media time scale ----------------------------------------------------------------

bool MP4DeleteTrack(MP4FileRef hFile, MP4TrackId trackId)
{
    return WithFile(hFile, "MP4DeleteTrack", false, [&](MP4File& file) {
        file.DeleteTrack(trackId);
        return true;
    });
}

bool MP4SetTrackTimeScale(MP4FileRef hFile, MP4TrackId trackId, uint32_t value)
{
    return WithFile(hFile, "MP4SetTrackTimeScale", false, [&](MP4File& file) {
        file.SetTrackTimeScale(trackId, value);
        return true;
    });
}

// ---- RTP payload of hint tracks -------------------------------------------------------------------------

bool MP4GetHintTrackRtpPayload(MP4FileRef hFile, MP4TrackId hintTrackId, char** ppPayloadName, uint8_t* pPayloadNumber,
                               uint16_t* pMaxPayloadSize, char** ppEncodingParams)
{
    return WithFile(hFile, "MP4GetHintTrackRtpPayload", false, [&](MP4File& file) {
        file.GetHintTrackRtpPayload(hintTrackId, ppPayloadName, pPayloadNumber, pMaxPayloadSize, ppEncodingParams);
        return true;
    });
}

bool MP4SetHintTrackRtpPayload(MP4FileRef hFile, MP4TrackId hintTrackId, const char* pPayloadName,
                               uint8_t* pPayloadNumber, uint16_t maxPayloadSize, const char* encode_params,
                               bool include_rtp_map, bool include_mpeg4_esid)
{
    return WithFile(hFile, "MP4SetHintTrackRtpPayload", false, [&](MP4File& file) {
        file.SetHintTrackRtpPayload(hintTrackId, pPayloadName, pPayloadNumber, maxPayloadSize, encode_params,
                                    include_rtp_map, include_mpeg4_esid);
        return true;
    });
}

MP4TrackId MP4GetHintTrackReferenceTrackId(MP4FileRef hFile, MP4TrackId hintTrackId)
{
    return WithFile(hFile, "MP4GetHintTrackReferenceTrackId", MP4_INVALID_TRACK_ID,
                    [&](MP4File& file) { return file.GetHintTrackReferenceTrackId(hintTrackId); });
}

// ---- Protected sample entries ---------------------------------------------------------------------------

bool MP4GetTrackMediaDataOriginalFormat(MP4FileRef hFile, MP4TrackId trackId, char* originalFormat, uint32_t buflen)
{
    if (!originalFormat)
        return false;
    return WithFile(hFile, "MP4GetTrackMediaDataOriginalFormat", false, [&](MP4File& file) {
        return file.GetTrackMediaDataOriginalFormat(trackId, originalFormat, buflen);
    });
}

bool MP4IsIsmaCrypMediaTrack(MP4FileRef hFile, MP4TrackId trackId)
{
    MP4File* file = FileOf(hFile);
    if (!file)
        return false;
    // Most tracks are not protected: the missing property is the answer.
    QuietLog quiet;
    return Guard("MP4IsIsmaCrypMediaTrack", false, [&] { return file->IsIsmaCrypMediaTrack(trackId); });
}

}  // extern "C"
