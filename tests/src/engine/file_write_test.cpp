// Files written with tracks and samples: a new file in every 64-bit setting
// is taken by ffmpeg and gives back the samples written; a modified file
// gets a new track after its old media data and keeps every old packet;
// dying while the new samples are written leaves the original file.
#include <gtest/gtest.h>

#include "tests/src/engine/file_support.h"

namespace vantrel::test::engine_file {
namespace {

// A movie of two tracks that ffmpeg decodes without a codec configuration:
// ten JPEG frames (the 64x64 cover, 100 ms each) and one second of mu-law
// audio (50 samples of 20 ms), interleaved. The MD5 of every sample, track
// after track.
std::vector<std::string> writeJpegAndULaw(MP4File& file, uint32_t audioOnly = false)
{
    Bytes jpeg = readFile(fixture("src_cover.jpg"));
    // Zero stands for "no video track" in the loop below. The track ticks 1000 times a second and
    // a frame lasts 100 ticks, so ten frames make the same second as the audio.
    uint32_t video = audioOnly ? 0 : file.AddJpegVideoTrack(1000, 100, 64, 64);
    uint32_t audio = file.AddULawAudioTrack(8000);
    std::vector<std::string> videoSums, audioSums;
    for (uint32_t frame = 0; frame < 10; frame++) {
        if (video) {
            file.GetTrack(video)->WriteSample(jpeg.data(), uint32_t(jpeg.size()));
            videoSums.push_back(md5Hex(jpeg));
        }
        // Mu-law takes one byte per sample, so 160 bytes at 8000 Hz are 20 ms and five blocks fill
        // the 100 ms of one frame.
        for (uint32_t s = 0; s < 5; s++) {
            Bytes samples(160);
            // The first byte of block k is k * 13 modulo 256, which differs for all 50 blocks. No
            // two blocks share an MD5, so swapped or repeated samples show up in a comparison.
            for (uint32_t i = 0; i < samples.size(); i++)
                samples[i] = uint8_t((frame * 5 + s) * 13 + i * 3);
            file.GetTrack(audio)->WriteSample(samples.data(), uint32_t(samples.size()));
            audioSums.push_back(md5Hex(samples));
        }
    }
    // The writes were interleaved, but ourSampleSums walks one track after the other, so the audio
    // sums go behind all the video sums.
    videoSums.insert(videoSums.end(), audioSums.begin(), audioSums.end());
    return videoSums;
}

// Counts boxes at every depth, unlike topLevel, because the chunk offset tables lie deep inside
// moov.
size_t countBoxes(const std::string& path, const std::string& type)
{
    size_t n = 0;
    for (const WalkedBox& b : walkBoxes(path))
        n += b.type == type;
    return n;
}

class CreatedMovieTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(CreatedMovieTest, FfmpegTakesItAndOurReaderGivesBackTheSamples)
{
    uint32_t flags = GetParam();
    TempDir dir;
    std::string path = dir.file("new.mp4");
    std::vector<std::string> written;
    {
        // The scope ends the life of the file object before ffmpeg, ffprobe and the second reader
        // open the path.
        MP4File file;
        file.CreateWithDefaults(path.c_str(), flags);
        written = writeJpegAndULaw(file);
        ASSERT_EQ(thrownText([&] { file.Close(); }), "<none>");
    }
    EXPECT_EQ(decodeErrors(path), "");
    auto streams = probeStreams(path);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0]["codec_name"], "mjpeg");
    EXPECT_EQ(streams[1]["codec_name"], "pcm_mulaw");
    // Equality covers number, order and content. A failed read would add an "error: ..." entry and
    // so fail here too.
    EXPECT_EQ(ourSampleSums(path), written);

