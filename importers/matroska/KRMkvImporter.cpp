#include "importers/matroska/KRMkvImporter.h"

#include <QFileInfo>
#include <algorithm>

#include "framework/model/KRVideoTrack.h"
#include "importers/KRImporterFactory.h"

bool KRMkvImporter::open(KRError* error)
{
    _source = MatroskaSource::open(_fileURL.toLocalFile());
    if (!_source) {
        if (error)
            *error = makeFrameworkError(QStringLiteral("The movie could not be opened."),
                                        QStringLiteral("The file is not a matroska file."), KRErrorFile);
        return false;
    }
    setTracks(_source->tracks());
    setMetadata(_source->metadata());
    return true;
}

void KRMkvImporter::registerWithFactory()
{
    KRImporterFactory::registerImporter<KRMkvImporter>(
        {QStringLiteral("mkv"), QStringLiteral("mka"), QStringLiteral("mks")});
}

uint32_t KRMkvImporter::timescaleForTrack(const KRTrack& track)
{
    return _source->timescaleForTrack(track.sourceId());
}

KRFrameSize KRMkvImporter::sizeForTrack(const KRTrack& track)
{
    if (const auto* video = dynamic_cast<const KRVideoTrack*>(&track))
        return {float(video->width()), float(video->height())};
    return {};
}

QByteArray KRMkvImporter::magicCookieForTrack(const KRTrack& track)
{
    return _source->magicCookieForTrack(track.sourceId());
}

void KRMkvImporter::startReading()
{
    KRFileImporterBase::startReading();
    if (!_helpers.empty() || done())
        return;
    // The reading state of each input track is made here, on the saving
    // thread, so that the demux thread never touches a track.
    std::vector<std::shared_ptr<MatroskaDemuxHelper>> helpers;
    for (const auto& track : inputTracks()) {
        auto helper = std::make_shared<MatroskaDemuxHelper>(track->sourceId());
        track->muxerHelper()->demuxState = helper;
        _helpers[track->sourceId()] = helper;
        helpers.push_back(helper);
    }
    startDemuxThread(QStringLiteral("Matroska Demuxer"), [this, helpers = std::move(helpers)] {
        demux(helpers);
        setDone();
    });
}

void KRMkvImporter::demux(std::vector<std::shared_ptr<MatroskaDemuxHelper>> helpers)
{
    MatroskaSource::DemuxSink sink;
    sink.enqueue = [this](const KRSampleRef& sample) { enqueue(sample); };
    sink.progress = [this](float percent) { setProgress(percent); };
    sink.cancelled = [this] { return isCancelled(); };
    sink.warn = [this](const QString& detail) { addReadWarning(detail); };
    _source->demux(helpers, sink);
}

std::shared_ptr<MatroskaDemuxHelper> KRMkvImporter::demuxHelper(uint32_t sourceId) const
{
    const auto found = _helpers.find(sourceId);
    return found == _helpers.end() ? nullptr : found->second;
}

bool KRMkvImporter::cleanUp(MP4FileRef fileHandle)
{
    // What the demux thread wrote into the helpers is read only after it ended.
    waitForDemuxThread();
    for (const auto& track : outputTracks()) {
        const std::shared_ptr<MatroskaDemuxHelper> helper = demuxHelper(track->sourceId());
        const MP4TrackId trackId = track->Id();
        if (!helper || helper->minDisplayOffset == 0 || trackId == 0)
            continue;
        // The offsets went in relative to a decode clock that starts with
        // the first frame; shifted by the smallest, none is negative, and
        // the edit starts the presentation at the first frame's time.
        const uint32_t samples =
            std::min<uint32_t>(helper->samplesWritten, MP4GetTrackNumberOfSamples(fileHandle, trackId));
        const int64_t shift = -helper->minDisplayOffset;
        for (uint32_t sampleId = 1; sampleId <= samples; ++sampleId) {
            // The table holds 32-bit offsets; a negative one reads back as
            // its two's complement.
            const auto stored = int32_t(uint32_t(MP4GetSampleRenderingOffset(fileHandle, trackId, sampleId)));
            MP4SetSampleRenderingOffset(fileHandle, trackId, sampleId, MP4Duration(stored + shift));
        }
        const MP4Duration mediaDuration = MP4GetTrackDuration(fileHandle, trackId);
        const uint64_t movieDuration =
            MP4ConvertFromTrackDuration(fileHandle, trackId, mediaDuration, MP4GetTimeScale(fileHandle));
        MP4AddTrackEdit(fileHandle, trackId, 0, MP4Timestamp(shift), movieDuration, false);
    }
    return true;
}
