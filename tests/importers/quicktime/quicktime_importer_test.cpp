// QuickTime movies through the QuickTime importer and the remux driver:
// packets, decoded pictures, start times, chapters and tags as ffmpeg,
// ffprobe and mutagen see them; the tracks and codec records it lists;
// clean apertures from the box writer; damaged tables.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonDocument>
#include <sstream>

#include "framework/model/KRAudioTrack.h"
#include "framework/model/KRChapterTrack.h"
#include "framework/mux/KRMP4Muxer.h"
#include "framework/model/KRMetadata.h"
#include "framework/model/KRSubtitleTrack.h"
#include "framework/model/KRVideoTrack.h"
#include "importers/KRCodecRecords.h"
#include "importers/KRImporterFactory.h"
#include "importers/quicktime/KRQTImporter.h"
#include "tests/importers/remux_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::remux;

class QuickTimeImporter : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        KRImporterFactory::install();
        KRMP4Muxer::install();
    }
};

QUrl urlOf(const std::string& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path));
}


std::vector<std::string> startTimes(const std::string& path)
{
    std::vector<std::string> times;
    for (const QJsonValue& s : streams(path))
        if (s.toObject().value("codec_type").toString() != "data")
            times.push_back(s.toObject().value("start_time").toString().toStdString());
    return times;
}

