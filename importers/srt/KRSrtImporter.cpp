/*
 * Parses a subtitle file while it is opened, then delivers its lines as timed-text samples from
 * the demux thread. readSubtitles fills the shared serializer and marks it finished; demux takes
 * packets from it and makes one sample of each. The flags for SAMI and vertical placement are set
 * while parsing and read when the samples are built.
 */
#include "importers/srt/KRSrtImporter.h"

#include <QFileInfo>

#include "framework/base/KRFormats.h"
#include "framework/mux/KRMP4Utilities.h"
#include "framework/model/KRSubtitleTrack.h"
#include "framework/text/KRTx3gSample.h"
#include "importers/text/SubtitleFormats.h"

bool KRSrtImporter::open(KRError* error)
{
    if (readSubtitles())
        return true;
    if (error)
        *error = makeFrameworkError(QStringLiteral("The file could not be opened."),
                                    QStringLiteral("The file is not a srt file, or it does not contain any subtitles."),
                                    KRErrorFile);
    return false;
}

bool KRSrtImporter::readSubtitles()
{
    const QString path = _fileURL.toLocalFile();
    auto track = std::make_shared<KRSubtitleTrack>();
    track->setFormat(KRFormatNameTx3g);
    track->setSourceURL(_fileURL);
    track->setAlternate_group(2);
    track->setLanguage(languageFromPathSuffix(path));

    // The extension alone picks the parser; with any other one the parsed count stays 0 and the
    // open fails.
    const QString extension = QFileInfo(path).suffix().toLower();
    uint64_t duration = 0;
    int parsed = 0;
    if (extension == QLatin1String("srt")) {
        parsed = parseSrtFile(path, _ss, duration);
    } else if (extension == QLatin1String("smi")) {
        _sami = true;
        // Asks for class 1, so lines of a second class are left out. The duration is not filled on
        // this path and stays 0.
        parsed = parseSmiFile(path, _ss, 1);
    }
    if (!parsed)
        return false;
    track->setDuration(duration);

    // Set once the parser has added its lines and before the demux thread asks for packets.
    _ss.setFinished(true);
    if (_ss.positionInformation()) {
        track->setVerticalPlacement(true);
        _verticalPlacement = true;
    }
    if (_ss.forced())
        track->setSomeSamplesAreForced(true);
    tracks().push_back(track);
    return true;
}

uint32_t KRSrtImporter::timescaleForTrack(const KRTrack&)
{
    return 1000;
}

KRFrameSize KRSrtImporter::sizeForTrack(const KRTrack& track)
{
    const auto* video = dynamic_cast<const KRVideoTrack*>(&track);
    return video ? KRFrameSize{video->trackWidth(), video->trackHeight()} : KRFrameSize{};
}

void KRSrtImporter::startReading()
{
    KRFileImporterBase::startReading();
    startDemuxThread(QStringLiteral("Srt Demuxer"), [this] { demux(); });
}

void KRSrtImporter::demux()
{
    for (const KRTrackRef& track : inputTracks()) {
        const auto* video = dynamic_cast<const KRVideoTrack*>(track.get());
        const float width = video ? video->trackWidth() : 0;
        const float height = video ? video->trackHeight() : 0;
        if (_ss.isEmpty())
            continue;
        while (!isCancelled()) {
            const std::optional<VNSubLine> packet = _ss.getSerializedPacket();
            if (!packet)
                break;
            // In milliseconds, to match the time scale of 1000: a packet from 1500 to 4000 lasts
            // 2500.
            const uint64_t length = packet->end_time - packet->begin_time;
            // SAMI lines carry their styles as SSA override codes; the
            // timed-text builder reads tags.
            const QString text = _sami ? convertSsaOverrides(packet->line) : packet->line;
            // A gap, or a line of blanks only (SAMI clears the screen with
            // "&nbsp;"): nothing to show.
            KRSampleRef sample;
            // Tested after the conversion, since a line holding nothing but a colour code becomes
            // blank through it.
            if (text.trimmed().isEmpty()) {
                sample = makeEmptyTx3gSample(track->sourceId(), length);
            } else {
                // Without a top position the text is placed at the track's full height, its bottom
                // edge.
                const int32_t position =
                    packet->top == kNoTopPosition ? int32_t(height) : int32_t(packet->top);
                sample = makeTx3gSample(track->sourceId(), text, length, packet->forced != 0, _verticalPlacement,
                                        width, height, position);
            }
            enqueue(sample);
            if (_ss.isEmpty())
                break;
        }
    }
    setProgress(100);
    setDone(true);
}
