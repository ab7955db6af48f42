/*
 * Carries an Annex B file from disk to timed samples in three stages. Opening builds the
 * configuration record and offers one track; the demux thread enqueues access units in decode
 * order with offset 0 and feeds their picture order counts to the reorder buffer; after muxing,
 * cleanUp turns that buffer into composition offsets. One file handle serves both opening and
 * demuxing, so each rewinds it before reading frames.
 */
#include "importers/rawh264/KRH264Importer.h"

#include <QFile>
#include <cstdlib>
#include <cstring>

#include "framework/base/KRFormats.h"
#include "framework/model/KRVideoTrack.h"
#include "importers/h264/H264AccessUnitReader.h"
#include "importers/h264/H264AvcConfiguration.h"

// The rate is time scale over duration: 600 / 25 gives 24 frames a second, 30000 / 1001 gives
// 29.97.
H264FrameRate h264FrameRateForCode(uint32_t code)
{
    switch (code) {
    case 2398: return {24000, 1001};
    case 24: return {600, 25};
    case 25: return {600, 24};
    case 2997: return {30000, 1001};
    case 30: return {600, 20};
    case 50: return {600, 12};
    case 5994: return {60000, 1001};
    case 60: return {600, 10};
    default: return {24000, 1001};
    }
}

KRH264Importer::KRH264Importer(KRImporterKey key, const QUrl& url)
    : KRFileImporterBase(key, url)
{
    dpbInit(&h264_dpb_);
}

KRH264Importer::~KRH264Importer()
{
    dpbFree(&h264_dpb_);
    if (inFile)
        std::fclose(inFile);
}

bool KRH264Importer::open(KRError* error)
{
    inFile = std::fopen(QFile::encodeName(_fileURL.toLocalFile()).constData(), "rb");
    if (!inFile) {
        if (error)
            *error = makeFrameworkError(QStringLiteral("The file could not be opened."),
                                        QStringLiteral("The file cannot be read."), KRErrorFile);
        return false;
    }
    if (fseeko(inFile, 0, SEEK_END) == 0)
        _size = int64_t(ftello(inFile));
    fseeko(inFile, 0, SEEK_SET);

    auto track = std::make_shared<KRVideoTrack>();
    track->setFormat(KRFormatNameH264);
    track->setSourceURL(_fileURL);

    AvcConfigurationInfo info;
    std::vector<uint8_t> record;
    {
        // The builder reads through the shared handle, hence the rewind after this block. With an
        // empty record the track gets no dimensions, yet the file still opens.
        FileByteSource source(inFile);
        record = buildAvcConfiguration(source, &info);
    }
    fseeko(inFile, 0, SEEK_SET);
    if (!record.empty()) {
        avcC = QByteArray(reinterpret_cast<const char*>(record.data()), qsizetype(record.size()));
        track->setTrackWidth(float(info.width));
        track->setWidth(info.width);
        track->setTrackHeight(float(info.height));
        track->setHeight(info.height);
        track->setHSpacing(1);
        track->setVSpacing(1);
        track->setOrigProfile(info.profile);
        track->setNewProfile(info.profile);
        track->setOrigLevel(info.level);
        track->setNewLevel(info.level);
    }
    track->setDataLength(uint64_t(_size));
    tracks().push_back(track);
    return true;
}

uint32_t KRH264Importer::timescaleForTrack(const KRTrack& track)
{
    const H264FrameRate rate = h264FrameRateForCode(track.sourceId());
    timescale = rate.timescale;
    mp4FrameDuration = rate.frameDuration;
    return timescale;
}

KRFrameSize KRH264Importer::sizeForTrack(const KRTrack& track)
{
    const auto* video = dynamic_cast<const KRVideoTrack*>(&track);
    return video ? KRFrameSize{video->trackWidth(), video->trackHeight()} : KRFrameSize{};
}

QByteArray KRH264Importer::magicCookieForTrack(const KRTrack&)
{
    return avcC;
}

void KRH264Importer::startReading()
{
    KRFileImporterBase::startReading();
    startDemuxThread(QStringLiteral("H264 Demuxer"), [this] { demux(); });
}

void KRH264Importer::demux()
{
    // One number serves as frame-rate code and as the samples' track id; without an input track it
    // is 0, which falls to the 23.976 default.
    const uint32_t trackId = inputTracks().empty() ? 0 : inputTracks().back()->sourceId();
    const H264FrameRate rate = h264FrameRateForCode(trackId);
    timescale = rate.timescale;
    mp4FrameDuration = rate.frameDuration;
    dpbInit(&h264_dpb_);
    samplesWritten = 0;

    fseeko(inFile, 0, SEEK_SET);
    FileByteSource source(inFile);
    H264AccessUnitReader reader(source);
    H264AccessUnit unit;
    while (!isCancelled() && reader.next(&unit)) {
        KRSampleRef sample = KRSampleBuffer::copyOf(unit.data.data(), unit.data.size());
        sample->duration = mp4FrameDuration;
        sample->offset = 0;
        sample->timestamp = 0;
        sample->trackId = trackId;
        sample->isSync = unit.sync ? 1 : 0;
        enqueue(sample);
        ++samplesWritten;
        if (_size > 0)
            setProgress(float(double(reader.bytesRead()) / double(_size) * 100));
        // One push per enqueued sample, so decode index n belongs to MP4 sample n + 1.
        dpbPush(&h264_dpb_, unit.poc, unit.idr);
    }
    // Runs after a cancel too, so pictures still held get their index before setDone.
    dpbFlush(&h264_dpb_);
    setDone(true);
}

bool KRH264Importer::cleanUp(MP4FileRef file)
{
    // The demux thread writes the reorder buffer and the sample count, so it must have ended
    // before they are read here.
    waitForDemuxThread();
    if (h264_dpb_.dpb.size_min > 0 && !inputTracks().empty() && samplesWritten > 0) {
        const MP4TrackId trackId = inputTracks().back()->Id();
        for (uint32_t i = 1; i <= samplesWritten; ++i)
            MP4SetSampleRenderingOffset(file, trackId, i,
                                        MP4Duration(dpbRenderingOffset(&h264_dpb_, i - 1)) * mp4FrameDuration);
        // The first sample's offset becomes the start of the edit: 1 frame at 600 / 25 starts
        // playback at media time 25 instead of 0. The edit's duration is counted in the movie's
        // time scale, hence the conversion.
        const MP4Timestamp mediaStart = MP4Timestamp(dpbRenderingOffset(&h264_dpb_, 0)) * mp4FrameDuration;
        const MP4Duration duration =
            MP4ConvertFromTrackDuration(file, trackId, MP4GetTrackDuration(file, trackId), MP4GetTimeScale(file));
        MP4AddTrackEdit(file, trackId, MP4_INVALID_EDIT_ID, mediaStart, duration, false);
    }
    dpbFree(&h264_dpb_);
    return true;
}