// mutagen's view of the written tags, item code -> first value.
QJsonObject mutagenTags(const std::string& path)
{
    const CommandResult r = run({"/usr/bin/python3", "-c",
                                 "import json,sys\nfrom mutagen.mp4 import MP4\nf=MP4(sys.argv[1])\n"
                                 "print(json.dumps({k:str(v[0]) for k,v in (f.tags or {}).items()}))",
                                 path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
}

TEST_F(QuickTimeImporter, ARemuxKeepsPacketsPicturesStartTimesChaptersAndTags)
{
    TempDir dir;
    const std::string source = fixture("qtimp_full.mov");
    const std::string out = dir.file("out.m4v");
    const CommandResult r = runDriver({source, out});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // The PCM track is listed but not offered, and the driver says so: the
    // four others are written.
    EXPECT_NE(r.err.find("track 5 (PCM, \"Sound Track\") is left out"), std::string::npos) << r.err;
    const std::vector<std::string> offered = {"0:v:0", "0:a:0", "0:a:1", "0:a:2"};
    EXPECT_EQ(mediaStreamMaps(out), offered);
    for (const std::string& map : offered)
        EXPECT_EQ(packetSumLines(out, {map}), packetSumLines(source, {map})) << map;
    EXPECT_EQ(decodedFrameSums(out, "0:v:0"), decodedFrameSums(source, "0:v:0"));
    std::vector<std::string> sourceStarts = startTimes(source);
    sourceStarts.erase(sourceStarts.begin() + 4);  // the PCM track
    EXPECT_EQ(startTimes(out), sourceStarts);
    // The chapters start and are named as they were (the last one now ends
    // with the movie, not with the chapter track).
    auto startsAndTitles = [](const std::string& path) {
        std::vector<std::string> list = chapters(path);
        for (std::string& chapter : list)
            chapter.erase(chapter.find('|'), chapter.rfind('|') - chapter.find('|'));
        return list;
    };
    EXPECT_EQ(startsAndTitles(out), startsAndTitles(source));
    EXPECT_EQ(startsAndTitles(out).size(), 3u);
    EXPECT_EQ(decodeErrors(out), "");

    const QJsonObject tags = mutagenTags(out);
    EXPECT_EQ(tags.value("\u00a9nam").toString(), "Fixture QuickTime");
    EXPECT_EQ(tags.value("\u00a9ART").toString(), "Some Artist");
    EXPECT_EQ(tags.value("\u00a9cmt").toString(), "A comment");
}

TEST_F(QuickTimeImporter, ListsTracksWithFormatsSizesLayoutsAndChapters)
{
    KRError error;
    auto importer = KRImporterFactory::importerForURL(urlOf(fixture("qtimp_full.mov")), &error);
    ASSERT_TRUE(std::dynamic_pointer_cast<KRQTImporter>(importer));
    const auto& tracks = importer->tracks();
    ASSERT_EQ(tracks.size(), 6u);
    const std::vector<QString> formats = {"H.264", "AAC", "AC-3", "ALAC", "PCM", ""};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(tracks[i]->format(), formats[i]) << i;
        EXPECT_EQ(tracks[i]->Id(), i + 1);
        EXPECT_EQ(tracks[i]->duration(), 6000u) << i;
        EXPECT_EQ(tracks[i]->muxerHelper()->importer.lock(), importer);
    }

    auto* video = dynamic_cast<KRVideoTrack*>(tracks[0].get());
    ASSERT_TRUE(video);
    EXPECT_EQ(video->width(), 720u);
    EXPECT_EQ(video->height(), 480u);
    EXPECT_EQ(video->hSpacing(), 32u);  // -aspect 16:9 over 720x480
    EXPECT_EQ(video->vSpacing(), 27u);
    EXPECT_NEAR(video->trackWidth(), 853.33, 0.5);  // the clean-aperture size
    EXPECT_EQ(video->trackHeight(), 480);

    auto* ac3 = dynamic_cast<KRAudioTrack*>(tracks[2].get());
    ASSERT_TRUE(ac3);
    EXPECT_EQ(ac3->channels(), 6u);
    EXPECT_EQ(dynamic_cast<KRAudioTrack*>(tracks[1].get())->channels(), 1u);

    auto* chapters = dynamic_cast<KRChapterTrack*>(tracks[5].get());
    ASSERT_TRUE(chapters);
    ASSERT_EQ(chapters->chapterCount(), 3);
    EXPECT_EQ(chapters->chapterAtIndex(1)->title(), "Middle part");
    EXPECT_EQ(chapters->chapterAtIndex(1)->timestamp(), 2000u);
    EXPECT_EQ(chapters->chapterAtIndex(2)->title(), "Конец");
    EXPECT_EQ(chapters->chapterAtIndex(2)->timestamp(), 4500u);

    ASSERT_TRUE(importer->metadata());
    EXPECT_EQ(importer->metadata()->tagsDict().value("Name").toString(), "Fixture QuickTime");
    EXPECT_EQ(importer->metadata()->tagsDict().value("Comments").toString(), "A comment");
}

TEST_F(QuickTimeImporter, CodecRecordsComeFromTheSampleDescriptions)
{
    auto importer = createImporter<KRQTImporter>(urlOf(fixture("qtimp_full.mov")), nullptr);
    ASSERT_TRUE(importer);
    for (const auto& track : importer->tracks())
        track->setSourceId(track->Id());
    const auto& tracks = importer->tracks();

    // avcC as the image description holds it: version 1, High profile.
    const QByteArray avc = importer->magicCookieForTrack(*tracks[0]);
    ASSERT_GE(avc.size(), 8);
    EXPECT_EQ(uint8_t(avc[0]), 1);
    EXPECT_EQ(uint8_t(avc[1]), 100);
    EXPECT_EQ(importer->timescaleForTrack(*tracks[0]), 24000u);

    // The AudioSpecificConfig from the descriptor in the "wave" box: AAC LC,
    // 48 kHz, one channel (and the encoder's SBR signalling after it).
    EXPECT_EQ(importer->magicCookieForTrack(*tracks[1]).left(2).toHex(), "1188");
    EXPECT_EQ(importer->timescaleForTrack(*tracks[1]), 48000u);

    // AC-3 from the 5.1 layout and the rate, not from the stream.
    KRAc3Config ac3;
    ASSERT_TRUE(readAc3ConfigRecord(importer->magicCookieForTrack(*tracks[2]), &ac3));
    EXPECT_EQ(ac3, (KRAc3Config{0, 8, 0, 7, 1, 15}));

    // ALAC: the cookie without the "frma" and box headers before it and the
    // terminator after it.
    const QByteArray alac = importer->magicCookieForTrack(*tracks[3]);
    EXPECT_EQ(alac.size(), 24);
    EXPECT_EQ(importer->timescaleForTrack(*tracks[3]), 44100u);

    // PCM: little-endian signed 16-bit mono.
    const KRAudioStreamDescription pcm = importer->audioDescriptionForTrack(*tracks[4]);
    EXPECT_EQ(pcm.sampleRate, 48000);
    EXPECT_EQ(pcm.formatID, qtFourCC("lpcm"));
    EXPECT_EQ(pcm.formatFlags, 4u | 8u);
    EXPECT_EQ(pcm.bytesPerFrame, 2u);
    EXPECT_EQ(pcm.channelsPerFrame, 1u);
    EXPECT_EQ(pcm.bitsPerChannel, 16u);
    EXPECT_TRUE(importer->magicCookieForTrack(*tracks[4]).isEmpty());
    EXPECT_EQ(importer->audioDescriptionForTrack(*tracks[0]).formatID, 0u);
}

TEST_F(QuickTimeImporter, CleanAperturesAndPixelAspectsFromTheBoxWriter)
{
    auto importer = createImporter<KRQTImporter>(urlOf(fixture("qtimp_clap.mov")), nullptr);
    ASSERT_TRUE(importer);
    auto* video = dynamic_cast<KRVideoTrack*>(importer->tracks()[0].get());
    ASSERT_TRUE(video);
    EXPECT_EQ(video->cleanApertureWidthN, 704u);
    EXPECT_EQ(video->cleanApertureWidthD, 1u);
    EXPECT_EQ(video->cleanApertureHeightN, 472u);
    EXPECT_EQ(video->horizOffN, 3u);
    EXPECT_EQ(video->horizOffD, 2u);
    EXPECT_EQ(video->vertOffN, 0xFFFFFFFCu);
    EXPECT_EQ(video->hSpacing(), 0u);  // the aspect box became "free"

    // No "pasp" or "clap", a clean aperture of 640x480 over 720x480.
    importer = createImporter<KRQTImporter>(urlOf(fixture("qtimp_clef640.mov")), nullptr);
    ASSERT_TRUE(importer);
    video = dynamic_cast<KRVideoTrack*>(importer->tracks()[0].get());
    ASSERT_TRUE(video);
    EXPECT_EQ(video->trackWidth(), 640);
    EXPECT_EQ(video->hSpacing(), 8u);
    EXPECT_EQ(video->vSpacing(), 9u);
}

TEST_F(QuickTimeImporter, SmallTablesOfTheDescriptions)
{
    struct Aspect {
        uint64_t cleanWidth, cleanHeight, width, height, h, v;
    };
    for (const Aspect& a : {Aspect{640, 480, 720, 480, 8, 9}, Aspect{853, 480, 720, 480, 853, 720},
                            Aspect{1, 1, 1, 0, 0, 0}, Aspect{100000, 1, 1, 1, 50000, 1}}) {
        const auto [h, v] = KRQTImporter::pixelAspect(a.cleanWidth, a.cleanHeight, a.width, a.height);
        EXPECT_EQ(h, a.h) << a.cleanWidth;
        EXPECT_EQ(v, a.v) << a.cleanWidth;
    }

    struct Language {
        uint16_t code;
        const char* name;
    };
    // QuickTime codes first, then three packed letters ("fra": 6, 18, 1).
    for (const Language& l : {Language{0, "English"}, Language{1, "French"},
                              Language{uint16_t(6 << 10 | 18 << 5 | 1), "French"}, Language{0x7FFF, "Unknown"}})
        EXPECT_EQ(KRQTImporter::languageForCode(l.code), l.name) << l.code;

    struct Format {
        uint32_t code;
        const char* name;
    };
    for (const Format& f : {Format{qtFourCC("mp4a"), "AAC"}, Format{0x6D730055, "MP3"}, Format{0x6D732000, "AC-3"},
                            Format{qtFourCC("twos"), "PCM"}, Format{qtFourCC("tmcd"), "TimeCode"},
                            Format{qtFourCC("hvc1"), "Unknown"}})
        EXPECT_EQ(KRQTImporter::formatForDataFormat(f.code), f.name) << f.name;

    // "ms" 0x20 0x00 at 44100 Hz with a 5.1 layout.
    QTSampleDescription ac3;
    ac3.dataFormat = 0x6D732000;
    ac3.sampleRate = 44100;
    ac3.channels = 6;
    KRAc3Config config;
    ASSERT_TRUE(readAc3ConfigRecord(KRQTImporter::ac3RecordFromLayout(ac3), &config));
    EXPECT_EQ(config.fscod, 1u);
    EXPECT_EQ(config.acmod, 7u);
    EXPECT_EQ(config.lfeon, 1u);
    EXPECT_EQ(config.bitRateCode, 15u);
    ac3.channels = 0;
    EXPECT_TRUE(KRQTImporter::ac3RecordFromLayout(ac3).isEmpty());
}

// The presentation times of one stream's packets, in its time base.
std::vector<std::string> presentationTimes(const std::string& path, int index)
{
    std::vector<std::string> times;
    for (const std::string& packet : packetTimes(path, index))
        times.push_back(packet.substr(0, packet.find('|')));
    return times;
}

// Reordered pictures keep their place whatever the display offsets and
// edits: all a frame or more with an edit that starts a frame in, the same
// without an edit list (the smallest offset is a frame: nothing moves, and
// no edit says otherwise), and negative offsets with and without an edit
// list (the samples go out later by the smallest, and the edit follows).
// ffprobe sees the same start times and presentation times as in the
// source, and no written edit starts before the media.
TEST_F(QuickTimeImporter, DisplayOffsetsAndEditsKeepEveryPictureInPlace)
{
    struct Case {
        const char* name;
        size_t pictures;
        bool keepsOffsets;  // the written offsets are the source's
    };
    const Case cases[] = {
        {"qtimp_lateoffsets.mov", 50, true},
        {"qtimp_noedits.mov", 50, true},
        {"qtimp_negative.mov", 50, false},
        {"qtimp_negative_noedits.mov", 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string source = fixture(c.name);
        const std::string out = dir.file("out.mp4");
        const CommandResult r = runDriver({source, out});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> pictures = decodedFrameSums(out, "0:v:0");
        EXPECT_EQ(pictures.size(), c.pictures);
        EXPECT_EQ(pictures, decodedFrameSums(source, "0:v:0"));
        EXPECT_EQ(startTimes(out), startTimes(source));
        EXPECT_EQ(presentationTimes(out, 0), presentationTimes(source, 0));
        EXPECT_EQ(decodeErrors(out), "");

        MP4FileRef file = MP4Read(out.c_str());
        ASSERT_NE(file, nullptr);
        for (MP4TrackId track = 1; track <= MP4GetNumberOfTracks(file, nullptr, 0); ++track)
            for (const Edit& edit : edits(file, track))
                EXPECT_TRUE(edit.mediaStart >= 0 || uint32_t(edit.mediaStart) == 0xFFFFFFFFu)
                    << track << ": " << describe(edits(file, track));
        MP4FileRef from = MP4Read(source.c_str());
        ASSERT_NE(from, nullptr);
        auto smallestOffset = [](MP4FileRef f) {
            int64_t smallest = INT64_MAX;
            for (MP4SampleId id = 1; id <= MP4GetTrackNumberOfSamples(f, 1); ++id)
                smallest = std::min(smallest, int64_t(int32_t(uint32_t(MP4GetSampleRenderingOffset(f, 1, id)))));
            return smallest;
        };
        if (c.keepsOffsets)
            EXPECT_EQ(smallestOffset(file), smallestOffset(from));
        else
            EXPECT_EQ(smallestOffset(file), 0);
        MP4Close(from, 0);
        MP4Close(file, 0);
    }
}

// ffmpeg writes subtitles tagged "text" as a QuickTime text track, which is
// not the movie's chapter track: it gives no track, and that is said. The
// same samples in a subtitle ("sbtl") track are a "Text" track, which goes
// into the MP4 file as timed text with its cues where they were.
TEST_F(QuickTimeImporter, TextSubtitlesAsTextAndAsSubtitleTracks)
{
    TempDir dir;
    const CommandResult text = runDriver({fixture("qtimp_text.mov"), dir.file("text.mp4")});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.err.find("text track 2 is not the movie's chapter track"), std::string::npos) << text.err;
    EXPECT_EQ(mediaStreamMaps(dir.file("text.mp4")), std::vector<std::string>{"0:v:0"});

    auto importer = createImporter<KRQTImporter>(urlOf(fixture("qtimp_sbtltext.mov")), nullptr);
    ASSERT_TRUE(importer);
    ASSERT_EQ(importer->tracks().size(), 2u);
    EXPECT_EQ(importer->tracks()[1]->format(), "Text");
    EXPECT_TRUE(dynamic_cast<KRSubtitleTrack*>(importer->tracks()[1].get()));
    EXPECT_EQ(importer->tracks()[1]->language(), "English");

    const std::string out = dir.file("sbtl.mp4");
    const CommandResult r = runDriver({fixture("qtimp_sbtltext.mov"), out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(mediaStreamMaps(out), (std::vector<std::string>{"0:v:0", "0:s:0"}));
    EXPECT_EQ(streams(out)[1].toObject().value("codec_tag_string").toString(), "tx3g");
    const CommandResult srt = run({"ffmpeg", "-v", "error", "-i", out, "-map", "0:s:0", "-f", "srt", "-"});
    ASSERT_EQ(srt.exitCode, 0) << srt.err;
    EXPECT_NE(srt.out.find("00:00:00,500 --> 00:00:01,500"), std::string::npos) << srt.out;
    EXPECT_NE(srt.out.find("First line"), std::string::npos) << srt.out;
    EXPECT_NE(srt.out.find("00:00:02,000 --> 00:00:03,000"), std::string::npos) << srt.out;
    EXPECT_NE(srt.out.find("Second line"), std::string::npos) << srt.out;
}

// A sample size beyond the file ends that track's samples before anything
// is allocated for it; the save still ends, with the samples before it.
TEST_F(QuickTimeImporter, ASampleLargerThanTheFileIsNotRead)
{
    TempDir dir;
    const std::string out = dir.file("out.mp4");
    const CommandResult r = runDriver({fixture("qtimp_hugesample.mov"), out});
    // Written, with the loss as a warning.
    ASSERT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("vantrel-remux: warning: \"qtimp_hugesample.mov\" could not be read whole: track 1 ends "
                         "at sample 5 of 50, which is larger than the file. The tracks keep what was read.\n"),
              std::string::npos)
        << r.err;
    MP4FileRef file = MP4Read(out.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(MP4GetTrackNumberOfSamples(file, 1), 4u);
    MP4Close(file, 0);
}

// A movie cut off in its media data: the pictures that are there are
// written, and the rest is reported missing.
TEST_F(QuickTimeImporter, AMovieCutShortIsWrittenWithAWarning)
{
    TempDir dir;
    const std::string out = dir.file("out.mp4");
    const CommandResult r = runDriver({fixture("qtimp_cut.mov"), out});
    ASSERT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("vantrel-remux: warning: \"qtimp_cut.mov\" could not be read whole: track 1 ends at sample "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(" of 50, which could not be read."), std::string::npos) << r.err;
    const std::vector<std::string> written = packetDataSums(out, "0:v:0");
    const std::vector<std::string> whole = packetDataSums(fixture("qtimp_plain.mov"), "0:v:0");
    ASSERT_EQ(whole.size(), 50u);
    EXPECT_GT(written.size(), 10u);
    ASSERT_LT(written.size(), 50u);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), whole.begin()));
    EXPECT_EQ(decodeErrors(out), "");
}

