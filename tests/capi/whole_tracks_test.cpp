// Track duplication, sample copies, track deletion and the per-track
// settings of the C interface, checked against ffmpeg's frame sums, ffprobe
// and the library's own reading of the results.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "capi_test_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::capi;

std::vector<uint8_t> esConfig(MP4FileRef file, MP4TrackId track)
{
    // Starting from null and 0 turns a call that sets nothing into an empty vector. The bytes are
    // copied so that the library's buffer can be released here and callers have nothing to free.
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    EXPECT_TRUE(MP4GetTrackESConfiguration(file, track, &bytes, &size));
    std::vector<uint8_t> config(bytes, bytes + size);
    MP4ReleaseMemory(bytes);
    return config;
}

std::vector<uint8_t> sampleBytes(MP4FileRef file, MP4TrackId track, MP4SampleId sample)
{
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    // The four nulls decline the results that callers of this helper do not need. A failed read is
    // recorded as a test failure, but the helper still returns, so callers that index the result
    // rely on a sample with at least one byte.
    EXPECT_TRUE(MP4ReadSample(file, track, sample, &bytes, &size, nullptr, nullptr, nullptr, nullptr));
    std::vector<uint8_t> out(bytes, bytes + size);
    MP4ReleaseMemory(bytes);
    return out;
}

// Every parameter set of an H.264 track, sequence sets first, as hex.
std::vector<std::string> parameterSets(MP4FileRef file, MP4TrackId track)
{
    uint8_t** seq = nullptr;
    uint32_t* seqSize = nullptr;
    uint8_t** pict = nullptr;
    uint32_t* pictSize = nullptr;
    EXPECT_TRUE(MP4GetTrackH264SeqPictHeaders(file, track, &seq, &seqSize, &pict, &pictSize));
    std::vector<std::string> sets;
    // The list ends at a null entry. The list itself is null for a track without an H.264
    // configuration, hence the test of seq first. Each set can be released inside the loop because
    // the next step looks at the next entry.
    for (uint32_t i = 0; seq && seq[i]; i++) {
        // The prefix keeps the two kinds apart, so a set that moved from one list to the other
        // would not compare equal.
        sets.push_back("sps " + hex(seq[i], seqSize[i]));
        MP4ReleaseMemory(seq[i]);
    }
    for (uint32_t i = 0; pict && pict[i]; i++) {
        sets.push_back("pps " + hex(pict[i], pictSize[i]));
        MP4ReleaseMemory(pict[i]);
    }
    // The arrays are released last, since the loops above read the set pointers from them.
    MP4ReleaseMemory(seq);
    MP4ReleaseMemory(seqSize);
    MP4ReleaseMemory(pict);
    MP4ReleaseMemory(pictSize);
    return sets;
}

// A track of `durations.size()` three-byte samples (sample i holds i, i, i),
// in a media time scale equal to the movie's.
MP4TrackId addTimedTrack(MP4FileRef file, const std::vector<MP4Duration>& durations)
{
    // With 1000 units a second on both sides, edit durations, which count in the movie's scale,
    // and media times are the same numbers. The edit tests below use them without converting.
    EXPECT_EQ(MP4GetTimeScale(file), 1000u);
    MP4TrackId track = MP4AddAudioTrack(file, 1000, 100, 0x40);
    for (size_t i = 0; i < durations.size(); i++) {
        // The fill byte is the sample's id, which starts at 1, so a copied sample can be traced to
        // its source by its first byte. Beyond 255 samples the values would repeat.
        uint8_t sample[3] = {uint8_t(i + 1), uint8_t(i + 1), uint8_t(i + 1)};
        EXPECT_TRUE(MP4WriteSample(file, track, sample, sizeof(sample), durations[i], 0, true));
    }
    return track;
}

// ---- Duplication without samples ---------------------------------------------------------------------

TEST(Capi2DuplicateTrack, AacIntoAnotherFile)
{
    TempDir dir;
    MP4FileRef src = readOrFail(fixture("h264_aac.mp4"));
    MP4FileRef dst = createOrFail(dir.file("dup.mp4"));
    MP4TrackId audio = MP4FindTrackId(src, 0, "soun", 0);
    // The last argument names the track a hint track refers to; other kinds of track pass 0.
    MP4TrackId copy = MP4DuplicateTrack(src, audio, dst, 0);
    ASSERT_NE(copy, MP4_INVALID_TRACK_ID);
    EXPECT_STREQ(MP4GetTrackType(dst, copy), "soun");
    EXPECT_STREQ(MP4GetTrackMediaDataName(dst, copy), "mp4a");
    EXPECT_EQ(MP4GetTrackTimeScale(dst, copy), MP4GetTrackTimeScale(src, audio));
    // The source's last frame is shorter than the others, so its answer is the value for no fixed
    // duration, and the copy has to give the same even though it holds no samples.
    EXPECT_EQ(MP4GetTrackFixedSampleDuration(dst, copy), MP4GetTrackFixedSampleDuration(src, audio));
    EXPECT_EQ(MP4GetTrackEsdsObjectTypeId(dst, copy), MP4GetTrackEsdsObjectTypeId(src, audio));
    EXPECT_EQ(esConfig(dst, copy), esConfig(src, audio));
    // Just the description goes over; copying the samples is the work of
    // MP4DuplicateTrackWithSamples.
    EXPECT_EQ(MP4GetTrackNumberOfSamples(dst, copy), 0u);
    MP4Close(dst, 0);
    MP4Close(src, 0);
}