    EXPECT_EQ(topLevelTypes(path), (std::vector<std::string>{"ftyp", "free", "mdat", "moov", "free"}));
    std::vector<WalkedBox> top = topLevel(path);
    // The media data starts at the same offset in all four settings; the header read at 160 below
    // relies on it.
    EXPECT_EQ(top[2].offset, 160u);
    bool data64 = flags & 1;
    // There is one chunk offset table per track, so two tracks give two of the chosen kind and
    // none of the other.
    EXPECT_EQ(countBoxes(path, "co64"), data64 ? 2u : 0u);
    EXPECT_EQ(countBoxes(path, "stco"), data64 ? 0u : 2u);
    Bytes bytes = readFile(path);
    // A 32-bit size field of 1 says that the real size follows the type as a 64-bit number.
    // Otherwise the field is the size of the box itself.
    EXPECT_EQ(readBe32(bytes, 160), data64 ? 1u : uint32_t(top[2].size));
    // Version 1 of these three headers holds 64-bit times, version 0 holds 32-bit ones.
    int version = (flags & 2) ? 1 : 0;
    EXPECT_EQ(versionOf(path, "mvhd"), version);
    EXPECT_EQ(versionOf(path, "tkhd"), version);
    EXPECT_EQ(versionOf(path, "mdhd"), version);
}

INSTANTIATE_TEST_SUITE_P(Flags, CreatedMovieTest, ::testing::Values(0u, 1u, 2u, 3u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             // gtest needs a name that is not empty, so 0 becomes "Plain"; 3 sets
                             // both bits and gives "Data64Time64".
                             std::string name;
                             if (info.param & MP4_CREATE_64BIT_DATA)
                                 name += "Data64";
                             if (info.param & MP4_CREATE_64BIT_TIME)
                                 name += "Time64";
                             return name.empty() ? std::string("Plain") : name;
                         });

TEST(Close, TheCloseFlagsReachEveryTrack)
{
    // Bit 0 keeps the bit rates of the decoder configuration as the builder
    // left them; without it the finish fills them from the samples.
    for (uint32_t flags : {0u, 1u}) {
        TempDir dir;
        std::string path = dir.file("new.mp4");
        {
            MP4File file;
            file.CreateWithDefaults(path.c_str());
            uint32_t track = file.AddAudioTrack(48000, 1024, 0x40);
            // All samples have the same 300 bytes, so the largest sample, and with it the expected
            // buffer size, is 300.
            Bytes frame(300, 0x21);
            for (int i = 0; i < 100; i++)
                file.GetTrack(track)->WriteSample(frame.data(), uint32_t(frame.size()));
            file.Close(flags);
        }
        MP4File back;
        LogCapture quiet(MP4_LOG_NONE);
        back.Read(path.c_str());
        const char* avg = "moov.trak[0].mdia.minf.stbl.stsd.mp4a.esds.decConfigDescr.avgBitrate";
        const char* buffer = "moov.trak[0].mdia.minf.stbl.stsd.mp4a.esds.decConfigDescr.bufferSizeDB";
        // With flags 0 the average must have been filled in, with flags 1 it must still be zero.
        EXPECT_EQ(back.GetIntegerProperty(avg) != 0, flags == 0) << flags;
        // The buffer size is filled in under both flags, which shows that bit 0 holds back the bit
        // rates alone.
        EXPECT_EQ(back.GetIntegerProperty(buffer), 300u) << flags;
    }
}

// The packet sums of the streams ffmpeg numbers below `streams`.
std::string sumsOfFirstStreams(const std::string& path, int streams)
{
    // Each line starts with its stream number and a comma, so a limit of 2 keeps streams 0 and 1
    // and drops an added stream 2.
    std::string all = packetSums(path);
    std::string kept;
    std::stringstream ss(all);
    std::string line;
    while (std::getline(ss, line))
        if (std::stoi(line.substr(0, line.find(','))) < streams)
            kept += line + "\n";
    return kept;
}

