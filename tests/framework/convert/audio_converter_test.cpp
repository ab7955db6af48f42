// The audio converter on its own: the PCM ring between its threads, the
// bit rate it asks of the encoder, its mixdown choice, the errors of a
// converter that cannot be made or cannot go on, and a whole conversion of
// PCM fed by hand.
// The mixdown header before Qt's: its record has a member Qt's keywords would take.
#include "framework/convert/ChannelDownmix.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "converter_fakes.h"
#include "framework/convert/KRAudioConverter.h"
#include "framework/base/KRFormats.h"

namespace {

using namespace vantrel::test::converters;
using namespace std::chrono_literals;

// Takes every AAC sample until the converter is done (or 20 s pass).
std::vector<KRSampleRef> drain(KRAudioConverter& converter)
{
    std::vector<KRSampleRef> out;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        const bool done = converter.encoderDone();
        while (KRSampleRef sample = converter.copyEncodedSample())
            out.push_back(sample);
        if (done || converter.failed(nullptr))
            break;
        std::this_thread::sleep_for(1ms);
    }
    return out;
}

TEST(ByteRing, SizeIsThePowerOfTwoAboveTheRequestWithOneByteAlwaysFree)
{
    const struct {
        int32_t request;
        int32_t size;
    } cases[] = {{1, 2}, {7, 8}, {8, 16}, {2097151, 2097152}, {2207998, 4194304}};
    for (const auto& c : cases) {
        sfifo_t ring;
        ASSERT_EQ(byteFifoInit(&ring, c.request), 0);
        EXPECT_EQ(ring.size, c.size) << c.request;
        EXPECT_EQ(byteFifoFree(&ring), c.size - 1);
        byteFifoClose(&ring);
    }
    sfifo_t ring;
    EXPECT_EQ(byteFifoInit(&ring, 0), -12);
    EXPECT_EQ(byteFifoInit(&ring, -5), -12);
    char byte = 0;
    EXPECT_EQ(byteFifoWrite(&ring, &byte, 1), -19) << "no buffer";
    EXPECT_EQ(byteFifoRead(&ring, &byte, 1), -19);
}

TEST(ByteRing, WritesAndReadsWrapAroundTheEnd)
{
    sfifo_t ring;
    ASSERT_EQ(byteFifoInit(&ring, 15), 0);  // 16 bytes, 15 usable
    const char in[] = "abcdefghijklmnopqrstuvwxyz";
    char out[32] = {};
    EXPECT_EQ(byteFifoWrite(&ring, in, 26), 15) << "only what is free";
    EXPECT_EQ(byteFifoRead(&ring, out, 10), 10);
    EXPECT_EQ(std::string(out, 10), "abcdefghij");
    EXPECT_EQ(byteFifoWrite(&ring, in + 15, 11), 10);
    EXPECT_EQ(byteFifoUsed(&ring), 15);
    EXPECT_EQ(byteFifoRead(&ring, out, 32), 15);
    EXPECT_EQ(std::string(out, 15), "klmnopqrstuvwxy");
    EXPECT_EQ(byteFifoUsed(&ring), 0);
    byteFifoClose(&ring);
}

// 46 bytes per hertz, but never so small that a decoded chunk of 32768
// bytes cannot fit (which would make the decoder wait for ever) nor larger
// than 16 MiB.
TEST(ByteRing, RequestForASampleRateIsBounded)
{
    const struct {
        double rate;
        int32_t request;
    } cases[] = {{44100, 2028600}, {48000, 2208000}, {0, 262144}, {1, 262144}, {8000, 368000},
                 {4e9, 16777216}, {-3, 262144}};
    for (const auto& c : cases)
        EXPECT_EQ(audioRingRequest(c.rate), c.request) << c.rate;
}

