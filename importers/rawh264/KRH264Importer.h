// Raw H.264 Annex B streams (".264", ".h264"). Such a stream carries no
// timing: the frame rate is a code the import sheet writes into the track's
// id (so into its sourceId once the file takes the track). The importer
// builds the AVC configuration record from the first parameter sets, cuts
// the stream into access units (one sample of one frame each), puts the
// pictures in presentation order with a reorder buffer, and after muxing
// writes the composition offsets and an edit that starts playback at the
// first presented picture.
#pragma once

#include "importers/KRFileImporterBase.h"
#include "importers/rawh264/H264ReorderBuffer.h"

#include <QByteArray>
#include <cstdio>
#include <memory>

// The time scale and frame duration of a frame-rate code: 2398, 24, 25,
// 2997, 30, 50, 5994, 60; any other code is 23.976 (24000 and 1001).
struct H264FrameRate {
    uint32_t timescale = 24000;
    uint32_t frameDuration = 1001;
};
H264FrameRate h264FrameRateForCode(uint32_t code);

// Made by createImporter, which answers null with a code-100 error for a
// file that cannot be opened. A stream without parameter sets gives a track
// without a configuration record, which the muxer does not write.
class KRH264Importer : public KRFileImporterBase {
public:
    KRH264Importer(KRImporterKey key, const QUrl& url);
    ~KRH264Importer() override;

    // By the track's frame-rate code (its sourceId).
    uint32_t timescaleForTrack(const KRTrack& track) override;
    KRFrameSize sizeForTrack(const KRTrack& track) override;
    // The avcC record, or empty.
    QByteArray magicCookieForTrack(const KRTrack& track) override;
    void startReading() override;
    // Composition offsets and the edit, when some picture was reordered.
    bool cleanUp(MP4FileRef file) override;

    // What the reorder buffer found (for the tests).
    const h264_dpb& reorderBuffer() const { return h264_dpb_; }

protected:
    bool open(KRError* error) override;

private:
    void demux();

    std::FILE* inFile = nullptr;
    int64_t _size = 0;
    QByteArray avcC;
    uint32_t timescale = 0;
    uint32_t mp4FrameDuration = 0;
    uint32_t samplesWritten = 0;
    h264_dpb h264_dpb_;
};
