// Stand-alone text subtitles: SubRip (".srt") and SAMI (".smi") files. The
// whole file is parsed when the importer is made; it offers one timed-text
// subtitle track, and its demux thread turns the parsed lines into a
// gap-free run of tx3g samples (empty samples fill the gaps).
#pragma once

#include "importers/KRFileImporterBase.h"
#include "importers/text/VNSubSerializer.h"

#include <memory>

class KRSrtImporter : public KRFileImporterBase {
public:
    // The importer of the file, or null with a code-100 error when it cannot
    // be read or its extension is neither "srt" nor "smi". A file without a
    // cue opens and yields no sample.
    static std::shared_ptr<KRSrtImporter> create(const QUrl& url, KRError* error);

    explicit KRSrtImporter(const QUrl& url);
    ~KRSrtImporter() override;

    // Milliseconds.
    uint32_t timescaleForTrack(const KRTrack& track) override;
    KRFrameSize sizeForTrack(const KRTrack& track) override;
    void startReading() override;

private:
    bool open();
    void demux();

    VNSubSerializer _ss;
    bool _verticalPlacement = false;
    bool _sami = false;
};