TEST(AacBitRate, SettingPerChannelWithinTheEncodersRange)
{
    const struct {
        int64_t setting;
        uint32_t channels;
        double rate;
        uint32_t bitRate;
    } cases[] = {
        {96, 2, 48000, 192000}, {0, 1, 44100, 80000},   {-4, 2, 44100, 160000},
        {1, 2, 48000, 16000},   {500, 2, 48000, 320000}, {500, 1, 8000, 48000},
        {128, 6, 48000, 768000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(aacBitRateFor(c.setting, c.channels, c.rate), c.bitRate) << c.setting << " x " << c.channels;
}

TEST(VersionStrings, OlderByPlainOrderOrAsABeta)
{
    const struct {
        const char* version;
        const char* other;
        bool older;
    } cases[] = {{"0.1.8", "0.1.9", true}, {"1.2", "1.2", false}, {"1.2b1", "1.2", true},
                 {"1.10", "1.2", true},    {"1.3", "1.2", false}, {"1.2.1", "1.2", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isVersionStringOlderThan(QString::fromLatin1(c.version), QString::fromLatin1(c.other)), c.older)
            << c.version << " vs " << c.other;
}

TEST(AudioConverter, MixdownByKeyAndSourceChannels)
{
    auto importer = std::make_shared<AnsweringImporter>();
    importer->timescale = 48000;
    const struct {
        const char* key;
        uint32_t sourceChannels;
        uint32_t trackChannels;
        uint32_t mixdown;
        uint32_t output;
    } cases[] = {
        {"VNDolbyPlIIMixdown", 6, 2, kMixdownDolbyPlII, 2}, {"VNDolbyMixdown", 6, 2, kMixdownDolby, 2},
        {"VNStereoMixdown", 5, 2, kMixdownStereo, 2},       {"VNMonoMixdown", 6, 1, kMixdownMono, 1},
        {"VNMonoMixdown", 2, 1, kMixdownMono, 1},           {"VNStereoMixdown", 2, 2, 0, 2},
        {"", 2, 2, 0, 2},                                   {"VNDolbyPlIIMixdown", 1, 1, 0, 1},
        {"", 6, 6, 0, 6},
    };
    for (const auto& c : cases) {
        auto track = soundTrack(importer, KRFormatNamePCM, c.sourceChannels, c.trackChannels);
        KRError error;
        auto converter = KRAudioConverter::initWithTrack(*track, QString::fromLatin1(c.key), &error);
        ASSERT_TRUE(converter) << c.key << " " << c.sourceChannels << ": "
                               << error.localizedDescription().toStdString();
        EXPECT_EQ(converter->downmixType(), c.mixdown) << c.key << " " << c.sourceChannels;
        EXPECT_EQ(converter->outputChannelCount(), c.output) << c.key << " " << c.sourceChannels;
        converter->cancel();
    }
}

TEST(AudioConverter, CannotBeMadeWithoutADecoderRateOrChannels)
{
    auto importer = std::make_shared<AnsweringImporter>();
    const struct {
        const char* format;
        uint32_t timescale;
        uint32_t channels;
        const char* description;
    } cases[] = {
        {"Opus", 48000, 2, "Perian is not installed."},
        {"AMR Narrow Band", 8000, 1, "Perian is not installed."},
        {"PCM", 0, 2, "Unknown Error."},
        {"PCM", 48000, 0, "Unknown Error."},
        {"AC-3", 48000, 0, "Unknown Error."},
    };
    for (const auto& c : cases) {
        importer->timescale = c.timescale;
        auto track = soundTrack(importer, QString::fromLatin1(c.format), c.channels, c.channels);
        KRError error;
        EXPECT_FALSE(KRAudioConverter::initWithTrack(*track, QStringLiteral("VNStereoMixdown"), &error)) << c.format;
        EXPECT_EQ(error.code(), KRErrorAudioConverter) << c.format;
        EXPECT_EQ(error.localizedDescription().toStdString(), c.description) << c.format;
    }
}

// A decoder that this system's libavcodec lacks: the description stays the
// program's own, the suggestion names the decoder and the Debian packages
// that have it (no download address of a component of another platform).
TEST(AudioConverter, AMissingDecoderIsNamedWithItsPackage)
{
    auto importer = std::make_shared<AnsweringImporter>();
    importer->timescale = 48000;
    KRAudioConverter::setDecoderLookup([](const QString& name) { return name != "flac" && name != "ac3"; });
    const struct {
        const char* format;
        const char* description;
        const char* suggestion;
    } cases[] = {
        {"FLAC", "XiphQT is not installed.",
         "Vantrel decodes FLAC audio with the libavcodec decoder \"flac\", which the libavcodec of this system "
         "does not have. The Debian package libavcodec59 provides it, as does libavcodec-extra59, which can take "
         "its place: install or reinstall one of them."},
        {"AC-3", "Perian is not installed.",
         "Vantrel decodes AC-3 audio with the libavcodec decoder \"ac3\", which the libavcodec of this system "
         "does not have. The Debian package libavcodec59 provides it, as does libavcodec-extra59, which can take "
         "its place: install or reinstall one of them."},
        {"Opus", "Perian is not installed.", "Vantrel has no audio decoder for Opus."},
    };
    for (const auto& c : cases) {
        auto track = soundTrack(importer, QString::fromLatin1(c.format), 2, 2);
        KRError error;
        EXPECT_FALSE(KRAudioConverter::initWithTrack(*track, QString(), &error)) << c.format;
        EXPECT_EQ(error.code(), KRErrorAudioConverter) << c.format;
        EXPECT_EQ(error.localizedDescription().toStdString(), c.description) << c.format;
        EXPECT_EQ(error.localizedRecoverySuggestion().toStdString(), c.suggestion) << c.format;
    }
    // Asked of libavcodec again, the decoder is there.
    KRAudioConverter::setDecoderLookup({});
    auto track = soundTrack(importer, KRFormatNameFLAC, 2, 2);
    KRError error;
    auto converter = KRAudioConverter::initWithTrack(*track, QString(), &error);
    ASSERT_TRUE(converter) << error.localizedRecoverySuggestion().toStdString();
    converter->cancel();
}

// Five seconds of stereo PCM at 44.1 kHz in, AAC LC out: packets of 1024
// frames numbered from 0, enough of them to cover the input and the
// encoder's priming, and the decoder specific info of stereo at 44.1 kHz.
TEST(AudioConverter, ConvertsPcmFedByHand)
{
    auto importer = std::make_shared<AnsweringImporter>();
    importer->timescale = 44100;
    auto track = soundTrack(importer, KRFormatNamePCM, 2, 2);
    KRError error;
    auto converter = KRAudioConverter::initWithTrack(*track, QStringLiteral("VNDolbyPlIIMixdown"), &error);
    ASSERT_TRUE(converter) << error.localizedDescription().toStdString();
    // AAC LC, 44.1 kHz, two channels (libav adds the extension that says
    // there is no SBR).
    EXPECT_EQ(converter->magicCookie().left(2), QByteArray("\x12\x10", 2));

    const uint32_t frames = 5 * 44100;
    std::thread producer([&] {
        for (const KRSampleRef& sample : pcmSamples(2, 44100, frames, 1000))
            converter->addSample(sample);
    });
    std::vector<KRSampleRef> out;
    std::thread consumer([&] { out = drain(*converter); });
    producer.join();
    EXPECT_FALSE(converter->encoderDone());
    converter->setInputDone();
    consumer.join();

    EXPECT_FALSE(converter->failed(nullptr));
    EXPECT_TRUE(converter->encoderDone());
    const size_t expected = (frames + 1023) / 1024 + 1;  // and the encoder's priming frame
    EXPECT_GE(out.size(), expected);
    EXPECT_LE(out.size(), expected + 1);
    for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i]->duration, 1024u) << i;
        ASSERT_EQ(out[i]->timestamp, i);
        ASSERT_TRUE(out[i]->isSync);
        ASSERT_GT(out[i]->size(), 0u);
    }
}

// A source that does not decode ends the conversion with error 130, not
// with a shorter track reported as whole.
TEST(AudioConverter, UndecodableSourceFailsTheConversion)
{
    auto importer = std::make_shared<AnsweringImporter>();
    importer->timescale = 48000;
    auto track = soundTrack(importer, KRFormatNameAC3, 6, 2);
    KRError error;
    auto converter = KRAudioConverter::initWithTrack(*track, QStringLiteral("VNDolbyPlIIMixdown"), &error);
    ASSERT_TRUE(converter) << error.localizedDescription().toStdString();
    std::vector<uint8_t> noise(1536);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t(i * 7919 % 251);
    noise[0] = 0x0B;  // a sync word with nothing sound behind it
    noise[1] = 0x77;
    for (int i = 0; i < 4; ++i)
        converter->addSample(sampleOf(noise, 1536));
    converter->setInputDone();
    drain(*converter);
    KRError failure;
    ASSERT_TRUE(converter->failed(&failure));
    EXPECT_EQ(failure.code(), KRErrorAudioConverter);
    EXPECT_EQ(failure.localizedDescription(), QStringLiteral("Unknown Error."));
}

}  // namespace
