// AAC in ADTS framing (".aac"): one sound track whose AudioSpecificConfig and
// time scale come from the first frame header; the demux thread cuts the
// stream into raw data blocks (the headers and CRC words stripped), one
// sample each.
#pragma once

#include "importers/KRFileImporterBase.h"

#include <QByteArray>
#include <cstdio>
#include <memory>

class KRAACImporter : public KRFileImporterBase {
public:
    // The importer of the file, or null with a code-100 error when it cannot
    // be opened, holds no ADTS frame, or frames several raw data blocks
    // without the CRC words whose block positions would let them be split.
    static std::shared_ptr<KRAACImporter> create(const QUrl& url, KRError* error);

    explicit KRAACImporter(const QUrl& url);
    ~KRAACImporter() override;

    // The sample rate of the first frame.
    uint32_t timescaleForTrack(const KRTrack& track) override;
    // The 2-byte AudioSpecificConfig of the first frame.
    QByteArray magicCookieForTrack(const KRTrack& track) override;
    void startReading() override;

private:
    bool open(KRError* error);
    void demux();

    std::FILE* inFile = nullptr;
    int64_t size = 0;  // bytes
    QByteArray aacInfo;
    uint32_t samplesPerSecond = 0;
};
