// Audio sources of every kind the converter decodes, in Matroska, become
// AAC LC: through `vantrel-remux --convert --previews` (the Dolby Pro Logic
// II mixdown) and through the file object with the mono and stereo
// mixdowns. ffprobe reads the result; ffmpeg decodes it, and the level of
// each source channel's tone in each output channel must be the mixdown
// matrix's, computed here from its definition, within 0.5 dB.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <cstring>
#include <map>

#include "framework/model/KRAudioTrack.h"
#include "framework/convert/KRConverters.h"
#include "framework/model/KRFile.h"
#include "framework/mux/KRMP4Muxer.h"
#include "importers/KRImporterFactory.h"
#include "remux_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::remux;

constexpr double kA = 0.70710677;  // 1/sqrt(2)
constexpr double kB = 1.4142135;
constexpr double kC = 0.8660254;
constexpr double kToneLevel = 0.125;  // ffmpeg's sine source

// The tone of each source channel of the 5.1 fixtures (make_converters.sh).
struct Tone {
    const char* channel;
    int hertz;
};
const Tone kTones[] = {{"L", 440}, {"R", 1000}, {"C", 2200}, {"LFE", 50}, {"Ls", 3300}, {"Rs", 5100}};

// Gain of each source channel into each output channel, by mixdown.
std::map<std::string, std::vector<double>> mixdownGains(const std::string& mixdown)
{
    if (mixdown == "VNDolbyPlIIMixdown")
        return {{"C", {kA, kA}}, {"L", {1, 0}}, {"R", {0, 1}}, {"Ls", {-kC, 0.5}}, {"Rs", {-0.5, kC}}, {"LFE", {0, 0}}};
    if (mixdown == "VNStereoMixdown")
        return {{"C", {kA, kA}}, {"L", {1, 0}}, {"R", {0, 1}}, {"Ls", {kA, 0}}, {"Rs", {0, kA}}, {"LFE", {0, 0}}};
    // Mono: the centre at +3 dB, the fronts at -3 dB, the surrounds at -6 dB.
    return {{"C", {kB}}, {"L", {kA}}, {"R", {kA}}, {"Ls", {kA * kA}}, {"Rs", {kA * kA}}, {"LFE", {0}}};
}

