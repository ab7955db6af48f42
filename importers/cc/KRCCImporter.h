// Scenarist closed-caption files (".scc"): CEA-608 byte pairs written as
// hexadecimal words, each line stamped with a SMPTE time code of 29.97 Hz
// video. The importer offers one closed-caption track; its demux thread
// turns every time-coded line into one "cdat" sample of a c608 track.
#pragma once

#include "importers/KRFileImporterBase.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>
#include <vector>

// One time code "HH:MM:SS<sep>FF"; the separator ";" marks drop-frame
// counting. Every field is a run of at most nine digits.
struct SccTimeCode {
    uint32_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    bool dropFrame = false;
};
std::optional<SccTimeCode> parseSccTimeCode(QStringView field);

// The frame number of a time code at 30 nominal frames a second; with
// drop-frame counting, the frame labels 0 and 1 that every minute but each
// tenth skips are not counted, so the number is the picture's real index.
uint64_t sccFrameNumber(const SccTimeCode& code, bool dropFrame);

// The byte pairs of a line's words (split at runs of blanks): each word's
// first four characters as two hexadecimal bytes. A word that is shorter or
// holds other characters gives the pair 0x80 0x80, the code of "nothing"
// with odd parity, so the pairs after it keep their place.
QByteArray sccWordBytes(QStringView words);

// One caption line: from its frame for `frames` frames.
struct SccCaption {
    uint64_t frame = 0;
    uint64_t frames = 0;
    QByteArray pairs;
};

// The captions of a whole file's text (line feeds only), in file order;
// nothing when the first line is not exactly "Scenarist_SCC V1.0". A line
// needs a time code and a words field apart by tabs; a time code that does
// not parse counts as frame 0. A ";" in any time code switches the whole
// file to drop-frame counting. Time codes that go backwards are held at the
// previous one, so no duration is negative; the last line lasts 6 frames.
std::optional<std::vector<SccCaption>> readSccCaptions(const QString& text);

// The sample data of one line: size, "cdat", the byte pairs.
QByteArray makeCdatSample(const QByteArray& pairs);

// Made by createImporter, which never fails for it: the file is read by the
// demux thread.
class KRCCImporter : public KRFileImporterBase {
public:
    KRCCImporter(KRImporterKey key, const QUrl& url);

    // 30000 units a second; a frame is 1001 of them.
    uint32_t timescaleForTrack(const KRTrack& track) override;
    KRFrameSize sizeForTrack(const KRTrack& track) override;
    void startReading() override;

private:
    void demux();
};
