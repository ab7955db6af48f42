// DVD subpicture units: cutting one out of the MPEG program-stream packs of
// a VobSub data file, its display times, and the four colours its first
// control sequence picks from the palette. No state; any thread may call
// them. Every read is bounded by the lengths given.
#pragma once

#include <cstddef>
#include <cstdint>

// Assembles the subpicture unit of one substream from the packs at the
// start of `data`: pack headers, padding and private stream 2 packets are
// passed over; the payloads of the wanted substream's private stream 1
// packets (`substream` -1: the first one met) are appended to `out`. The
// walk ends at the end of the input, once the unit's own size (its first two
// bytes) is reached, at a missing start code or another stream, at a packet
// that claims more bytes than the input holds or fewer than its own header,
// and before a payload that would not fit `capacity`. Answers the bytes
// written; `consumed` (when given) receives the input bytes walked when the
// walk ended at the end of the input or of the unit, and is left alone
// otherwise.
size_t extractVobSubPacket(uint8_t* out, size_t capacity, const uint8_t* data, size_t length,
                           size_t* consumed, int substream);

// The start and stop delays of a subpicture unit in milliseconds (the
// control sequences' 90 kHz / 1024 delays), and whether it is forced.
// Follows the chain of control sequences while each one points further on;
// a chain that points back or to itself ends there. False for a first
// sequence beyond the unit or an unknown command.
bool readSpuDisplayTimes(const uint8_t* spu, size_t length, uint32_t* start, uint32_t* stop,
                         bool* forced);

// The colours of the unit's first control sequence: record words 0 to 3 get
// background, pattern, emphasis 1 and emphasis 2, each the palette entry
// (0x00RRGGBB) the colour command names with the contrast command's alpha
// (nibble x 17) in bits 24 to 31; a colour of alpha 0 is 0, and words 4 to
// 16 are 0. `forced` is set by the forced-start command. Answers 0 when both
// a colour and a contrast command were read, else -1. Any command but
// those two, 0x00, 0x01, 0x05, 0x06 and 0xFF ends the sequence with a log
// line.
int parseSpuControlSequence(const uint8_t* spu, size_t length, const uint32_t palette[16],
                            uint32_t record[17], bool* forced);
