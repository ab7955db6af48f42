/*
 * Reads an ADTS file in two passes over the same handle. The first, made while the file is opened,
 * takes the rate, channels and configuration from the first header and refuses a file whose first
 * frame cannot be split. The second, on the demux thread, starts again at byte 0 and queues a
 * sample for each raw data block until the stream ends, a frame cannot be split or the import is
 * cancelled.
 */
#include "importers/rawaudio/KRAACImporter.h"

#include <QLoggingCategory>
#include <cstdlib>
#include <cstring>

#include "framework/model/KRAudioTrack.h"
#include "framework/base/KRFormats.h"
#include "importers/elementary/AdtsFrames.h"

Q_LOGGING_CATEGORY(lcAacImporter, "vantrel.importers.aac")

namespace {

// Channels of a channel configuration: 1 to 6 as they are, 7 is 7.1; 0
// (the layout is given inside the stream) stays 0.
uint32_t channelCount(uint8_t channelConfig)
{
    return channelConfig == 7 ? 8 : channelConfig;
}

}  // namespace

KRAACImporter::KRAACImporter(KRImporterKey key, const QUrl& url)
    : KRRawAudioImporter(key, url, KRFormatNameAAC, QStringLiteral("AAC Demuxer"))
{
}

bool KRAACImporter::readFirstFrame(KRAudioTrack& track, KRError* error)
{
    AdtsHeader header;
    bool found;
    AdtsFrameReader::Result first = AdtsFrameReader::Result::End;
    {
        FileByteSource source(inFile);
        AdtsFrameReader reader(source);
        // The header alone does not show whether the blocks can be separated, so the first frame
        // is read as well; a result other than Unsplittable does not stop the import.
        found = reader.readAdtsHeader(&header);
        AdtsFrameReader::Frame frame;
        if (found)
            first = reader.nextFrame(&frame);
    }

    if (!found) {
        if (error)
            *error = openError(QStringLiteral("The file holds no AAC audio in ADTS frames."));
        return false;
    }
    if (first == AdtsFrameReader::Result::Unsplittable) {
        if (error)
            *error = openError(QStringLiteral(
                "Its AAC frames hold several blocks each without the checksums that locate them."));
        return false;
    }
    // The base class hands out this rate as the track's time scale and configRecord as its magic
    // cookie, so both must be set before the import goes on.
    samplesPerSecond = header.sampleRate;
    const std::vector<uint8_t> asc = ascFromAdtsHeader(header);
    configRecord = QByteArray(reinterpret_cast<const char*>(asc.data()), qsizetype(asc.size()));
    track.setChannels(channelCount(header.channelConfig));
    return true;
}

void KRAACImporter::demux()
{
    const uint32_t trackId = inputTracks().empty() ? 0 : inputTracks().back()->sourceId();
    // The first frame was already parsed during opening; rewinding before the reader is made
    // delivers its blocks as samples too.
    fseeko(inFile, 0, SEEK_SET);
    FileByteSource source(inFile);
    AdtsFrameReader reader(source);
    AdtsFrameReader::Frame frame;
    while (!isCancelled()) {
        const AdtsFrameReader::Result result = reader.nextFrame(&frame);
        // Unlike at opening, this is no error: samples queued before this frame stay valid and the
        // track just ends here.
        if (result == AdtsFrameReader::Result::Unsplittable) {
            // Its blocks cannot be told apart; going on past it would
            // shift every later block by the frame's length.
            qCWarning(lcAacImporter, "%s: an ADTS frame of %d blocks without checksums at byte %llu ends the track.",
                      qPrintable(_fileURL.toLocalFile()), int(frame.header.rawDataBlocks),
                      static_cast<unsigned long long>(reader.position() - frame.header.frameLength));
            break;
        }
        if (result != AdtsFrameReader::Result::Frame)
            break;
        // One sample per raw data block, headers and checksums stripped.
        for (const std::span<const uint8_t> block : frame.blocks) {
            // The block is a view into storage used again for the next frame, so the sample takes
            // a copy.
            KRSampleRef sample = KRSampleBuffer::copyOf(block.data(), block.size());
            // The track's fixed sample duration (1024 samples a block).
            sample->duration = ~uint64_t(0);
            sample->offset = 0;
            sample->timestamp = 0;
            sample->trackId = trackId;
            sample->isSync = 1;
            enqueue(sample);
        }
        // The size is 0 when it could not be told, and the share read cannot be computed then.
        if (size > 0)
            setProgress(float(double(reader.position()) / double(size) * 100));
    }
    // Reached on every way out of the loop, cancelling included.
    setDone(true);
}
