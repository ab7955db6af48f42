// Raw AC-3 streams (".ac3"): one sound track whose configuration record and
// time scale come from the first sync frame; the demux thread cuts the
// stream into sync frames, one sample each.
#pragma once

#include "importers/KRFileImporterBase.h"

#include <QByteArray>
#include <cstdio>
#include <memory>

class KRAC3Importer : public KRFileImporterBase {
public:
    // The importer of the file, or null with a code-100 error when it cannot
    // be opened. A file without a valid sync frame still gives its track,
    // with a message on standard error; that track has no configuration
    // record, so no MP4 track is made of it.
    static std::shared_ptr<KRAC3Importer> create(const QUrl& url, KRError* error);

    explicit KRAC3Importer(const QUrl& url);
    ~KRAC3Importer() override;

    // The sample rate of the first frame.
    uint32_t timescaleForTrack(const KRTrack& track) override;
    // The 48-byte AC-3 configuration record, or empty.
    QByteArray magicCookieForTrack(const KRTrack& track) override;
    void startReading() override;

private:
    bool open(KRError* error);
    void demux();

    std::FILE* inFile = nullptr;
    int64_t size = 0;  // bytes
    QByteArray ac3Info;
    uint32_t samplesPerSecond = 0;
};
