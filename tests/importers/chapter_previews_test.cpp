// Chapter preview pictures: a 1080p film with three chapters saved with
// previews gets a disabled Photo-JPEG track of 640-wide pictures, one per
// chapter and as long as it, listed after the chapter track in the video
// track's "tref.chap"; each picture is the film's frame 1.8 s after its
// chapter's start as ffmpeg decodes it; a chapter past the film's end gets
// a black picture in its own place; saving again adds no second track.
#include <gtest/gtest.h>

#include <QVariantMap>
#include <cmath>

#include "framework/convert/KRConverters.h"
#include "framework/model/KRFile.h"
#include "framework/mux/KRMP4Muxer.h"
#include "framework/mux/KRMP4Utilities.h"
#include "importers/KRImporterFactory.h"
#include "remux_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::remux;

constexpr int kWidth = 640;
constexpr int kHeight = 360;

struct Track {
    MP4TrackId id = 0;
    std::string type;
    std::string format;
};

std::vector<Track> tracksOf(MP4FileRef file)
{
    std::vector<Track> tracks;
    for (uint32_t i = 0; i < MP4GetNumberOfTracks(file, nullptr, 0); ++i) {
        Track t;
        t.id = MP4FindTrackId(file, uint16_t(i), nullptr, 0);
        t.type = MP4GetTrackType(file, t.id) ? MP4GetTrackType(file, t.id) : "";
        const char* format = MP4GetTrackMediaDataName(file, t.id);
        t.format = format ? format : "";
        tracks.push_back(t);
    }
    return tracks;
}

