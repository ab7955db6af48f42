// Shared by the fuzz targets of the movie importers: runs an importer as a
// save does, without the muxer. Every track but the chapters becomes an
// output track with an MP4 track of its own in a scratch file (in the
// importer's time scale), its samples go to a sink that reads every byte
// and drops them, and once the demux thread has ended the importer repairs
// the written tracks (cleanUp: edits and durations).
#pragma once

#include <QtGlobal>
#include <cstdio>
#include <memory>
#include <string>

#include "framework/model/KRChapterTrack.h"
#include "framework/convert/KRConverterProtocol.h"
#include "importers/KRFileImporterBase.h"
#include "mp4/mp4.h"

namespace vantrel::fuzz {

inline void DropQtMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

// Takes the samples in place of a converter, so the demux thread never
// waits for a consumer.
class SampleSink : public KRConverterProtocol {
public:
    void addSample(KRSampleRef sample) override
    {
        for (uint64_t i = 0; i < sample->size(); ++i)
            _sum += sample->data()[i];
        _sum += sample->duration + uint64_t(sample->offset) + sample->timestamp;
    }
    KRSampleRef copyEncodedSample() override { return nullptr; }
    void cancel() override {}
    bool encoderDone() override { return true; }
    void setInputDone() override {}

private:
    uint64_t _sum = 0;
};

constexpr uint8_t kMpeg4Audio = 0x40;  // the written tracks' kind does not matter

inline void ImportAndRead(KRFileImporterBase& importer, const std::string& scratch)
{
    // As the file object does when it takes the tracks.
    for (const KRTrackRef& track : importer.tracks())
        track->setSourceId(track->Id());
    for (const KRTrackRef& track : importer.tracks()) {
        importer.timescaleForTrack(*track);
        importer.sizeForTrack(*track);
        importer.magicCookieForTrack(*track);
        importer.audioDescriptionForTrack(*track);
    }

    MP4FileRef out = MP4CreateWithDefaults(scratch.c_str(), 0);
    if (!out)
        return;
    auto sink = std::make_shared<SampleSink>();
    for (const KRTrackRef& track : importer.tracks()) {
        if (dynamic_cast<const KRChapterTrack*>(track.get()))
            continue;
        const uint32_t scale = importer.timescaleForTrack(*track);
        if (scale == 0)
            continue;
        const MP4TrackId id = MP4AddAudioTrack(out, scale, MP4_INVALID_DURATION, kMpeg4Audio);
        if (id == MP4_INVALID_TRACK_ID)
            continue;
        track->setId(id);
        track->muxerHelper()->converter = sink;
        importer.setActiveTrack(track);
    }
    importer.startReading();
    importer.cleanUp(out);
    MP4Close(out, 0);
    std::remove(scratch.c_str());
}

}  // namespace vantrel::fuzz
