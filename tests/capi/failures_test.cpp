// Failure values and log lines of the C interface, table-driven: every call
// on a null handle answers its failure value without a line; every call with
// a track id that no track has answers it after one error line naming the id;
// every change on a read-mode handle answers it after the line "operation not
// permitted in read mode". Output arguments come back as the interface says:
// untouched for the scalar getters, null and 0 for the buffer getters, a byte
// count of 0 for the sample reads.
#include <functional>

#include "capi_test_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::capi;

// The failure value of the calls that answer a time, a duration or a rendering offset, where 0
// would be an ordinary answer.
constexpr uint64_t kAllOnes = ~uint64_t(0);
// The small file has tracks 1 and 2, so 99 finds nothing. The expected log text spells the number
// out, so the two have to change together.
constexpr MP4TrackId kNoSuchTrack = 99;

// One call: answers whether the result (and its outputs) are the failure
// value of that call.
struct Call {
    // Also a lookup key: the read-mode test finds its rows by this text, so it has to match the
    // string in that test's list exactly.
    const char* name;
    // True when the call failed in the right way. The same row may run with a null handle, an
    // unknown track or a read-mode handle, so its other arguments should be ones that give the
    // call no further reason to fail.
    std::function<bool(MP4FileRef, MP4TrackId)> failsAsSpecified;
};

// A file with one H.264 track of two samples and one AAC track of one, made
// through the interface; the ids are 1 and 2.
std::string makeSmallFile(const TempDir& dir)
{
    std::string path = dir.file("small.mp4");
    MP4FileRef file = MP4CreateWithDefaults(path.c_str(), 0);
    EXPECT_NE(file, nullptr);
    MP4TrackId video = MP4AddH264VideoTrack(file, 90000, 3000, 64, 48, 66, 0xC0, 30, 3);
    MP4TrackId audio = MP4AddAudioTrack(file, 48000, 1024, 0x40);
    // The tests pass track id 1 as a plain number, and the table of engine failures relies on it
    // being the video track.
    EXPECT_EQ(video, 1u);
    EXPECT_EQ(audio, 2u);
    // The first four bytes are a big-endian length of 2, followed by the two bytes it counts. The
    // 3 that ends the arguments of the H.264 track is that length field's size minus one. The
    // audio track takes the same bytes, as nothing here decodes them.
    const uint8_t sample[] = {0, 0, 0, 2, 0x65, 0x88};
    // Two samples of 3000 units make the video track 6000 units long, with sample ids 1 and 2. The
    // out-of-range rows further down depend on these numbers.
    EXPECT_TRUE(MP4WriteSample(file, video, sample, sizeof(sample), 3000, 0, true));
    EXPECT_TRUE(MP4WriteSample(file, video, sample, sizeof(sample), 3000, 0, false));
    EXPECT_TRUE(MP4WriteSample(file, audio, sample, sizeof(sample), 1024, 0, true));
    // Closing finishes the file, so that each test can open it again in the mode it needs.
    EXPECT_TRUE(MP4Close(file, 0));
    return path;
}

// ---- Calls that take a track -----------------------------------------------------------------