TEST(Capi2DuplicateTrack, H264KeepsItsConfiguration)
{
    MP4FileRef src = readOrFail(fixture("h264_aac.mp4"));
    TempDir dir;
    MP4FileRef dst = createOrFail(dir.file("dup.mp4"));
    MP4TrackId video = MP4FindTrackId(src, 0, "vide", 0);
    MP4TrackId copy = MP4DuplicateTrack(src, video, dst, 0);
    ASSERT_NE(copy, MP4_INVALID_TRACK_ID);
    EXPECT_EQ(parameterSets(dst, copy), parameterSets(src, video));
    // Two empty lists would pass the comparison above, so this makes sure there was something to
    // compare.
    EXPECT_FALSE(parameterSets(dst, copy).empty());
    uint32_t srcLength = 0;
    uint32_t dstLength = 0;
    ASSERT_TRUE(MP4GetTrackH264LengthSize(src, video, &srcLength));
    ASSERT_TRUE(MP4GetTrackH264LengthSize(dst, copy, &dstLength));
    EXPECT_EQ(dstLength, srcLength);
    // Element 0 is the source's value and element 1 the copy's.
    uint8_t profile[2] = {};
    uint8_t level[2] = {};
    ASSERT_TRUE(MP4GetTrackH264ProfileLevel(src, video, &profile[0], &level[0]));
    ASSERT_TRUE(MP4GetTrackH264ProfileLevel(dst, copy, &profile[1], &level[1]));
    EXPECT_EQ(profile[0], profile[1]);
    EXPECT_EQ(level[0], level[1]);
    EXPECT_EQ(MP4GetTrackVideoWidth(dst, copy), 320);
    EXPECT_EQ(MP4GetTrackVideoHeight(dst, copy), 240);
    EXPECT_EQ(MP4GetTrackTimeScale(dst, copy), 12800u);
    MP4Close(dst, 0);
    MP4Close(src, 0);
}

