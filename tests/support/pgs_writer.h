// A writer of Blu-ray PGS subtitle streams (.sup) for the bitmap-subtitle
// tests: each cue's sentence is drawn with QPainter in DejaVu Sans (white
// text with a black outline, no antialiasing, so the picture holds three
// palette entries), run-length encoded, and shown from its start to its end
// time. ffmpeg turns the stream into DVD subtitles (VobSub), and the OCR
// tests read the sentences back.
//
// Drawing needs a QGuiApplication; when none exists the writer makes one on
// the offscreen platform, so call it from the thread that runs main().
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::test {

struct PgsCue {
    int64_t startMs = 0;
    int64_t endMs = 0;
    QString text;
    // Shown only when the player shows forced subtitles alone too.
    bool forced = false;
    // A second picture of its own (object and window), above the first.
    // (Initialised here, as the fields above are, so that a cue written as
    // {start, end, text} leaves it out without a missing-field warning.)
    QString upperText = {};
};

struct PgsOptions {
    int width = 720;  // the video the subtitles stand on
    int height = 480;
    int pixelSize = 32;
};

// Palette indexes of a drawn picture.
enum PgsColour : uint8_t { PgsTransparent = 0, PgsWhite = 1, PgsBlack = 2 };

// The picture of one sentence: an 8-bit indexed image whose colour table
// holds the three entries above (transparent, white, black).
QImage renderSubtitleBitmap(const QString& text, const PgsOptions& options = {});

// The PGS run-length code of an indexed picture, line by line, each line
// ended by 0x00 0x00.
std::vector<uint8_t> pgsRunLengthEncode(const QImage& indexed);

// Writes the cues (in time order, not overlapping) as a .sup file: for each
// cue a display set at its start that shows its picture centred near the
// bottom, and one at its end that clears it. False when the file cannot be
// written or a sentence cannot be drawn.
bool writePgsFile(const std::string& path, const std::vector<PgsCue>& cues, const PgsOptions& options = {});

}  // namespace vantrel::test