std::vector<Call> trackCalls()
{
    // Each row has to log exactly one line for an unknown track and none for a null handle. A call
    // that behaves otherwise, such as MP4GetTrackNumberOfEdits, can't be a row and is checked on
    // its own in the tests.
    return {
        // Track creation that refers to a track.
        {"MP4AddHintTrack", [](MP4FileRef f, MP4TrackId t) { return MP4AddHintTrack(f, t) == 0; }},
        {"MP4AddTextTrack", [](MP4FileRef f, MP4TrackId t) { return MP4AddTextTrack(f, t) == 0; }},
        {"MP4AddChapterTextTrack", [](MP4FileRef f, MP4TrackId t) { return MP4AddChapterTextTrack(f, t, 0) == 0; }},
        {"MP4AddPixelAspectRatio", [](MP4FileRef f, MP4TrackId t) { return MP4AddPixelAspectRatio(f, t, 1, 1) == 0; }},
        {"MP4AddCleanAperture",
         [](MP4FileRef f, MP4TrackId t) { return MP4AddCleanAperture(f, t, 1, 1, 1, 1, 0, 1, 0, 1) == 0; }},
        {"MP4AddColr", [](MP4FileRef f, MP4TrackId t) { return MP4AddColr(f, t, 1, 1, 1) == 0; }},
        {"MP4GetAmrModeSet", [](MP4FileRef f, MP4TrackId t) { return MP4GetAmrModeSet(f, t) == 0; }},
        {"MP4GetHrefTrackBaseUrl", [](MP4FileRef f, MP4TrackId t) { return MP4GetHrefTrackBaseUrl(f, t) == nullptr; }},
        // Queries.
        {"MP4FindTrackIndex", [](MP4FileRef f, MP4TrackId t) { return MP4FindTrackIndex(f, t) == 0xFFFF; }},
        {"MP4GetTrackType", [](MP4FileRef f, MP4TrackId t) { return MP4GetTrackType(f, t) == nullptr; }},
        {"MP4GetTrackMediaDataName", [](MP4FileRef f, MP4TrackId t) { return MP4GetTrackMediaDataName(f, t) == nullptr; }},
        {"MP4GetTrackTimeScale", [](MP4FileRef f, MP4TrackId t) { return MP4GetTrackTimeScale(f, t) == 0; }},
        {"MP4GetTrackDuration", [](MP4FileRef f, MP4TrackId t) { return MP4GetTrackDuration(f, t) == kAllOnes; }},
        {"MP4GetTrackFixedSampleDuration",
         [](MP4FileRef f, MP4TrackId t) { return MP4GetTrackFixedSampleDuration(f, t) == kAllOnes; }},
        {"MP4GetTrackNumberOfSamples", [](MP4FileRef f, MP4TrackId t) { return MP4GetTrackNumberOfSamples(f, t) == 0; }},
        {"MP4GetTrackEditTotalDuration",
         [](MP4FileRef f, MP4TrackId t) { return MP4GetTrackEditTotalDuration(f, t, 0) == kAllOnes; }},
        {"MP4GetTrackBitRate", [](MP4FileRef f, MP4TrackId t) { return MP4GetTrackBitRate(f, t) == 0; }},
        {"MP4GetTrackVideoWidth", [](MP4FileRef f, MP4TrackId t) { return MP4GetTrackVideoWidth(f, t) == 0; }},
        {"MP4GetTrackVideoHeight", [](MP4FileRef f, MP4TrackId t) { return MP4GetTrackVideoHeight(f, t) == 0; }},
        {"MP4GetTrackVideoFrameRate", [](MP4FileRef f, MP4TrackId t) { return MP4GetTrackVideoFrameRate(f, t) == 0.0; }},
        {"MP4GetTrackVideoMetadata",
         [](MP4FileRef f, MP4TrackId t) {
             // The outputs start as a non-null pointer and a non-zero size, so the row passes only
             // if the call resets both. The address 1 is compared and never read through.
             uint8_t* bytes = reinterpret_cast<uint8_t*>(1);
             uint32_t size = 7;
             // The result comes first in the chain, so the outputs are looked at only after the
             // call has returned and reported failure.
             return !MP4GetTrackVideoMetadata(f, t, &bytes, &size) && bytes == nullptr && size == 0;
         }},
        {"MP4GetTrackAudioChannels", [](MP4FileRef f, MP4TrackId t) { return MP4GetTrackAudioChannels(f, t) == -1; }},
        {"MP4GetTrackAudioMpeg4Type", [](MP4FileRef f, MP4TrackId t) { return MP4GetTrackAudioMpeg4Type(f, t) == 0; }},
        {"MP4GetTrackEsdsObjectTypeId", [](MP4FileRef f, MP4TrackId t) { return MP4GetTrackEsdsObjectTypeId(f, t) == 0; }},
        {"MP4GetTrackESConfiguration",
         [](MP4FileRef f, MP4TrackId t) {
             // A buffer getter again: starting from null and 0 would hide a call that leaves its
             // outputs alone.
             uint8_t* bytes = reinterpret_cast<uint8_t*>(1);
             uint32_t size = 7;
             return !MP4GetTrackESConfiguration(f, t, &bytes, &size) && bytes == nullptr && size == 0;
         }},
        {"MP4SetTrackESConfiguration",
         [](MP4FileRef f, MP4TrackId t) {
             // A configuration that isn't empty, so that a missing buffer can't be the reason for
             // the failure.
             const uint8_t config[] = {0x11, 0x90};
             return !MP4SetTrackESConfiguration(f, t, config, sizeof(config));
         }},
        {"MP4GetTrackH264ProfileLevel",
         [](MP4FileRef f, MP4TrackId t) {
             // Scalar outputs must keep what the caller put in. Both are checked, so a call that
             // stored the profile and then failed on the level would not pass.
             uint8_t profile = 7, level = 7;
             return !MP4GetTrackH264ProfileLevel(f, t, &profile, &level) && profile == 7 && level == 7;
         }},
        {"MP4GetTrackH264LengthSize",
         [](MP4FileRef f, MP4TrackId t) {
             // A scalar output, so the 7 has to survive the failure.
             uint32_t length = 7;
             return !MP4GetTrackH264LengthSize(f, t, &length) && length == 7;
         }},
        {"MP4GetTrackH264SeqPictHeaders",
         [](MP4FileRef f, MP4TrackId t) {
             // All four start as null, so the row proves that no list is handed out, not whether
             // the call wrote null or wrote nothing. The two size lists are passed because the
             // call takes them, but they are not compared.
             uint8_t** seq = nullptr;
             uint32_t* seqSizes = nullptr;
             uint8_t** pict = nullptr;
             uint32_t* pictSizes = nullptr;
             return !MP4GetTrackH264SeqPictHeaders(f, t, &seq, &seqSizes, &pict, &pictSizes) && !seq && !pict;
         }},
        {"MP4HaveTrackAtom", [](MP4FileRef f, MP4TrackId t) { return !MP4HaveTrackAtom(f, t, "tkhd"); }},
        {"MP4GetTrackIntegerProperty",
         [](MP4FileRef f, MP4TrackId t) {
             // The getter must not clear the value on failure: a caller's default of 7 is still 7
             // afterwards.
             uint64_t value = 7;
             return !MP4GetTrackIntegerProperty(f, t, "tkhd.flags", &value) && value == 7;
         }},
        {"MP4GetTrackFloatProperty",
         [](MP4FileRef f, MP4TrackId t) {
             // 7 has an exact float representation, so comparing with == is reliable here.
             float value = 7;
             return !MP4GetTrackFloatProperty(f, t, "tkhd.width", &value) && value == 7;
         }},
        {"MP4GetTrackStringProperty",
         [](MP4FileRef f, MP4TrackId t) {
             // The string getter follows the scalar rule and leaves the caller's pointer as it
             // was. The check compares the text it points to, not the address.
             const char* value = "x";
             return !MP4GetTrackStringProperty(f, t, "mdia.hdlr.handlerType", &value) && std::string(value) == "x";
         }},
        {"MP4GetTrackBytesProperty",
         [](MP4FileRef f, MP4TrackId t) {
             // The bytes getter follows the buffer rule instead: pointer and size are reset,
             // although the string getter above keeps its output.
             uint8_t* bytes = reinterpret_cast<uint8_t*>(1);
             uint32_t size = 7;
             return !MP4GetTrackBytesProperty(f, t, "mdia.minf.stbl.stsd.avc1.compressorName", &bytes, &size) &&
                    bytes == nullptr && size == 0;
         }},
        {"MP4SetTrackIntegerProperty",
         [](MP4FileRef f, MP4TrackId t) { return !MP4SetTrackIntegerProperty(f, t, "tkhd.flags", 3); }},
        {"MP4SetTrackFloatProperty", [](MP4FileRef f, MP4TrackId t) { return !MP4SetTrackFloatProperty(f, t, "tkhd.volume", 0.5f); }},
        {"MP4SetTrackStringProperty",
         [](MP4FileRef f, MP4TrackId t) { return !MP4SetTrackStringProperty(f, t, "mdia.hdlr.name", "x"); }},
        {"MP4SetTrackBytesProperty",
         [](MP4FileRef f, MP4TrackId t) {
             const uint8_t bytes[] = {1};
             return !MP4SetTrackBytesProperty(f, t, "mdia.minf.stbl.stsd.avc1.compressorName", bytes, 1);
         }},
        // Samples and time.
        {"MP4ReadSample",
         [](MP4FileRef f, MP4TrackId t) {
             // A null pointer asks the library to allocate the buffer, so it has to be null still
             // after a failure. The size goes from 7 to 0, which shows that the call wrote it.
             uint8_t* bytes = nullptr;
             uint32_t size = 7;
             // The last four outputs (start time, duration, rendering offset and sync flag) are
             // optional and passed as null.
             bool ok = MP4ReadSample(f, t, 1, &bytes, &size, nullptr, nullptr, nullptr, nullptr);
             return !ok && size == 0 && bytes == nullptr;
         }},
        {"MP4ReadSampleFromTime",
         [](MP4FileRef f, MP4TrackId t) {
             // The same rule when the sample is chosen by time. Time 0 is the start of a track, so
             // the time itself is no reason to fail.
             uint8_t* bytes = nullptr;
             uint32_t size = 7;
             bool ok = MP4ReadSampleFromTime(f, t, 0, &bytes, &size, nullptr, nullptr, nullptr, nullptr);
             return !ok && size == 0 && bytes == nullptr;
         }},
        {"MP4WriteSample",
         [](MP4FileRef f, MP4TrackId t) {
             // The size matches the buffer and the duration is an ordinary one, which leaves the
             // handle or the track as the cause of the failure.
             const uint8_t bytes[] = {1, 2};
             return !MP4WriteSample(f, t, bytes, 2, 3000, 0, true);
         }},
        {"MP4WriteSampleDependency",
         [](MP4FileRef f, MP4TrackId t) {
             const uint8_t bytes[] = {1, 2};
             return !MP4WriteSampleDependency(f, t, bytes, 2, 3000, 0, true, 0x10);
         }},
        {"MP4GetSampleSize", [](MP4FileRef f, MP4TrackId t) { return MP4GetSampleSize(f, t, 1) == 0; }},
        {"MP4GetTrackMaxSampleSize", [](MP4FileRef f, MP4TrackId t) { return MP4GetTrackMaxSampleSize(f, t) == 0; }},
        {"MP4GetSampleIdFromTime", [](MP4FileRef f, MP4TrackId t) { return MP4GetSampleIdFromTime(f, t, 0, false) == 0; }},
        {"MP4GetSampleIdFromEditTime",
         [](MP4FileRef f, MP4TrackId t) { return MP4GetSampleIdFromEditTime(f, t, 0, nullptr, nullptr) == 0; }},
        {"MP4GetSampleTime", [](MP4FileRef f, MP4TrackId t) { return MP4GetSampleTime(f, t, 1) == kAllOnes; }},
        {"MP4GetSampleDuration", [](MP4FileRef f, MP4TrackId t) { return MP4GetSampleDuration(f, t, 1) == kAllOnes; }},
        {"MP4GetSampleRenderingOffset",
         [](MP4FileRef f, MP4TrackId t) { return MP4GetSampleRenderingOffset(f, t, 1) == kAllOnes; }},
        {"MP4SetSampleRenderingOffset", [](MP4FileRef f, MP4TrackId t) { return !MP4SetSampleRenderingOffset(f, t, 1, 5); }},
        {"MP4GetSampleSync", [](MP4FileRef f, MP4TrackId t) { return MP4GetSampleSync(f, t, 1) == -1; }},
        {"MP4ConvertFromTrackTimestamp",
         [](MP4FileRef f, MP4TrackId t) { return MP4ConvertFromTrackTimestamp(f, t, 10, 1000) == kAllOnes; }},
        {"MP4ConvertToTrackTimestamp",
         [](MP4FileRef f, MP4TrackId t) { return MP4ConvertToTrackTimestamp(f, t, 10, 1000) == kAllOnes; }},
        {"MP4ConvertFromTrackDuration",
         [](MP4FileRef f, MP4TrackId t) { return MP4ConvertFromTrackDuration(f, t, 10, 1000) == kAllOnes; }},
        {"MP4ConvertToTrackDuration",
         [](MP4FileRef f, MP4TrackId t) { return MP4ConvertToTrackDuration(f, t, 10, 1000) == kAllOnes; }},
    };
}

