// MPEG transport streams through the transport-stream importer and the
// remux driver: decoded pictures and sound, start offsets, the codec
// records as ffprobe reads them, joined and wrapping timestamps; the
// timeline of a track and the frames of a packet as tables.
#include <gtest/gtest.h>

#include <sstream>

#include "framework/model/KRAudioTrack.h"
#include "framework/model/KRFile.h"
#include "framework/mux/KRMP4Muxer.h"
#include "framework/model/KRVideoTrack.h"
#include "importers/KRCodecRecords.h"
#include "importers/KRImporterFactory.h"
#include "importers/mpegts/KRAVFImporter.h"
#include "importers/quicktime/QTMovie.h"
#include "tests/importers/remux_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::remux;

class TransportStreamImporter : public testing::Test {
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


QJsonObject stream(const std::string& path, int index)
{
    return streams(path)[index].toObject();
}

double startTime(const std::string& path, int index)
{
    return stream(path, index).value("start_time").toString().toDouble();
}

// Every packet's decoding time follows the one before by that one's
// duration, give or take `slack` (time-base units); answers the places
// where it does not.
std::vector<std::string> timelineBreaks(const std::string& path, int index, long slack)
{
    std::vector<std::string> breaks;
    long previousEnd = 0;
    bool first = true;
    for (const std::string& packet : packetTimes(path, index)) {
        long pts = 0, dts = 0, duration = 0, size = 0;
        char bar = 0;
        std::istringstream fields(packet);
        fields >> pts >> bar >> dts >> bar >> duration >> bar >> size;
        if (!first && std::labs(dts - previousEnd) > slack)
            breaks.push_back(packet + " after an end of " + std::to_string(previousEnd));
        previousEnd = dts + duration;
        first = false;
    }
    return breaks;
}

TEST_F(TransportStreamImporter, BothPacketSizesGiveTheSourcesPicturesSoundAndOffsets)
{
    for (const char* name : {"tsimp_192.m2ts", "tsimp_188.mts"}) {
        SCOPED_TRACE(name);
        const std::string source = fixture(name);
        KRError error;
        auto importer = KRImporterFactory::importerForURL(urlOf(source), &error);
        ASSERT_TRUE(std::dynamic_pointer_cast<KRAVFImporter>(importer));
        ASSERT_EQ(importer->tracks().size(), 3u);
        EXPECT_EQ(importer->tracks()[0]->format(), "H.264");
        EXPECT_EQ(importer->tracks()[1]->format(), "AC-3");
        EXPECT_EQ(importer->tracks()[2]->format(), "AAC");
        EXPECT_EQ(importer->tracks()[0]->duration(), 5000u);
        auto* video = dynamic_cast<KRVideoTrack*>(importer->tracks()[0].get());
        ASSERT_TRUE(video);
        EXPECT_EQ(video->width(), 640u);
        EXPECT_EQ(video->height(), 360u);

        TempDir dir;
        const std::string out = dir.file("out.mp4");
        const CommandResult r = runDriver({source, out});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(decodeErrors(out), "");
        EXPECT_EQ(decodedFrameSums(out, "0:v:0"), decodedFrameSums(source, "0:v:0"));
        EXPECT_EQ(decodedFrameSums(out, "0:a:0"), decodedFrameSums(source, "0:a:0"));
        EXPECT_EQ(decodedFrameSums(out, "0:a:1"), decodedFrameSums(source, "0:a:1"));

        // ffprobe reads the records: High profile from the avcC, AAC LC at
        // 48 kHz in one channel from the AudioSpecificConfig.
        EXPECT_EQ(stream(out, 0).value("profile").toString(), "High");
        EXPECT_EQ(stream(out, 0).value("width").toInt(), 640);
        EXPECT_EQ(stream(out, 2).value("profile").toString(), "LC");
        EXPECT_EQ(stream(out, 2).value("sample_rate").toString(), "48000");
        EXPECT_EQ(stream(out, 2).value("channels").toInt(), 1);

        // The audio starts before the video by as much as in the source,
        // within a frame.
        for (int audio : {1, 2}) {
            const double offset = startTime(out, 0) - startTime(out, audio);
            const double sourceOffset = startTime(source, 0) - startTime(source, audio);
            EXPECT_NEAR(offset, sourceOffset, 0.04) << audio;
        }
        EXPECT_TRUE(timelineBreaks(out, 0, 0).empty());
    }
}

// Two streams joined with cat: the second one's times start again, and the
// written tracks go on from where the first one ended.
TEST_F(TransportStreamImporter, JoinedStreamsGoOnWithoutAGapOrAnOverlap)
{
    TempDir dir;
    const std::string source = fixture("tsimp_joined.m2ts");
    const std::string out = dir.file("out.mp4");
    const CommandResult r = runDriver({source, out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("We found a timestamp discontinuity"), std::string::npos) << r.err;

    const std::vector<std::string> pictures = decodedFrameSums(out, "0:v:0");
    EXPECT_EQ(pictures.size(), 250u);
    EXPECT_EQ(pictures, decodedFrameSums(source, "0:v:0"));
    EXPECT_EQ(decodedFrameSums(out, "0:a:0"), decodedFrameSums(source, "0:a:0"));

    // Video at 90000 (3600 a picture), AC-3 and AAC at 48000 (1536 and 1024
    // a frame): no step is off by more than one frame, and none at all
    // within each half.
    const long frames[] = {3600, 1536, 1024};
    for (int index = 0; index < 3; ++index) {
        const std::vector<std::string> breaks = timelineBreaks(out, index, frames[index]);
        EXPECT_TRUE(breaks.empty()) << index << ": " << breaks.front();
        EXPECT_LE(timelineBreaks(out, index, 0).size(), 1u) << index;
    }
    // Both halves play: the movie is twice as long.
    EXPECT_NEAR(stream(out, 0).value("duration").toString().toDouble(), 10.0, 0.05);
}

// Times that pass 2^33 two seconds in are carried on, not taken as a jump.
TEST_F(TransportStreamImporter, TimesThatWrapAt33BitsStayOneTimeline)
{
    TempDir dir;
    const std::string out = dir.file("out.mp4");
    const CommandResult r = runDriver({fixture("tsimp_wrap.m2ts"), out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("discontinuity"), std::string::npos) << r.err;
    EXPECT_EQ(decodedFrameSums(out, "0:v:0"), decodedFrameSums(fixture("tsimp_192.m2ts"), "0:v:0"));
    for (int index = 0; index < 3; ++index)
        EXPECT_TRUE(timelineBreaks(out, index, 0).empty()) << index;
    EXPECT_NEAR(stream(out, 0).value("duration").toString().toDouble(), 5.0, 0.05);
}

// The AC-3 track written twice (as beside its conversion): both written
// tracks of the one source track get the edits, so both start where the
// source's sound did.
TEST_F(TransportStreamImporter, EveryWrittenTrackOfASourceGetsItsEdits)
{
    TempDir dir;
    const std::string source = fixture("tsimp_192.m2ts");
    const std::string out = dir.file("out.mp4");
    {
        KRError error;
        auto importer = KRImporterFactory::importerForURL(urlOf(source), &error);
        ASSERT_TRUE(importer);
        auto file = std::make_shared<KRFile>();
        const KRTrackRef ac3 = importer->tracks()[1];
        const KRTrackRef again = ac3->copy();
        file->addTrack(importer->tracks()[0]);
        file->addTrack(ac3);
        file->addTrack(again);
        ASSERT_TRUE(file->writeToUrl(urlOf(out), QVariantMap(), &error)) << error.localizedDescription().toStdString();
    }
    MP4FileRef file = MP4Read(out.c_str());
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(MP4GetNumberOfTracks(file, nullptr, 0), 3u);
    const std::vector<Edit> first = edits(file, 2);
    const std::vector<Edit> second = edits(file, 3);
    MP4Close(file, 0);
    ASSERT_EQ(first.size(), 2u) << describe(first);  // the wait, then the sound
    EXPECT_EQ(uint32_t(first[0].mediaStart), 0xFFFFFFFFu);  // empty
    EXPECT_EQ(second, first) << describe(second);
    EXPECT_EQ(decodedFrameSums(out, "0:a:1"), decodedFrameSums(out, "0:a:0"));
}

TEST_F(TransportStreamImporter, TheCodecRecordsComeFromTheFirstFrames)
{
    auto importer = createImporter<KRAVFImporter>(urlOf(fixture("tsimp_192.m2ts")), nullptr);
    ASSERT_TRUE(importer);
    for (const auto& track : importer->tracks())
        track->setSourceId(track->Id());
    const auto& tracks = importer->tracks();
    const QByteArray avc = importer->magicCookieForTrack(*tracks[0]);
    ASSERT_GE(avc.size(), 8);
    EXPECT_EQ(uint8_t(avc[0]), 1);
    EXPECT_EQ(uint8_t(avc[1]), 100);  // High
    EXPECT_EQ(importer->timescaleForTrack(*tracks[0]), 90000u);

    KRAc3Config ac3;
    ASSERT_TRUE(readAc3ConfigRecord(importer->magicCookieForTrack(*tracks[1]), &ac3));
    EXPECT_EQ(ac3.fscod, 0u);
    EXPECT_EQ(ac3.bitRateCode, 10u);  // 192 kbit/s
    EXPECT_EQ(importer->timescaleForTrack(*tracks[1]), 48000u);
    EXPECT_EQ(importer->magicCookieForTrack(*tracks[2]).toHex(), "1188");
}

TEST_F(TransportStreamImporter, AFileThatIsNoStreamGivesAnImporterWithoutTracks)
{
    TempDir dir;
    const std::string path = dir.file("clip.M2TS");
    writeFile(path, std::string(4000, 'x'));
    KRError error;
    auto importer = KRImporterFactory::importerForURL(urlOf(path), &error);
    ASSERT_TRUE(std::dynamic_pointer_cast<KRAVFImporter>(importer));
    EXPECT_TRUE(importer->tracks().empty());
    EXPECT_EQ(error.code(), 0);
    EXPECT_NE(runDriver({path, dir.file("out.mp4")}).exitCode, 0);
}

// Pictures larger than the 200 KiB pieces libavformat hands out of a PES
// packet without a length: each is one sample, with the times of ffmpeg's
// own copy, and the pictures decode as the source's.
TEST_F(TransportStreamImporter, APictureLargerThanAPieceIsOneSample)
{
    TempDir dir;
    const std::string source = fixture("tsimp_bigpictures.m2ts");
    const std::string out = dir.file("out.mp4");
    const CommandResult r = runDriver({source, out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("discontinuity"), std::string::npos) << r.err;
    EXPECT_EQ(decodeErrors(out), "");
    EXPECT_EQ(decodedFrameSums(out, "0:v:0"), decodedFrameSums(source, "0:v:0"));
    EXPECT_EQ(decodedFrameSums(out, "0:a:0"), decodedFrameSums(source, "0:a:0"));

    const std::string copy = dir.file("copy.mp4");
    const CommandResult copied =
        run({"ffmpeg", "-v", "error", "-i", source, "-map", "0", "-c", "copy", copy});
    ASSERT_EQ(copied.exitCode, 0) << copied.err;
    // "pts|dts|duration" of each picture from the first one's time (the
    // sizes differ by the access unit delimiters, which MP4 samples leave
    // out; the sound's lead is written as an edit here, in the times there).
    auto times = [](const std::string& path) {
        std::vector<std::string> list;
        long first = 0;
        for (const std::string& packet : packetTimes(path, 0)) {
            long pts = 0, dts = 0, duration = 0;
            char bar = 0;
            std::istringstream fields(packet);
            fields >> pts >> bar >> dts >> bar >> duration;
            if (list.empty())
                first = pts;
            list.push_back(std::to_string(pts - first) + "|" + std::to_string(dts - first) + "|" +
                           std::to_string(duration));
        }
        return list;
    };
    const std::vector<std::string> written = times(out);
    EXPECT_EQ(written.size(), 12u);
    EXPECT_EQ(written, times(copy));
    for (const std::string& packet : packetTimes(out, 0))
        EXPECT_GT(std::stol(packet.substr(packet.rfind('|') + 1)), 200 * 1024) << packet;
}

// A second program begins after the 7 s that libavformat looks at (the
// first one's pictures carry no parameter sets, so the listing reads on
// into it): its streams are not tracks of the file and are left out, and
// the first program's sound is read as it is.
TEST_F(TransportStreamImporter, AProgramThatBeginsLateIsLeftOut)
{
    const std::string source = fixture("tsimp_lateprogram.mts");
    KRError error;
    auto importer = KRImporterFactory::importerForURL(urlOf(source), &error);
    ASSERT_TRUE(std::dynamic_pointer_cast<KRAVFImporter>(importer));
    ASSERT_EQ(importer->tracks().size(), 2u);
    EXPECT_EQ(importer->tracks()[0]->format(), "H.264");
    EXPECT_EQ(importer->tracks()[0]->Id(), 256u);
    EXPECT_EQ(importer->tracks()[1]->format(), "AAC");
    EXPECT_EQ(importer->tracks()[1]->Id(), 257u);

    TempDir dir;
    const std::string out = dir.file("out.mp4");
    {
        auto file = std::make_shared<KRFile>();
        file->addTrack(importer->tracks()[1]);
        ASSERT_TRUE(file->writeToUrl(urlOf(out), QVariantMap(), &error)) << error.localizedDescription().toStdString();
    }
    const std::vector<std::string> sound = decodedFrameSums(out, "0:a:0");
    EXPECT_GT(sound.size(), 500u);  // 12 s of 1024-sample frames at 48 kHz
    EXPECT_EQ(sound, decodedFrameSums(source, "0:a:0"));
}

// The timeline of one track: decoding steps become durations; a step back,
// none at all, or one longer than the limit is a jump, after which the
// timeline goes on from the end of the sample before.
TEST(TransportStreamTimeline, StepsBecomeDurationsAndJumpsAreCarriedOn)
{
    struct Case {
        const char* name;
        std::vector<int64_t> decodeTimes;
        std::vector<int64_t> durations;   // of every sample but the last
        std::vector<int64_t> outputTimes;
        size_t discontinuities;
    };
    const Case cases[] = {
        {"steady", {0, 3600, 7200, 10800}, {3600, 3600, 3600}, {0, 3600, 7200, 10800}, 0},
        {"uneven", {0, 3600, 9000}, {3600, 5400}, {0, 3600, 9000}, 0},
        {"back", {0, 3600, 7200, 100, 3700}, {3600, 3600, 3600, 3600}, {0, 3600, 7200, 10800, 14400}, 1},
        {"repeated", {0, 3600, 3600}, {3600, 3600}, {0, 3600, 7200}, 1},
        {"beyond the limit", {0, 3600, 500000, 503600}, {3600, 3600, 3600}, {0, 3600, 7200, 10800}, 1},
    };
    for (const Case& c : cases) {
        AVFDemuxHelper helper(90000, 90000);
        std::vector<int64_t> durations;
        std::vector<int64_t> outputs;
        for (int64_t decode : c.decodeTimes) {
            AVFDemuxHelper::Timing timing;
            if (const auto before = helper.addSample(decode, decode + 1800, &timing))
                durations.push_back(*before);
            outputs.push_back(timing.outputDecodeTime);
            EXPECT_EQ(timing.presentationOffset, 1800) << c.name;
        }
        EXPECT_EQ(durations, c.durations) << c.name;
        EXPECT_EQ(outputs, c.outputTimes) << c.name;
        EXPECT_EQ(helper.discontinuities().size(), c.discontinuities) << c.name;
        helper.finish(helper.lastDuration(0));
        EXPECT_EQ(helper.endTime(), outputs.back() + 1800 + durations.back()) << c.name;
        EXPECT_EQ(helper.firstPresentation(), 1800) << c.name;
    }
}

// However many jumps a stream holds, each is kept, and the correction of a
// time is that of the last jump before it.
TEST(TransportStreamTimeline, EveryJumpIsKept)
{
    AVFDemuxHelper helper(90000, 90000);
    AVFDemuxHelper::Timing timing;
    for (int64_t i = 0; i < 500; ++i) {
        helper.addSample(0, 0, &timing);  // every stream starts again at 0
        EXPECT_EQ(timing.outputDecodeTime, i);
    }
    ASSERT_EQ(helper.discontinuities().size(), 499u);
    EXPECT_EQ(helper.correctionBefore(0), 0);
    EXPECT_EQ(helper.correctionBefore(1), -499);
}

TEST(TransportStreamFrames, FramesOfAPacketAreCheckedAgainstIt)
{
    const auto asset = AVFAsset::assetWithPath(QString::fromStdString(fixture("tsimp_192.m2ts")));
    ASSERT_EQ(asset->tracks().size(), 3u);
    const QByteArray ac3 = asset->tracks()[1].firstFrame;
    const QByteArray adts = asset->tracks()[2].firstFrame;
    ASSERT_EQ(ac3.size(), 768);  // 192 kbit/s at 48 kHz
    ASSERT_GE(adts.size(), 8);
    const size_t adtsHeader = 7;

    struct Case {
        const char* name;
        uint32_t subType;
        QByteArray packet;
        std::vector<std::pair<size_t, size_t>> frames;
    };
    const Case cases[] = {
        {"two AC-3 frames", qtFourCC("ac-3"), ac3 + ac3, {{0, 768}, {768, 768}}},
        {"an AC-3 frame and a cut one", qtFourCC("ac-3"), ac3 + ac3.left(100), {{0, 768}}},
        {"a cut AC-3 frame", qtFourCC("ac-3"), ac3.left(700), {}},
        {"two ADTS frames", qtFourCC("aac "), adts + adts,
         {{adtsHeader, size_t(adts.size()) - adtsHeader},
          {size_t(adts.size()) + adtsHeader, size_t(adts.size()) - adtsHeader}}},
        {"a cut ADTS frame", qtFourCC("aac "), adts.left(adts.size() - 1), {}},
        {"no header at all", qtFourCC("aac "), QByteArray(40, 'z'), {{0, 40}}},
    };
    for (const Case& c : cases) {
        const auto frames =
            avfAudioFrames(c.subType, reinterpret_cast<const uint8_t*>(c.packet.constData()), size_t(c.packet.size()));
        EXPECT_EQ(frames, c.frames) << c.name;
    }
}

}  // namespace
