// The converters' threads: a conversion fed and drained from other threads,
// and a cancel while every stage is blocked (the producer on a full input
// queue, the encoder on a full output queue, the decoder on a full ring)
// returns at once and leaves none of the converter's threads running.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "converter_fakes.h"
#include "framework/convert/KRAudioConverter.h"
#include "framework/convert/KRBitmapSubConverter.h"
#include "framework/base/KRFormats.h"
#include "framework/store/KRResourceLocator.h"
#include "framework/model/KRSubtitleTrack.h"

namespace {

using namespace vantrel::test::converters;
using namespace std::chrono_literals;

bool threadRunning(const std::string& name)
{
    const std::vector<std::string> names = threadNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::shared_ptr<KRAudioConverter> pcmConverter(const std::shared_ptr<AnsweringImporter>& importer)
{
    importer->timescale = 48000;
    auto track = soundTrack(importer, KRFormatNamePCM, 6, 2);
    KRError error;
    auto converter = KRAudioConverter::initWithTrack(*track, QStringLiteral("VNDolbyPlIIMixdown"), &error);
    EXPECT_TRUE(converter) << error.localizedDescription().toStdString();
    return converter;
}

TEST(ConverterThreads, AudioConversionFedAndDrainedFromOtherThreads)
{
    auto importer = std::make_shared<AnsweringImporter>();
    auto converter = pcmConverter(importer);
    ASSERT_TRUE(converter);
    const uint32_t frames = 3 * 48000;
    std::thread producer([&] {
        for (const KRSampleRef& sample : pcmSamples(6, 48000, frames, 1536))
            converter->addSample(sample);
        converter->setInputDone();
    });
    size_t packets = 0;
    uint64_t lastTimestamp = 0;
    std::thread consumer([&] {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            const bool done = converter->encoderDone();
            while (KRSampleRef sample = converter->copyEncodedSample()) {
                lastTimestamp = sample->timestamp;
                ++packets;
            }
            if (done)
                break;
            std::this_thread::sleep_for(1ms);
        }
    });
    producer.join();
    consumer.join();
    EXPECT_TRUE(converter->encoderDone());
    EXPECT_FALSE(converter->failed(nullptr));
    EXPECT_GE(packets, size_t(frames / 1024));
    EXPECT_EQ(lastTimestamp + 1, packets);
}

// A source that delivers about as fast as the decoder takes (a demux
// thread held up by a loaded machine) leaves the decoder waiting on an
// empty queue again and again; a packet that arrives just as it starts to
// wait must still be decoded. Every frame fed is encoded: the converted
// length is the source's, exactly. Tiny packets at uneven gaps make such
// arrivals frequent; a few rounds make a loss likely to show in any run.
TEST(ConverterThreads, AudioSourceAsFastAsTheDecoderLosesNoPacket)
{
    const uint32_t frames = 48000;
    const std::vector<KRSampleRef> samples = pcmSamples(6, 48000, frames, 4);
    for (int round = 0; round < 8; ++round) {
        auto importer = std::make_shared<AnsweringImporter>();
        auto converter = pcmConverter(importer);
        ASSERT_TRUE(converter);
        std::thread producer([&] {
            for (size_t i = 0; i < samples.size(); ++i) {
                converter->addSample(samples[i]);
                const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(150 * (i % 23));
                while (std::chrono::steady_clock::now() < until) {
                }
            }
            converter->setInputDone();
        });
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!converter->encoderDone() && std::chrono::steady_clock::now() < deadline) {
            while (converter->copyEncodedSample()) {
            }
            std::this_thread::sleep_for(1ms);
        }
        producer.join();
        ASSERT_TRUE(converter->encoderDone());
        EXPECT_FALSE(converter->failed(nullptr));
        ASSERT_EQ(converter->convertedLength(), frames) << "round " << round;
    }
}

TEST(ConverterThreads, AudioCancelWhileEveryStageIsBlocked)
{
    auto importer = std::make_shared<AnsweringImporter>();
    auto converter = pcmConverter(importer);
    ASSERT_TRUE(converter);
    // One second of 6-channel PCM, over and over; nobody takes the AAC.
    const std::vector<KRSampleRef> second = pcmSamples(6, 48000, 48000, 1536);
    std::atomic<bool> producerReturned{false};
    std::atomic<int> fed{0};
    std::thread producer([&] {
        for (int round = 0; round < 1000 && !producerReturned.load(); ++round)
            for (const KRSampleRef& sample : second) {
                converter->addSample(sample);
                fed.fetch_add(1);
            }
        producerReturned.store(true);
    });
    // Wait until the producer is held up by the full input queue.
    int seen = -1;
    for (int i = 0; i < 2000 && fed.load() != seen; ++i) {
        seen = fed.load();
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(threadRunning("Audio Decoder"));
    EXPECT_TRUE(threadRunning("AAC Encoder"));

    const auto started = std::chrono::steady_clock::now();
    converter->cancel();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, 2s);
    producer.join();
    EXPECT_FALSE(threadRunning("Audio Decoder"));
    EXPECT_FALSE(threadRunning("AAC Encoder"));
    converter.reset();
}

TEST(ConverterThreads, BitmapCancelWhileTheOutputIsFull)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("tessdata")));
    QFile::copy(QStringLiteral("/usr/share/tesseract-ocr/5/tessdata/eng.traineddata"),
                dir.filePath(QStringLiteral("tessdata/eng.traineddata")));
    const QString previous = KRResourceLocator::resourcesFolder();
    KRResourceLocator::setResourcesFolder(dir.path());

    auto importer = std::make_shared<AnsweringImporter>();
    auto track = std::make_shared<KRSubtitleTrack>();
    track->setSourceFormat(KRFormatNamePGS);
    track->muxerHelper()->importer = importer;
    KRError error;
    auto converter = KRBitmapSubConverter::initWithTrack(*track, &error);
    KRResourceLocator::setResourcesFolder(previous);
    ASSERT_TRUE(converter) << error.localizedRecoverySuggestion().toStdString();

    // Pictureless samples: each becomes an empty cue at once, so the 20
    // output places fill and the thread waits for room.
    std::atomic<bool> producerReturned{false};
    std::thread producer([&] {
        for (int i = 0; i < 100000 && !producerReturned.load(); ++i)
            converter->addSample(sampleOf({}, 40));
        producerReturned.store(true);
    });
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(threadRunning("PGS Decoder"));
    const auto started = std::chrono::steady_clock::now();
    converter->cancel();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    producer.join();
    EXPECT_FALSE(threadRunning("PGS Decoder"));
}

}  // namespace
