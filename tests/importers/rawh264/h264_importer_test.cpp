// Raw H.264 streams through the importer and the file object into MP4: the
// frame rate of each rate code, the decoded frames against ffmpeg's own
// reading of the stream at that rate, composition offsets that are never
// negative and an edit that starts at the first presented picture; and the
// reorder buffer that orders the pictures.
#include <gtest/gtest.h>

#include <QFile>
#include <sstream>

#include "framework/model/KRVideoTrack.h"
#include "importers/rawh264/H264ReorderBuffer.h"
#include "importers/rawh264/KRH264Importer.h"
#include "mp4/mp4.h"
#include "tests/importers/standalone_test_support.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

// ---- The reorder buffer ------------------------------------------------------------------------------

struct Picture {
    int64_t poc;
    bool idr;
};

std::vector<int64_t> offsetsOf(const std::vector<Picture>& pictures, int64_t* depth)
{
    h264_dpb h;
    dpbInit(&h);
    for (const Picture& p : pictures)
        dpbPush(&h, p.poc, p.idr);
    dpbFlush(&h);
    std::vector<int64_t> offsets;
    for (size_t i = 0; i < pictures.size(); ++i)
        offsets.push_back(dpbRenderingOffset(&h, int64_t(i)));
    *depth = h.dpb.size_min;
    dpbFree(&h);
    return offsets;
}

TEST(H264ReorderBuffer, OffsetsPutThePicturesInPresentationOrder)
{
    struct Case {
        const char* name;
        std::vector<Picture> pictures;  // decode order
        int64_t depth;
        std::vector<int64_t> offsets;  // frames
    };
    const Case cases[] = {
        {"I and P only", {{0, true}, {2, false}, {4, false}, {6, false}}, 0, {0, 0, 0, 0}},
        // I P B B: the B pictures come out before the P picture; the I
        // picture shows one frame in, where the edit then starts.
        {"I P B B", {{0, true}, {6, false}, {2, false}, {4, false}}, 1, {1, 3, 0, 0}},
        // B pyramid: I P B(ref) b b.
        {"pyramid", {{0, true}, {8, false}, {4, false}, {2, false}, {6, false}}, 2, {2, 5, 2, 0, 1}},
        // An IDR picture empties the buffer: the pictures after it never
        // show before those ahead of it, whatever their counts.
        {"IDR", {{0, true}, {4, false}, {2, false}, {0, true}, {4, false}, {2, false}}, 1, {1, 2, 0, 1, 2, 0}},
    };
    for (const Case& c : cases) {
        int64_t depth = -1;
        EXPECT_EQ(offsetsOf(c.pictures, &depth), c.offsets) << c.name;
        EXPECT_EQ(depth, c.depth) << c.name;
    }
}

TEST(H264ReorderBuffer, HoldsSixteenPicturesBeforeOneLeaves)
{
    h264_dpb h;
    dpbInit(&h);
    // Counts falling in decode order: only the full buffer lets the
    // smallest out, so the first fifteen pictures wait.
    for (int i = 0; i < 15; ++i)
        dpbPush(&h, 100 - i, i == 0);
    EXPECT_EQ(h.cnt, 0);
    dpbPush(&h, 10, false);
    EXPECT_EQ(h.cnt, 1);
    EXPECT_EQ(h.frame[15], 0);
    EXPECT_EQ(h.dpb.size_min, 15);
    // A picture not yet out has no offset.
    EXPECT_EQ(dpbRenderingOffset(&h, 3), 0);
    dpbFree(&h);
}

// ---- Through the file object ---------------------------------------------------------------------------

struct RateCase {
    uint32_t code;
    const char* ffmpegRate;  // for ffmpeg's own reading of the stream
    const char* frameRate;   // r_frame_rate
};

struct DecodedFrame {
    double seconds;
    std::string md5;
};

std::vector<DecodedFrame> decodedFrames(const std::vector<std::string>& input)
{
    std::vector<std::string> argv = input;
    argv.insert(argv.end(), {"-map", "0:v", "-f", "framemd5", "-"});
    const std::string out = ffmpegOutput(argv);
    std::vector<DecodedFrame> frames;
    double tb = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        long long num = 0, den = 1;
        int stream = 0;
        if (std::sscanf(line.c_str(), "#tb %d: %lld/%lld", &stream, &num, &den) == 3)
            tb = double(num) / double(den);
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f;
        std::istringstream parts(line);
        for (std::string x; std::getline(parts, x, ',');)
            f.push_back(x.substr(x.find_first_not_of(' ')));
        if (f.size() >= 6)
            frames.push_back({std::stoll(f[2]) * tb, f[5]});
    }
    return frames;
}

