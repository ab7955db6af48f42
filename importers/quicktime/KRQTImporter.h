// The importer of QuickTime movies ("mov"). It lists the movie's tracks
// with their formats, sizes, pixel aspect and clean aperture, channel
// layouts, languages and names, turns the chapter track into a chapter
// list, reads the movie's tags, builds the codec configuration records from
// the sample descriptions, reads the samples of every active track on its
// demux thread ("QuickTime Demuxer"), and after the save copies the source
// tracks' edit lists into the written tracks.
#pragma once

#include <memory>

#include "importers/KRFileImporterBase.h"
#include "importers/quicktime/QTMovie.h"

struct MovDemuxHelper;

// Made by createImporter, which answers null with a "KRError" error (code
// 100, "The movie could not be opened.") for a movie that cannot be read.
class KRQTImporter : public KRFileImporterBase {
public:
    using KRFileImporterBase::KRFileImporterBase;

    // The media time scale of the source track.
    uint32_t timescaleForTrack(const KRTrack& track) override;
    KRFrameSize sizeForTrack(const KRTrack& track) override;
    QByteArray magicCookieForTrack(const KRTrack& track) override;
    KRAudioStreamDescription audioDescriptionForTrack(const KRTrack& track) override;
    void startReading() override;
    bool cleanUp(MP4FileRef file) override;

    // The format name of a sample description's data format ("Unknown" for
    // one the table does not hold).
    static QString formatForDataFormat(uint32_t dataFormat);
    // The English name of a media header's language code: the QuickTime
    // code, else three packed ISO 639-2 letters; "Unknown" when neither.
    static QString languageForCode(uint16_t code);
    // The stream description of a sound description (all zero for none).
    static KRAudioStreamDescription streamDescription(const QTSampleDescription& description);
    // The AC-3 record of a sound description, built from its channel
    // layout and sample rate; empty without a layout.
    static QByteArray ac3RecordFromLayout(const QTSampleDescription& description);
    // The pixel aspect (hSpacing, vSpacing) of a picture shown at the clean
    // width and height, reduced, both at most 65536.
    static std::pair<uint64_t, uint64_t> pixelAspect(uint64_t cleanWidth, uint64_t cleanHeight, uint64_t width,
                                                     uint64_t height);

protected:
    bool open(KRError* error) override;

private:
    void movieLoaded();
    void convertMetadata();
    void demux(const std::vector<std::pair<MP4TrackId, std::shared_ptr<MovDemuxHelper>>>& helpers);
    const QTTrack* sourceTrack(const KRTrack& track) const;

    std::unique_ptr<QTMovie> _sourceFile;
};
