// The framework's vocabulary of formats and the byte-level builders that turn
// a source's codec configuration into the forms decoders and the MP4 library
// take: the ESDS reader and writer, the Vorbis and FLAC cookies, and the AC-3
// channel table.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "framework/generated/KRFormatNames.h"

// The format can be written into MP4 as it is.
bool canMuxFormat(const QString& format);
// The format must be converted first ("Text" is in both lists).
bool mustConvertFormat(const QString& format);
// The extensions the application accepts as input, all lower case.
QStringList importableExtensions();
// Whether the extension is one of them, without regard to case.
bool isImportableExtension(const QString& extension);

// Finds the decoder specific info (tag 5) through the ES descriptor (tag 3)
// and the decoder configuration (tag 4) of `esds` (`esdsLength` bytes; with
// `hasVersionFlags` the first 4 bytes are the box's version and flags). On
// success `*config` is a new zero-padded buffer (free it with free()) and
// `*configLength` its length; otherwise the length stays 0. Every size is
// checked against the bytes given. Always answers 0.
int extractDecoderConfig(const uint8_t* esds, size_t esdsLength, uint8_t** config,
                         uint32_t* configLength, bool hasVersionFlags);

// A complete ESDS around the decoder specific info (none when `length` is 0):
// ES id, object type 0x40 (audio) or 0x20 (visual), SL configuration 2, with
// a leading version-and-flags word when `withVersionFlags`. Answers a new
// buffer (free it with free()) of `*totalSize` bytes, or null when the info is
// too large for a descriptor size.
uint8_t* composeEsds(const uint8_t* info, uint32_t length, uint32_t* totalSize, uint16_t esId,
                     bool audio, bool withVersionFlags);

// The cookie that Vorbis decoders read (atoms oCtN, vCtH, vCt#, vCtC) from the
// three Xiph-laced header packets of a Matroska track; null when the length is
// 0 or the lacing does not fit the bytes given.
QByteArray composeVorbisCookie(size_t length, const uint8_t* headers);
// The FLAC cookie (oCtN, then fCtS or fCtM per metadata block) from Matroska
// FLAC private data; null when the length is 0.
QByteArray composeFlacCookie(size_t length, const uint8_t* data);

// Channel count and Core Audio channel layout tag (layout number << 16 |
// channels) of an AC-3 audio coding mode (0 to 7) with or without LFE.
// Answers false, leaving both outputs alone, for a mode outside 0 to 7.
bool ac3ChannelsForMode(uint64_t acmod, uint64_t lfe, uint32_t* channels, uint32_t* layoutTag);

// Cursor writers: each stores at `cursor` and answers the cursor past it.
uint8_t* writeBytesAt(uint8_t* cursor, const void* bytes, size_t count);
uint8_t* writeUInt32At(uint8_t* cursor, uint32_t value);  // big-endian
uint8_t* writeUInt16At(uint8_t* cursor, uint16_t value);  // big-endian
