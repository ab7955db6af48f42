// Stand-alone text subtitles: SubRip (".srt") and SAMI (".smi") files. The
// whole file is parsed when the importer is made; it offers one timed-text
// subtitle track, and its demux thread turns the parsed lines into a
// gap-free run of tx3g samples (empty samples fill the gaps).
#pragma once

#include "importers/KRFileImporterBase.h"
#include "importers/text/VNSubSerializer.h"

#include <memory>

// Made by createImporter, which answers null with a code-100 error for a
// file that cannot be read or whose extension is neither "srt" nor "smi". A
// file without a cue opens and yields no sample.
class KRSrtImporter : public KRFileImporterBase {
public:
    using KRFileImporterBase::KRFileImporterBase;

    // Milliseconds.
    uint32_t timescaleForTrack(const KRTrack& track) override;
    KRFrameSize sizeForTrack(const KRTrack& track) override;
    void startReading() override;

protected:
    bool open(KRError* error) override;

private:
    bool readSubtitles();
    void demux();

    VNSubSerializer _ss;
    bool _verticalPlacement = false;
    bool _sami = false;
};
