// Takes tracks from another MP4 family file ("mp4", "m4v", "m4a"). The
// framework's file object reads its tracks and tags; the importer gives the
// muxer each track's time scale, size and codec configuration, copies the
// samples on its demux thread ("MP4 Demuxer"), and at clean-up copies the
// source tracks' edit lists into the written tracks.
#pragma once

#include "importers/KRFileImporterBase.h"

// Made by createImporter, which answers null with a "KRError" error (code
// 100, "The movie could not be opened.") for a file that is no MP4 file we
// can read.
class KRMp4Importer : public KRFileImporterBase {
public:
    using KRFileImporterBase::KRFileImporterBase;
    ~KRMp4Importer() override;

    // The source track's media time scale; 0 until the source is open (the
    // muxer asks for the codec configuration first, which opens it).
    uint32_t timescaleForTrack(const KRTrack& track) override;
    KRFrameSize sizeForTrack(const KRTrack& track) override;
    QByteArray magicCookieForTrack(const KRTrack& track) override;
    void startReading() override;
    // Copies the source's edit lists (or, for a track without one whose
    // first sample is shown late, one edit from that sample's offset).
    bool cleanUp(MP4FileRef file) override;

protected:
    bool open(KRError* error) override;

private:
    bool openSource();
    void demux();
    QByteArray avcRecord(MP4TrackId id);
    QByteArray paletteRecord(MP4TrackId id);

    MP4FileRef _fileHandle = nullptr;
};