TEST(Capi2DuplicateTrack, KindsWithoutADuplicateGiveZeroAndLeaveNothing)
{
    // One track that cannot be duplicated as asked: two audio codecs, and a hint track given no
    // reference track.
    struct Case {
        const char* fixture;
        const char* type;
    } cases[] = {{"ac3_stereo.mp4", "soun"}, {"alac.m4a", "soun"}, {"tm_rtphint.mp4", "hint"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        TempDir dir;
        MP4FileRef src = readOrFail(fixture(c.fixture));
        MP4FileRef dst = createOrFail(dir.file("dup.mp4"));
        MP4TrackId track = MP4FindTrackId(src, 0, c.type, 0);
        ASSERT_NE(track, MP4_INVALID_TRACK_ID);
        EXPECT_EQ(MP4DuplicateTrack(src, track, dst, 0), MP4_INVALID_TRACK_ID);  // a hint track needs a reference
        EXPECT_EQ(MP4DuplicateTrackWithSamples(src, track, dst, false, 0), MP4_INVALID_TRACK_ID);
        // The refusal must come without a half-made track staying behind in the destination.
        EXPECT_EQ(MP4GetNumberOfTracks(dst, nullptr, 0), 0u);
        MP4Close(dst, 0);
        MP4Close(src, 0);
    }
    LogCapture log;
    // A null source file is answered with the invalid id and writes nothing to the log.
    EXPECT_EQ(MP4DuplicateTrack(nullptr, 1, nullptr, 0), MP4_INVALID_TRACK_ID);
    EXPECT_TRUE(log.lines().empty());
}

TEST(Capi2DuplicateTrack, OtherTypesGetAPlainTrackWithTheirTimeScale)
{
    TempDir dir;
    MP4FileRef src = readOrFail(fixture("mov_text.mp4"));
    MP4FileRef dst = createOrFail(dir.file("dup.mp4"));
    MP4TrackId subtitles = MP4FindTrackId(src, 0, "sbtl", 0);
    MP4TrackId copy = MP4DuplicateTrack(src, subtitles, dst, 0);
    ASSERT_NE(copy, MP4_INVALID_TRACK_ID);
    EXPECT_STREQ(MP4GetTrackType(dst, copy), "sbtl");
    // The subtitle track's own time scale goes over, not the movie's or a default.
    EXPECT_EQ(MP4GetTrackTimeScale(dst, copy), 1000000u);
    MP4Close(dst, 0);
    MP4Close(src, 0);
}

TEST(Capi2DuplicateTrack, HintTrackWithAReferenceKeepsItsPayload)
{
    TempDir dir;
    MP4FileRef src = createOrFail(dir.file("src.mp4"));
    // The source is built here because the payload must be known in advance; the next test uses a
    // fixture whose hint track describes none.
    MP4TrackId srcVideo = MP4AddH264VideoTrack(src, 90000, 3600, 320, 240, 66, 0xC0, 30, 3);
    MP4TrackId srcHint = MP4AddHintTrack(src, srcVideo);
    uint8_t number = 99;
    ASSERT_TRUE(MP4SetHintTrackRtpPayload(src, srcHint, "H264", &number, 1400, "x", true, true));

    std::string path = dir.file("dst.mp4");
    MP4FileRef dst = createOrFail(path);
    // The video goes first: the hint duplicate needs the id of a track that already exists in the
    // destination. That id is passed on below and need not equal the one in the source.
    MP4TrackId video = MP4DuplicateTrack(src, srcVideo, dst, 0);
    ASSERT_NE(video, MP4_INVALID_TRACK_ID);
    MP4TrackId hint = MP4DuplicateTrack(src, srcHint, dst, video);
    ASSERT_NE(hint, MP4_INVALID_TRACK_ID);
    EXPECT_EQ(MP4GetHintTrackReferenceTrackId(dst, hint), video);
    EXPECT_EQ(MP4GetTrackTimeScale(dst, hint), 90000u);

    char* name = nullptr;
    char* params = nullptr;
    uint16_t size = 0;
    // Reset so that the 99 checked below can only have come from the destination file.
    number = 0;
    ASSERT_TRUE(MP4GetHintTrackRtpPayload(dst, hint, &name, &number, &size, &params));
    EXPECT_STREQ(name, "H264");
    EXPECT_STREQ(params, "x");
    EXPECT_EQ(number, 99);
    EXPECT_EQ(size, 1400);
    // The two strings returned by the payload getter belong to the caller. The text from the
    // property getter further down is not released here.
    MP4ReleaseMemory(name);
    MP4ReleaseMemory(params);
    const char* sdp = nullptr;
    ASSERT_TRUE(MP4GetTrackStringProperty(dst, hint, "udta.hnti.sdp .sdpText", &sdp));
    // The line is put together from the payload number, the payload name, the hint track's time
    // scale and the parameter string, in that order.
    EXPECT_NE(std::string(sdp).find("a=rtpmap:99 H264/90000/x\r\n"), std::string::npos) << sdp;
    MP4Close(src, 0);
    MP4Close(dst, 0);
}

// ffmpeg describes no payload of its hint tracks ("hinf.payt"): a duplicate
// gets none invented.
TEST(Capi2DuplicateTrack, HintTrackWithoutAPayloadGetsNone)
{
    TempDir dir;
    std::string path = dir.file("dst.mp4");
    MP4FileRef src = readOrFail(fixture("tm_rtphint.mp4"));
    MP4FileRef dst = createOrFail(path);
    MP4TrackId video = MP4DuplicateTrackWithSamples(src, 1, dst, false, 0);
    MP4TrackId hint = MP4DuplicateTrack(src, 3, dst, video);
    ASSERT_NE(hint, MP4_INVALID_TRACK_ID);
    char* name = nullptr;
    // Starts at 7 so that the 0 expected below shows the call wrote it.
    uint8_t number = 7;
    ASSERT_TRUE(MP4GetHintTrackRtpPayload(dst, hint, &name, &number, nullptr, nullptr));
    EXPECT_TRUE(name == nullptr || *name == '\0') << name;
    EXPECT_EQ(number, 0);
    MP4ReleaseMemory(name);
    const char* sdp = nullptr;
    // Both a missing property and an empty text are accepted; what must not appear is a
    // description the source never had.
    EXPECT_FALSE(MP4GetTrackStringProperty(dst, hint, "udta.hnti.sdp .sdpText", &sdp) && sdp && *sdp) << sdp;
    MP4Close(src, 0);
    ASSERT_TRUE(MP4Close(dst, 0));
    // ffmpeg has to read the finished file without complaint, hint track included.
    EXPECT_EQ(decodeErrors(path), "");
}

// ---- Duplication with samples --------------------------------------------------------------------------

TEST(Capi2DuplicateTrackWithSamples, KeepsEveryFrame)
{
    TempDir dir;
    std::string source = fixture("h264_aac.mp4");
    std::string path = dir.file("copy.mp4");
    MP4FileRef src = readOrFail(source);
    MP4FileRef dst = createOrFail(path);
    MP4TrackId video = MP4DuplicateTrackWithSamples(src, 1, dst, false, 0);
    MP4TrackId audio = MP4DuplicateTrackWithSamples(src, 2, dst, false, 0);
    ASSERT_NE(video, MP4_INVALID_TRACK_ID);
    ASSERT_NE(audio, MP4_INVALID_TRACK_ID);
    EXPECT_EQ(MP4GetTrackNumberOfSamples(dst, video), MP4GetTrackNumberOfSamples(src, 1));
    EXPECT_EQ(MP4GetTrackNumberOfSamples(dst, audio), MP4GetTrackNumberOfSamples(src, 2));
    // Both files are closed before the sums are taken, because ffmpeg reads the destination from
    // disk and it is complete only after its close.
    MP4Close(src, 0);
    ASSERT_TRUE(MP4Close(dst, 0));

    // The copies have no edit list: compare the samples as stored.
    EXPECT_EQ(streamSums(path, "0:v", true), streamSums(source, "0:v", true));
    EXPECT_EQ(streamSums(path, "0:a", true), streamSums(source, "0:a", true));
    EXPECT_EQ(decodeErrors(path), "");
}

TEST(Capi2DuplicateTrackWithSamples, InEditOrderFollowsTheEdits)
{
    TempDir dir;
    MP4FileRef file = createOrFail(dir.file("edits.mp4"));
    MP4TrackId track = addTimedTrack(file, {100, 200, 100, 100});  // media 0..500
    // Samples 1 to 4 start at 0, 100, 300 and 400. The middle part plays 150 to 350: sample 2
    // covers 100 to 300 and gives its last 150 units, and sample 3 starts at 300 and gives its
    // first 50. Playing 300 to 500 twice copies samples 3 and 4 twice.
    struct Case {
        const char* what;
        std::vector<std::pair<MP4Timestamp, MP4Duration>> edits;  // media time, duration
        std::vector<uint8_t> samples;                             // first byte of each copy
        std::vector<MP4Duration> durations;
    } cases[] = {
        {"one edit over all", {{0, 500}}, {1, 2, 3, 4}, {100, 200, 100, 100}},
        {"a middle part", {{150, 200}}, {2, 3}, {150, 50}},
        {"played twice", {{300, 200}, {300, 200}}, {3, 4, 3, 4}, {100, 100, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Deleting edit 1 moves the later ones down, so the same id works until the list is empty.
        while (MP4GetTrackNumberOfEdits(file, track) > 0)
            ASSERT_TRUE(MP4DeleteTrackEdit(file, track, 1));
        for (const auto& [mediaTime, duration] : c.edits)
            ASSERT_NE(MP4AddTrackEdit(file, track, 0, mediaTime, duration, false), MP4_INVALID_EDIT_ID);

        // A null destination puts the copy into the source file itself.
        MP4TrackId copy = MP4DuplicateTrackWithSamples(file, track, nullptr, true, 0);
        ASSERT_NE(copy, MP4_INVALID_TRACK_ID);
        // The loop below indexes the expected values by sample id, so a different count has to
        // stop the test first.
        ASSERT_EQ(MP4GetTrackNumberOfSamples(file, copy), c.samples.size());
        for (MP4SampleId id = 1; id <= c.samples.size(); id++) {
            EXPECT_EQ(sampleBytes(file, copy, id)[0], c.samples[id - 1]) << "copy " << id;
            EXPECT_EQ(MP4GetSampleDuration(file, copy, id), c.durations[id - 1]) << "copy " << id;
        }
        // The copy is removed so that the next case starts again from a file with the one source
        // track.
        ASSERT_TRUE(MP4DeleteTrack(file, copy));
    }
    MP4Close(file, 0);
}

// A sample that lasts no time cannot move the edited time on; the copy goes
// past it instead of fetching it again and again.
TEST(Capi2DuplicateTrackWithSamples, InEditOrderEndsOverZeroDurationSamples)
{
    TempDir dir;
    MP4FileRef file = createOrFail(dir.file("zero.mp4"));
    // The samples start at 0, 100, 100, 200 and 300. The edit plays 0 to 300, so samples 1, 3 and
    // 4 fill it: sample 2 takes up no time, and sample 5 starts where the edit ends.
    MP4TrackId track = addTimedTrack(file, {100, 0, 100, 100, 0});
    ASSERT_NE(MP4AddTrackEdit(file, track, 0, 0, 300, false), MP4_INVALID_EDIT_ID);

    MP4TrackId copy = MP4DuplicateTrackWithSamples(file, track, nullptr, true, 0);
    ASSERT_NE(copy, MP4_INVALID_TRACK_ID);
    ASSERT_EQ(MP4GetTrackNumberOfSamples(file, copy), 3u);
    EXPECT_EQ(sampleBytes(file, copy, 1)[0], 1);
    EXPECT_EQ(sampleBytes(file, copy, 2)[0], 3);
    EXPECT_EQ(sampleBytes(file, copy, 3)[0], 4);
    // Three copies of 100 units fill the edit exactly; the skipped samples take nothing from it.
    EXPECT_EQ(MP4GetTrackDuration(file, copy), 300u);

    // Without edit order every sample goes over as it is, the empty ones too.
    MP4TrackId plain = MP4DuplicateTrackWithSamples(file, track, nullptr, false, 0);
    ASSERT_NE(plain, MP4_INVALID_TRACK_ID);
    // This path walks the sample ids instead of the edited time, so a duration of 0 makes no
    // difference to it.
    EXPECT_EQ(MP4GetTrackNumberOfSamples(file, plain), 5u);
    EXPECT_EQ(MP4GetSampleDuration(file, plain, 2), 0u);
    MP4Close(file, 0);
}

TEST(Capi2DuplicateTrackWithSamples, AFailedCopyLeavesNoTrack)
{
    TempDir dir;
    MP4FileRef file = createOrFail(dir.file("fail.mp4"));
    MP4TrackId track = addTimedTrack(file, {100, 100});
    // An empty edit: nothing of the media plays there, so edit order cannot copy it.
    ASSERT_NE(MP4AddTrackEdit(file, track, 0, MP4_INVALID_TIMESTAMP, 100, false), MP4_INVALID_EDIT_ID);
    // A playable edit follows the empty one, so the failure comes from the empty edit and not from
    // a list with nothing to play.
    ASSERT_NE(MP4AddTrackEdit(file, track, 0, 0, 200, false), MP4_INVALID_EDIT_ID);
    // Taken before the attempt, so the check afterwards shows that the track created for the copy
    // was taken away again.
    uint32_t tracks = MP4GetNumberOfTracks(file, nullptr, 0);
    {
        LogCapture log;
        EXPECT_EQ(MP4DuplicateTrackWithSamples(file, track, nullptr, true, 0), MP4_INVALID_TRACK_ID);
        EXPECT_FALSE(log.errors().empty());
    }
    EXPECT_EQ(MP4GetNumberOfTracks(file, nullptr, 0), tracks);
    MP4Close(file, 0);

    // A destination that cannot be written.
    MP4FileRef src = readOrFail(fixture("h264_aac.mp4"));
    MP4FileRef readOnly = readOrFail(fixture("aac_plain.m4a"));
    LogCapture log;
    EXPECT_EQ(MP4DuplicateTrackWithSamples(src, 2, readOnly, false, 0), MP4_INVALID_TRACK_ID);
    EXPECT_TRUE(log.containsError("operation not permitted in read mode")) << log.all();
    // The file opened for reading still has the one track it came with.
    EXPECT_EQ(MP4GetNumberOfTracks(readOnly, nullptr, 0), 1u);
    MP4Close(readOnly, 0);
    MP4Close(src, 0);
}

// ---- Single samples ------------------------------------------------------------------------------------------

TEST(Capi2CopySample, IntoItsOwnTrackAndAnother)
{
    TempDir dir;
    MP4FileRef file = createOrFail(dir.file("copy.mp4"));
    MP4TrackId track = addTimedTrack(file, {100, 200});
    MP4TrackId other = MP4AddAudioTrack(file, 1000, 100, 0x40);

    // A null destination file and track 0 stand for the source's own file and track, and
    // MP4_INVALID_DURATION keeps the sample's own duration. The copy is appended, here as sample 3
    // with duration 100.
    ASSERT_TRUE(MP4CopySample(file, track, 1, nullptr, 0, MP4_INVALID_DURATION));
    ASSERT_EQ(MP4GetTrackNumberOfSamples(file, track), 3u);
    EXPECT_EQ(sampleBytes(file, track, 3), sampleBytes(file, track, 1));
    EXPECT_EQ(MP4GetSampleDuration(file, track, 3), 100u);

    // A duration given here replaces the source's: sample 2 lasts 200, its copy 50, and the bytes
    // are the same.
    ASSERT_TRUE(MP4CopySample(file, track, 2, file, other, 50));
    EXPECT_EQ(sampleBytes(file, other, 1), sampleBytes(file, track, 2));
    EXPECT_EQ(MP4GetSampleDuration(file, other, 1), 50u);

    LogCapture log;
    // Sample ids start at 1, so 0 is refused, and track 77 is not in the file. Each refusal logs
    // one line, while the null file after them adds none and the count stays at 2.
    EXPECT_FALSE(MP4CopySample(file, track, 0, nullptr, 0, MP4_INVALID_DURATION));
    EXPECT_FALSE(MP4CopySample(file, 77, 1, nullptr, 0, MP4_INVALID_DURATION));
    EXPECT_EQ(log.errors().size(), 2u) << log.all();
    EXPECT_FALSE(MP4CopySample(nullptr, track, 1, file, other, MP4_INVALID_DURATION));
    EXPECT_EQ(log.errors().size(), 2u) << log.all();
    MP4Close(file, 0);
}

// Turns every byte around and answers the status it was given as its value.
uint32_t invertSample(uint32_t status, uint32_t size, const uint8_t* input, uint32_t* pOutSize, uint8_t** ppOutput)
{
    // At least one byte is asked for, because malloc(0) may return null, which would look like a
    // failed allocation. Inverting makes the expected output easy to work out: 0x21 becomes 0xDE.
    auto* out = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    for (uint32_t i = 0; i < size; i++)
        out[i] = uint8_t(~input[i]);
    *pOutSize = size;
    *ppOutput = out;
    // The output is filled in whatever the status, which is what lets the test below see that a
    // reported failure does not keep the sample from being written.
    return status;
}

TEST(Capi2EncAndDuplicate, SamplesGoThroughTheCallback)
{
    TempDir dir;
    std::string path = dir.file("enc.mp4");
    MP4FileRef src = readOrFail(fixture("h264_aac.mp4"));
    MP4FileRef dst = createOrFail(path);
    MP4IsmaCrypParams params{};
    params.schemeType = 0x69414543;  // "iAEC"
    params.schemeVersion = 1;
    params.ivLength = 8;
    params.kmsUri = "https://keys.example/";
    // The 0 after the callback is handed to it as its status argument; invertSample returns it, so
    // here it means success.
    MP4TrackId copy = MP4EncAndDuplicateTrackWithSamples(src, 2, &params, invertSample, 0, dst, false, 0);
    ASSERT_NE(copy, MP4_INVALID_TRACK_ID);
    EXPECT_STREQ(MP4GetTrackMediaDataName(dst, copy), "enca");
    EXPECT_TRUE(MP4IsIsmaCrypMediaTrack(dst, copy));
    // Four characters and the terminating null.
    char format[5] = {};
    EXPECT_TRUE(MP4GetTrackMediaDataOriginalFormat(dst, copy, format, sizeof(format)));
    EXPECT_STREQ(format, "mp4a");
    ASSERT_EQ(MP4GetTrackNumberOfSamples(dst, copy), MP4GetTrackNumberOfSamples(src, 2));
    // Three samples spread over the track stand for all of them. The counts were compared above,
    // so an id that exists in the source exists in the copy as well.
    for (MP4SampleId id : {1u, 10u, 88u}) {
        std::vector<uint8_t> expected = sampleBytes(src, 2, id);
        for (uint8_t& b : expected)
            b = uint8_t(~b);
        EXPECT_EQ(sampleBytes(dst, copy, id), expected) << "sample " << id;
    }

    // A failing callback is reported; what it gave is written all the same.
    LogCapture log;
    // Here the status is 5, which the callback returns as its result. The call still succeeds and
    // appends the sample, but logs the failure.
    ASSERT_TRUE(MP4EncAndCopySample(src, 2, 1, invertSample, 5, dst, copy, MP4_INVALID_DURATION));
    EXPECT_TRUE(log.containsError("Can't encrypt the sample and add its header 1")) << log.all();
    // The appended sample and sample 1 of the copy were both made from source sample 1 by the same
    // inversion, so they must be equal.
    EXPECT_EQ(sampleBytes(dst, copy, MP4GetTrackNumberOfSamples(dst, copy)), sampleBytes(dst, copy, 1));
    log.clear();
    // Without a callback there is nothing to run the sample through, so the call is refused before
    // a sample is written.
    EXPECT_FALSE(MP4EncAndCopySample(src, 2, 1, nullptr, 0, dst, copy, MP4_INVALID_DURATION));
    EXPECT_TRUE(log.containsError("assert failure: (callback)")) << log.all();
    MP4Close(src, 0);
    ASSERT_TRUE(MP4Close(dst, 0));
}

TEST(Capi2EncAndDuplicate, VideoAndHintTracks)
{
    TempDir dir;
    MP4FileRef src = readOrFail(fixture("tm_rtphint.mp4"));
    MP4FileRef dst = createOrFail(dir.file("enc.mp4"));
    // The braces set the fields not assigned below to zero or null.
    MP4IsmaCrypParams params{};
    params.schemeType = 0x69414543;
    MP4TrackId video = MP4EncAndDuplicateTrack(src, 1, &params, dst, 0);
    ASSERT_NE(video, MP4_INVALID_TRACK_ID);
    EXPECT_STREQ(MP4GetTrackMediaDataName(dst, video), "encv");
    // The configuration can still be read although the sample entry is now named "encv", and its
    // sets are unchanged.
    EXPECT_EQ(parameterSets(dst, video), parameterSets(src, 1));
    // Hint tracks only with the flag; they refer to the source's reference id.
    EXPECT_EQ(MP4EncAndDuplicateTrack(src, 3, &params, dst, 0), MP4_INVALID_TRACK_ID);
    // The last argument is a switch here, whereas in MP4DuplicateTrack it is the id of the
    // reference track. The reference number therefore goes over as it stands in the source and is
    // not matched to the new video's id.
    MP4TrackId hint = MP4EncAndDuplicateTrack(src, 3, &params, dst, 1);
    ASSERT_NE(hint, MP4_INVALID_TRACK_ID);
    EXPECT_EQ(MP4GetHintTrackReferenceTrackId(dst, hint), MP4GetHintTrackReferenceTrackId(src, 3));
    MP4Close(dst, 0);
    MP4Close(src, 0);
}

// ---- Deleting tracks ------------------------------------------------------------------------------------------------

TEST(Capi2DeleteTrack, OtherTracksKeepTheirSamplesAndReferences)
{
    // Each case deletes a different one of the three tracks; chaptersStay says whether the
    // chapters can still be read afterwards.
    struct Case {
        const char* what;
        const char* type;  // of the track deleted
        bool chaptersStay;
    } cases[] = {
        {"video", "vide", true},  // the sound track still refers to the chapter track
        {"sound", "soun", true},
        {"chapter track", "text", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string path = copyFixture(dir, "chapters.mp4");
        // The sums are taken before the file is changed and serve as the measure for the tracks
        // that stay.
        std::string videoBefore = streamSums(path, "0:v");
        std::string audioBefore = streamSums(path, "0:a");

        MP4FileRef file = MP4Modify(path.c_str());
        ASSERT_NE(file, nullptr);
        MP4TrackId track = MP4FindTrackId(file, 0, c.type, 0);
        ASSERT_TRUE(MP4DeleteTrack(file, track));
        EXPECT_EQ(MP4GetNumberOfTracks(file, nullptr, 0), 2u);
        {
            LogCapture quiet;
            // The id of a deleted track must no longer be found, just as an id that was never
            // given out.
            EXPECT_EQ(MP4FindTrackIndex(file, track), 0xFFFF);
        }
        // Checked in memory right after the deletion and again below on the file read back, so
        // that a fault in writing the references would show as well.
        expectReferencesConsistent(file);
        ASSERT_TRUE(MP4Close(file, 0));

        file = readOrFail(path);
        expectReferencesConsistent(file);
        MP4ChapterRecord* records = nullptr;
        uint32_t count = 0;
        // The chapters last as long as the chapter track exists and some track refers to it. With
        // the video gone the sound track still does; with the chapter track gone there is nothing
        // to read.
        EXPECT_EQ(MP4GetChapters(file, &records, &count, MP4ChapterKindQuickTime),
                  c.chaptersStay ? MP4ChapterKindQuickTime : MP4ChapterKindNone);
        MP4ReleaseMemory(records);
        MP4Close(file, 0);

        // The deleted stream has no sums to compare. For the chapter track both conditions hold,
        // and video and sound are both checked.
        if (std::strcmp(c.type, "vide") != 0) {
            EXPECT_EQ(streamSums(path, "0:v"), videoBefore);
        }
        if (std::strcmp(c.type, "soun") != 0) {
            EXPECT_EQ(streamSums(path, "0:a"), audioBefore);
        }
        EXPECT_EQ(decodeErrors(path), "");
    }
}

TEST(Capi2DeleteTrack, Failures)
{
    MP4FileRef file = readOrFail(fixture("h264_aac.mp4"));
    LogCapture log;
    // A file opened for reading refuses the deletion before anything is changed, so both tracks
    // are still counted below.
    EXPECT_FALSE(MP4DeleteTrack(file, 1));
    EXPECT_TRUE(log.containsError("operation not permitted in read mode")) << log.all();
    EXPECT_EQ(MP4GetNumberOfTracks(file, nullptr, 0), 2u);
    MP4Close(file, 0);

    TempDir dir;
    file = createOrFail(dir.file("none.mp4"));
    // Clearing between the calls ties each message to the call just before it.
    log.clear();
    EXPECT_FALSE(MP4DeleteTrack(file, 9));
    EXPECT_TRUE(log.containsError("Track id 9 doesn't exist")) << log.all();
    log.clear();
    // A null file is refused without a line, unlike an unknown track id.
    EXPECT_FALSE(MP4DeleteTrack(nullptr, 1));
    EXPECT_TRUE(log.lines().empty());
    MP4Close(file, 0);
}

// ---- Track settings ------------------------------------------------------------------------------------------------

TEST(Capi2SetTrackTimeScale, SetsTheMediaScaleAlone)
{
    TempDir dir;
    MP4FileRef file = createOrFail(dir.file("scale.mp4"));
    MP4TrackId track = addTimedTrack(file, {100, 100});
    // The stored durations stay as they are and so change in meaning: 100 units were 0.1 seconds
    // at 1000 a second and are about 2 milliseconds at 48000.
    ASSERT_TRUE(MP4SetTrackTimeScale(file, track, 48000));
    EXPECT_EQ(MP4GetTrackTimeScale(file, track), 48000u);
    EXPECT_EQ(MP4GetSampleDuration(file, track, 2), 100u);  // nothing rescaled
    LogCapture log;
    // A scale of 0 cannot divide a second, so it is refused and the earlier scale stays.
    EXPECT_FALSE(MP4SetTrackTimeScale(file, track, 0));
    EXPECT_TRUE(log.containsError("invalid value")) << log.all();
    EXPECT_EQ(MP4GetTrackTimeScale(file, track), 48000u);
    MP4Close(file, 0);
}

TEST(Capi2RtpPayload, FreeNumbersAreChosenAndStoredBack)
{
    TempDir dir;
    MP4FileRef file = createOrFail(dir.file("rtp.mp4"));
    MP4TrackId video = MP4AddH264VideoTrack(file, 90000, 3600, 320, 240, 66, 0xC0, 30, 3);
    MP4TrackId audio = MP4AddAudioTrack(file, 48000, 1024, 0x40);
    MP4TrackId hints[3] = {MP4AddHintTrack(file, video), MP4AddHintTrack(file, audio), MP4AddHintTrack(file, video)};
    // The number goes in and out through the pointer. 96 and 97 are asked for by name; 0xFF asks
    // for a free one. As the first two are set earlier, the third call picks 98 and stores it
    // back, so the order of the three calls matters.
    uint8_t numbers[3] = {96, 97, 0xFF};
    ASSERT_TRUE(MP4SetHintTrackRtpPayload(file, hints[0], "H264", &numbers[0], 1400, nullptr, true, false));
    ASSERT_TRUE(MP4SetHintTrackRtpPayload(file, hints[1], "mpeg4-generic", &numbers[1], 0, "2", true, true));
    ASSERT_TRUE(MP4SetHintTrackRtpPayload(file, hints[2], "H264", &numbers[2], 0, "", false, false));
    EXPECT_EQ(numbers[2], 98);

    char* name = nullptr;
    char* params = nullptr;
    uint8_t number = 0;
    uint16_t size = 0;
    ASSERT_TRUE(MP4GetHintTrackRtpPayload(file, hints[1], &name, &number, &size, &params));
    EXPECT_STREQ(name, "mpeg4-generic");
    EXPECT_STREQ(params, "2");
    EXPECT_EQ(number, 97);
    EXPECT_EQ(size, 1460);  // the default for 0
    MP4ReleaseMemory(name);
    MP4ReleaseMemory(params);
    // Null may be passed for results that are not wanted.
    ASSERT_TRUE(MP4GetHintTrackRtpPayload(file, hints[0], nullptr, &number, &size, nullptr));
    EXPECT_EQ(number, 96);
    EXPECT_EQ(size, 1400);
    EXPECT_EQ(MP4GetHintTrackReferenceTrackId(file, hints[1]), audio);

    LogCapture log;
    // Each of these three calls is given a track that is not a hint track. Each fails in its own
    // way, with false or the invalid id, and logs one line, which makes the 3 checked below.
    EXPECT_FALSE(MP4GetHintTrackRtpPayload(file, video, &name, &number, &size, &params));
    EXPECT_FALSE(MP4SetHintTrackRtpPayload(file, audio, "x", nullptr, 0, nullptr, true, true));
    EXPECT_EQ(MP4GetHintTrackReferenceTrackId(file, video), MP4_INVALID_TRACK_ID);
    ASSERT_EQ(log.errors().size(), 3u) << log.all();
    for (const std::string& line : log.errors())
        EXPECT_NE(line.find("track is not a hint track"), std::string::npos) << line;
    MP4Close(file, 0);
}

TEST(Capi2ProtectedEntries, OriginalFormatAndTheQuietQuestion)
{
    TempDir dir;
    MP4FileRef file = createOrFail(dir.file("protected.mp4"));
    MP4IsmaCrypParams params{};
    params.schemeType = 0x69414543;
    // The encrypted track is told which format it had before, "mp4v". The plain track beside it is
    // the counterpart that has no such record.
    MP4TrackId encrypted = MP4AddEncVideoTrack(file, 90000, 3000, 320, 240, &params, 0x20, "mp4v");
    MP4TrackId plain = MP4AddVideoTrack(file, 90000, 3000, 320, 240, 0x20);
    ASSERT_NE(encrypted, MP4_INVALID_TRACK_ID);

    LogCapture log;
    // Filled with a known letter to show whether a refused call touches the buffer.
    char format[5] = {'x', 'x', 'x', 'x', 'x'};
    // Four bytes have no room for four characters and the terminating null, so the call is
    // refused, without a log line and before it writes.
    EXPECT_FALSE(MP4GetTrackMediaDataOriginalFormat(file, encrypted, format, 4));
    EXPECT_EQ(format[0], 'x');
    EXPECT_TRUE(MP4IsIsmaCrypMediaTrack(file, encrypted));
    EXPECT_FALSE(MP4IsIsmaCrypMediaTrack(file, plain));
    // Asking about a track that does not exist is a plain no, and the log check below expects no
    // line from it.
    EXPECT_FALSE(MP4IsIsmaCrypMediaTrack(file, 99));
    EXPECT_TRUE(log.lines().empty()) << log.all();
    EXPECT_EQ(MP4GetLogVerbosity(), MP4_LOG_VERBOSE1);  // given back after the quiet question

    ASSERT_TRUE(MP4GetTrackMediaDataOriginalFormat(file, encrypted, format, sizeof(format)));
    EXPECT_STREQ(format, "mp4v");
    // An unencrypted track has no original format to give. Unlike the short buffer above, this
    // does log an error.
    EXPECT_FALSE(MP4GetTrackMediaDataOriginalFormat(file, plain, format, sizeof(format)));
    EXPECT_EQ(log.errors().size(), 1u) << log.all();
    MP4Close(file, 0);
}

}  // namespace
