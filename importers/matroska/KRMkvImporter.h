// The importer of Matroska and WebM files ("mkv", "mka", "mks"). It lists
// the file's video, audio and subtitle tracks, its first edition's chapters
// and its title and tags; while a save reads it, its demux thread
// ("Matroska Demuxer") hands out audio frames as they are, video frames
// with decode durations and rendering offsets, bitmap subtitles laid end to
// end and text subtitles as timed-text samples. After the save, cleanUp
// shifts the rendering offsets of reordered video so that none is negative
// and adds the edit that hides the shift.
#pragma once

#include <map>
#include <memory>

#include "importers/KRFileImporterBase.h"
#include "importers/matroska/MatroskaSource.h"

// Made by createImporter, which answers null with a code-100 error when the
// file is not a Matroska file that can be read.
class KRMkvImporter : public KRFileImporterBase {
public:
    using KRFileImporterBase::KRFileImporterBase;
    // Makes the factory create this importer for "mkv", "mka" and "mks".
    static void registerWithFactory();

    uint32_t timescaleForTrack(const KRTrack& track) override;
    KRFrameSize sizeForTrack(const KRTrack& track) override;
    QByteArray magicCookieForTrack(const KRTrack& track) override;
    void startReading() override;
    bool cleanUp(MP4FileRef fileHandle) override;

    // The reading state of a source track once reading started, or null.
    std::shared_ptr<MatroskaDemuxHelper> demuxHelper(uint32_t sourceId) const;

protected:
    bool open(KRError* error) override;

private:
    void demux(std::vector<std::shared_ptr<MatroskaDemuxHelper>> helpers);

    std::unique_ptr<MatroskaSource> _source;
    std::map<uint32_t, std::shared_ptr<MatroskaDemuxHelper>> _helpers;
};
