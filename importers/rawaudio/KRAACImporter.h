// AAC in ADTS framing (".aac"): one sound track whose AudioSpecificConfig and
// time scale come from the first frame header; the demux thread cuts the
// stream into raw data blocks (the headers and CRC words stripped), one
// sample each.
#pragma once

#include "importers/rawaudio/KRRawAudioImporter.h"

// Made by createImporter, which answers null with a code-100 error for a
// file that cannot be opened, holds no ADTS frame, or frames several raw
// data blocks without the CRC words whose block positions would let them be
// split. Its configuration record is the 2-byte AudioSpecificConfig.
class KRAACImporter : public KRRawAudioImporter {
public:
    KRAACImporter(KRImporterKey key, const QUrl& url);

protected:
    bool readFirstFrame(KRAudioTrack& track, KRError* error) override;
    void demux() override;
};
