// The frames of chapter previews: the picture shown at a time, with the
// track's clean aperture cut out and its pixel aspect applied, as ffmpeg
// crops and scales the same frame; nothing past the movie's end.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdio>

#include "framework/convert/KRChaptersPreview.h"
#include "mp4/mp4.h"
#include "support/test_support.h"

namespace {

using namespace vantrel::test;

std::string rgbOf(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    std::string bytes;
    for (int y = 0; y < rgb.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), size_t(rgb.width()) * 3);
    return bytes;
}

double psnr(const std::string& a, const std::string& b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(uint8_t(a[i])) - double(uint8_t(b[i]));
        sum += d * d;
    }
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

// ffmpeg's frame of the movie at the time, as RGB.
std::string ffmpegFrame(const std::string& movie, int64_t ms)
{
    char at[32];
    std::snprintf(at, sizeof at, "%.3f", double(ms) / 1000);
    return run({"ffmpeg", "-v", "error", "-nostdin", "-ss", at, "-i", movie, "-frames:v", "1", "-f", "rawvideo",
                "-pix_fmt", "rgb24", "-"})
        .out;
}

// Each picture is ffmpeg's frame at its time, much nearer to it than to the
// frames either side.
void expectFfmpegFrames(const std::string& movie, const std::vector<uint64_t>& starts,
                        const std::vector<QImage>& images)
{
    ASSERT_EQ(images.size(), starts.size());
    for (size_t i = 0; i < starts.size(); ++i) {
        ASSERT_FALSE(images[i].isNull()) << starts[i];
        const std::string ours = rgbOf(images[i]);
        const int64_t at = int64_t(starts[i]) + 1800;
        const double same = psnr(ours, ffmpegFrame(movie, at));
        EXPECT_GT(same, 35) << at;
        EXPECT_GT(same, psnr(ours, ffmpegFrame(movie, at - 40)) + 3) << at << " ms: the frame before";
        EXPECT_GT(same, psnr(ours, ffmpegFrame(movie, at + 40)) + 3) << at << " ms: the frame after";
    }
}

TEST(FrameGrabber, CleanApertureAndPixelAspectAsStored)
{
    TempDir dir;
    const std::string movie = dir.file("movie.mp4");
    CommandResult made = run({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                              "testsrc2=size=320x240:rate=25:duration=3", "-vf", "gblur=sigma=1", "-c:v", "libx264",
                              "-preset", "veryfast", "-crf", "16", "-pix_fmt", "yuv420p", movie});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // 160 x 120 of the picture, 40 pixels right of the centre, pixels
    // twice as wide as high.
    MP4FileRef file = MP4Modify(movie.c_str());
    ASSERT_TRUE(file);
    const MP4TrackId video = MP4FindTrackId(file, 0, "vide", 0);
    MP4AddCleanAperture(file, video, 160, 1, 120, 1, 40, 1, 0, 1);
    MP4AddPixelAspectRatio(file, video, 2, 1);
    ASSERT_TRUE(MP4Close(file, 0));

    const std::vector<QImage> images = generatePreviewImages(QString::fromStdString(movie), {0, 5000}, 0, 0);
    ASSERT_EQ(images.size(), 2u);
    ASSERT_FALSE(images[0].isNull());
    EXPECT_EQ(images[0].width(), 320);
    EXPECT_EQ(images[0].height(), 120);
    const std::string reference =
        run({"ffmpeg", "-v", "error", "-nostdin", "-ss", "1.8", "-i", movie, "-frames:v", "1", "-vf",
             "crop=160:120:120:60,scale=320:120", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"})
            .out;
    EXPECT_GT(psnr(rgbOf(images[0]), reference), 30);
    EXPECT_TRUE(images[1].isNull()) << "5 s + 1.8 s is past the end";
}

// The picture for a time is the frame shown then, however far it lies from
// the key frame before it and in whatever order the times come: each is
// ffmpeg's frame at that time, much nearer to it than to the frames either
// side (after the last frame, ffmpeg has none).
// One key frame in ten seconds, B-frames, every frame different.
TEST(FrameGrabber, TheFrameShownAtEachTimeFarFromItsKeyFrame)
{
    TempDir dir;
    const std::string movie = dir.file("long_gop.mp4");
    CommandResult made = run({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                              "testsrc2=size=320x240:rate=25:duration=10", "-c:v", "libx264", "-preset", "veryfast",
                              "-g", "250", "-bf", "3", "-sc_threshold", "0", "-crf", "18", "-pix_fmt", "yuv420p",
                              movie});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // Chapter starts; the pictures are 1.8 s later: frames 45, 125, 194, 70
    // and the last one, 249 (shown from 9.96 s to the end).
    const std::vector<uint64_t> starts = {0, 3200, 5960, 1000, 8160};
    expectFfmpegFrames(movie, starts, generatePreviewImages(QString::fromStdString(movie), starts, 0, 0));
}

// The decoders start from what the file's header says of the picture,
// without reading into the streams first: every picture format a saved
// movie's main track may have decodes to the frame at each time. The
// inter-coded ones with B-frames, the intra-only ones in QuickTime files
// as ffmpeg stores them; Motion JPEG is the main picture when the movie
// has no other.
TEST(FrameGrabber, TheFrameShownAtEachTimeInEachPictureFormat)
{
    struct Format {
        const char* name;
        const char* file;
        std::vector<std::string> codec;
    };
    const std::vector<Format> formats = {
        {"MPEG-4 Visual", "movie.mp4", {"-c:v", "mpeg4", "-q:v", "2", "-bf", "2", "-g", "50"}},
        {"MPEG-2", "movie.mp4", {"-c:v", "mpeg2video", "-q:v", "2", "-bf", "2", "-g", "50"}},
        {"Apple ProRes", "movie.mov", {"-c:v", "prores_ks", "-profile:v", "2"}},
        {"Motion JPEG", "movie.mov", {"-c:v", "mjpeg", "-q:v", "2"}},
    };
    // Frames 60 and 45.
    const std::vector<uint64_t> starts = {600, 0};
    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        TempDir dir;
        const std::string movie = dir.file(format.file);
        std::vector<std::string> argv = {"ffmpeg", "-v",     "error", "-nostdin", "-y", "-f",
                                         "lavfi",  "-i",     "testsrc2=size=320x240:rate=25:duration=3"};
        argv.insert(argv.end(), format.codec.begin(), format.codec.end());
        argv.push_back(movie);
        const CommandResult made = run(argv);
        ASSERT_EQ(made.exitCode, 0) << made.err;
        expectFfmpegFrames(movie, starts, generatePreviewImages(QString::fromStdString(movie), starts, 0, 0));
    }
}

}  // namespace