// ffmpeg's decoding of the file's first sound stream as float frames.
std::vector<float> decodedFrames(const std::string& path, int* channels)
{
    const QJsonArray list = streams(path);
    for (const QJsonValue& value : list) {
        const QJsonObject stream = value.toObject();
        if (stream.value("codec_type").toString() == "audio") {
            *channels = stream.value("channels").toInt();
            break;
        }
    }
    const CommandResult r =
        run({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0:a:0", "-f", "f32le", "-"});
    std::vector<float> frames(r.out.size() / sizeof(float));
    std::memcpy(frames.data(), r.out.data(), frames.size() * sizeof(float));
    return frames;
}

// The level (dB against the source tone) of a frequency in one channel,
// over the second from `from` (2 s by default).
double levelDb(const std::vector<float>& frames, int channels, int channel, int hertz, int rate, int from = 2)
{
    std::complex<double> sum = 0;
    const size_t start = size_t(from * rate);
    for (int t = 0; t < rate; ++t) {
        const size_t at = (start + size_t(t)) * size_t(channels) + size_t(channel);
        if (at >= frames.size())
            return -200;
        sum += double(frames[at]) * std::polar(1.0, -2 * M_PI * hertz * t / rate);
    }
    const double amplitude = 2 * std::abs(sum) / rate;
    return 20 * std::log10(std::max(amplitude, 1e-10) / kToneLevel);
}

void expectMixdownLevels(const std::string& path, const std::string& mixdown)
{
    int channels = 0;
    const std::vector<float> frames = decodedFrames(path, &channels);
    const auto gains = mixdownGains(mixdown);
    ASSERT_EQ(size_t(channels), gains.at("C").size()) << path;
    for (const Tone& tone : kTones) {
        for (int out = 0; out < channels; ++out) {
            const double gain = std::abs(gains.at(tone.channel)[size_t(out)]);
            const double level = levelDb(frames, channels, out, tone.hertz, 48000);
            if (gain == 0)
                EXPECT_LT(level, -40) << mixdown << ": " << tone.channel << " into output " << out;
            else
                EXPECT_NEAR(level, 20 * std::log10(gain), 0.5)
                    << mixdown << ": " << tone.channel << " into output " << out;
        }
    }
}

double number(const QJsonObject& object, const char* key)
{
    return object.value(key).toString().toDouble();
}

QJsonObject firstSound(const std::string& path)
{
    for (const QJsonValue& value : streams(path))
        if (value.toObject().value("codec_type").toString() == "audio")
            return value.toObject();
    return {};
}

struct Source {
    const char* fixture;
    int rate;
    bool fiveOne;
};

class DriverConversion : public ::testing::TestWithParam<Source> {};

// AAC LC of two channels at the source's rate and duration (within two AAC
// frames), at about the asked bit rate (80 kbit/s per channel without the
// setting); the 5.1 tones at the Pro Logic II matrix's levels.
TEST_P(DriverConversion, GivesAacOfTheMixdown)
{
    const Source& source = GetParam();
    TempDir dir;
    const std::string out = dir.file("out.m4a");
    const CommandResult r = runDriver({"--convert", "--previews", fixture(source.fixture), out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonObject aac = firstSound(out);
    EXPECT_EQ(aac.value("codec_name").toString(), "aac");
    EXPECT_EQ(aac.value("profile").toString(), "LC");
    EXPECT_EQ(aac.value("channels").toInt(), 2);
    EXPECT_EQ(aac.value("sample_rate").toString().toInt(), source.rate);
    const double sourceDuration =
        probe(fixture(source.fixture), {"-show_format"}).value("format").toObject().value("duration").toString().toDouble();
    EXPECT_NEAR(number(aac, "duration"), sourceDuration, 2 * 1024.0 / source.rate);
    EXPECT_NEAR(number(aac, "bit_rate"), 160000, 160000 * 0.2);
    EXPECT_EQ(decodeErrors(out), "");
    if (source.fiveOne)
        expectMixdownLevels(out, "VNDolbyPlIIMixdown");
}

INSTANTIATE_TEST_SUITE_P(Sources, DriverConversion,
                         ::testing::Values(Source{"conv_flac51.mkv", 48000, true}, Source{"conv_ac351.mkv", 48000, true},
                                           Source{"conv_dts51.mkv", 48000, true},
                                           Source{"conv_truehd51.mkv", 48000, true},
                                           Source{"conv_vorbis.mkv", 44100, false},
                                           Source{"conv_mp3.mkv", 44100, false}),
                         [](const auto& info) {
                             std::string name = info.param.fixture;
                             return name.substr(5, name.find('.') - 5);
                         });

// The mono and stereo mixdowns, chosen per track through the file object.
TEST(MixdownConversion, MonoAndStereoByTheirMatrices)
{
    KRImporterFactory::install();
    KRMP4Muxer::install();
    KRConverters::install();
    for (const char* fixtureName : {"conv_flac51.mkv", "conv_ac351.mkv"}) {
        for (const std::string mixdown : {"VNMonoMixdown", "VNStereoMixdown"}) {
            TempDir dir;
            const std::string out = dir.file("out.m4a");
            KRError error;
            auto importer = KRImporterFactory::importerForURL(
                QUrl::fromLocalFile(QString::fromStdString(fixture(fixtureName))), &error);
            ASSERT_TRUE(importer);
            auto file = std::make_shared<KRFile>();
            for (const KRTrackRef& track : importer->tracks()) {
                if (!dynamic_cast<KRAudioTrack*>(track.get()))
                    continue;
                auto& audio = static_cast<KRAudioTrack&>(*track);
                audio.setNeedConversion(true);
                audio.setMixdownType(QString::fromStdString(mixdown));
                file->addTrack(track);
            }
            ASSERT_TRUE(file->writeToUrl(QUrl::fromLocalFile(QString::fromStdString(out)), {}, &error))
                << error.localizedDescription().toStdString();
            EXPECT_EQ(firstSound(out).value("channels").toInt(), mixdown == "VNMonoMixdown" ? 1 : 2);
            expectMixdownLevels(out, mixdown);
        }
    }
}

// ALAC from an MP4 source (its cookie as the MP4 importer reads it) with
// no mixdown keeps its one channel and its tone's level.
TEST(MixdownConversion, AlacFromAnMp4Source)
{
    KRImporterFactory::install();
    KRMP4Muxer::install();
    KRConverters::install();
    TempDir dir;
    KRError error;
    auto importer =
        KRImporterFactory::importerForURL(QUrl::fromLocalFile(QString::fromStdString(fixture("file_movie.mp4"))), &error);
    ASSERT_TRUE(importer);
    auto file = std::make_shared<KRFile>();
    for (const KRTrackRef& track : importer->tracks()) {
        if (track->format() != "ALAC")
            continue;
        track->setNeedConversion(true);
        file->addTrack(track);
    }
    ASSERT_EQ(file->tracksCount(), 1u);
    const std::string out = dir.file("alac.m4a");
    ASSERT_TRUE(file->writeToUrl(QUrl::fromLocalFile(QString::fromStdString(out)), {}, &error))
        << error.localizedDescription().toStdString();
    const QJsonObject aac = firstSound(out);
    EXPECT_EQ(aac.value("codec_name").toString(), "aac");
    EXPECT_EQ(aac.value("channels").toInt(), 1);
    EXPECT_EQ(aac.value("sample_rate").toString().toInt(), 44100);
    int channels = 0;
    const std::vector<float> frames = decodedFrames(out, &channels);
    EXPECT_NEAR(levelDb(frames, channels, 0, 880, 44100, 1), 0, 0.5);
}

// Copies a fixture with the sync codes of its FLAC frames broken: `count`
// of them from the middle on, or every one (count 0).
std::string withBrokenFlacFrames(const TempDir& dir, int count)
{
    std::vector<uint8_t> bytes = readFile(fixture("conv_flac51.mkv"));
    int broken = 0;
    for (size_t i = count == 0 ? 0 : bytes.size() / 2; i + 1 < bytes.size() && (count == 0 || broken < count); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xF8) {
            bytes[i + 1] = 0;
            ++broken;
        }
    EXPECT_GE(broken, std::max(count, 1));
    const std::string path = dir.file("broken" + std::to_string(count) + ".mkv");
    writeFile(path, bytes);
    return path;
}

// The stream's sample count as ffprobe gives it ("duration_ts").
int64_t durationTs(const QJsonObject& stream)
{
    return stream.value("duration_ts").toVariant().toLongLong();
}

// The correlation of two decodings' first channel over the second from
// `from`, at no lag: near 1 only where the same sound lies at the same time.
double correlationAt(const std::vector<float>& a, int channelsA, const std::vector<float>& b, int channelsB,
                     int rate, int from)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t t = size_t(from * rate); t < size_t((from + 1) * rate); ++t) {
        const size_t i = t * size_t(channelsA);
        const size_t j = t * size_t(channelsB);
        if (i >= a.size() || j >= b.size())
            return 0;
        ab += double(a[i]) * b[j];
        aa += double(a[i]) * a[i];
        bb += double(b[j]) * b[j];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// Packets the decoder turns down (an MP3 frame whose header is gone, FLAC
// frames without their sync code) are skipped and their length filled with
// silence: the AAC keeps the source's length, the sound after the damage
// lies where an undamaged conversion has it, and the save succeeds with a
// warning that counts the frames (the driver's exit status 2).
TEST(DamagedSourceConversion, RejectedFramesBecomeSilenceOfTheirLength)
{
    KRImporterFactory::install();
    KRMP4Muxer::install();
    KRConverters::install();
    TempDir dir;
    struct Case {
        std::string source;
        std::string undamaged;
        std::string warning;
        int rate;
    };
    const Case cases[] = {
        {fixture("conv_mp3_badframe.mkv"), fixture("conv_mp3.mkv"),
         "vantrel-remux: warning: 1 audio frame of the MP3 track \"Sound Track\" of \"conv_mp3_badframe.mkv\" could "
         "not be decoded and was replaced by silence of its length (Invalid data found when processing input).\n",
         44100},
        {withBrokenFlacFrames(dir, 20), fixture("conv_flac51.mkv"),
         // Some of the byte pairs broken lie inside frames, so the count varies.
         " audio frames of the FLAC track \"Sound Track\" of \"broken20.mkv\" could not be decoded and were "
         "replaced by silence of their length (Invalid data found when processing input).\n",
         48000},
    };
    for (const Case& c : cases) {
        const std::string good = dir.file("good.m4a");
        const std::string bad = dir.file("bad.m4a");
        std::filesystem::remove(good);
        std::filesystem::remove(bad);
        ASSERT_EQ(runDriver({"--convert", c.undamaged, good}).exitCode, 0) << c.undamaged;
        const CommandResult r = runDriver({"--convert", c.source, bad});
        ASSERT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;

        const QJsonObject aac = firstSound(bad);
        EXPECT_EQ(durationTs(aac), durationTs(firstSound(good))) << c.source;
        const double sourceDuration =
            probe(c.undamaged, {"-show_format"}).value("format").toObject().value("duration").toString().toDouble();
        EXPECT_NEAR(number(aac, "duration"), sourceDuration, 2 * 1024.0 / c.rate) << c.source;
        int goodChannels = 0;
        int badChannels = 0;
        const std::vector<float> goodFrames = decodedFrames(good, &goodChannels);
        const std::vector<float> badFrames = decodedFrames(bad, &badChannels);
        EXPECT_GT(correlationAt(goodFrames, goodChannels, badFrames, badChannels, c.rate, 5), 0.9) << c.source;
    }
}

// A source none of whose packets decodes is not converted to silence: the
// save fails with the converter's error (code 130) and leaves no new file.
TEST(DamagedSourceConversion, ASourceThatNeverDecodesFailsTheSave)
{
    KRImporterFactory::install();
    KRMP4Muxer::install();
    KRConverters::install();
    TempDir dir;
    const std::string source = withBrokenFlacFrames(dir, 0);
    KRError error;
    auto importer = KRImporterFactory::importerForURL(QUrl::fromLocalFile(QString::fromStdString(source)), &error);
    ASSERT_TRUE(importer);
    auto file = std::make_shared<KRFile>();
    for (const KRTrackRef& track : importer->tracks()) {
        track->setNeedConversion(true);
        static_cast<KRAudioTrack&>(*track).setMixdownType(QStringLiteral("VNDolbyPlIIMixdown"));
        file->addTrack(track);
    }
    const std::string out = dir.file("broken.m4a");
    EXPECT_FALSE(file->writeToUrl(QUrl::fromLocalFile(QString::fromStdString(out)), {}, &error));
    EXPECT_EQ(error.code(), KRErrorAudioConverter);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Unknown Error."));
    EXPECT_TRUE(error.localizedRecoverySuggestion().contains("no frame of the source could be decoded"))
        << error.localizedRecoverySuggestion().toStdString();
    EXPECT_FALSE(std::filesystem::exists(out));
}

// The encoder's 1024 priming samples are skipped by an edit, as ffmpeg's own
// conversion of the same source writes it: the AAC starts with the source's
// first sample and is as long as the source (to the movie time scale's
// 1/600 s, rounded up so that no source sample is cut); ffmpeg's decoding
// gives exactly the source's samples.
TEST(ConvertedAac, AnEditSkipsTheEncodersPriming)
{
    TempDir dir;
    const std::string source = fixture("conv_ac351.mkv");
    const std::string ours = dir.file("ours.mp4");
    const std::string theirs = dir.file("ffmpeg.mp4");
    ASSERT_EQ(runDriver({"--convert", source, ours}).exitCode, 0);
    ASSERT_EQ(run({"ffmpeg", "-v", "error", "-nostdin", "-i", source, "-map", "0:a", "-c:a", "aac", theirs}).exitCode,
              0);
    // 1536 samples per AC-3 frame.
    const int64_t samples =
        probe(source, {"-count_packets", "-show_streams"}).value("streams").toArray()[0].toObject().value(
            "nb_read_packets").toString().toLongLong() * 1536;
    ASSERT_GT(samples, 0);

    const QJsonObject aac = firstSound(ours);
    const QJsonObject reference = firstSound(theirs);
    EXPECT_EQ(aac.value("start_time").toString(), reference.value("start_time").toString());
    EXPECT_EQ(durationTs(reference), samples);
    EXPECT_GE(durationTs(aac), samples);
    EXPECT_LT(durationTs(aac), samples + 48000 / 600);
    int channels = 0;
    EXPECT_EQ(int64_t(decodedFrames(ours, &channels).size()), samples * channels);

    MP4FileRef ourFile = MP4Read(ours.c_str());
    MP4FileRef theirFile = MP4Read(theirs.c_str());
    ASSERT_TRUE(ourFile && theirFile);
    const std::vector<Edit> ourEdits = edits(ourFile, 1);
    const std::vector<Edit> theirEdits = edits(theirFile, 1);
    ASSERT_EQ(ourEdits.size(), 1u) << describe(ourEdits);
    ASSERT_EQ(theirEdits.size(), 1u) << describe(theirEdits);
    EXPECT_EQ(ourEdits[0].mediaStart, 1024);
    EXPECT_EQ(ourEdits[0].mediaStart, theirEdits[0].mediaStart);
    EXPECT_NEAR(double(ourEdits[0].duration) / MP4GetTimeScale(ourFile),
                double(theirEdits[0].duration) / MP4GetTimeScale(theirFile), 1.0 / 600);
    MP4Close(ourFile, 0);
    MP4Close(theirFile, 0);
}

// A converted track that starts late keeps its start: the empty edit of the
// start offset stays, and the priming is skipped after it, so the AAC
// starts with the AC-3 kept beside it, half a second in.
TEST(ConvertedAac, ThePrimingEditComposesWithAStartOffset)
{
    TempDir dir;
    const std::string out = dir.file("late.m4v");
    ASSERT_EQ(runDriver({"--convert", fixture("conv_ac3_late.mkv"), out}).exitCode, 0);
    std::map<std::string, std::string> starts;
    for (const QJsonValue& value : streams(out)) {
        const QJsonObject stream = value.toObject();
        starts[stream.value("codec_name").toString().toStdString()] = stream.value("start_time").toString().toStdString();
    }
    EXPECT_EQ(starts["aac"], "0.500000");
    EXPECT_EQ(starts["ac3"], "0.500000");

    MP4FileRef file = MP4Read(out.c_str());
    ASSERT_NE(file, nullptr);
    MP4TrackId aacTrack = MP4_INVALID_TRACK_ID;
    for (uint32_t i = 0; i < MP4GetNumberOfTracks(file, nullptr, 0); ++i) {
        const MP4TrackId id = MP4FindTrackId(file, uint16_t(i), nullptr, 0);
        if (MP4GetTrackEsdsObjectTypeId(file, id) == 0x40)
            aacTrack = id;
    }
    ASSERT_NE(aacTrack, MP4_INVALID_TRACK_ID);
    const std::vector<Edit> list = edits(file, aacTrack);
    ASSERT_EQ(list.size(), 2u) << describe(list);
    EXPECT_EQ(list[0].duration, 300u) << describe(list);  // half a second at 600
    EXPECT_EQ(list[1].mediaStart, 1024) << describe(list);
    MP4Close(file, 0);
}

}  // namespace
