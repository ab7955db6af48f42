#include "importers/rawaudio/KRAC3Importer.h"

#include <QFile>
#include <cstdlib>
#include <cstring>

#include "framework/KRAudioTrack.h"
#include "framework/KRFormats.h"
#include "importers/elementary/Ac3Frames.h"
#include "importers/rawaudio/RawAudioFile.h"

using rawaudio::fileSize;
using rawaudio::openError;

std::shared_ptr<KRAC3Importer> KRAC3Importer::create(const QUrl& url, KRError* error)
{
    auto importer = std::make_shared<KRAC3Importer>(url);
    if (!importer->open(error))
        return nullptr;
    return importer;
}

KRAC3Importer::KRAC3Importer(const QUrl& url)
    : KRFileImporterBase(url)
{
}

KRAC3Importer::~KRAC3Importer()
{
    stopDemuxThread();
    if (inFile)
        std::fclose(inFile);
}

bool KRAC3Importer::open(KRError* error)
{
    inFile = std::fopen(QFile::encodeName(_fileURL.toLocalFile()).constData(), "rb");
    if (!inFile) {
        if (error)
            *error = openError(QStringLiteral("The file cannot be read."));
        return false;
    }
    size = fileSize(inFile);

    auto track = std::make_shared<KRAudioTrack>();
    track->setFormat(KRFormatNameAC3);
    track->setSourceURL(_fileURL);
    track->setDataLength(uint64_t(size));

    const off_t here = ftello(inFile);
    fseeko(inFile, 0, SEEK_SET);
    Ac3SyncFrameHeader header;
    bool found;
    {
        FileByteSource source(inFile);
        Ac3FrameReader reader(source);
        found = reader.readAc3SyncFrameHeader(&header);
    }
    fseeko(inFile, here, SEEK_SET);

    if (!found) {
        std::fprintf(stderr, "Vantrel: data in file doesn't appear to be valid ac3 audio\n");
    } else {
        const std::vector<uint8_t> record = makeAc3ConfigurationRecord(header);
        ac3Info = QByteArray(reinterpret_cast<const char*>(record.data()), qsizetype(record.size()));
        samplesPerSecond = header.sampleRate;
        uint32_t channels = 0, layout = 0;
        if (ac3ChannelsForMode(header.acmod, header.lfeon, &channels, &layout)) {
            track->setChannels(channels);
            track->setChannelLayoutTag(layout);
        }
    }
    tracks().push_back(track);
    return true;
}

uint32_t KRAC3Importer::timescaleForTrack(const KRTrack&)
{
    return samplesPerSecond;
}

QByteArray KRAC3Importer::magicCookieForTrack(const KRTrack&)
{
    return ac3Info;
}

void KRAC3Importer::startReading()
{
    KRFileImporterBase::startReading();
    startDemuxThread(QStringLiteral("AC-3 Demuxer"), [this] { demux(); });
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