// Calls without a track argument (the track id is ignored).
std::vector<Call> fileCalls()
{
    // The lambdas take a track id without naming it, so that these rows have the same type as
    // those of trackCalls() and both tables can be joined in one vector.
    return {
        {"MP4Close", [](MP4FileRef f, MP4TrackId) { return !MP4Close(f, 0); }},
        {"MP4Dump", [](MP4FileRef f, MP4TrackId) { return !MP4Dump(f, false); }},
        {"MP4GetFilename", [](MP4FileRef f, MP4TrackId) { return MP4GetFilename(f) == nullptr; }},
        {"MP4GetDuration", [](MP4FileRef f, MP4TrackId) { return MP4GetDuration(f) == kAllOnes; }},
        {"MP4GetTimeScale", [](MP4FileRef f, MP4TrackId) { return MP4GetTimeScale(f) == 0; }},
        {"MP4SetTimeScale", [](MP4FileRef f, MP4TrackId) { return !MP4SetTimeScale(f, 600); }},
        {"MP4GetODProfileLevel", [](MP4FileRef f, MP4TrackId) { return MP4GetODProfileLevel(f) == 0; }},
        {"MP4GetSceneProfileLevel", [](MP4FileRef f, MP4TrackId) { return MP4GetSceneProfileLevel(f) == 0; }},
        {"MP4GetAudioProfileLevel", [](MP4FileRef f, MP4TrackId) { return MP4GetAudioProfileLevel(f) == 0; }},
        {"MP4GetGraphicsProfileLevel", [](MP4FileRef f, MP4TrackId) { return MP4GetGraphicsProfileLevel(f) == 0; }},
        {"MP4GetVideoProfileLevel", [](MP4FileRef f, MP4TrackId) { return MP4GetVideoProfileLevel(f, 0) == 0; }},
        {"MP4SetODProfileLevel", [](MP4FileRef f, MP4TrackId) { return !MP4SetODProfileLevel(f, 1); }},
        {"MP4SetSceneProfileLevel", [](MP4FileRef f, MP4TrackId) { return !MP4SetSceneProfileLevel(f, 1); }},
        {"MP4SetGraphicsProfileLevel", [](MP4FileRef f, MP4TrackId) { return !MP4SetGraphicsProfileLevel(f, 1); }},
        {"MP4SetVideoProfileLevel",
         [](MP4FileRef f, MP4TrackId) {
             // The call returns nothing, so the row answers true by itself. What is really tested
             // is the log: no line on a null handle, one line on a read-mode handle.
             MP4SetVideoProfileLevel(f, 1);
             return true;
         }},
        {"MP4SetAudioProfileLevel",
         [](MP4FileRef f, MP4TrackId) {
             // As for the video level, the check is made by the test's look at the log and not by
             // this result.
             MP4SetAudioProfileLevel(f, 1);
             return true;
         }},
        {"MP4HaveAtom", [](MP4FileRef f, MP4TrackId) { return !MP4HaveAtom(f, "moov"); }},
        {"MP4GetIntegerProperty",
         [](MP4FileRef f, MP4TrackId) {
             // The file-wide getters keep to the same rule as the track ones: a scalar output
             // stays as the caller set it.
             uint64_t value = 7;
             return !MP4GetIntegerProperty(f, "moov.mvhd.timeScale", &value) && value == 7;
         }},
        {"MP4GetFloatProperty",
         [](MP4FileRef f, MP4TrackId) {
             float value = 7;
             return !MP4GetFloatProperty(f, "moov.mvhd.rate", &value) && value == 7;
         }},
        {"MP4GetStringProperty",
         [](MP4FileRef f, MP4TrackId) {
             // Compared by content, so the row passes while the pointer still leads to the
             // caller's "x".
             const char* value = "x";
             return !MP4GetStringProperty(f, "ftyp.majorBrand", &value) && std::string(value) == "x";
         }},
        {"MP4GetBytesProperty",
         [](MP4FileRef f, MP4TrackId) {
             // Buffer rule: both outputs start as something other than the failure values and have
             // to be reset.
             uint8_t* bytes = reinterpret_cast<uint8_t*>(1);
             uint32_t size = 7;
             return !MP4GetBytesProperty(f, "moov.mvhd.reserved2", &bytes, &size) && !bytes && size == 0;
         }},
        {"MP4SetIntegerProperty", [](MP4FileRef f, MP4TrackId) { return !MP4SetIntegerProperty(f, "moov.mvhd.timeScale", 1); }},
        {"MP4SetFloatProperty", [](MP4FileRef f, MP4TrackId) { return !MP4SetFloatProperty(f, "moov.mvhd.rate", 1); }},
        {"MP4SetStringProperty", [](MP4FileRef f, MP4TrackId) { return !MP4SetStringProperty(f, "ftyp.majorBrand", "isom"); }},
        {"MP4SetBytesProperty",
         [](MP4FileRef f, MP4TrackId) {
             const uint8_t bytes[] = {1};
             return !MP4SetBytesProperty(f, "moov.mvhd.reserved2", bytes, 1);
         }},
        {"MP4GetNumberOfTracks", [](MP4FileRef f, MP4TrackId) { return MP4GetNumberOfTracks(f, nullptr, 0) == 0; }},
        {"MP4FindTrackId", [](MP4FileRef f, MP4TrackId) { return MP4FindTrackId(f, 0, nullptr, 0) == 0; }},
        {"MP4ConvertFromMovieDuration",
         [](MP4FileRef f, MP4TrackId) { return MP4ConvertFromMovieDuration(f, 10, 1000) == kAllOnes; }},
        // Track creation.
        {"MP4AddTrack", [](MP4FileRef f, MP4TrackId) { return MP4AddTrack(f, "odsm", 1000) == 0; }},
        {"MP4AddSystemsTrack", [](MP4FileRef f, MP4TrackId) { return MP4AddSystemsTrack(f, "sdsm") == 0; }},
        {"MP4AddODTrack", [](MP4FileRef f, MP4TrackId) { return MP4AddODTrack(f) == 0; }},
        {"MP4AddSceneTrack", [](MP4FileRef f, MP4TrackId) { return MP4AddSceneTrack(f) == 0; }},
        {"MP4AddAudioTrack", [](MP4FileRef f, MP4TrackId) { return MP4AddAudioTrack(f, 48000, 1024, 0x40) == 0; }},
        {"MP4AddAC3AudioTrack", [](MP4FileRef f, MP4TrackId) { return MP4AddAC3AudioTrack(f, 48000, 0, 8, 0, 2, 0, 10) == 0; }},
        {"MP4AddALACAudioTrack", [](MP4FileRef f, MP4TrackId) { return MP4AddALACAudioTrack(f, 44100) == 0; }},
        {"MP4AddULawAudioTrack", [](MP4FileRef f, MP4TrackId) { return MP4AddULawAudioTrack(f, 8000) == 0; }},
        {"MP4AddALawAudioTrack", [](MP4FileRef f, MP4TrackId) { return MP4AddALawAudioTrack(f, 8000) == 0; }},
        {"MP4AddAmrAudioTrack", [](MP4FileRef f, MP4TrackId) { return MP4AddAmrAudioTrack(f, 8000, 0x81FF, 0, 1, false) == 0; }},
        {"MP4AddEncAudioTrack", [](MP4FileRef f, MP4TrackId) { return MP4AddEncAudioTrack(f, 48000, 1024, nullptr, 0x40) == 0; }},
        {"MP4AddHrefTrack", [](MP4FileRef f, MP4TrackId) { return MP4AddHrefTrack(f, 1000, 1000, nullptr) == 0; }},
        {"MP4AddVideoTrack", [](MP4FileRef f, MP4TrackId) { return MP4AddVideoTrack(f, 90000, 3000, 64, 48, 0x20) == 0; }},
        {"MP4AddJpegVideoTrack", [](MP4FileRef f, MP4TrackId) { return MP4AddJpegVideoTrack(f, 90000, 3000, 64, 48) == 0; }},
        {"MP4AddH264VideoTrack",
         [](MP4FileRef f, MP4TrackId) { return MP4AddH264VideoTrack(f, 90000, 3000, 64, 48, 66, 0, 30, 3) == 0; }},
        {"MP4AddH263VideoTrack",
         [](MP4FileRef f, MP4TrackId) { return MP4AddH263VideoTrack(f, 90000, 3000, 176, 144, 10, 0, 0, 0) == 0; }},
        {"MP4AddEncVideoTrack",
         [](MP4FileRef f, MP4TrackId) {
             // A real parameter block with all fields zero, so that a null pointer in this
             // argument isn't what makes the call fail.
             MP4IsmaCrypParams params = {};
             return MP4AddEncVideoTrack(f, 90000, 3000, 64, 48, &params, 0x20, "mp4v") == 0;
         }},
        {"MP4AddSubtitleTrack", [](MP4FileRef f, MP4TrackId) { return MP4AddSubtitleTrack(f, 1000, 320, 60) == 0; }},
        {"MP4AddCCTrack", [](MP4FileRef f, MP4TrackId) { return MP4AddCCTrack(f, 30000, 320, 240) == 0; }},
        {"MP4AddSubpicTrack", [](MP4FileRef f, MP4TrackId) { return MP4AddSubpicTrack(f, 90000, 640, 480) == 0; }},
    };
}

