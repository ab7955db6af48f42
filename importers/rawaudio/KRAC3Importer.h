// Raw AC-3 streams (".ac3"): one sound track whose configuration record and
// time scale come from the first sync frame; the demux thread cuts the
// stream into sync frames, one sample each.
#pragma once

#include "importers/rawaudio/KRRawAudioImporter.h"

// Made by createImporter, which answers null with a code-100 error for a
// file that cannot be opened. A file without a valid sync frame still gives
// its track, with a message on standard error; that track has no
// configuration record (else the 48-byte AC-3 record), so no MP4 track is
// made of it.
class KRAC3Importer : public KRRawAudioImporter {
public:
    KRAC3Importer(KRImporterKey key, const QUrl& url);

protected:
    bool readFirstFrame(KRAudioTrack& track, KRError* error) override;
    void demux() override;
};
