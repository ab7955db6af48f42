// An importer stand-in for the converters' tests: it answers the time
// scale, codec configuration and stream description of its tracks as set,
// and reads nothing (the tests feed the converters themselves).
#pragma once

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/model/KRAudioTrack.h"
#include "framework/mux/KRFileImporter.h"
#include "framework/mux/KRSampleBuffer.h"

namespace vantrel::test::converters {

class AnsweringImporter : public KRFileImporter {
public:
    void setActiveTrack(const std::shared_ptr<KRTrack>&) override {}
    uint32_t timescaleForTrack(const KRTrack&) override { return timescale; }
    QByteArray magicCookieForTrack(const KRTrack&) override { return cookie; }
    KRAudioStreamDescription audioDescriptionForTrack(const KRTrack&) override { return description; }
    void startReading() override {}
    bool done() const override { return true; }
    float progress() const override { return 100; }
    void cancelReading() override {}

    uint32_t timescale = 48000;
    QByteArray cookie;
    KRAudioStreamDescription description;
};

// A sound track to convert: its format, its channels, read by `importer`.
std::shared_ptr<KRAudioTrack> soundTrack(const std::shared_ptr<AnsweringImporter>& importer, const QString& format,
                                         uint32_t sourceChannels, uint32_t channels);

// Interleaved 16-bit PCM of a sine per channel (440 Hz x (channel + 1)),
// cut into samples of `framesPerSample` frames.
std::vector<KRSampleRef> pcmSamples(uint32_t channels, uint32_t rate, uint32_t frames, uint32_t framesPerSample);

// A sample holding a copy of the bytes.
KRSampleRef sampleOf(const std::vector<uint8_t>& bytes, uint64_t duration = 1);

// Names of the threads of this process now running.
std::vector<std::string> threadNames();

}  // namespace vantrel::test::converters
