// The MP4 file helpers: edit lists and start offsets, track names, formats
// and languages, display widths, chapter references, HD sizes.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <chrono>
#include <cmath>

#include "tests/framework/file_test_support.h"
#include "framework/base/KRLanguages.h"
#include "framework/mux/KRMP4Utilities.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

using vantrel::test::copyFixture;
using vantrel::test::fixture;
using vantrel::test::LogCapture;
using vantrel::test::TempDir;
using vantrel::test::file::createWithSoundTrack;
using vantrel::test::file::describe;
using vantrel::test::file::Edit;
using vantrel::test::file::edits;

constexpr uint64_t kEmpty = 0xFFFFFFFFu;

uint64_t trackHeaderDuration(MP4FileRef file, MP4TrackId id)
{
    uint64_t value = 0;
    EXPECT_TRUE(MP4GetTrackIntegerProperty(file, id, "tkhd.duration", &value));
    return value;
}

// Rewriting the start offset of a 10-second track (time scale 1000) in a
// movie of time scale 600.
TEST(MP4Utilities, StartOffsetRewritesTheEditList)
{
    struct Case {
        const char* name;
        std::vector<Edit> before;  // added to the fresh track first
        std::vector<int64_t> offsets;
        std::vector<Edit> after;
        uint64_t headerDuration;
        int64_t readBack;
    };
    const Case cases[] = {
        {"later start without edits", {}, {500}, {{kEmpty, 300}, {0, 6000}}, 6300, 500},
        {"skip without edits", {}, {-500}, {{500, 5700}}, 5700, -500},
        {"zero removes the empty edit", {{kEmpty, 300}, {0, 6000}}, {0}, {{0, 6000}}, 6000, 0},
        {"skip then later start", {}, {-500, 500}, {{kEmpty, 300}, {0, 6000}}, 6300, 500},
        {"only empty edits count as none", {{kEmpty, 120}, {kEmpty, 60}}, {-500}, {{500, 5700}}, 5700, -500},
        {"later start keeps a skip's end", {{250, 5850}}, {200}, {{kEmpty, 120}, {0, 6000}}, 6120, 200},
        // A skip longer than the media is cut to the media, never an edit
        // of a negative (wrapped) length.
        {"skip beyond the media", {}, {-20000}, {{10000, 0}}, 6000, -10000},
        {"skip beyond a media edit's end", {{0, 6000}}, {-20000}, {{10000, 0}}, 6000, -10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        MP4TrackId id = 0;
        MP4FileRef file = createWithSoundTrack(dir.file("edits.mp4"), 1000, 10, 1000, &id);
        ASSERT_NE(file, nullptr);
        for (const Edit& e : c.before)
            ASSERT_NE(MP4AddTrackEdit(file, id, 0, e.mediaStart == kEmpty ? MP4_INVALID_TIMESTAMP : e.mediaStart,
                                      e.duration, false),
                      0u);
        for (int64_t offset : c.offsets)
            applyTrackStartOffset(file, id, offset);
        EXPECT_EQ(edits(file, id), c.after) << describe(edits(file, id));
        EXPECT_EQ(readTrackStartOffset(file, id), c.readBack);
        if (c.readBack > -10000) {
            EXPECT_EQ(trackHeaderDuration(file, id), c.headerDuration);
            uint64_t movieDuration = 0;
            EXPECT_TRUE(MP4GetIntegerProperty(file, "moov.mvhd.duration", &movieDuration));
            EXPECT_EQ(movieDuration, c.headerDuration);
        }
        MP4Close(file, 0);
    }
}

// The start offsets of the ffmpeg fixture agree with what ffprobe plays: the
// earliest presentation time honouring the edit lists minus the one without
// them (a B-frame delay, encoder priming, a track that starts late).
TEST(MP4Utilities, StartOffsetsAgreeWithFfprobe)
{
    const std::string path = fixture("file_movie.mp4");
    const std::vector<double> edited = vantrel::test::file::firstPresentationTimes(path, false);
    const std::vector<double> plain = vantrel::test::file::firstPresentationTimes(path, true);
    MP4FileRef file = MP4Read(path.c_str());
    ASSERT_NE(file, nullptr);
    ASSERT_GE(edited.size(), 5u);
    bool sawNegative = false, sawPositive = false;
    for (uint32_t stream = 0; stream < 5; stream++) {
        const MP4TrackId id = MP4FindTrackId(file, uint16_t(stream), nullptr, 0);
        const int64_t offset = readTrackStartOffset(file, id);
        EXPECT_NEAR(double(offset), (edited[stream] - plain[stream]) * 1000.0, 1.0) << "stream " << stream;
        sawNegative |= offset < 0;
        sawPositive |= offset > 0;
    }
    EXPECT_TRUE(sawNegative && sawPositive) << "the fixture lost its edit lists";
    MP4Close(file, 0);
}

TEST(MP4Utilities, ClassifiesHdSizes)
{
    struct Case {
        uint64_t width, height;
        int expected;
    };
    const Case cases[] = {{1920, 1080, 2}, {1280, 720, 1}, {1280, 544, 1}, {960, 720, 1},
                          {720, 576, 0},   {1281, 100, 2}, {640, 721, 2},  {959, 720, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(classifyHdSize(c.width, c.height), c.expected) << c.width << "x" << c.height;
}

TEST(MP4Utilities, LanguageFromPathSuffix)
{
    struct Case {
        const char* path;
        const char* language;
    };
    const Case cases[] = {
        {"/films/movie.en.srt", "English"},   {"/films/movie.rus.srt", "Russian"},
        {"/films/film.French.srt", "French"}, {"/films/movie..srt", "English"},
        {"/films/movie.xx.srt", "Unknown"},   {"/films/movie.Klingonese.srt", "Unknown"},
        {"/films/movie.fre.srt", "French"},   {"/films/movie.Русский.srt", "Unknown"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(languageFromPathSuffix(QString::fromUtf8(c.path)), QString::fromUtf8(c.language)) << c.path;
}

TEST(MP4Utilities, DescribesTheFixtureTracks)
{
    MP4FileRef file = MP4Read(fixture("file_movie.mp4").c_str());
    ASSERT_NE(file, nullptr);
    struct Row {
        const char* format;
        const char* name;
        const char* language;
    };
    // Names by handler type: ffmpeg stores none. Its chapter track has the
    // language field 0 (a QuickTime code), which is no ISO 639-2 code.
    const Row rows[] = {
        {"H.264", "Video Track", "Unknown"},  {"AAC", "Sound Track", "French"},
        {"AC-3", "Sound Track", "English"},   {"ALAC", "Sound Track", "Unknown"},
        {"Tx3g", "Subtitle Track", "Russian"}, {"Text", "Text Track", "Unknown"},
    };
    ASSERT_EQ(MP4GetNumberOfTracks(file, nullptr, 0), std::size(rows));
    for (uint32_t i = 0; i < std::size(rows); i++) {
        const MP4TrackId id = MP4FindTrackId(file, uint16_t(i), nullptr, 0);
        EXPECT_EQ(describeTrackFormat(file, id), QString::fromUtf8(rows[i].format)) << i;
        EXPECT_EQ(describeTrackName(file, id), QString::fromUtf8(rows[i].name)) << i;
        EXPECT_EQ(describeTrackLanguage(file, id), QString::fromUtf8(rows[i].language)) << i;
    }
    // 320 pixels at 32:27.
    EXPECT_EQ(pixelAspectWidth(file, 1), 379);
    // ffmpeg lists the chapter track from every other track's "tref.chap".
    EXPECT_EQ(chapterReferenceTrack(file), 6u);
    EXPECT_EQ(previewReferenceTrack(file), 0u);
    EXPECT_EQ(locateFirstVideoTrack(file), 1u);
    MP4Close(file, 0);
}

TEST(MP4Utilities, WidthFormatAndNamesOfTracksMadeHere)
{
    TempDir dir;
    MP4FileRef file = MP4CreateEx(dir.file("made.mp4").c_str(), 0, 1, 1, nullptr, 0, nullptr, 0);
    ASSERT_NE(file, nullptr);
    const MP4TrackId video = MP4AddH264VideoTrack(file, 25, 1, 720, 576, 0x64, 0, 0x1f, 3);
    ASSERT_EQ(MP4AddPixelAspectRatio(file, video, 32, 27), video);
    EXPECT_EQ(pixelAspectWidth(file, video), 853);

    // An MPEG-4 audio entry whose object type is none of AAC, MP3 or DTS.
    const MP4TrackId audio = MP4AddAudioTrack(file, 48000, 1024, 0x6B);
    EXPECT_EQ(describeTrackFormat(file, audio), QStringLiteral("Unknown"));

    // A Russian name stored as UTF-8 reads back; a Mac OS Roman name too.
    ASSERT_TRUE(MP4SetTrackName(file, audio, "\xD0\x97\xD0\xB2\xD1\x83\xD0\xBA"));
    EXPECT_EQ(describeTrackName(file, audio), QString::fromUtf8("Звук"));
    ASSERT_TRUE(MP4SetTrackName(file, video, "Caf\x8E"));
    EXPECT_EQ(describeTrackName(file, video), QString::fromUtf8("Café"));
    MP4Close(file, 0);
}

TEST(MP4Utilities, NextTrackIdAndChapterReferences)
{
    const TempDir dir;
    const std::string path = copyFixture(dir, "file_movie.mp4");
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    // Deleting the highest track (the chapter text track) lowers the next id.
    ASSERT_TRUE(MP4DeleteTrack(file, 6));
    EXPECT_TRUE(refreshNextTrackId(file));
    uint64_t next = 0;
    EXPECT_TRUE(MP4GetIntegerProperty(file, "moov.mvhd.nextTrackId", &next));
    EXPECT_EQ(next, 6u);

    EXPECT_TRUE(setTrackDisabledFlag(file, 2));
    uint64_t flags = 0;
    EXPECT_TRUE(MP4GetTrackIntegerProperty(file, 2, "tkhd.flags", &flags));
    EXPECT_EQ(flags, 2u);
    EXPECT_TRUE(setTrackEnabledFlag(file, 2));
    EXPECT_TRUE(MP4GetTrackIntegerProperty(file, 2, "tkhd.flags", &flags));
    EXPECT_EQ(flags, 3u);
    MP4Close(file, 0);

    // A file whose tracks list a chapter track and a preview track.
    file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    const MP4TrackId chapters = MP4AddChapterTextTrack(file, 1, 1000);
    const MP4TrackId preview = MP4AddJpegVideoTrack(file, 1000, 1000, 64, 48);
    ASSERT_TRUE(MP4AddTrackReference(file, "tref.chap", preview, 1));
    EXPECT_EQ(chapterReferenceTrack(file), chapters);
    EXPECT_EQ(previewReferenceTrack(file), preview);
    clearChapterReferences(file);
    EXPECT_EQ(chapterReferenceTrack(file), 0u);
    for (uint32_t i = 0; i < MP4GetNumberOfTracks(file, nullptr, 0); i++)
        EXPECT_FALSE(MP4HaveTrackAtom(file, MP4FindTrackId(file, uint16_t(i), nullptr, 0), "tref.chap"));
    MP4Close(file, 0);
}

TEST(MP4Utilities, DataSizeAndEditedDurationOfTheFixture)
{
    const std::string path = fixture("file_movie.mp4");
    MP4FileRef file = MP4Read(path.c_str());
    ASSERT_NE(file, nullptr);
    // ffprobe's sum of the video packet sizes.
    const QJsonArray packets = vantrel::test::file::probe(path, {"-select_streams", "v:0", "-show_entries",
                                                                 "packet=size"})
                                   .value("packets")
                                   .toArray();
    uint64_t sum = 0;
    for (const QJsonValue& p : packets)
        sum += p.toObject().value("size").toString().toULongLong();
    EXPECT_EQ(trackDataSize(file, 1), sum);
    // The late ALAC track: an empty edit of half a second and 3 s of media.
    EXPECT_EQ(editListDuration(file, 4) * 1000 / MP4GetTimeScale(file), 3500u);
    MP4Close(file, 0);
}

// PCM samples share one size: the sum is ffprobe's, and a table that counts
// 0xF0000000 of them is summed at once (a walk over every sample took
// minutes, and a file of a few kilobytes can claim as many).
TEST(MP4Utilities, DataSizeOfSamplesOfOneSize)
{
    const std::string path = fixture("file_pcm.mov");
    const QJsonArray packets =
        vantrel::test::file::probe(path, {"-show_entries", "packet=size"}).value("packets").toArray();
    uint64_t sum = 0;
    for (const QJsonValue& p : packets)
        sum += p.toObject().value("size").toString().toULongLong();
    const uint64_t frameBytes = 4;  // 16-bit stereo
    ASSERT_EQ(sum, 8000 * frameBytes);

    struct Case {
        const char* name;
        uint64_t size;
    };
    for (const Case& c : {Case{"file_pcm.mov", sum}, Case{"file_pcm_huge.mov", 0xF0000000ull * frameBytes}}) {
        SCOPED_TRACE(c.name);
        MP4FileRef file = MP4Read(fixture(c.name).c_str());
        ASSERT_NE(file, nullptr);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(trackDataSize(file, 1), c.size);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        MP4Close(file, 0);
    }
}

}  // namespace