// A table that gives all samples one size holds no entries, so its count
// can say billions in a small file: the movie counts only the samples that
// fit in the file, and listing and reading end.
TEST_F(QuickTimeImporter, ASampleCountBeyondTheFileIsBounded)
{
    const std::string source = fixture("qtimp_hugecount.mov");
    const uint64_t fileSize = uint64_t(QFileInfo(QString::fromStdString(source)).size());
    auto importer = createImporter<KRQTImporter>(urlOf(source), nullptr);
    ASSERT_TRUE(importer);
    ASSERT_FALSE(importer->tracks().empty());
    EXPECT_LE(importer->tracks()[0]->dataLength(), fileSize);

    TempDir dir;
    const std::string out = dir.file("out.mp4");
    runDriver({source, out});
    if (MP4FileRef file = MP4Read(out.c_str())) {
        EXPECT_LE(MP4GetTrackNumberOfSamples(file, 1), fileSize / 248);
        MP4Close(file, 0);
    }
}

// Edit durations in a movie time scale of 0 mean nothing: none is copied.
TEST_F(QuickTimeImporter, AMovieTimeScaleOfZeroCopiesNoEdits)
{
    TempDir dir;
    const std::string out = dir.file("out.mp4");
    ASSERT_EQ(runDriver({fixture("qtimp_zeroscale.mov"), out}).exitCode, 0);
    MP4FileRef file = MP4Read(out.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(MP4GetTrackNumberOfSamples(file, 1), 50u);
    EXPECT_TRUE(edits(file, 1).empty()) << describe(edits(file, 1));
    MP4Close(file, 0);

    // The same movie with its time scale copies its edit, rescaled to 600.
    ASSERT_EQ(runDriver({fixture("qtimp_plain.mov"), dir.file("plain.mp4")}).exitCode, 0);
    file = MP4Read(dir.file("plain.mp4").c_str());
    ASSERT_EQ(edits(file, 1).size(), 1u);
    EXPECT_EQ(edits(file, 1)[0].duration, 1200u);
    MP4Close(file, 0);
}

// The movie layer reads the boxes of a description from its own bytes: a
// box whose size runs past them, or is smaller than its header, ends the
// run; a description too short for its kind is refused.
TEST_F(QuickTimeImporter, DescriptionsAreReadWithinTheirBytes)
{
    const QByteArray pasp = QByteArray::fromHex("00000010 70617370 00000020 0000001b");
    const QByteArray tooLong = QByteArray::fromHex("00000100 636c6170 00000000");
    const QByteArray tooShort = QByteArray::fromHex("00000004 66726565");
    struct Case {
        const char* name;
        QByteArray bytes;
        std::vector<uint32_t> types;
    };
    const Case cases[] = {
        {"one box", pasp, {qtFourCC("pasp")}},
        {"a box past the end after one", pasp + tooLong, {qtFourCC("pasp")}},
        {"a size below the header", tooShort + pasp, {}},
        {"a terminator", QByteArray(4, '\0') + pasp, {}},
        {"nothing", QByteArray(), {}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> types;
        for (const auto& [type, payload] : qtReadBoxes(c.bytes, 0))
            types.push_back(type);
        EXPECT_EQ(types, c.types) << c.name;
    }
    EXPECT_EQ(qtReadBoxes(pasp, 0)[qtFourCC("pasp")].toHex(), "000000200000001b");

    // An image description needs its 86 bytes, a sound description its 36
    // (52 and 72 for versions 1 and 2).
    QTSampleDescription description;
    QByteArray entry(85, '\0');
    EXPECT_FALSE(qtReadSampleDescription(qtFourCC("vide"), entry, &description));
    entry.append('\0');
    EXPECT_TRUE(qtReadSampleDescription(qtFourCC("vide"), entry, &description));
    QByteArray sound(36, '\0');
    sound[16] = 0;
    sound[17] = 2;  // version 2
    EXPECT_FALSE(qtReadSampleDescription(qtFourCC("soun"), sound, &description));
    sound.append(QByteArray(36, '\0'));
    EXPECT_TRUE(qtReadSampleDescription(qtFourCC("soun"), sound, &description));
    EXPECT_EQ(description.soundVersion, 2);
}

TEST_F(QuickTimeImporter, AFileThatIsNoMovieIsRefusedWithAnError)
{
    TempDir dir;
    const std::string path = dir.file("not.mov");
    writeFile(path, std::string("this is no movie at all"));
    KRError error;
    EXPECT_FALSE(KRImporterFactory::importerForURL(urlOf(path), &error));
    EXPECT_EQ(error.code(), 100);
    EXPECT_EQ(error.localizedDescription(), "The movie could not be opened.");
}

}  // namespace
