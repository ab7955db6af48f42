// Parsers of the text subtitle formats: SubRip (SRT) and SAMI files into
// subtitle lines, and SSA/ASS dialogue as Matroska stores it into the tagged
// text the timed-text builder reads.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

#include "importers/text/VNSubSerializer.h"

// Adds the cues of an SRT file to the serializer (times in milliseconds) and
// sets its position and forced flags when any cue had them; `duration` gets
// the end of the last cue. 1, or 0 when the file cannot be loaded.
int parseSrtFile(const QString& path, VNSubSerializer& serializer, uint64_t& duration);

// Adds the lines of one class (1 or 2) of a SAMI file, in SSA override codes
// ("{\b1}", "{\1c&HBBGGRR&}", "\n" as backslash-n; class 2 lines start with
// "{\an8}"). 1, or 0 when the file cannot be loaded.
int parseSmiFile(const QString& path, VNSubSerializer& serializer, int classNumber);

// The text of one SSA/ASS event as a Matroska block holds it (read order,
// layer, style, name, three margins and effect before it), with bold, italic
// and underline overrides as "<b>", "</b>" ... tags, other overrides gone
// and "\N" and "\n" as line feeds; empty when the fields are missing.
QString convertSsaDialogue(const QString& block);
// The same rules for text alone: override blocks become those tags or go,
// and "\N" and "\n" become line feeds. SAMI lines carry their styles in
// these codes.
QString convertSsaOverrides(QString text);

// True when the letters of the bytes speak for windows-1252 over windows-1250.
bool favoursWindows1252(const char* bytes, size_t length);

// Finds the styles, events and event format of an SSA script; answers 0.
int scanSsaHeader(const QString& script);