// Calls whose result type leaves nothing to compare; they must just keep
// quiet on a null handle.
void callVoidSetters(MP4FileRef f, MP4TrackId t)
{
    // A short buffer that serves both parameter set calls. Its content plays no part, as the only
    // caller passes a null handle.
    const uint8_t set[] = {0x67, 0x42};
    MP4SetAmrVendor(f, t, 1);
    MP4SetAmrDecoderVersion(f, t, 1);
    MP4SetAmrModeSet(f, t, 1);
    MP4SetH263Vendor(f, t, 1);
    MP4SetH263DecoderVersion(f, t, 1);
    MP4SetH263Bitrates(f, t, 1, 2);
    MP4AddH264SequenceParameterSet(f, t, set, sizeof(set));
    MP4AddH264PictureParameterSet(f, t, set, sizeof(set));
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// ---- Null handles and names -----------------------------------------------------------------------

TEST(CInterfaceFailures, NullHandleGivesFailureValueWithoutALogLine)
{
    // The most detailed level, so an empty log means that nothing was reported at any level and
    // not just that no error was.
    LogCapture log(MP4_LOG_VERBOSE4);
    // A copy of the track rows with the file rows added behind them, so one loop covers both
    // tables.
    std::vector<Call> calls = trackCalls();
    for (Call& c : fileCalls())
        calls.push_back(c);
    for (const Call& c : calls) {
        // Track id 1 is an ordinary id, which leaves the null handle as the thing being tested.
        EXPECT_TRUE(c.failsAsSpecified(nullptr, 1)) << c.name;
        EXPECT_TRUE(log.lines().empty()) << c.name << ":\n" << log.all();
        // Emptied after each row, so that a line from one call is not blamed on the calls after
        // it.
        log.clear();
    }
    callVoidSetters(nullptr, 1);
    // These two are not in the tables, so their failure value of 0 is checked here, under the same
    // capture.
    EXPECT_EQ(MP4GetTrackNumberOfEdits(nullptr, 1), 0u);
    EXPECT_EQ(MP4AddEncH264VideoTrack(nullptr, 90000, 3000, 64, 48, nullptr, 1, nullptr), 0u);
    EXPECT_TRUE(log.lines().empty()) << log.all();
}

TEST(CInterfaceFailures, NullFileNameGivesFailureValueWithoutALogLine)
{
    LogCapture log(MP4_LOG_VERBOSE4);
    EXPECT_EQ(MP4Read(nullptr), nullptr);
    // Both the name and the provider are null here.
    EXPECT_EQ(MP4ReadProvider(nullptr, nullptr), nullptr);
    EXPECT_EQ(MP4Modify(nullptr), nullptr);
    EXPECT_EQ(MP4CreateEx(nullptr, 0, 1, 1, nullptr, 0, nullptr, 0), nullptr);
    EXPECT_EQ(MP4CreateWithDefaults(nullptr, 0), nullptr);
    // The target name is given, so it is the null source that is refused.
    EXPECT_FALSE(MP4Optimize(nullptr, "out.mp4"));
    // One check for all six calls. If it fails, the printed log has to tell which of them wrote
    // the line.
    EXPECT_TRUE(log.lines().empty()) << log.all();
}

// ---- Unknown track ids ---------------------------------------------------------------------------------

TEST(CInterfaceFailures, UnknownTrackIdGivesFailureValueAfterOneLineNamingIt)
{
    TempDir dir;
    std::string path = makeSmallFile(dir);
    // A modify handle, so that the writers get past the write guard to the
    // lookup of the track.
    MP4FileRef file = MP4Modify(path.c_str());
    // An ASSERT, because with a null handle the rows would still answer their failure values and
    // the real cause would be harder to see.
    ASSERT_NE(file, nullptr);
    {
        // The inner block ends the capture before the file is closed, so anything logged by
        // MP4Close stays out of these checks.
        LogCapture log(MP4_LOG_VERBOSE4);
        // The file rows are left out: they ignore the track id, so on this live handle they would
        // really run, MP4Close among them.
        for (const Call& c : trackCalls()) {
            EXPECT_TRUE(c.failsAsSpecified(file, kNoSuchTrack)) << c.name;
            std::vector<std::string> errors = log.errors();
            // This has to be an ASSERT, since the next check reads errors[0], which doesn't exist
            // when nothing was logged. A second line fails it too: one failure is to be reported
            // once.
            ASSERT_EQ(errors.size(), 1u) << c.name << ":\n" << log.all();
            EXPECT_TRUE(contains(errors[0], "Track id 99 doesn't exist")) << c.name << ": " << errors[0];
            // Without this the count for the next row would include the line just checked.
            log.clear();
        }
        // An edit count asks about something most tracks lack: no line.
        EXPECT_EQ(MP4GetTrackNumberOfEdits(file, kNoSuchTrack), 0u);
        EXPECT_TRUE(log.lines().empty()) << log.all();
    }
    EXPECT_TRUE(MP4Close(file, 0));
}

// ---- Changes on a read-mode handle -------------------------------------------------------------------------

TEST(CInterfaceFailures, ChangeOnReadModeHandleGivesFailureValueAfterTheReadModeLine)
{
    TempDir dir;
    std::string path = makeSmallFile(dir);
    // Taken before the file is opened, to be compared byte for byte once the handle is closed
    // again.
    std::vector<uint8_t> before = fileBytes(path);
    MP4FileRef file = readOrFail(path);
    ASSERT_NE(file, nullptr);

    // Names of rows in the two tables. A new row for a changing call is not picked up by itself:
    // it is tested in read mode only when its name is added here as well.
    const std::vector<std::string> changes = {
        "MP4SetTimeScale",  // not a change of the file: it must succeed (below)
        "MP4SetODProfileLevel", "MP4SetSceneProfileLevel", "MP4SetGraphicsProfileLevel", "MP4SetVideoProfileLevel",
        "MP4SetAudioProfileLevel", "MP4SetIntegerProperty", "MP4SetFloatProperty", "MP4SetStringProperty",
        "MP4SetBytesProperty", "MP4AddTrack", "MP4AddSystemsTrack", "MP4AddODTrack", "MP4AddSceneTrack",
        "MP4AddAudioTrack", "MP4AddAC3AudioTrack", "MP4AddALACAudioTrack", "MP4AddULawAudioTrack",
        "MP4AddALawAudioTrack", "MP4AddAmrAudioTrack", "MP4AddEncAudioTrack", "MP4AddHrefTrack",
        "MP4AddVideoTrack", "MP4AddJpegVideoTrack", "MP4AddH264VideoTrack", "MP4AddH263VideoTrack",
        "MP4AddEncVideoTrack", "MP4AddSubtitleTrack", "MP4AddCCTrack", "MP4AddSubpicTrack", "MP4AddHintTrack",
        "MP4AddTextTrack", "MP4AddChapterTextTrack", "MP4SetTrackIntegerProperty", "MP4SetTrackFloatProperty",
        "MP4SetTrackStringProperty", "MP4SetTrackBytesProperty", "MP4WriteSample", "MP4WriteSampleDependency",
        "MP4SetSampleRenderingOffset",
    };
    std::vector<Call> calls = trackCalls();
    for (Call& c : fileCalls())
        calls.push_back(c);

    LogCapture log(MP4_LOG_VERBOSE4);
    // Rows are picked by name and not run as a whole table, because most getters would succeed on
    // this handle and the MP4Close row would close it in the middle of the loop.
    for (const std::string& name : changes) {
        // Its row expects a failure, which is wrong for this one call, so it is checked separately
        // after the loop.
        if (name == "MP4SetTimeScale")
            continue;
        // Points into `calls`, which therefore must not grow while the loop runs: a reallocation
        // would leave the pointer dangling.
        const Call* call = nullptr;
        for (const Call& c : calls)
            if (name == c.name)
                call = &c;
        // A misspelt or renamed entry stops the test here instead of being passed over in silence.
        ASSERT_NE(call, nullptr) << name;
        // Track 1 exists, so the lookup of the track can't be the cause of the failure. The file
        // rows ignore the id.
        EXPECT_TRUE(call->failsAsSpecified(file, 1)) << name;
        std::vector<std::string> errors = log.errors();
        ASSERT_EQ(errors.size(), 1u) << name << ":\n" << log.all();
        // For the two profile setters without a result this line is the whole check, as their rows
        // answer true in any case.
        EXPECT_TRUE(contains(errors[0], "operation not permitted in read mode")) << name << ": " << errors[0];
        log.clear();
    }

    // The movie time scale is set in the tree only, without that check.
    EXPECT_TRUE(MP4SetTimeScale(file, 600));
    // Read back through the same handle, so the new scale did take effect in memory.
    EXPECT_EQ(MP4GetTimeScale(file), 600u);
    EXPECT_TRUE(log.errors().empty()) << log.all();

    EXPECT_TRUE(MP4Close(file, 0));
    // Compared after the close, so that a write made while closing would be noticed. The scale of
    // 600 set above must not have reached the file either.
    EXPECT_EQ(fileBytes(path), before);
}

// ---- Failures inside the engine reach the log as their own message -------------------------------------------

TEST(CInterfaceFailures, LibraryExceptionIsLoggedAsItsMessageAtLevelOne)
{
    TempDir dir;
    std::string path = makeSmallFile(dir);
    // Read mode is enough, as the rows only read and convert.
    MP4FileRef file = readOrFail(path);
    ASSERT_NE(file, nullptr);
    struct Row {
        const char* what;
        // Takes no arguments, unlike the predicate in Call: each row needs its own ids and times,
        // and gets the handle by capture.
        std::function<bool()> failsAsSpecified;
        // A part of the expected line, matched anywhere in it. The type mismatch text stops after
        // "type ", so the type names that follow are not pinned down.
        const char* message;
    };
    // The limits come from makeSmallFile(). The single audio track has index 0, so index 1 of
    // "soun" doesn't exist; the video track ends at 2 * 3000 = 6000, far below time 1000000; its
    // last sample id is 2, so 3 is one too many. The zero in the division row is the time scale to
    // convert from. The lambdas hold `file` by reference, so they have to run before it is closed.
    const std::vector<Row> rows = {
        {"sample id 0",
         [&] {
             // Sample ids start at 1, so 0 is refused for itself although the track exists. The
             // size has to drop from 7 to 0, as in the other sample reads.
             uint8_t* bytes = nullptr;
             uint32_t size = 7;
             return !MP4ReadSample(file, 1, 0, &bytes, &size, nullptr, nullptr, nullptr, nullptr) && size == 0;
         },
         "sample id can't be zero"},
        {"no such property",
         [&] {
             // The box exists and only the last name is unknown. The message is expected to repeat
             // the whole path, and the output keeps its value.
             uint64_t value = 7;
             return !MP4GetIntegerProperty(file, "moov.mvhd.noSuchField", &value) && value == 7;
         },
         "no such property - moov.mvhd.noSuchField"},
        {"type mismatch",
         [&] {
             // The brand is a string property, asked for here through the integer getter. The call
             // must fail without converting anything into the output.
             uint64_t value = 7;
             return !MP4GetIntegerProperty(file, "ftyp.majorBrand", &value) && value == 7;
         },
         "type mismatch - property ftyp.majorBrand type "},
        {"track index beyond the type", [&] { return MP4FindTrackId(file, 1, "soun", 0) == 0; },
         "Track index doesn't exist - track 1 type soun"},
        {"time out of range", [&] { return MP4GetSampleIdFromTime(file, 1, 1000000, false) == 0; }, "time out of range"},
        {"division by zero", [&] { return MP4ConvertToTrackDuration(file, 1, 10, 0) == kAllOnes; }, "division by zero"},
        {"sample id beyond the track", [&] { return MP4GetSampleTime(file, 1, 3) == kAllOnes; }, "sample id out of range"},
    };
    // Started after the file was opened, so the first row's count holds nothing from the opening.
    LogCapture log(MP4_LOG_VERBOSE4);
    for (const Row& row : rows) {
        EXPECT_TRUE(row.failsAsSpecified()) << row.what;
        std::vector<std::string> errors = log.errors();
        // Exactly one line, which also guards the access to errors[0] below.
        ASSERT_EQ(errors.size(), 1u) << row.what << ":\n" << log.all();
        EXPECT_TRUE(contains(errors[0], row.message)) << row.what << ": " << errors[0];
        // Each row is counted from an empty log, so the order of the rows doesn't matter.
        log.clear();
    }
    EXPECT_TRUE(MP4Close(file, 0));
}

}  // namespace
