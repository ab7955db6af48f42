// Edit lists and sample copies on real files, with ffprobe and ffmpeg as
// the judges: a list that trims the start of a movie shows in the start and
// duration ffprobe reports, rescaling the movie time scale keeps the edits
// covering the media they did, and copied samples keep their bytes.
#include <gtest/gtest.h>

#include "tests/src/engine/file_support.h"

namespace vantrel::test::engine_file {
namespace {

// ffprobe's start_time and duration of a stream, in seconds (-1 for none).
struct StreamTimes {
    double start = -1;
    double duration = -1;
};

// Runs ffprobe on one stream and parses its key=value lines. A field that is missing or reported
// as N/A stays at -1, so the callers' EXPECT_NEAR checks fail on it.
StreamTimes probeTimes(const std::string& path, int index)
{
    // The bare number picks a stream by its index in the file, whatever its type; noprint_wrappers
    // drops the section lines, so the output is plain key=value text.
    CommandResult r = run({"ffprobe", "-v", "error", "-select_streams", std::to_string(index), "-show_entries",
                           "stream=start_time,duration", "-of", "default=noprint_wrappers=1", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    StreamTimes t;
    std::stringstream ss(r.out);
    std::string line;
    while (std::getline(ss, line)) {
        size_t eq = line.find('=');
        // N/A has to be skipped here, because std::stod throws on text that is not a number.
        if (eq == std::string::npos || line.substr(eq + 1) == "N/A")
            continue;
        double v = std::stod(line.substr(eq + 1));
        // Compares the whole key before the equals sign, so a longer key that merely begins with
        // the same letters does not match.
        if (line.compare(0, eq, "start_time") == 0)
            t.start = v;
        else if (line.compare(0, eq, "duration") == 0)
            t.duration = v;
    }
    return t;
}

// The fixture has one edit per track (media start 1024, 2000 ms in a movie
// time scale of 1000) over 2 seconds of video and audio.
constexpr int kStreams = 2;

// One trim scenario. The expected start equals the delay, and the expected duration is the delay
// plus the 1.5 seconds that are left of the media.
struct TrimCase {
    const char* name;
    uint64_t delay;  // an empty edit first, in ms (0: none)
    double start;    // what ffprobe reports, in seconds
    double duration;
};

class TrimTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimTest, ShowsInTheStartAndDurationFfprobeReports)
{
    const TrimCase& c = GetParam();
    TempDir dir;
    std::string path = dir.file("trimmed.mp4");
    copyFile(fixture("h264_aac.mp4"), path);
    // Checksums of each stream's frames before any edit changes, as the reference for the
    // comparison at the end.
    std::vector<std::vector<std::string>> before;
    for (int i = 0; i < kStreams; i++)
        before.push_back(frameMd5s(path, i));
    {
        // The inner scope ends the library's use of the file before ffprobe and ffmpeg open it.
        MP4File f;
        ASSERT_TRUE(f.Modify(path.c_str()));
        for (uint32_t i = 0; i < f.GetNumberOfTracks(); i++) {
            uint32_t id = f.GetTrackAt(i)->GetId();
            // The calls below address edit 1 directly, so the test stops here if the fixture's
            // tracks hold anything but one edit.
            ASSERT_EQ(f.GetTrackNumberOfEdits(id), 1u);
            // Leave out the first half second of the media.
            f.SetTrackEditMediaStart(id, 1, f.GetTrackEditMediaStart(id, 1) + f.GetTrackTimeScale(id) / 2);
            // 2000 ms less the 500 cut off. Edit durations count in the movie time scale (1000),
            // while the media start above counts in the track's own: at a track scale of 44100,
            // half a second is 22050 units.
            f.SetTrackEditDuration(id, 1, 1500);
            if (c.delay) {
                // Inserting at 1 pushes the trimmed edit down to 2. That is why the trim is set
                // first: from here on id 1 means the new edit.
                ASSERT_EQ(f.AddTrackEdit(id, 1), 1u);
                // A media time of all ones (-1 when read as signed) marks an edit that plays no
                // media, which delays whatever follows it.
                f.SetTrackEditMediaStart(id, 1, UINT64_MAX);
                f.SetTrackEditDuration(id, 1, c.delay);
            }
        }
        f.Close();
    }
    for (int i = 0; i < kStreams; i++) {
        StreamTimes t = probeTimes(path, i);
        EXPECT_NEAR(t.start, c.start, 0.0005) << "stream " << i;
        EXPECT_NEAR(t.duration, c.duration, 0.0005) << "stream " << i;
        // The edits choose what plays; every stored frame stays.
        EXPECT_EQ(frameMd5s(path, i), before[size_t(i)]) << "stream " << i;
    }
}

// In the second case 250 ms of nothing come before 1500 ms of media: the start is 0.25 and the
// duration 0.25 + 1.5 = 1.75.
INSTANTIATE_TEST_SUITE_P(Edits, TrimTest,
                         ::testing::Values(TrimCase{"TrimmedStart", 0, 0.0, 1.5},
                                           TrimCase{"DelayedAndTrimmed", 250, 0.25, 1.75}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RescaleMovieTimeScale, EditsKeepCoveringTheirMedia)
{
    // 600 is the QuickTime default; at 2,000,000,000 (near the largest scale
    // ffmpeg takes) four seconds need edit durations of more than 32 bits.
    const struct {
        const char* fixture;
        uint32_t scale;
        double seconds;
        bool wide;
    } cases[] = {
        {"h264_aac.mp4", 600, 2.0, false},
        {"tracks_h264_aac.mp4", 2000000000, 4.0, true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::string path = dir.file("rescaled.mp4");
        copyFile(fixture(c.fixture), path);
        {
            MP4File f;
            ASSERT_TRUE(f.Modify(path.c_str()));
            uint32_t video = f.GetTrackAt(0)->GetId();
            // Both values are read before the rescale, as the reference for the checks after it.
            uint64_t editDuration = f.GetTrackEditDuration(video, 1);
            uint64_t mediaStart = f.GetTrackEditMediaStart(video, 1);
            f.RescaleMovieTimeScale(c.scale);
            EXPECT_EQ(f.GetMovieTimeScale(), c.scale);
            // Edit durations are in movie units and scale along: 2000 at a scale of 1000 becomes
            // 1200 at 600. The literal 1000 relies on both fixtures having that movie time scale.
            EXPECT_EQ(f.GetTrackEditDuration(video, 1), MP4ConvertTime(editDuration, 1000, c.scale));
            EXPECT_EQ(f.GetTrackEditMediaStart(video, 1), mediaStart);  // media time: unchanged
            // Four seconds at 2,000,000,000 are 8,000,000,000 units, above the 32-bit limit of
            // 4,294,967,295, so the list has to widen; 1200 units fit as they are.
            EXPECT_EQ(f.GetTrackAt(0)->EditListIsWide(), c.wide);
            f.Close();
        }
        for (int i = 0; i < kStreams; i++) {
            StreamTimes t = probeTimes(path, i);
            EXPECT_NEAR(t.start, 0.0, 0.0005) << c.fixture << " stream " << i;
            EXPECT_NEAR(t.duration, c.seconds, 0.0005) << c.fixture << " stream " << i;
        }
    }
}

TEST(RescaleMovieTimeScale, ConvertsTheHeaderDurationsButNotTheMedia)
{
    TempDir dir;
    std::string path = dir.file("rescaled.mp4");
    copyFile(fixture("h264_aac.mp4"), path);
    MP4File f;
    ASSERT_TRUE(f.Modify(path.c_str()));
    uint32_t audio = f.GetTrackAt(1)->GetId();
    // This duration counts in the track's media time scale, whereas the two read next count in the
    // movie's; only those two may change.
    uint64_t mediaDuration = f.GetTrackDuration(audio);
    uint64_t trackDuration = f.GetTrackIntegerValue(audio, "tkhd.duration");
    uint64_t movieDuration = f.GetDuration();

    f.RescaleMovieTimeScale(1000);  // the same scale: nothing changes
    EXPECT_EQ(f.GetDuration(), movieDuration);
    f.RescaleMovieTimeScale(600);
    EXPECT_EQ(f.GetDuration(), MP4ConvertTime(movieDuration, 1000, 600));
    EXPECT_EQ(f.GetTrackIntegerValue(audio, "tkhd.duration"), MP4ConvertTime(trackDuration, 1000, 600));
    EXPECT_EQ(f.GetTrackDuration(audio), mediaDuration);
    // A scale of zero is refused, and the check after it shows that the 600 set before is still in
    // force.
    EXPECT_EQ(thrownText([&] { f.RescaleMovieTimeScale(0); }), "invalid value");
    EXPECT_EQ(f.GetMovieTimeScale(), 600u);
    f.Close();
}

TEST(DurationPerChunk, DecidesHowManySamplesAChunkHolds)
{
    const uint8_t bytes[6] = {0x21, 0x10, 0x04, 0x60, 0x8c, 0x1c};
    // 2048 units hold two samples of 1024; zero is accepted when assigned and fails only once a
    // sample is written.
    for (uint64_t perChunk : {uint64_t(2048), uint64_t(0)}) {
        TempDir dir;
        std::string path = dir.file("chunks.m4a");
        MP4File f;
        f.CreateWithDefaults(path.c_str());
        uint32_t id = f.AddAudioTrack(44100, 1024, 0x40);
        // The default is one second of media, which is 44100 units at this time scale.
        EXPECT_EQ(f.GetTrackDurationPerChunk(id), 44100u);
        f.AssignTrackDurationPerChunk(id, perChunk);
        if (perChunk == 0) {
            EXPECT_EQ(thrownText([&] { f.WriteSample(id, bytes, sizeof(bytes)); }),
                      "assert failure: (m_durationPerChunk)");
            // The only write was refused, so there are no chunks to read back and count.
            continue;
        }
        for (int i = 0; i < 8; i++)
            f.WriteSample(id, bytes, sizeof(bytes));
        f.Close();
        MP4File back;
        back.Read(path.c_str());
        EXPECT_EQ(back.GetTrackAt(0)->GetNumberOfChunks(), 4u);  // two samples of 1024 each
    }
}

// ---- Copying samples --------------------------------------------------------------------------------

// A new file with an AAC track like the fixture's audio track.
uint32_t addAudioLike(MP4File& dst, MP4File& src, uint32_t srcTrackId)
{
    uint32_t id = dst.AddAudioTrack(src.GetTrackTimeScale(srcTrackId), 1024, 0x40);
    uint8_t* config = nullptr;
    uint32_t configSize = 0;
    // The configuration comes back in a buffer that the caller has to release with
    // MP4ReleaseMemory, as done once the destination has been given it.
    src.GetTrackESConfiguration(srcTrackId, &config, &configSize);
    dst.SetTrackESConfiguration(id, config, configSize);
    MP4ReleaseMemory(config);
    return id;
}

TEST(CopyTrackSample, AnotherFileGetsTheSamePackets)
{
    TempDir dir;
    std::string path = dir.file("copy.m4a");
    MP4File src;
    src.Read(fixture("h264_aac.mp4").c_str());
    uint32_t audio = src.GetTrackAt(1)->GetId();
    {
        MP4File dst;
        dst.CreateWithDefaults(path.c_str());
        uint32_t id = addAudioLike(dst, src, audio);
        // Sample ids start at 1, so the bound is inclusive.
        for (uint32_t s = 1; s <= src.GetTrackNumberOfSamples(audio); s++)
            src.CopyTrackSample(audio, s, &dst, id);
        // A read-only destination refuses, after reading the source sample.
        EXPECT_EQ(thrownText([&] { src.CopyTrackSample(audio, 1); }), "operation not permitted in read mode");
        dst.Close();
    }
    // The audio is stream 0 in the copy but stream 1 in the fixture. Checksums cover the frames'
    // bytes, and the packet durations are compared separately below.
    EXPECT_EQ(frameMd5s(path, 0), frameMd5s(fixture("h264_aac.mp4"), 1));
    std::vector<Packet> ours = probePackets(path, 0);
    std::vector<Packet> theirs = probePackets(fixture("h264_aac.mp4"), 1);
    // The loop indexes both lists by the first one's size, so unequal sizes must stop the test.
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); i++)
        EXPECT_EQ(ours[i].duration, theirs[i].duration) << "packet " << i;
}

TEST(CopyTrackSample, AppendsToItsOwnTrackWithTheDurationGiven)
{
    TempDir dir;
    std::string path = dir.file("self.mp4");
    copyFile(fixture("h264_aac.mp4"), path);
    MP4File f;
    ASSERT_TRUE(f.Modify(path.c_str()));
    uint32_t audio = f.GetTrackAt(1)->GetId();
    uint32_t count = f.GetTrackNumberOfSamples(audio);
    // With no destination given, the sample goes to the end of the track it came from and keeps
    // its duration.
    f.CopyTrackSample(audio, 2);
    // The null file and track 0 again mean the source's own; 512 replaces the sample's duration.
    f.CopyTrackSample(audio, 3, nullptr, 0, 512);
    ASSERT_EQ(f.GetTrackNumberOfSamples(audio), count + 2);
    EXPECT_EQ(f.GetSampleDuration(audio, count + 1), f.GetSampleDuration(audio, 2));
    EXPECT_EQ(f.GetSampleDuration(audio, count + 2), 512u);
    f.Close();

    std::vector<std::string> sums = frameMd5s(path, 1);
    ASSERT_EQ(sums.size(), count + 2);
    // Checksums count from 0 and samples from 1: the copy of sample 2 is sample count + 1, so
    // sums[count] must equal sums[1].
    EXPECT_EQ(sums[count], sums[1]);
    EXPECT_EQ(sums[count + 1], sums[2]);
}

// Flips every byte, so that the written sample shows it went through here.
uint32_t flipBytes(uint32_t value, uint32_t size, const uint8_t* bytes, uint32_t* pOutSize, uint8_t** ppOut)
{
    *ppOut = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    // Only the low byte of value survives the cast: with 0xFF, 0x21 becomes 0xDE.
    for (uint32_t i = 0; i < size; i++)
        (*ppOut)[i] = uint8_t(bytes[i] ^ value);
    *pOutSize = size;
    // Zero reports success; any other result, as from refuse below, counts as a failure.
    return 0;
}

// Fails without touching the output pointer or size, so the caller goes on with whatever it had
// set them to.
uint32_t refuse(uint32_t, uint32_t, const uint8_t*, uint32_t*, uint8_t**)
{
    return 1;
}

TEST(EncAndCopySample, WritesWhatTheCallbackGives)
{
    TempDir dir;
    std::string path = dir.file("enc.m4a");
    MP4File src;
    src.Read(fixture("h264_aac.mp4").c_str());
    uint32_t audio = src.GetTrackAt(1)->GetId();
    {
        MP4File dst;
        dst.CreateWithDefaults(path.c_str());
        uint32_t id = addAudioLike(dst, src, audio);
        // MP4_INVALID_DURATION asks for the source sample's own duration, which the last check of
        // this test confirms for sample 2.
        MP4File::EncAndCopySample(&src, audio, 1, flipBytes, 0xFF, &dst, id, MP4_INVALID_DURATION);
        LogCapture log(MP4_LOG_ERROR);
        // A refusing callback does not throw: the error is logged and a sample is still added to
        // the destination.
        MP4File::EncAndCopySample(&src, audio, 2, refuse, 0, &dst, id, MP4_INVALID_DURATION);
        EXPECT_TRUE(log.contains("EncAndCopySample(" + fixture("h264_aac.mp4") + "," + path +
                                 ") Can't encrypt the sample and add its header 2"));
        EXPECT_EQ(thrownText([&] {
                      MP4File::EncAndCopySample(nullptr, audio, 1, flipBytes, 0, &dst, id, MP4_INVALID_DURATION);
                  }),
                  "assert failure: (srcFile)");
        // Refused without leaking the source sample (the leak checker sees it).
        EXPECT_EQ(thrownText([&] {
                      MP4File::EncAndCopySample(&src, audio, 1, nullptr, 0, &dst, id, MP4_INVALID_DURATION);
                  }),
                  "assert failure: (callback)");
        dst.Close();
    }
    MP4File out;
    out.Read(path.c_str());
    // One flipped sample and one refused one; the two calls that failed an assertion added
    // nothing.
    ASSERT_EQ(out.GetTrackNumberOfSamples(1), 2u);
    uint8_t* original = nullptr;
    uint32_t originalSize = 0;
    // Starting from a null pointer and size 0 lets ReadSample supply the buffer, which is released
    // after the comparison.
    src.ReadSample(audio, 1, &original, &originalSize);
    uint8_t* copied = nullptr;
    uint32_t copiedSize = 0;
    out.ReadSample(1, 1, &copied, &copiedSize);
    ASSERT_EQ(copiedSize, originalSize);
    for (uint32_t i = 0; i < copiedSize; i++)
        ASSERT_EQ(copied[i], uint8_t(original[i] ^ 0xFF)) << "byte " << i;
    MP4ReleaseMemory(original);
    MP4ReleaseMemory(copied);
    // The refused sample is written as the callback left it: empty.
    EXPECT_EQ(out.GetSampleSize(1, 2), 0u);
    // Even with no bytes the refused sample keeps its source's duration, so it still takes up its
    // time in the track.
    EXPECT_EQ(out.GetSampleDuration(1, 2), src.GetSampleDuration(audio, 2));
}

}  // namespace
}  // namespace vantrel::test::engine_file
