/*
 * Reads a raw AC-3 file in two passes over the same handle. Opening takes the configuration
 * record, rate and channel layout from the first sync frame; the demux thread then rewinds and
 * queues each whole sync frame as one sample. Both passes make their own source and reader, so no
 * parsing state carries over.
 */
#include "importers/rawaudio/KRAC3Importer.h"

#include <cstdlib>
#include <cstring>

#include "framework/model/KRAudioTrack.h"
#include "framework/base/KRFormats.h"
#include "importers/elementary/Ac3Frames.h"

KRAC3Importer::KRAC3Importer(KRImporterKey key, const QUrl& url)
    : KRRawAudioImporter(key, url, KRFormatNameAC3, QStringLiteral("AC-3 Demuxer"))
{
}

bool KRAC3Importer::readFirstFrame(KRAudioTrack& track, KRError*)
{
    Ac3SyncFrameHeader header;
    bool found;
    {
        FileByteSource source(inFile);
        Ac3FrameReader reader(source);
        found = reader.readAc3SyncFrameHeader(&header);
    }

    // A missing sync frame does not fail the opening: the method still returns true, which is why
    // its error parameter is unused, and the record, rate and channels are left unset here.
    if (!found) {
        std::fprintf(stderr, "Vantrel: data in file doesn't appear to be valid ac3 audio\n");
    } else {
        const std::vector<uint8_t> record = makeAc3ConfigurationRecord(header);
        configRecord = QByteArray(reinterpret_cast<const char*>(record.data()), qsizetype(record.size()));
        // The rate serves as the time scale, so one tick is one audio sample: at 48000 Hz a frame
        // of 1536 samples lasts 32 ms.
        samplesPerSecond = header.sampleRate;
        uint32_t channels = 0, layout = 0;
        if (ac3ChannelsForMode(header.acmod, header.lfeon, &channels, &layout)) {
            track.setChannels(channels);
            track.setChannelLayoutTag(layout);
        }
    }
    return true;
}

void KRAC3Importer::demux()
{
    const uint32_t trackId = inputTracks().empty() ? 0 : inputTracks().back()->sourceId();
    fseeko(inFile, 0, SEEK_SET);
    FileByteSource source(inFile);
    Ac3FrameReader reader(source);
    std::vector<uint8_t> frame;
    // A damaged stretch is passed over to the next valid sync frame; the
    // stream ends at its end or at a frame it cuts short.
    while (!isCancelled() && reader.nextFrame(&frame, nullptr) == Ac3FrameReader::Result::Frame) {
        // The frame vector is refilled on the next round, so the sample needs its own copy.
        KRSampleRef sample = KRSampleBuffer::copyOf(frame.data(), frame.size());
        // The track's fixed sample duration (1536 samples a frame).
        sample->duration = ~uint64_t(0);
        sample->offset = 0;
        sample->timestamp = 0;
        sample->trackId = trackId;
        sample->isSync = 1;
        enqueue(sample);
        if (size > 0)
            setProgress(float(double(reader.position()) / double(size) * 100));
    }
    setDone(true);
}