struct Opened {
    MP4FileRef file = nullptr;
    MP4TrackId track = MP4_INVALID_TRACK_ID;
    ~Opened() { MP4Close(file, 0); }
};

class H264AtRate : public testing::TestWithParam<RateCase> {};

TEST_P(H264AtRate, FramesTimesOffsetsAndEdit)
{
    const RateCase& c = GetParam();
    const std::string source = fixture("h264_main_bframes.h264");
    TempDir dir;
    const std::string mp4 = dir.file("out.mp4");
    std::string why;
    ASSERT_TRUE(saveThroughFileObject(source, mp4, &why, c.code)) << why;

    const QJsonObject stream = probeFirstStream(mp4, "v:0");
    EXPECT_EQ(stream["codec_name"].toString(), "h264");
    EXPECT_EQ(stream["r_frame_rate"].toString(), c.frameRate);
    EXPECT_EQ(stream["width"].toInt(), 320);
    EXPECT_EQ(stream["height"].toInt(), 240);
    EXPECT_EQ(stream["start_time"].toString().toDouble(), 0.0);

    const std::vector<DecodedFrame> ours = decodedFrames({"-i", mp4});
    const std::vector<DecodedFrame> theirs = decodedFrames({"-r", c.ffmpegRate, "-i", source});
    ASSERT_EQ(ours.size(), theirs.size());
    ASSERT_FALSE(ours.empty());
    const double frame = 1.0 / QString(c.frameRate).section(u'/', 0, 0).toDouble() *
                         QString(c.frameRate).section(u'/', 1, 1).toDouble();
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].md5, theirs[i].md5) << "frame " << i;
        EXPECT_NEAR(ours[i].seconds, double(i) * frame, frame / 4) << "frame " << i;
    }

    // Without the edit: every composition time at or after its decode time,
    // and the edit's media start is the earliest composition time.
    int64_t earliest = INT64_MAX;
    const QJsonArray packets = probeJson({"-ignore_editlist", "1", "-select_streams", "v:0", "-show_packets", mp4})["packets"].toArray();
    for (const QJsonValue& v : packets) {
        const int64_t pts = v["pts"].toVariant().toLongLong();
        const int64_t dts = v["dts"].toVariant().toLongLong();
        EXPECT_GE(pts, dts);
        earliest = std::min(earliest, pts);
    }
    Opened opened;
    opened.file = MP4Read(mp4.c_str());
    ASSERT_NE(opened.file, nullptr);
    opened.track = MP4FindTrackId(opened.file, 0, "vide", 0);
    ASSERT_EQ(MP4GetTrackNumberOfEdits(opened.file, opened.track), 1u);
    EXPECT_EQ(int64_t(MP4GetTrackEditMediaStart(opened.file, opened.track, 1)), earliest);
    EXPECT_GT(earliest, 0);
    const uint32_t timescale = MP4GetTrackTimeScale(opened.file, opened.track);
    EXPECT_EQ(MP4GetTrackEditDuration(opened.file, opened.track, 1),
              MP4ConvertFromTrackDuration(opened.file, opened.track, MP4GetTrackDuration(opened.file, opened.track),
                                          MP4GetTimeScale(opened.file)));
    EXPECT_EQ(MP4GetTrackDuration(opened.file, opened.track),
              uint64_t(ours.size()) * uint64_t(std::llround(frame * timescale)));
}

INSTANTIATE_TEST_SUITE_P(Codes, H264AtRate,
                         testing::Values(RateCase{2398, "24000/1001", "24000/1001"}, RateCase{24, "24", "24/1"},
                                         RateCase{25, "25", "25/1"}, RateCase{2997, "30000/1001", "30000/1001"},
                                         RateCase{30, "30", "30/1"}, RateCase{50, "50", "50/1"},
                                         RateCase{5994, "60000/1001", "60000/1001"}, RateCase{60, "60", "60/1"},
                                         // No code: 23.976.
                                         RateCase{0, "24000/1001", "24000/1001"}),
                         [](const auto& info) { return info.param.code ? std::to_string(info.param.code) : "NoCode"; });