TEST(ModifyWrite, ANewTrackGoesAfterTheOldMediaDataAndTheOldPacketsStay)
{
    for (const char* source : {"h264_aac.mp4", "h264_aac_faststart.mp4"}) {
        SCOPED_TRACE(source);
        TempDir dir;
        std::string path = dir.file("edit.mp4");
        copyFile(fixture(source), path);
        std::string sums = packetSums(path);
        // The old length is also the offset at which the new media data must begin, checked at the
        // end.
        uint64_t oldSize = readFile(path).size();
        std::vector<std::string> written;
        {
            MP4File file;
            ASSERT_TRUE(file.Modify(path.c_str()));
            written = writeJpegAndULaw(file, true);
            ASSERT_EQ(thrownText([&] { file.Close(); }), "<none>");
        }
        EXPECT_EQ(decodeErrors(path), "");
        EXPECT_EQ(sumsOfFirstStreams(path, 2), sums);
        auto streams = probeStreams(path);
        ASSERT_EQ(streams.size(), 3u);
        EXPECT_EQ(streams[2]["codec_name"], "pcm_mulaw");
        std::vector<std::string> ours = ourSampleSums(path);
        // Guards the iterator arithmetic below, which would start before the beginning if the
        // reader gave too few samples.
        ASSERT_GE(ours.size(), written.size());
        // The added track is the last one, so its 50 sums are the tail of the list.
        EXPECT_EQ(std::vector<std::string>(ours.end() - long(written.size()), ours.end()), written);

        std::vector<WalkedBox> top = topLevel(path);
        ASSERT_GE(top.size(), 2u);
        // The size is an 8-byte header plus 50 samples of 160 bytes, 8008 in all. Starting at the
        // old size means that the new data was appended behind everything the file held.
        EXPECT_EQ(top[top.size() - 2], (WalkedBox{"mdat", oldSize, 8 + 50 * 160, 0}));
        EXPECT_EQ(top.back().type, "moov");
    }
}

TEST(ModifyWrite, DyingWhileNewSamplesAreWrittenLeavesTheOriginal)
{
    struct Case {
        const char* name;
        int64_t sizeLimit;  // -1: the process dies after the samples, before the close
    };
    // The new samples take 8000 bytes, so room for 3000 runs out while they are being stored.
    for (Case c : {Case{"crash", -1}, Case{"disk full", 3000}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("edit.mp4");
        copyFile(fixture("h264_aac.mp4"), path);
        std::string sums = packetSums(path);
        std::vector<std::string> samples = ourSampleSums(path);
        uint64_t size = readFile(path).size();
        // Both the early exit and the file size limit act on a whole process, so they are confined
        // to a child. The parent learns the outcome from the exit code and the file.
        int code = runInChild([&] {
            if (c.sizeLimit >= 0)
                limitFileSize(size + uint64_t(c.sizeLimit));
            LogCapture quiet(MP4_LOG_NONE);
            MP4File file;
            if (!file.Modify(path.c_str()))
                return 1;
            // The writes and the close share one guard, as the failure may surface in either.
            std::string error = thrownText([&] {
                writeJpegAndULaw(file, true);
                // _exit runs no destructors and flushes no streams, so nothing gets the chance to
                // finish the file.
                if (c.sizeLimit < 0)
                    _exit(11);
                file.Close();
            });
            // 0 means no error, 1 a refused Modify, 11 the staged death and 12 a reported error,
            // so each outcome can be told apart.
            return error == "<none>" ? 0 : 12;
        });
        // The full disk must be reported: a close that swallowed the failed write would give 0.
        EXPECT_EQ(code, c.sizeLimit < 0 ? 11 : 12);
        EXPECT_EQ(decodeErrors(path), "");
        EXPECT_EQ(packetSums(path), sums);
        EXPECT_EQ(ourSampleSums(path), samples);
    }
}

TEST(ModifyWrite, OptimizingTheModifiedFileKeepsAllThreeTracks)
{
    TempDir dir;
    std::string path = dir.file("edit.mp4");
    copyFile(fixture("h264_aac.mp4"), path);
    {
        MP4File file;
        ASSERT_TRUE(file.Modify(path.c_str()));
        writeJpegAndULaw(file, true);
        file.Close();
    }
    // Taken after the close, so the reference holds the added track as well as the two old ones.
    std::string sums = packetSums(path);
    std::vector<std::string> samples = ourSampleSums(path);
    MP4File file;
    file.Optimize(path.c_str());
    // The old and the added media data end up in a single mdat, now behind moov.
    EXPECT_EQ(topLevelTypes(path), (std::vector<std::string>{"ftyp", "moov", "free", "mdat"}));
    // The sums are grouped by stream, so a new interleaving of the chunks does not count as a
    // difference.
    EXPECT_EQ(packetSums(path), sums);
    EXPECT_EQ(ourSampleSums(path), samples);
    EXPECT_EQ(decodeErrors(path), "");
}

}  // namespace
}  // namespace vantrel::test::engine_file
