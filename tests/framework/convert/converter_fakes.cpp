/*
 * Builds the tracks and samples that the converters' tests feed by hand, and lists the threads of
 * the process. Generated sound passes through sampleOf, which copies the bytes, so each local
 * buffer may go once its sample is made. A sample lasts as many units as it has frames, so the
 * importer's time scale should equal the sample rate.
 */
#include "converter_fakes.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "framework/base/KRFormats.h"

namespace vantrel::test::converters {

std::shared_ptr<KRAudioTrack> soundTrack(const std::shared_ptr<AnsweringImporter>& importer, const QString& format,
                                         uint32_t sourceChannels, uint32_t channels)
{
    auto track = std::make_shared<KRAudioTrack>();
    track->setSourceFormat(format);
    track->setFormat(KRFormatNameAAC);
    track->setNeedConversion(true);
    track->setSourceChannels(sourceChannels);
    track->setChannels(channels);
    track->muxerHelper()->importer = importer;
    return track;
}

KRSampleRef sampleOf(const std::vector<uint8_t>& bytes, uint64_t duration)
{
    KRSampleRef sample = KRSampleBuffer::copyOf(bytes.data(), bytes.size());
    sample->duration = duration;
    sample->isSync = 1;
    return sample;
}

std::vector<KRSampleRef> pcmSamples(uint32_t channels, uint32_t rate, uint32_t frames, uint32_t framesPerSample)
{
    std::vector<KRSampleRef> samples;
    for (uint32_t start = 0; start < frames; start += framesPerSample) {
        // The last sample may be shorter: 48000 frames cut by 1536 give 31 full samples and one of
        // 384.
        const uint32_t count = std::min(framesPerSample, frames - start);
        std::vector<uint8_t> bytes(size_t(count) * channels * 2);
        for (uint32_t f = 0; f < count; ++f) {
            for (uint32_t c = 0; c < channels; ++c) {
                // Time counts from the start of the whole signal, so the sines run on smoothly
                // across sample borders.
                const double t = double(start + f) / rate;
                const auto value = int16_t(std::lround(8000 * std::sin(2 * M_PI * 440 * (c + 1) * t)));
                std::memcpy(&bytes[(size_t(f) * channels + c) * 2], &value, 2);
            }
        }
        samples.push_back(sampleOf(bytes, count));
    }
    return samples;
}

std::vector<std::string> threadNames()
{
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // If the thread has ended meanwhile, the read fails and its name stays empty.
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

}  // namespace vantrel::test::converters
