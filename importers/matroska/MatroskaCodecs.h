// What the Matroska importer derives from a track entry: the format name,
// the time scale of its samples, and the VobSub palette record from the
// track's CodecPrivate.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "matroska/matroska.h"

// The format name of a track's codec id ("V_MPEG4/ISO/AVC" is "H.264");
// an id without a name of its own is its own name.
QString matroskaCodecIDToHumanReadableName(const TrackInfo& track);

// Video in units of 10 microseconds (100000), audio at its sampling rate
// (an AC-3 track below 24000 Hz at 48000), everything else in milliseconds.
uint32_t matroskaTimescale(const TrackInfo& track);

// The VobSub palette record (64 bytes) from the text of a VobSub
// CodecPrivate (an .idx header): the up to 16 hexadecimal colours after
// "palette:", the ones not given 0. Only the `size` bytes given are read;
// they need no NUL.
QByteArray vobSubPaletteRecord(const uint8_t* codecPrivate, size_t size);
