// 3GPP timed-text ("tx3g") samples: the form in which every text subtitle is
// written to an MP4 file. A sample is a 16-bit big-endian byte count, the
// text in UTF-8, then optional boxes: style runs ("styl"), the forced mark
// ("frcd") and a text box ("tbox").
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "framework/mux/KRSampleBuffer.h"
#include "framework/text/KRStyle.h"

// The most text bytes a sample's 16-bit count can hold; longer text is cut
// on a character boundary below it.
inline constexpr qsizetype kMaxTx3gTextBytes = 0xFFFF;

// Line ends become "\n", the trailing ones go, and a text of three lines or
// more becomes one line (each remaining "\n" a blank); two lines stay two.
QString normalizeSubtitleText(const QString& text);

// Strips the tags ("<b>", "<i>", "<u>", "<font color=\"#rrggbb\">") from the
// text and answers the plain text, cut to kMaxTx3gTextBytes of UTF-8; the
// style box of its runs goes to `styleBox` (empty when there is no run).
// Run offsets count characters (code points), as tx3g readers do.
QString buildStyleBox(const QString& text, QByteArray& styleBox);

// The box writers, big-endian. Each writes its whole record.
void writeStyleRecord(uint16_t first, uint16_t end, uint16_t fontId, uint8_t faceFlags,
                      rgba_color color, uint8_t out[12]);
// Size, type and run count of a style box of `runCount` runs; answers the size.
uint32_t writeStyleBoxHeader(uint16_t runCount, uint8_t out[10]);
void writeForcedBox(uint8_t out[8]);
void writeTextBox(uint8_t out[16], uint16_t top, uint16_t left, uint16_t bottom, uint16_t right);

// A sample of the text with its styles; with `forced` a "frcd" box, with
// `textBox` a "tbox" over the width and the top (position 0) or bottom
// (any other position) band of the height. Duration and timestamp are both
// `duration`; sync, no rendering offset.
KRSampleRef makeTx3gSample(uint32_t trackId, const QString& text, uint64_t duration, bool forced,
                           bool textBox, float width, float height, int32_t position);
// The two-byte sample of no text that fills the time between subtitles.
KRSampleRef makeEmptyTx3gSample(uint32_t trackId, uint64_t duration);
