// DVD bitmap subtitles as a VobSub pair: a text index (".idx") and the
// program-stream packs of its subpictures beside it (".sub"). Each "id:"
// section of the index becomes one subtitle track; the demux thread cuts
// each subpicture out of the data file, reads its display times and hands
// it on as one sample, with empty samples filling the gaps.
#pragma once

#include "importers/KRFileImporterBase.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// One index entry: when the subpicture shows (milliseconds, the index's
// delay included) and where its first pack starts in the data file.
struct VNVobSubSample {
    VNVobSubSample(int64_t time, int64_t offset) : timeStamp(time), fileOffset(offset) {}
    int64_t timeStamp = 0;
    int64_t fileOffset = 0;
};

// One "id:" section of the index.
class VNVobSubTrack {
public:
    VNVobSubTrack(QStringList privateData, QString language, int index);

    void addSample(const VNVobSubSample& sample);
    void addSampleTime(int64_t time, int64_t offset) { addSample(VNVobSubSample(time, offset)); }

    // The index's header lines, shared by every section.
    QStringList privateData;
    // The language code of the "id:" line.
    QString language;
    // The number of the "index:" field.
    int index = 0;
    // The time stamp of the last sample added, milliseconds.
    int64_t duration = 0;
    std::vector<VNVobSubSample> samples;
};

// The sections of an index's text. File positions past `subFileSize` are
// held at it. Header lines are those before the first "id: ", "delay: " or
// "timestamp: " line; lines of two characters or fewer and lines beginning
// with "#" are skipped.
std::vector<VNVobSubTrack> parseVobSubIndex(const QString& text, int64_t subFileSize);

// The palette record (16 colours 0x00RRGGBB, little-endian) of the last
// "palette: " line among the header lines; entries the line does not give
// are 0. Empty when there is no such line.
QByteArray vobSubPaletteRecord(const QStringList& privateData);

// One sample of a VobSub track on its way out: begin and duration in
// milliseconds; no data means the empty sample of a gap.
struct VobSubTimedSample {
    int64_t begin = 0;
    int64_t duration = 0;
    QByteArray unit;
};

// Lays subpictures (begin, end, unit) out one after the other, as an MP4
// track needs them: an empty sample fills each gap; a subpicture that begins
// before the previous one ends cuts that one short at its own begin (or,
// beginning no later than it, starts where it ends).
class VobSubTimeline {
public:
    // Answers the samples that are settled now, in order.
    std::vector<VobSubTimedSample> add(int64_t begin, int64_t end, QByteArray unit);
    // The last subpicture, held back in case the next one overlaps it.
    std::vector<VobSubTimedSample> finish();

private:
    int64_t _previousEnd = 0;
    bool _havePending = false;
    VobSubTimedSample _pending;
};

// Made by createImporter, which answers null with a code-100 error when the
// index cannot be read, its data file is missing, or it holds no section.
class KRVobSubImporter : public KRFileImporterBase {
public:
    using KRFileImporterBase::KRFileImporterBase;

    uint32_t timescaleForTrack(const KRTrack& track) override;
    KRFrameSize sizeForTrack(const KRTrack& track) override;
    // The 64-byte palette record of the track's section, or empty.
    QByteArray magicCookieForTrack(const KRTrack& track) override;
    void startReading() override;

    const std::vector<VNVobSubTrack>& vobSubTracks() const { return _VobSubTracks; }

protected:
    bool open(KRError* error) override;

private:
    bool readIndex();
    void demux();

    std::vector<VNVobSubTrack> _VobSubTracks;
    QString _subPath;
};
