// Reading every sample of every track of real files, against ffprobe's
// packets (size, position, decoding and presentation times, duration, key
// flag) and ffmpeg's per-packet MD5 sums; the same after the size tables
// are rewritten as "stz2" in each field width and the chunk offsets as
// "co64"; PCM whose sample frames ffmpeg reads a chunk at a time; and
// samples that lie in another file named by a "url " data reference.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/src/engine/read_support.h"

namespace vantrel::test::engine {
namespace {

// What ffmpeg reports differently from the tables as stored, per stream.
struct OracleLimits {
    bool bytes = true;  // sizes and MD5 sums: not for CEA-608, whose packets ffmpeg rebuilds
    bool sync = true;   // not for hint (data) tracks, all of whose packets ffmpeg calls key
    bool pts = true;    // not where ffmpeg drops composition offsets beyond 2^28 ticks as invalid
};

// Every sample of track `index` against the packets of stream `index` of
// `oracle` (the file itself, or the file a rewritten one came from).
void expectTrackMatchesOracle(MP4File& file, uint32_t index, const std::string& oracle,
                              OracleLimits limits = OracleLimits())
{
    SCOPED_TRACE("track " + std::to_string(index));
    MP4Track& track = *file.GetTrackAt(index);
    std::vector<Packet> packets = probePackets(oracle, int(index));
    std::vector<std::string> sums = frameMd5s(oracle, int(index));
    ASSERT_FALSE(packets.empty());
    ASSERT_EQ(track.GetNumberOfSamples(), packets.size());
    ASSERT_EQ(sums.size(), packets.size());

    uint8_t* buffer = nullptr;
    for (uint32_t id = 1; id <= packets.size(); id++) {
        const Packet& p = packets[id - 1];
        SCOPED_TRACE("sample " + std::to_string(id));
        uint32_t size = 0;
        uint64_t start = 0, duration = 0, renderingOffset = 0;
        bool sync = false;
        // A new block each time: the read allocates exactly the sample's size.
        buffer = nullptr;
        track.ReadSample(id, &buffer, &size, &start, &duration, &renderingOffset, &sync);
        EXPECT_EQ(track.GetSampleFileOffset(id), p.pos);
        EXPECT_EQ(int64_t(start), p.dts);
        if (limits.pts)
            EXPECT_EQ(int64_t(start + renderingOffset), p.pts);
        // ffmpeg gives a last sample of duration 0 the rest of the track.
        if (!(duration == 0 && id == packets.size()))
            EXPECT_EQ(int64_t(duration), p.duration);
        if (limits.sync)
            EXPECT_EQ(sync, p.key);
        if (limits.bytes) {
            EXPECT_EQ(size, p.size);
            EXPECT_EQ(track.GetSampleSize(id), p.size);
            EXPECT_EQ(md5Hex(buffer, size), sums[id - 1]);
        }
        MP4ReleaseMemory(buffer);
        if (::testing::Test::HasFailure())
            return;
    }
}

bool isPcm(const std::string& entry)
{
    return entry == "twos" || entry == "sowt";
}

class FixtureTracks : public ::testing::TestWithParam<const char*> {};

TEST_P(FixtureTracks, EverySampleMatchesFfprobeAndFramemd5)
{
    std::string path = fixture(GetParam());
    MP4File file;
    ASSERT_EQ(thrownText([&] { file.Read(path.c_str()); }), "<none>");
    // Cover art comes out of ffprobe as streams of its own.
    std::vector<std::map<std::string, std::string>> streams;
    for (auto& s : probeStreams(path))
        if (s["disposition.attached_pic"] != "1")
            streams.push_back(s);
    ASSERT_EQ(file.GetNumberOfTracks(), streams.size());
    for (uint32_t i = 0; i < file.GetNumberOfTracks(); i++) {
        std::map<std::string, std::string>& s = streams[i];
        // ffmpeg reads chapter text tracks as chapters, not packets; PCM
        // it reads a chunk at a time (PcmTracks below).
        if (isPcm(s["codec_tag_string"]) || (s["codec_type"] == "data" && probePackets(path, int(i)).empty()))
            continue;
        OracleLimits limits;
        limits.bytes = s["codec_name"] != "eia_608";
        limits.sync = s["codec_type"] != "data";
        limits.pts = std::string(GetParam()) != "v1_headers.mp4";
        expectTrackMatchesOracle(file, i, path, limits);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FixtureTracks,
                         ::testing::Values("tracks_h264_aac.mp4", "tracks_multi.mp4", "h264_aac.mov", "h264_aac.mp4",
                                           "h264_aac_faststart.mp4", "h264_baseline.mp4", "h264_high422.mp4",
                                           "h264_main.mov", "mpeg4_aac.mp4", "h263.3gp", "aac_plain.m4a", "tagged.m4a",
                                           "alac.m4a", "alac.mov", "ima4.mov", "ac3_51.mp4", "desc_mp3.mp4",
                                           "mov_text.mp4", "chapters.mp4", "tm_qt_chapters.mov", "tm_qt_text.mov",
                                           "tm_c608.mov", "tm_rtphint.mp4", "v1_headers.mp4"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // The fixture's file name: "h264_aac.mp4" gives "h264_aac_mp4".
                             std::string name = info.param;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// The compact size box in its three widths and 64-bit chunk offsets read
// as the plain boxes did (and as ffprobe reads the rewritten file).
TEST(RewrittenTables, Stz2InEveryWidthAndCo64ReadLikeTheOriginal)
{
    struct Case {
        const char* fixture;
        uint32_t track;
        uint8_t fieldSize;
    } cases[] = {
        {"tracks_multi.mp4", 4, 4},     // timed text: every sample below 16 bytes
        {"tracks_multi.mp4", 4, 8},
        {"tracks_h264_aac.mp4", 0, 16},  // H.264
        {"tracks_h264_aac.mp4", 1, 16},  // AAC
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " track " + std::to_string(c.track) + " stz2/" +
                     std::to_string(c.fieldSize));
        std::string original = fixture(c.fixture);
        EditFile edit(original);
        std::string trak = "moov.trak[" + std::to_string(c.track) + "].mdia.minf.stbl.";
        EditBox* stsz = edit.find(trak + "stsz");
        ASSERT_TRUE(stsz);
        std::vector<uint32_t> sizes = stszSizes(stsz->payload);
        stsz->type = "stz2";
        stsz->payload = stz2Payload(sizes, c.fieldSize);

        // Every track's "stco" becomes "co64".
        for (uint32_t t = 0; EditBox* stco = edit.find("moov.trak[" + std::to_string(t) + "].mdia.minf.stbl.stco");
             t++) {
            Bytes p = stco->payload;
            uint32_t n = readBe32(p, 4);
            Bytes q = Bytes(p.begin(), p.begin() + 8);
            for (uint32_t i = 0; i < n; i++)
                q = cat({q, be64(readBe32(p, 8 + 4 * size_t(i)))});
            stco->type = "co64";
            stco->payload = q;
        }

        TempDir dir;
        std::string path = dir.file("rewritten.mp4");
        edit.save(path);
        MP4File file;
        ASSERT_EQ(thrownText([&] { file.Read(path.c_str()); }), "<none>");
        expectTrackMatchesOracle(file, c.track, original);
        // ffmpeg itself reads the rewritten tables the same way.
        EXPECT_EQ(probePackets(path, int(c.track)).size(), sizes.size());
    }
}

// ffmpeg hands uncompressed PCM out a chunk at a time, while the tables
// count one sample per frame of all channels: the sizes must add up to the
// packets', and the bytes read sample by sample must be the packets' bytes.
// ffmpeg records the shared size as the bytes of one frame, QuickTime as 1
// (in frames): both read as one frame per sample.
TEST(PcmTracks, SampleFramesAddUpToThePacketsOfFfmpeg)
{
    struct Case {
        const char* fixture;
        uint32_t bytesPerFrame;
        bool quickTimeSize;
    } cases[] = {{"tracks_pcm_twos.mov", 4, false}, {"tracks_pcm_twos.mov", 4, true},
                 {"tracks_pcm_sowt.mov", 2, false}, {"tracks_pcm_sowt.mov", 2, true},
                 {"pcm_twos.mov", 4, false},        {"pcm_sowt_51.mov", 12, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + (c.quickTimeSize ? " with size 1" : ""));
        std::string original = fixture(c.fixture);
        TempDir dir;
        std::string path = original;
        if (c.quickTimeSize) {
            EditFile edit(original);
            EditBox* stsz = edit.find("moov.trak.mdia.minf.stbl.stsz");
            ASSERT_TRUE(stsz);
            ASSERT_EQ(readBe32(stsz->payload, 4), c.bytesPerFrame);
            Bytes one = be32(1);
            std::copy(one.begin(), one.end(), stsz->payload.begin() + 4);
            path = dir.file("size1.mov");
            edit.save(path);
        }
        MP4File file;
        ASSERT_EQ(thrownText([&] { file.Read(path.c_str()); }), "<none>");
        MP4Track& track = *file.GetTrackAt(0);
        EXPECT_EQ(track.GetBytesPerSample(), c.bytesPerFrame);

        std::vector<Packet> packets = probePackets(original, 0);
        uint64_t total = 0;
        for (const Packet& p : packets)
            total += p.size;
        EXPECT_EQ(uint64_t(track.GetNumberOfSamples()) * c.bytesPerFrame, total);
        // The statistics (buffer size, bit rates) count the same frames.
        EXPECT_EQ(track.GetTotalOfSampleSizes(), total);
        EXPECT_EQ(track.GetMaxSampleSize(), c.bytesPerFrame);

        Bytes all;
        uint8_t frame[16];
        for (uint32_t id = 1; id <= track.GetNumberOfSamples(); id++) {
            uint8_t* p = frame;
            uint32_t size = sizeof(frame);
            track.ReadSample(id, &p, &size);
            ASSERT_EQ(size, c.bytesPerFrame);
            all.insert(all.end(), frame, frame + size);
        }
        CommandResult r = run({"ffmpeg", "-v", "error", "-nostdin", "-i", original, "-map", "0:0", "-c", "copy", "-f",
                               "md5", "-"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ("MD5=" + md5Hex(all) + "\n", r.out);
    }
}

// A movie whose audio lies in another file: the movie keeps its tables but
// its media data is zeros, and the audio track's data reference names the
// other file, which holds the media data at the same offsets.
class ExternalData : public ::testing::Test {
protected:
    void SetUp() override
    {
        original_ = fixture("tracks_h264_aac.mp4");
        Bytes bytes = readFile(original_);
        size_t mdat = EditFile::mdatStart(bytes);
        ASSERT_NE(mdat, SIZE_MAX);
        mdatBegin_ = mdat + 8;
        mdatEnd_ = mdat + readBe32(bytes, mdat);

        Bytes media(bytes.size(), 0);
        std::copy(bytes.begin() + long(mdatBegin_), bytes.begin() + long(mdatEnd_), media.begin() + long(mdatBegin_));
        mediaPath_ = dir_.file("media.bin");
        writeFile(mediaPath_, media);
    }

    // The movie with its media data zeroed and the audio track's reference
    // set to `location`.
    std::string movieWithLocation(const std::string& location)
    {
        EditFile edit(original_);
        EditBox* dref = edit.find("moov.trak[1].mdia.minf.dinf.dref");
        EXPECT_TRUE(dref);
        dref->payload = cat({be32(0), be32(1), urlBox(location)});
        Bytes bytes = edit.bytes();
        std::fill(bytes.begin() + long(mdatBegin_), bytes.begin() + long(mdatEnd_), 0);
        std::string path = dir_.file("movie" + std::to_string(++movies_) + ".mp4");
        writeFile(path, bytes);
        return path;
    }

    TempDir dir_;
    std::string original_;
    std::string mediaPath_;
    size_t mdatBegin_ = 0;
    size_t mdatEnd_ = 0;
    int movies_ = 0;
};

TEST_F(ExternalData, SamplesComeFromTheFileTheReferenceNames)
{
    for (std::string location : {"file://" + mediaPath_, "file://localhost" + mediaPath_}) {
        SCOPED_TRACE(location);
        std::string movie = movieWithLocation(location);
        MP4File file;
        ASSERT_EQ(thrownText([&] { file.Read(movie.c_str()); }), "<none>");
        expectTrackMatchesOracle(file, 1, original_);
    }
}

TEST_F(ExternalData, OnlyRegularFilesAreOpened)
{
    std::string fifo = dir_.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO would block the open; a directory, a missing file and a
    // location that is not a file URL cannot be read either.
    std::vector<std::string> locations = {"file://" + fifo,          "file://" + dir_.path(),
                                          "file://" + dir_.file("missing.bin"), "http://example.com/a.mp4",
                                          "file://hostonly",         "/dev/zero",
                                          "file:///dev/zero"};
    for (const std::string& location : locations) {
        SCOPED_TRACE(location);
        std::string movie = movieWithLocation(location);
        MP4File file;
        ASSERT_EQ(thrownText([&] { file.Read(movie.c_str()); }), "<none>");
        MP4Track& audio = *file.GetTrackAt(1);
        uint8_t* bytes = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(thrownText([&] { audio.ReadSample(1, &bytes, &size); }), "sample is located in an inaccessible file");
        EXPECT_EQ(bytes, nullptr);
        // The video track still reads from the movie file itself.
        MP4Track& video = *file.GetTrackAt(0);
        EXPECT_EQ(thrownText([&] { video.ReadSample(1, &bytes, &size); }), "<none>");
        MP4ReleaseMemory(bytes);
        bytes = nullptr;
    }
}

}  // namespace
}  // namespace vantrel::test::engine