class H264Streams : public testing::TestWithParam<const char*> {};

// Streams of other profiles and codings through vantrel-remux, at the rate a
// track without a code gets (23.976): the same pictures as ffmpeg decodes,
// with offsets and an edit only where pictures are reordered.
TEST_P(H264Streams, DecodeAsTheSource)
{
    const std::string source = fixture(std::string(GetParam()) + ".h264");
    TempDir dir;
    const std::string mp4 = dir.file("out.mp4");
    std::string why;
    ASSERT_TRUE(remuxToMp4(source, mp4, &why)) << why;
    EXPECT_EQ(decodeErrors(mp4), "");
    const std::vector<DecodedFrame> ours = decodedFrames({"-i", mp4});
    const std::vector<DecodedFrame> theirs = decodedFrames({"-r", "24000/1001", "-i", source});
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].md5, theirs[i].md5) << "frame " << i;
        EXPECT_NEAR(ours[i].seconds, double(i) * 1001 / 24000, 0.01) << "frame " << i;
    }
    EXPECT_EQ(probeFirstStream(mp4, "v:0")["r_frame_rate"].toString(), "24000/1001");
    const QJsonObject theirStream = probeFirstStream(source, "v:0");
    const QJsonObject stream = probeFirstStream(mp4, "v:0");
    for (const char* key : {"width", "height", "profile", "level", "pix_fmt"})
        EXPECT_EQ(stream[key].toVariant().toString(), theirStream[key].toVariant().toString()) << key;

    bool reordered = false;
    for (const QJsonValue& v : probeJson({"-ignore_editlist", "1", "-select_streams", "v:0", "-show_packets", mp4})["packets"].toArray())
        reordered = reordered || v["pts"].toVariant().toLongLong() != v["dts"].toVariant().toLongLong();
    Opened opened;
    opened.file = MP4Read(mp4.c_str());
    ASSERT_NE(opened.file, nullptr);
    opened.track = MP4FindTrackId(opened.file, 0, "vide", 0);
    EXPECT_EQ(MP4GetTrackNumberOfEdits(opened.file, opened.track), reordered ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(X264, H264Streams,
                         testing::Values("h264_baseline", "h264_high", "h264_high_slices", "h264_high10",
                                         "h264_high422", "h264_high444", "h264_mbaff", "h264_crop1080",
                                         "h264_poc_type1"),
                         [](const auto& info) { return std::string(info.param).substr(5); });

TEST(H264Importer, OffersTheTrackWithTheStreamsSizeProfileAndLevel)
{
    const auto importer = importerFor(fixture("h264_crop1080.h264"));
    ASSERT_TRUE(importer);
    ASSERT_EQ(importer->tracks().size(), 1u);
    const auto& track = static_cast<const KRVideoTrack&>(*importer->tracks()[0]);
    EXPECT_EQ(track.format(), "H.264");
    EXPECT_EQ(track.width(), 1920u);
    EXPECT_EQ(track.height(), 1080u);
    EXPECT_EQ(track.trackWidth(), 1920.f);
    EXPECT_EQ(track.hSpacing(), 1u);
    const QJsonObject theirs = probeFirstStream(fixture("h264_crop1080.h264"), "v:0");
    EXPECT_EQ(theirs["profile"].toString(), "Constrained Baseline");
    EXPECT_EQ(track.origProfile(), 66);
    EXPECT_EQ(track.origLevel(), theirs["level"].toInt());
    EXPECT_EQ(track.origLevel(), track.newLevel());
    EXPECT_EQ(track.origProfile(), track.newProfile());
    EXPECT_EQ(track.dataLength(), readFile(fixture("h264_crop1080.h264")).size());
    EXPECT_GE(importer->magicCookieForTrack(track).size(), 6);
}

TEST(H264Importer, AStreamWithoutParameterSetsGivesATrackWithoutRecord)
{
    TempDir dir;
    writeFile(dir.file("none.264"), std::vector<uint8_t>{0, 0, 0, 1, 0x65, 0x88, 0x84, 0, 0, 1, 0x41, 0x9A});
    const auto importer = importerFor(dir.file("none.264"));
    ASSERT_TRUE(importer);
    ASSERT_EQ(importer->tracks().size(), 1u);
    EXPECT_TRUE(importer->magicCookieForTrack(*importer->tracks()[0]).isEmpty());
}

}  // namespace
}  // namespace vantrel::test
