// Shared by the fuzz targets of the movie importers: runs an importer as a
// save does, without the muxer. Every track but the chapters becomes an
// output track with an MP4 track of its own in a scratch file (in the
// importer's time scale), its samples go to a sink that reads every byte
// and drops them, and once the demux thread has ended the importer repairs
// the written tracks (cleanUp: edits and durations).
#pragma once

#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "framework/model/KRChapterTrack.h"
#include "framework/convert/KRConverterProtocol.h"
#include "importers/KRFileImporterBase.h"
#include "fuzz_support.h"
#include "mp4/mp4.h"

extern "C" {
#include <libavutil/log.h>
}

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

// The set-up of a movie importer's target (LLVMFuzzerInitialize): quiet
// output, and every log of the library, Qt and libavformat dropped.
inline int QuietMovieImporterTarget()
{
    if (!QuietStandardOutput())
        return 1;
    MP4SetLogHandler(FormatAndDrop);
    qInstallMessageHandler(DropQtMessage);
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

// One input of a movie importer's target: the bytes written to a file of
// this process's own ("/tmp/vantrel-fuzz-<name>-<pid>.mp4"), opened by
// Importer, looked at by `inspect` and read as a save reads them; the file
// is removed again, so a stopped worker leaves nothing behind.
template <class Importer, class Inspect>
int ImportBytes(const char* name, const uint8_t* data, size_t size, Inspect inspect)
{
    static const std::string input = ProcessFilePath(name);
    static const std::string scratch = ProcessFilePath((std::string(name) + "-out").c_str());
    if (!WriteInput(input, data, size))
        return 0;
    KRError error;
    if (const std::shared_ptr<Importer> importer =
            createImporter<Importer>(QUrl::fromLocalFile(QString::fromStdString(input)), &error)) {
        inspect(*importer);
        ImportAndRead(*importer, scratch);
    }
    std::remove(input.c_str());
    return 0;
}

template <class Importer>
int ImportBytes(const char* name, const uint8_t* data, size_t size)
{
    return ImportBytes<Importer>(name, data, size, [](Importer&) {});
}

}  // namespace vantrel::fuzz
