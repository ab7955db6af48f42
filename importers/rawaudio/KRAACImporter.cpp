#include "importers/rawaudio/KRAACImporter.h"

#include <QFile>
#include <QLoggingCategory>
#include <cstdlib>
#include <cstring>

#include "framework/KRAudioTrack.h"
#include "framework/KRFormats.h"
#include "importers/elementary/AdtsFrames.h"
#include "importers/rawaudio/RawAudioFile.h"

Q_LOGGING_CATEGORY(lcAacImporter, "vantrel.importers.aac")

using rawaudio::fileSize;
using rawaudio::openError;

namespace {

// Channels of a channel configuration: 1 to 6 as they are, 7 is 7.1; 0
// (the layout is given inside the stream) stays 0.
uint32_t channelCount(uint8_t channelConfig)
{
    return channelConfig == 7 ? 8 : channelConfig;
}

}  // namespace

std::shared_ptr<KRAACImporter> KRAACImporter::create(const QUrl& url, KRError* error)
{
    auto importer = std::make_shared<KRAACImporter>(url);
    if (!importer->open(error))
        return nullptr;
    return importer;
}

KRAACImporter::KRAACImporter(const QUrl& url)
    : KRFileImporterBase(url)
{
}

KRAACImporter::~KRAACImporter()
{
    stopDemuxThread();
    if (inFile)
        std::fclose(inFile);
}

bool KRAACImporter::open(KRError* error)
{
    inFile = std::fopen(QFile::encodeName(_fileURL.toLocalFile()).constData(), "rb");
    if (!inFile) {
        if (error)
            *error = openError(QStringLiteral("The file cannot be read."));
        return false;
    }
    size = fileSize(inFile);

    const off_t here = ftello(inFile);
    fseeko(inFile, 0, SEEK_SET);
    AdtsHeader header;
    bool found;
    AdtsFrameReader::Result first = AdtsFrameReader::Result::End;
    {
        FileByteSource source(inFile);
        AdtsFrameReader reader(source);
        found = reader.readAdtsHeader(&header);
        AdtsFrameReader::Frame frame;
        if (found)
            first = reader.nextFrame(&frame);
    }
    fseeko(inFile, here, SEEK_SET);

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
    samplesPerSecond = header.sampleRate;
    const std::vector<uint8_t> asc = ascFromAdtsHeader(header);
    aacInfo = QByteArray(reinterpret_cast<const char*>(asc.data()), qsizetype(asc.size()));

    auto track = std::make_shared<KRAudioTrack>();
    track->setFormat(KRFormatNameAAC);
    track->setSourceURL(_fileURL);
    track->setChannels(channelCount(header.channelConfig));
    track->setDataLength(uint64_t(size));
    tracks().push_back(track);
    return true;
}

uint32_t KRAACImporter::timescaleForTrack(const KRTrack&)
{
    return samplesPerSecond;
}

QByteArray KRAACImporter::magicCookieForTrack(const KRTrack&)
{
    return aacInfo;
}

void KRAACImporter::startReading()
{
    KRFileImporterBase::startReading();
    startDemuxThread(QStringLiteral("AAC Demuxer"), [this] { demux(); });
}

void KRAACImporter::demux()
{
    const uint32_t trackId = inputTracks().empty() ? 0 : inputTracks().back()->sourceId();
    fseeko(inFile, 0, SEEK_SET);
    FileByteSource source(inFile);
    AdtsFrameReader reader(source);
    AdtsFrameReader::Frame frame;
    while (!isCancelled()) {
        const AdtsFrameReader::Result result = reader.nextFrame(&frame);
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
            KRSampleRef sample = KRSampleBuffer::copyOf(block.data(), block.size());
            // The track's fixed sample duration (1024 samples a block).
            sample->duration = ~uint64_t(0);
            sample->offset = 0;
            sample->timestamp = 0;
            sample->trackId = trackId;
            sample->isSync = 1;
            enqueue(sample);
        }
        if (size > 0)
            setProgress(float(double(reader.position()) / double(size) * 100));
    }
    setDone(true);
}