// RGB pictures of `count` frames as ffmpeg writes them out.
std::string rawPictures(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-nostdin"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    for (const char* tail : {"-f", "rawvideo", "-pix_fmt", "rgb24", "-"})
        argv.push_back(tail);
    return run(argv).out;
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
    const double mse = sum / double(a.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

double meanLevel(const std::string& picture)
{
    double sum = 0;
    for (char c : picture)
        sum += uint8_t(c);
    return picture.empty() ? 255 : sum / double(picture.size());
}

// The film's frame at the time, as ffmpeg seeks and decodes it, scaled to
// the preview size.
std::string referencePicture(const std::string& path, double seconds)
{
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", seconds);
    return rawPictures({"-ss", time, "-i", path, "-map", "0:v:0", "-frames:v", "1", "-vf",
                        "scale=" + std::to_string(kWidth) + ":" + std::to_string(kHeight)});
}

struct PreviewCheck {
    std::vector<std::string> pictures;  // one per preview sample
    std::vector<MP4Duration> durations;
    std::vector<MP4Duration> chapterDurations;
    int previewTracks = 0;
    MP4TrackId chapterId = 0;
    MP4TrackId previewId = 0;
    MP4TrackId referencedChapter = 0;
    MP4TrackId referencedPreview = 0;
    bool previewEnabled = true;
    uint16_t width = 0;
    uint16_t height = 0;
};

PreviewCheck inspect(const std::string& path)
{
    PreviewCheck check;
    MP4FileRef file = MP4Read(path.c_str());
    if (!file)
        return check;
    for (const Track& t : tracksOf(file)) {
        if (t.format == "jpeg") {
            ++check.previewTracks;
            check.previewId = t.id;
        } else if (t.type == "text") {
            check.chapterId = t.id;
        }
    }
    check.referencedChapter = chapterReferenceTrack(file);
    check.referencedPreview = previewReferenceTrack(file);
    if (check.previewId) {
        uint64_t flags = 0;
        MP4GetTrackIntegerProperty(file, check.previewId, "tkhd.flags", &flags);
        check.previewEnabled = flags & 1;
        check.width = MP4GetTrackVideoWidth(file, check.previewId);
        check.height = MP4GetTrackVideoHeight(file, check.previewId);
        for (MP4SampleId s = 1; s <= MP4GetTrackNumberOfSamples(file, check.previewId); ++s)
            check.durations.push_back(MP4GetSampleDuration(file, check.previewId, s));
    }
    if (check.chapterId)
        for (MP4SampleId s = 1; s <= MP4GetTrackNumberOfSamples(file, check.chapterId); ++s)
            check.chapterDurations.push_back(MP4GetSampleDuration(file, check.chapterId, s));
    // Each JPEG sample as ffmpeg decodes it.
    TempDir dir;
    for (MP4SampleId s = 1; check.previewId && s <= MP4GetTrackNumberOfSamples(file, check.previewId); ++s) {
        uint8_t* bytes = nullptr;
        uint32_t size = 0;
        if (!MP4ReadSample(file, check.previewId, s, &bytes, &size, nullptr, nullptr, nullptr, nullptr))
            break;
        const std::string jpeg = dir.file("picture" + std::to_string(s) + ".jpg");
        writeFile(jpeg, std::vector<uint8_t>(bytes, bytes + size));
        MP4ReleaseMemory(bytes);
        check.pictures.push_back(rawPictures({"-i", jpeg}));
    }
    MP4Close(file, 0);
    return check;
}

TEST(ChapterPreviews, OnePictureOfTheFilmPerChapter)
{
    TempDir dir;
    const std::string out = dir.file("film.m4v");
    const CommandResult r = runDriver({"--previews", fixture("conv_film1080.mkv"), out});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    PreviewCheck check = inspect(out);
    ASSERT_EQ(check.previewTracks, 1);
    EXPECT_FALSE(check.previewEnabled);
    EXPECT_EQ(check.width, kWidth);
    EXPECT_EQ(check.height, kHeight);
    EXPECT_EQ(check.referencedChapter, check.chapterId);
    EXPECT_EQ(check.referencedPreview, check.previewId) << "after the chapter track";
    ASSERT_EQ(check.chapterDurations.size(), 3u);
    EXPECT_EQ(check.durations, check.chapterDurations);
    ASSERT_EQ(check.pictures.size(), 3u);
    const double starts[] = {0, 2, 5};
    for (size_t i = 0; i < 3; ++i) {
        const std::string reference = referencePicture(out, starts[i] + 1.8);
        EXPECT_GT(psnr(check.pictures[i], reference), 30) << "chapter " << i;
        // The picture of another time does not match as well: the match is
        // the frame's, not any frame's.
        const std::string other = referencePicture(out, starts[i] + 1.0);
        EXPECT_GT(psnr(check.pictures[i], reference), psnr(check.pictures[i], other) + 3) << "chapter " << i;
    }
    EXPECT_EQ(decodeErrors(out), "");

    // Saving again keeps the one preview track and its references.
    KRImporterFactory::install();
    KRMP4Muxer::install();
    KRConverters::install();
    auto file = KRFile::initWithExistingFile(QUrl::fromLocalFile(QString::fromStdString(out)), nullptr);
    ASSERT_TRUE(file);
    KRError error;
    QVariantMap attributes;
    attributes.insert(KRChaptersPreview, true);
    ASSERT_TRUE(file->updateMP4FileWithAttributes(attributes, &error)) << error.localizedDescription().toStdString();
    const PreviewCheck again = inspect(out);
    EXPECT_EQ(again.previewTracks, 1);
    EXPECT_EQ(again.previewId, check.previewId);
    EXPECT_EQ(again.referencedChapter, again.chapterId);
    EXPECT_EQ(again.referencedPreview, again.previewId);
}

// A chapter whose picture time lies past the film's end gets a black
// picture in its own slot; the chapters after it keep theirs.
TEST(ChapterPreviews, PicturesMatchChaptersByTime)
{
    TempDir dir;
    const std::string chapters = dir.file("chapters.txt");
    writeFile(chapters, std::string("CHAPTER01=00:00:00.000\nCHAPTER01NAME=Start\n"
                                    "CHAPTER02=00:00:03.000\nCHAPTER02NAME=Middle\n"
                                    "CHAPTER03=00:00:07.000\nCHAPTER03NAME=Past the end\n"));
    const std::string source = dir.file("film.mkv");
    const CommandResult made =
        run({"mkvmerge", "-q", "-o", source, "--chapters", chapters, fixture("conv_film1080.mp4")});
    ASSERT_EQ(made.exitCode, 0) << made.err << made.out;
    const std::string out = dir.file("film.m4v");
    const CommandResult r = runDriver({"--previews", source, out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const PreviewCheck check = inspect(out);
    ASSERT_EQ(check.pictures.size(), 3u);
    EXPECT_EQ(check.durations, check.chapterDurations);
    EXPECT_GT(psnr(check.pictures[0], referencePicture(out, 1.8)), 30);
    EXPECT_GT(psnr(check.pictures[1], referencePicture(out, 4.8)), 30);
    EXPECT_LT(meanLevel(check.pictures[2]), 8) << "black";
}

// A film in the High 10 profile, which players' picture decoders often
// cannot read, gets no preview track.
TEST(ChapterPreviews, NoneForHigh10Video)
{
    TempDir dir;
    const std::string video = dir.file("high10.mp4");
    CommandResult made = run({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                              "testsrc2=size=320x240:rate=25:duration=3", "-c:v", "libx264", "-profile:v", "high10",
                              "-pix_fmt", "yuv420p10le", video});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string chapters = dir.file("chapters.txt");
    writeFile(chapters, std::string("CHAPTER01=00:00:00.000\nCHAPTER01NAME=A\nCHAPTER02=00:00:01.000\nCHAPTER02NAME=B\n"));
    const std::string source = dir.file("high10.mkv");
    made = run({"mkvmerge", "-q", "-o", source, "--chapters", chapters, video});
    ASSERT_EQ(made.exitCode, 0) << made.err << made.out;
    const std::string out = dir.file("high10.m4v");
    const CommandResult r = runDriver({"--previews", source, out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const PreviewCheck check = inspect(out);
    EXPECT_EQ(check.previewTracks, 0);
    EXPECT_NE(check.chapterId, 0u) << "the chapters are there";
}

}  // namespace
