// The C interface of tracks: creating tracks of every kind with their sample
// entries and picture boxes, and the queries and path properties of a track.
// Every function catches whatever the library throws, logs it and returns
// its failure value (track id 0 for the creating calls).
#include <cstdint>
#include <cstring>

#include "mp4/mp4.h"
#include "src/capi/guard.h"
#include "src/engine/file.h"
#include "src/engine/track.h"
#include "src/util/array.h"
#include "src/util/exception.h"
#include "src/util/owned.h"
#include "src/util/utilities.h"

using namespace mp4::impl;
using namespace mp4::impl::capi;

extern "C" {

// ---- Systems tracks ---------------------------------------------------------------------------

MP4TrackId MP4AddTrack(MP4FileRef hFile, const char* type, uint32_t timeScale)
{
    // The pattern of most calls here: the third argument is what the caller gets when the lambda
    // throws, and otherwise the lambda's result is passed on. Arguments are not checked at this
    // level.
    return WithFile(hFile, "MP4AddTrack", MP4_INVALID_TRACK_ID,
                    [&](MP4File& file) { return file.AddMpeg4SystemsTrack(type, timeScale); });
}

MP4TrackId MP4AddSystemsTrack(MP4FileRef hFile, const char* type)
{
    // The time scale is fixed at 1000 ticks a second, so times in this track count milliseconds.
    // The call equals MP4AddTrack with a timeScale of 1000.
    return WithFile(hFile, "MP4AddSystemsTrack", MP4_INVALID_TRACK_ID,
                    [&](MP4File& file) { return file.AddMpeg4SystemsTrack(type, 1000); });
}

MP4TrackId MP4AddODTrack(MP4FileRef hFile)
{
    return WithFile(hFile, "MP4AddODTrack", MP4_INVALID_TRACK_ID, [&](MP4File& file) { return file.AddODTrack(); });
}

MP4TrackId MP4AddSceneTrack(MP4FileRef hFile)
{
    return WithFile(hFile, "MP4AddSceneTrack", MP4_INVALID_TRACK_ID,
                    [&](MP4File& file) { return file.AddSceneDescriptionTrack(); });
}

// ---- Audio tracks -------------------------------------------------------------------------------

MP4TrackId MP4AddAudioTrack(MP4FileRef hFile, uint32_t timeScale, MP4Duration sampleDuration, uint8_t audioType)
{
    // timeScale is in ticks per second and sampleDuration counts those ticks. With 44100 and 1024,
    // one sample lasts 1024 / 44100 s, about 23.2 ms.
    return WithFile(hFile, "MP4AddAudioTrack", MP4_INVALID_TRACK_ID,
                    [&](MP4File& file) { return file.AddAudioTrack(timeScale, sampleDuration, audioType); });
}

MP4TrackId MP4AddAC3AudioTrack(MP4FileRef hFile, uint32_t samplingRate, uint8_t fscod, uint8_t bsid, uint8_t bsmod,
                               uint8_t acmod, uint8_t lfeon, uint8_t bit_rate_code)
{
    return WithFile(hFile, "MP4AddAC3AudioTrack", MP4_INVALID_TRACK_ID, [&](MP4File& file) {
        // samplingRate is a rate in hertz, while fscod is the AC-3 stream's code for its rate, so
        // the caller has to pass a matching pair. The last six arguments are all uint8_t, and a
        // swapped order would compile without complaint.
        return file.AddAC3AudioTrack(samplingRate, fscod, bsid, bsmod, acmod, lfeon, bit_rate_code);
    });
}

MP4TrackId MP4AddALACAudioTrack(MP4FileRef hFile, uint32_t timeScale)
{
    return WithFile(hFile, "MP4AddALACAudioTrack", MP4_INVALID_TRACK_ID,
                    [&](MP4File& file) { return file.AddALACAudioTrack(timeScale); });
}

MP4TrackId MP4AddULawAudioTrack(MP4FileRef hFile, uint32_t timeScale)
{
    return WithFile(hFile, "MP4AddULawAudioTrack", MP4_INVALID_TRACK_ID,
                    [&](MP4File& file) { return file.AddULawAudioTrack(timeScale); });
}

MP4TrackId MP4AddALawAudioTrack(MP4FileRef hFile, uint32_t timeScale)
{
    return WithFile(hFile, "MP4AddALawAudioTrack", MP4_INVALID_TRACK_ID,
                    [&](MP4File& file) { return file.AddALawAudioTrack(timeScale); });
}

MP4TrackId MP4AddAmrAudioTrack(MP4FileRef hFile, uint32_t timeScale, uint16_t modeSet, uint8_t modeChangePeriod,
                               uint8_t framesPerSample, bool isAmrWB)
{
    return WithFile(hFile, "MP4AddAmrAudioTrack", MP4_INVALID_TRACK_ID, [&](MP4File& file) {
        // An AMR frame covers 20 ms, so framesPerSample decides how long a sample is: with 5
        // frames it holds 100 ms of sound.
        return file.AddAmrTrack(timeScale, modeSet, modeChangePeriod, framesPerSample, isAmrWB);
    });
}

void MP4SetAmrVendor(MP4FileRef hFile, MP4TrackId trackId, uint32_t vendor)
{
    // The function returns nothing, so a caller learns of a failure from the log alone. The vendor
    // is a four-character code packed into 32 bits with the first character highest: "abcd" is
    // 0x61626364.
    WithFileVoid(hFile, "MP4SetAmrVendor", [&](MP4File& file) { file.SetAmrVendor(trackId, vendor); });
}

void MP4SetAmrDecoderVersion(MP4FileRef hFile, MP4TrackId trackId, uint8_t decoderVersion)
{
    WithFileVoid(hFile, "MP4SetAmrDecoderVersion",
                 [&](MP4File& file) { file.SetAmrDecoderVersion(trackId, decoderVersion); });
}

void MP4SetAmrModeSet(MP4FileRef hFile, MP4TrackId trackId, uint16_t modeSet)
{
    // The mode set is a bit mask with one bit for a mode, and the value given replaces the one
    // chosen when the track was added.
    WithFileVoid(hFile, "MP4SetAmrModeSet", [&](MP4File& file) { file.SetAmrModeSet(trackId, modeSet); });
}

uint16_t MP4GetAmrModeSet(MP4FileRef hFile, MP4TrackId trackId)
{
    // The failure value is spelled as uint16_t so that it has the type of the result. Zero is
    // ambiguous: a stored mode set of 0 reads the same as a failed call.
    return WithFile(hFile, "MP4GetAmrModeSet", uint16_t(0), [&](MP4File& file) { return file.GetAmrModeSet(trackId); });
}

MP4TrackId MP4AddEncAudioTrack(MP4FileRef hFile, uint32_t timeScale, MP4Duration sampleDuration,
                               const MP4IsmaCrypParams* icPp, uint8_t audioType)
{
    return WithFile(hFile, "MP4AddEncAudioTrack", MP4_INVALID_TRACK_ID, [&](MP4File& file) {
        // Without a record the track has no protection scheme boxes.
        if (!icPp)
            return file.AddEncAudioTrack(timeScale, sampleDuration, audioType, 0, 0, 0, 0, false, nullptr, false);
        // The closing true marks that a record was given. A record with all fields zero, as
        // MP4PrepareIsmaCrypParams leaves it, still takes this path and is therefore not the same
        // as passing null. The selective encryption field is reduced to a bool, so any nonzero
        // value counts as on.
        return file.AddEncAudioTrack(timeScale, sampleDuration, audioType, icPp->schemeType, icPp->schemeVersion,
                                     icPp->keyIndicatorLength, icPp->ivLength, icPp->selectiveEncryption != 0,
                                     icPp->kmsUri, true);
    });
}

MP4IsmaCrypParams* MP4PrepareIsmaCrypParams(MP4IsmaCrypParams* params)
{
    // The one call here that reports a lack of memory by its result alone.
    try {
        // A caller's own record is reused, and a new one is allocated just for null. The same
        // pointer comes back in the first case, so there is a new block to free only in the
        // second.
        if (!params)
            params = static_cast<MP4IsmaCrypParams*>(MP4Malloc(sizeof(MP4IsmaCrypParams)));
    } catch (Exception* x) {
        // Takes over the thrown object so that it is freed, though nothing is logged.
        OwnedException ignored(x);
        return nullptr;
    } catch (...) {
        return nullptr;
    }
    // Covers an allocator that returns null as well as one that throws. The clearing also wipes
    // the kmsUri pointer of a record that was in use, without freeing what it pointed to, so its
    // owner must deal with that string beforehand.
    if (params)
        std::memset(params, 0, sizeof(*params));
    return params;
}

// ---- Control, hint and text tracks -------------------------------------------------------------

MP4TrackId MP4AddHrefTrack(MP4FileRef hFile, uint32_t timeScale, MP4Duration sampleDuration, const char* base_url)
{
    return WithFile(hFile, "MP4AddHrefTrack", MP4_INVALID_TRACK_ID,
                    [&](MP4File& file) { return file.AddHrefTrack(timeScale, sampleDuration, base_url); });
}

const char* MP4GetHrefTrackBaseUrl(MP4FileRef hFile, MP4TrackId trackId)
{
    return WithFile(hFile, "MP4GetHrefTrackBaseUrl", static_cast<const char*>(nullptr), [&](MP4File& file) {
        // Paths given to the track lookups start below the track's own box, hence "mdia" and not
        // "trak.mdia". This one names an href sample entry, so it leads nowhere in a track of
        // another kind.
        return file.GetTrackStringValue(trackId, "mdia.minf.stbl.stsd.href.burl.base_url");
    });
}

MP4TrackId MP4AddHintTrack(MP4FileRef hFile, MP4TrackId refTrackId)
{
    // refTrackId is the existing track that the hints describe. The result is the id of the new
    // hint track, and later calls on the hints need that one.
    return WithFile(hFile, "MP4AddHintTrack", MP4_INVALID_TRACK_ID,
                    [&](MP4File& file) { return file.AddHintTrack(refTrackId); });
}

MP4TrackId MP4AddTextTrack(MP4FileRef hFile, MP4TrackId refTrackId)
{
    // Takes no time scale from the caller, in contrast to MP4AddChapterTextTrack below, where it
    // is an argument.
    return WithFile(hFile, "MP4AddTextTrack", MP4_INVALID_TRACK_ID,
                    [&](MP4File& file) { return file.AddTextTrack(refTrackId); });
}

MP4TrackId MP4AddChapterTextTrack(MP4FileRef hFile, MP4TrackId refTrackId, uint32_t timescale)
{
    return WithFile(hFile, "MP4AddChapterTextTrack", MP4_INVALID_TRACK_ID,
                    [&](MP4File& file) { return file.AddChapterTrack(refTrackId, timescale); });
}

// ---- Video tracks ---------------------------------------------------------------------------------

MP4TrackId MP4AddVideoTrack(MP4FileRef hFile, uint32_t timeScale, MP4Duration sampleDuration, uint16_t width,
                            uint16_t height, uint8_t videoType)
{
    return WithFile(hFile, "MP4AddVideoTrack", MP4_INVALID_TRACK_ID, [&](MP4File& file) {
        // The picture rate follows from the first two numbers: a timeScale of 90000 with a
        // sampleDuration of 3600 gives 90000 / 3600 = 25 pictures a second.
        return file.AddVideoTrack(timeScale, sampleDuration, width, height, videoType);
    });
}

MP4TrackId MP4AddJpegVideoTrack(MP4FileRef hFile, uint32_t timeScale, MP4Duration sampleDuration, uint16_t width,
                                uint16_t height)
{
    return WithFile(hFile, "MP4AddJpegVideoTrack", MP4_INVALID_TRACK_ID,
                    [&](MP4File& file) { return file.AddJpegVideoTrack(timeScale, sampleDuration, width, height); });
}

MP4TrackId MP4AddH264VideoTrack(MP4FileRef hFile, uint32_t timeScale, MP4Duration sampleDuration, uint16_t width,
                                uint16_t height, uint8_t AVCProfileIndication, uint8_t profile_compat,
                                uint8_t AVCLevelIndication, uint8_t sampleLenFieldSizeMinusOne)
{
    return WithFile(hFile, "MP4AddH264VideoTrack", MP4_INVALID_TRACK_ID, [&](MP4File& file) {
        // The last argument is one less than the number of bytes in the length before a NAL unit,
        // so four-byte lengths are passed as 3. MP4GetTrackH264LengthSize adds the one again when
        // it reads the value back. The profile, compatibility and level bytes are those of the
        // stream's sequence parameter set.
        return file.AddH264VideoTrack(timeScale, sampleDuration, width, height, AVCProfileIndication, profile_compat,
                                      AVCLevelIndication, sampleLenFieldSizeMinusOne);
    });
}

void MP4AddH264SequenceParameterSet(MP4FileRef hFile, MP4TrackId trackId, const uint8_t* pSequence,
                                    uint16_t sequenceLen)
{
    // The track must exist first, since trackId comes from the call that added it. The avcC box
    // keeps a set behind a 16-bit length, which is why sequenceLen is a uint16_t; the bytes are
    // the bare NAL unit, without a start code.
    WithFileVoid(hFile, "MP4AddH264SequenceParameterSet",
                 [&](MP4File& file) { file.AddH264SequenceParameterSet(trackId, pSequence, sequenceLen); });
}

void MP4AddH264PictureParameterSet(MP4FileRef hFile, MP4TrackId trackId, const uint8_t* pPict, uint16_t pictLen)
{
    // Goes to the same avcC record as the sequence sets but into its separate list of picture
    // sets, so the two calls cannot stand in for each other.
    WithFileVoid(hFile, "MP4AddH264PictureParameterSet",
                 [&](MP4File& file) { file.AddH264PictureParameterSet(trackId, pPict, pictLen); });
}

MP4TrackId MP4AddEncVideoTrack(MP4FileRef hFile, uint32_t timeScale, MP4Duration sampleDuration, uint16_t width,
                               uint16_t height, const MP4IsmaCrypParams* icPp, uint8_t videoType, const char* oFormat)
{
    // Here the record is mandatory, whereas MP4AddEncAudioTrack accepts null and adds a track
    // without protection boxes. The refusal happens before the guard and leaves no log line.
    if (!icPp)
        return MP4_INVALID_TRACK_ID;
    return WithFile(hFile, "MP4AddEncVideoTrack", MP4_INVALID_TRACK_ID, [&](MP4File& file) {
        return file.AddEncVideoTrack(timeScale, sampleDuration, width, height, videoType, icPp, oFormat);
    });
}

MP4TrackId MP4AddEncH264VideoTrack(MP4FileRef dstFile, uint32_t timeScale, MP4Duration sampleDuration, uint16_t width,
                                   uint16_t height, MP4FileRef srcFile, MP4TrackId srcTrackId,
                                   const MP4IsmaCrypParams* icPp)
{
    // Two files take part, and WithFile below looks after the destination alone, so the source
    // handle is resolved by hand. It has to stay open for the whole call, because the box found
    // below belongs to it.
    MP4File* source = FileOf(srcFile);
    if (!source || !icPp)
        return MP4_INVALID_TRACK_ID;
    // The return type is written out because the lambda returns from two places, and deduction
    // would demand that both expressions have exactly the same type.
    return WithFile(dstFile, "MP4AddEncH264VideoTrack", MP4_INVALID_TRACK_ID, [&](MP4File& file) -> uint32_t {
        // The source must have a plain avc1 entry with its avcC box, which supplies the decoder
        // configuration for the new track. If the path finds nothing, for instance in an audio
        // track, the caller gets track id 0 and the destination has not been touched.
        MP4Atom* pAvcCAtom = source->FindTrackAtom(srcTrackId, "mdia.minf.stbl.stsd.avc1.avcC");
        if (!pAvcCAtom)
            return MP4_INVALID_TRACK_ID;
        return file.AddEncH264VideoTrack(timeScale, sampleDuration, width, height, pAvcCAtom, icPp);
    });
}

MP4TrackId MP4AddH263VideoTrack(MP4FileRef hFile, uint32_t timeScale, MP4Duration sampleDuration, uint16_t width,
                                uint16_t height, uint8_t h263Level, uint8_t h263Profile, uint32_t avgBitrate,
                                uint32_t maxBitrate)
{
    return WithFile(hFile, "MP4AddH263VideoTrack", MP4_INVALID_TRACK_ID, [&](MP4File& file) {
        // The two bit rates need not be final: MP4SetH263Bitrates can replace them once the stream
        // has been written and the real figures are known.
        return file.AddH263VideoTrack(timeScale, sampleDuration, width, height, h263Level, h263Profile, avgBitrate,
                                      maxBitrate);
    });
}

void MP4SetH263Vendor(MP4FileRef hFile, MP4TrackId trackId, uint32_t vendor)
{
    WithFileVoid(hFile, "MP4SetH263Vendor", [&](MP4File& file) { file.SetH263Vendor(trackId, vendor); });
}

void MP4SetH263DecoderVersion(MP4FileRef hFile, MP4TrackId trackId, uint8_t decoderVersion)
{
    WithFileVoid(hFile, "MP4SetH263DecoderVersion",
                 [&](MP4File& file) { file.SetH263DecoderVersion(trackId, decoderVersion); });
}

void MP4SetH263Bitrates(MP4FileRef hFile, MP4TrackId trackId, uint32_t avgBitrate, uint32_t maxBitrate)
{
    // Both rates are passed on in one call, so a caller who wants to change one has to supply the
    // other too. Average comes first, then maximum; both are uint32_t, and a swap would go
    // unnoticed by the compiler.
    WithFileVoid(hFile, "MP4SetH263Bitrates",
                 [&](MP4File& file) { file.SetH263Bitrates(trackId, avgBitrate, maxBitrate); });
}

// ---- Subtitle, caption and subpicture tracks ------------------------------------------------------

MP4TrackId MP4AddSubtitleTrack(MP4FileRef hFile, uint32_t timescale, uint16_t width, uint16_t height)
{
    // The time scale is the only timing argument of this call and the two after it; unlike the
    // video calls, they take no sample duration.
    return WithFile(hFile, "MP4AddSubtitleTrack", MP4_INVALID_TRACK_ID,
                    [&](MP4File& file) { return file.AddSubtitleTrack(timescale, width, height); });
}

MP4TrackId MP4AddCCTrack(MP4FileRef hFile, uint32_t timescale, uint16_t width, uint16_t height)
{
    return WithFile(hFile, "MP4AddCCTrack", MP4_INVALID_TRACK_ID,
                    [&](MP4File& file) { return file.AddCCTrack(timescale, width, height); });
}

MP4TrackId MP4AddSubpicTrack(MP4FileRef hFile, uint32_t timescale, uint16_t width, uint16_t height)
{
    return WithFile(hFile, "MP4AddSubpicTrack", MP4_INVALID_TRACK_ID,
                    [&](MP4File& file) { return file.AddSubpicTrack(timescale, width, height); });
}

// ---- Picture boxes ------------------------------------------------------------------------------

MP4TrackId MP4AddPixelAspectRatio(MP4FileRef hFile, MP4TrackId trackId, uint32_t hSpacing, uint32_t vSpacing)
{
    // The result is a track id although no track is made, and 0 stands for failure as in the
    // adding calls. The two numbers form the shape of a pixel: 16 to 15 on a picture 720 wide
    // shows it as 720 * 16 / 15 = 768 wide.
    return WithFile(hFile, "MP4AddPixelAspectRatio", MP4_INVALID_TRACK_ID,
                    [&](MP4File& file) { return file.AddPixelAspectRatio(trackId, hSpacing, vSpacing); });
}

MP4TrackId MP4AddCleanAperture(MP4FileRef hFile, MP4TrackId trackId, uint32_t cleanApertureWidthN,
                               uint32_t cleanApertureWidthD, uint32_t cleanApertureHeightN,
                               uint32_t cleanApertureHeightD, uint32_t horizOffN, uint32_t horizOffD, uint32_t vertOffN,
                               uint32_t vertOffD)
{
    return WithFile(hFile, "MP4AddCleanAperture", MP4_INVALID_TRACK_ID, [&](MP4File& file) {
        // The eight numbers are four fractions, each with its numerator before its denominator, so
        // a whole number needs 1 as denominator. A width of 704 / 1 with a horizontal offset of 0
        // / 1 on a 720 wide picture is centred and leaves 8 pixels out on either side.
        return file.AddCleanAperture(trackId, cleanApertureWidthN, cleanApertureWidthD, cleanApertureHeightN,
                                     cleanApertureHeightD, horizOffN, horizOffD, vertOffN, vertOffD);
    });
}

MP4TrackId MP4AddColr(MP4FileRef hFile, MP4TrackId trackId, uint16_t primariesIndex, uint16_t transferFunctionIndex,
                      uint16_t matrixIndex)
{
    return WithFile(hFile, "MP4AddColr", MP4_INVALID_TRACK_ID, [&](MP4File& file) {
        // The three values are registered code numbers and not measurements; 1, 1, 1 describes
        // BT.709 colour.
        return file.AddColr(trackId, primariesIndex, transferFunctionIndex, matrixIndex);
    });
}

// ---- The track list --------------------------------------------------------------------------------

uint32_t MP4GetNumberOfTracks(MP4FileRef hFile, const char* type, uint8_t subType)
{
    // Zero can mean that no track matches or that the call failed; the log tells the two apart.
    return WithFile(hFile, "MP4GetNumberOfTracks", uint32_t(0),
                    [&](MP4File& file) { return file.CountTracks(type, subType); });
}

MP4TrackId MP4FindTrackId(MP4FileRef hFile, uint16_t index, const char* type, uint8_t subType)
{
    // Takes the same type and subType filters as MP4GetNumberOfTracks, so the index counts among
    // the matching tracks. Use the same filters in both calls when looping over the tracks of one
    // kind.
    return WithFile(hFile, "MP4FindTrackId", MP4_INVALID_TRACK_ID,
                    [&](MP4File& file) { return file.FindTrackId(index, type, subType); });
}

uint16_t MP4FindTrackIndex(MP4FileRef hFile, MP4TrackId trackId)
{
    // Failure is 0xFFFF because 0 is the index of the first track. No filter is applied here, so
    // the result is a position in the whole list and does not fit a filtered MP4FindTrackId.
    return WithFile(hFile, "MP4FindTrackIndex", uint16_t(0xFFFF),
                    [&](MP4File& file) { return file.FindTrackIndex(trackId); });
}

// ---- Kind, codec and timing -------------------------------------------------------------------------

const char* MP4GetTrackType(MP4FileRef hFile, MP4TrackId trackId)
{
    return WithFile(hFile, "MP4GetTrackType", static_cast<const char*>(nullptr),
                    [&](MP4File& file) { return file.GetTrackType(trackId); });
}

const char* MP4GetTrackMediaDataName(MP4FileRef hFile, MP4TrackId trackId)
{
    return WithFile(hFile, "MP4GetTrackMediaDataName", static_cast<const char*>(nullptr),
                    [&](MP4File& file) { return file.GetTrackMediaDataName(trackId); });
}

uint32_t MP4GetTrackTimeScale(MP4FileRef hFile, MP4TrackId trackId)
{
    // A failed call gives 0, so a caller who divides by the time scale has to test for it first.
    return WithFile(hFile, "MP4GetTrackTimeScale", uint32_t(0),
                    [&](MP4File& file) { return file.GetTrackTimeScale(trackId); });
}

MP4Duration MP4GetTrackDuration(MP4FileRef hFile, MP4TrackId trackId)
{
    // The failure value keeps an error apart from a duration of 0, which an empty track may have.
    // The result counts the track's own ticks: 441000 at a time scale of 44100 is 10 seconds.
    return WithFile(hFile, "MP4GetTrackDuration", MP4_INVALID_DURATION,
                    [&](MP4File& file) { return file.GetTrackDuration(trackId); });
}

MP4Duration MP4GetTrackFixedSampleDuration(MP4FileRef hFile, MP4TrackId trackId)
{
    return WithFile(hFile, "MP4GetTrackFixedSampleDuration", MP4_INVALID_DURATION,
                    [&](MP4File& file) { return file.GetTrackFixedSampleDuration(trackId); });
}

uint32_t MP4GetTrackNumberOfSamples(MP4FileRef hFile, MP4TrackId trackId)
{
    // An empty track and a failed call both give 0, which ends a loop over the samples in either
    // case.
    return WithFile(hFile, "MP4GetTrackNumberOfSamples", uint32_t(0),
                    [&](MP4File& file) { return file.GetTrackNumberOfSamples(trackId); });
}

uint32_t MP4GetTrackNumberOfEdits(MP4FileRef hFile, MP4TrackId trackId)
{
    MP4File* file = FileOf(hFile);
    if (!file)
        return 0;
    // Most tracks have no edit list; asking is no failure worth a line.
    try {
        return uint32_t(file->GetTrackNumberOfEdits(trackId));
    } catch (Exception* x) {
        // The library's own exception is dropped in silence because it is the expected answer for
        // such a track. Anything else lands in the handler below and is logged.
        OwnedException ignored(x);
    } catch (...) {
        LogFailed("MP4GetTrackNumberOfEdits");
    }
    return 0;
}

MP4Duration MP4GetTrackEditTotalDuration(MP4FileRef hFile, MP4TrackId trackId, uint32_t editCount)
{
    return WithFile(hFile, "MP4GetTrackEditTotalDuration", MP4_INVALID_DURATION,
                    [&](MP4File& file) { return file.GetTrackEditTotalDuration(trackId, editCount); });
}

uint32_t MP4GetTrackBitRate(MP4FileRef hFile, MP4TrackId trackId)
{
    MP4File* file = FileOf(hFile);
    if (!file)
        return 0;

    // The rate the elementary stream description states, when it states one;
    // a track without such a description (H.264) is no failure here.
    try {
        // The wildcard stands for the sample entry, so the path works for whichever kind of entry
        // holds an esds box.
        uint64_t stated = file->GetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.*.esds.decConfigDescr.avgBitrate");
        // A stated rate of 0 counts as not stated, and the call goes on to compute the mean below.
        if (stated)
            return uint32_t(stated);
    } catch (Exception* x) {
        // Must not return: control has to fall out of the handler to reach the computation that
        // serves tracks without a stated rate.
        OwnedException ignored(x);
    } catch (...) {
        LogFailed("MP4GetTrackBitRate");
    }

    // Otherwise the mean over the track's media duration.
    return Guard("MP4GetTrackBitRate", uint32_t(0), [&]() -> uint32_t {
        // Converts the track's own ticks to milliseconds, 1000 to the second, so that the formula
        // below needs no time scale.
        uint64_t milliseconds = file->ConvertFromTrackDuration(trackId, file->GetTrackDuration(trackId), 1000);
        // Prevents a division by zero for an empty track, or one so short that its duration comes
        // out as 0 ms.
        if (milliseconds == 0)
            return 0;
        // The factor 8000 is 8 bits per byte times 1000 ms per second. 500000 bytes over 4000 ms
        // give 500000 * 8000 / 4000 = 1000000 bits per second. Multiplying before dividing keeps
        // the precision, and the fraction is cut off.
        return uint32_t(file->GetTrack(trackId)->GetTotalOfSampleSizes() * 8000 / milliseconds);
    });
}

uint16_t MP4GetTrackVideoWidth(MP4FileRef hFile, MP4TrackId trackId)
{
    // The lookup's wider integer is narrowed to 16 bits on the way out. A sample entry with no
    // width, such as one for sound, yields the failure value 0.
    return WithFile(hFile, "MP4GetTrackVideoWidth", uint16_t(0),
                    [&](MP4File& file) { return file.GetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.*.width"); });
}

uint16_t MP4GetTrackVideoHeight(MP4FileRef hFile, MP4TrackId trackId)
{
    return WithFile(hFile, "MP4GetTrackVideoHeight", uint16_t(0),
                    [&](MP4File& file) { return file.GetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.*.height"); });
}

double MP4GetTrackVideoFrameRate(MP4FileRef hFile, MP4TrackId trackId)
{
    // A rate of 0.0 is also the failure value, so test it before turning it into a time per
    // picture.
    return WithFile(hFile, "MP4GetTrackVideoFrameRate", 0.0,
                    [&](MP4File& file) { return file.GetTrackVideoFrameRate(trackId); });
}

bool MP4GetTrackVideoMetadata(MP4FileRef hFile, MP4TrackId trackId, uint8_t** ppConfig, uint32_t* pConfigSize)
{
    // The lambda returns nothing, so the bool result reports whether it got through, and the data
    // travels through the two output pointers.
    return WithBlockOut(hFile, "MP4GetTrackVideoMetadata", ppConfig, pConfigSize,
                        [&](MP4File& file) { file.GetTrackVideoMetadata(trackId, ppConfig, pConfigSize); });
}

int32_t MP4GetTrackAudioChannels(MP4FileRef hFile, MP4TrackId trackId)
{
    // The result is signed so that -1 can report failure. Test for a negative value before using
    // it as a count or converting it to an unsigned type.
    return WithFile(hFile, "MP4GetTrackAudioChannels", int32_t(-1),
                    [&](MP4File& file) { return file.GetTrackAudioChannels(trackId); });
}

uint8_t MP4GetTrackAudioMpeg4Type(MP4FileRef hFile, MP4TrackId trackId)
{
    MP4File* file = FileOf(hFile);
    if (!file)
        return 0;
    // The return type is stated because the early return 0 is an int and the last one a uint8_t,
    // and the compiler could not deduce one type from both. An object type other than 0x40 gives 0
    // without looking at the configuration.
    return Guard("MP4GetTrackAudioMpeg4Type", uint8_t(0), [&]() -> uint8_t {
        // Both the description and the configuration may sit in the entry
        // or one box deeper (QuickTime sound entries wrap them).
        if (file->GetTrackEsdsObjectTypeId(trackId) != 0x40)
            return 0;
        // Both start empty, so a track for which no configuration is filled in passes on a null
        // pointer with a size of 0, not stray values.
        uint8_t* pConfig = nullptr;
        uint32_t configSize = 0;
        file->GetTrackESConfiguration(trackId, &pConfig, &configSize);
        // The type must be read before the block is released on the next line. In an MPEG-4 audio
        // configuration it starts in the top five bits: a first byte of 0x12 is 00010010, whose
        // leading 00010 is 2, AAC LC.
        uint8_t type = MP4File::AudioObjectTypeOf(pConfig, configSize);
        MP4ReleaseMemory(pConfig);
        return type;
    });
}

bool MP4GetTrackH264ProfileLevel(MP4FileRef hFile, MP4TrackId trackId, uint8_t* pProfile, uint8_t* pLevel)
{
    MP4File* file = FileOf(hFile);
    if (!file || !pProfile || !pLevel)
        return false;
    // The outputs count only when the result is true: the profile is stored before the level is
    // looked up, so a failure at the second step leaves the first already written. Both are the
    // raw bytes of the first sample entry's avcC box, where a level of 31 means 3.1.
    return Guard("MP4GetTrackH264ProfileLevel", false, [&] {
        *pProfile = uint8_t(file->GetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.*[0].avcC.AVCProfileIndication"));
        *pLevel = uint8_t(file->GetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.*[0].avcC.AVCLevelIndication"));
        return true;
    });
}

bool MP4GetTrackH264LengthSize(MP4FileRef hFile, MP4TrackId trackId, uint32_t* pLength)
{
    return WithValueOut(hFile, "MP4GetTrackH264LengthSize", pLength, [&](MP4File& file) {
        // The box stores the size less one, so a stored 3 becomes 4 bytes here. That is the length
        // to read in front of a NAL unit in this track's samples.
        uint64_t sizeMinusOne = file.GetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.*[0].avcC.lengthSizeMinusOne");
        return uint32_t(sizeMinusOne) + 1;
    });
}

bool MP4GetTrackH264SeqPictHeaders(MP4FileRef hFile, MP4TrackId trackId, uint8_t*** pppSeqHeader,
                                   uint32_t** ppSeqHeaderSize, uint8_t*** pppPictHeader, uint32_t** ppPictHeaderSize)
{
    // All four output pointers are required, even from a caller who wants just one kind of
    // parameter set.
    MP4File* file = FileOf(hFile);
    if (!file || !pppSeqHeader || !ppSeqHeaderSize || !pppPictHeader || !ppPictHeaderSize)
        return false;
    return Guard("MP4GetTrackH264SeqPictHeaders", false, [&] {
        // The results come in two pairs, each an array of blocks with an array of their sizes, and
        // entry i of one belongs to entry i of the other.
        file->GetTrackH264SeqPictHeaders(trackId, pppSeqHeader, ppSeqHeaderSize, pppPictHeader, ppPictHeaderSize);
        return true;
    });
}

// ---- Track properties by path ------------------------------------------------------------------------

bool MP4HaveTrackAtom(MP4FileRef hFile, MP4TrackId trackId, const char* atomName)
{
    // False covers both a box that is not there and a failed call, such as one with an unknown
    // track id.
    return WithFile(hFile, "MP4HaveTrackAtom", false,
                    [&](MP4File& file) { return file.FindTrackAtom(trackId, atomName) != nullptr; });
}

bool MP4GetTrackIntegerProperty(MP4FileRef hFile, MP4TrackId trackId, const char* propName, uint64_t* retvalue)
{
    // The path has the form used by the fixed queries above, for example
    // "mdia.minf.stbl.stsd.*.width". The value the lambda returns is what goes to *retvalue, so a
    // lookup that throws has nothing to store.
    return WithValueOut(hFile, "MP4GetTrackIntegerProperty", retvalue,
                        [&](MP4File& file) { return file.GetTrackIntegerValue(trackId, propName); });
}

bool MP4GetTrackFloatProperty(MP4FileRef hFile, MP4TrackId trackId, const char* propName, float* retvalue)
{
    return WithValueOut(hFile, "MP4GetTrackFloatProperty", retvalue,
                        [&](MP4File& file) { return file.GetTrackFloatValue(trackId, propName); });
}

bool MP4GetTrackStringProperty(MP4FileRef hFile, MP4TrackId trackId, const char* propName, const char** retvalue)
{
    return WithValueOut(hFile, "MP4GetTrackStringProperty", retvalue,
                        [&](MP4File& file) { return file.GetTrackStringValue(trackId, propName); });
}

bool MP4GetTrackBytesProperty(MP4FileRef hFile, MP4TrackId trackId, const char* propName, uint8_t** ppValue,
                              uint32_t* pValueSize)
{
    // Bytes have no terminator, so the size is a second output and must be used with the block.
    return WithBlockOut(hFile, "MP4GetTrackBytesProperty", ppValue, pValueSize,
                        [&](MP4File& file) { file.GetTrackBytesValue(trackId, propName, ppValue, pValueSize); });
}

bool MP4SetTrackIntegerProperty(MP4FileRef hFile, MP4TrackId trackId, const char* propName, uint64_t value)
{
    return WithFile(hFile, "MP4SetTrackIntegerProperty", false, [&](MP4File& file) {
        // The setter gives no result, so the true that follows is reached only when it did not
        // throw. The parameter is 64 bits wide whatever the width of the property it is meant for.
        file.SetTrackIntegerValue(trackId, propName, value);
        return true;
    });
}

bool MP4SetTrackFloatProperty(MP4FileRef hFile, MP4TrackId trackId, const char* propName, float value)
{
    return WithFile(hFile, "MP4SetTrackFloatProperty", false, [&](MP4File& file) {
        file.SetTrackFloatValue(trackId, propName, value);
        return true;
    });
}

bool MP4SetTrackStringProperty(MP4FileRef hFile, MP4TrackId trackId, const char* propName, const char* value)
{
    return WithFile(hFile, "MP4SetTrackStringProperty", false, [&](MP4File& file) {
        // No length is passed along, so the text has to end with a zero byte.
        file.SetTrackStringValue(trackId, propName, value);
        return true;
    });
}

bool MP4SetTrackBytesProperty(MP4FileRef hFile, MP4TrackId trackId, const char* propName, const uint8_t* pValue,
                              uint32_t valueSize)
{
    return WithFile(hFile, "MP4SetTrackBytesProperty", false, [&](MP4File& file) {
        // The length is explicit, so the value may contain zero bytes, which the string setter
        // above could not carry.
        file.SetTrackBytesValue(trackId, propName, pValue, valueSize);
        return true;
    });
}

}  // extern "C"
