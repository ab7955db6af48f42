/*
 * Holds what the raw audio importers share: the open file, its size, the single track and the
 * thread that runs the demuxing. open must come first, since it opens the handle and calls the
 * subclass's readFirstFrame, which fills the rate and configuration record answered later for the
 * track.
 */
#include "importers/rawaudio/KRRawAudioImporter.h"

#include <QFile>
#include <sys/types.h>

#include "framework/model/KRAudioTrack.h"

namespace {

// The file's size, leaving its position where it was (0 when it cannot
// be told).
int64_t fileSize(std::FILE* file)
{
    const off_t here = ftello(file);
    int64_t size = 0;
    if (fseeko(file, 0, SEEK_END) == 0)
        size = int64_t(ftello(file));
    fseeko(file, here, SEEK_SET);
    return size;
}

}  // namespace

KRRawAudioImporter::KRRawAudioImporter(KRImporterKey key, const QUrl& url, QString format, QString threadName)
    : KRFileImporterBase(key, url)
    , _format(std::move(format))
    , _threadName(std::move(threadName))
{
}

KRRawAudioImporter::~KRRawAudioImporter()
{
    if (inFile)
        std::fclose(inFile);
}

KRError KRRawAudioImporter::openError(const QString& suggestion)
{
    return makeFrameworkError(QStringLiteral("The file could not be opened."), suggestion, KRErrorFile);
}

bool KRRawAudioImporter::open(KRError* error)
{
    // The encoded name is a temporary that lives until the end of this statement, long enough for
    // fopen.
    inFile = std::fopen(QFile::encodeName(_fileURL.toLocalFile()).constData(), "rb");
    if (!inFile) {
        if (error)
            *error = openError(QStringLiteral("The file cannot be read."));
        return false;
    }
    size = fileSize(inFile);

    auto track = std::make_shared<KRAudioTrack>();
    track->setFormat(_format);
    track->setSourceURL(_fileURL);
    track->setDataLength(uint64_t(size));

    const off_t here = ftello(inFile);
    fseeko(inFile, 0, SEEK_SET);
    // The track joins the list after the subclass has accepted the file, so a refused file leaves
    // none behind. The handle stays open either way until the destructor closes it.
    const bool taken = readFirstFrame(*track, error);
    fseeko(inFile, here, SEEK_SET);
    if (!taken)
        return false;
    tracks().push_back(track);
    return true;
}

uint32_t KRRawAudioImporter::timescaleForTrack(const KRTrack&)
{
    return samplesPerSecond;
}

QByteArray KRRawAudioImporter::magicCookieForTrack(const KRTrack&)
{
    return configRecord;
}

void KRRawAudioImporter::startReading()
{
    KRFileImporterBase::startReading();
    // The thread uses this object through the captured pointer, so the importer must outlive it.
    startDemuxThread(_threadName, [this] { demux(); });
}
