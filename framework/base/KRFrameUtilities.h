// Small shared helpers on frames and palettes: BT.601 colour conversion for
// the 16-colour palettes of bitmap subtitles, the padded packet buffer handed
// to the subtitle decoder, and the zlib and bzip2 decompression of compressed
// frame payloads.
#pragma once

#include <cstddef>
#include <cstdint>

// Packed Y Cb Cr (Y in bits 16-23, Cb in 8-15, Cr in 0-7), limited range, to
// packed B G R (B in bits 16-23, G in 8-15, R in 0-7), full range.
int32_t convertYuvToRgb(int32_t ycbcr);
// Packed R G B (R in bits 16-23) to packed Y Cr Cb (Y in bits 16-23, Cr in
// 8-15, Cb in 0-7). Both conversions truncate and clamp each component to
// 0..255; the top byte of a result is 0.
int32_t convertRgbToYuv(int32_t rgb);

// Makes `buffer` (an FFmpeg allocation, or null) hold at least `neededSize`
// bytes followed by the zero padding the decoders read past a packet. It
// reallocates only when the allocation (recorded in `*allocatedSize`) is too
// small, and then discards the old contents. Answers the buffer, or null when
// allocation failed (the old buffer is then freed and the size is 0). Free it
// with av_free.
uint8_t* growPaddedBuffer(uint8_t* buffer, uint32_t* allocatedSize, size_t neededSize);

// Decompress a frame payload in place. The payload must come from the C
// allocator; on success it is freed and replaced by the decompressed bytes
// (also from the C allocator) and `*size` becomes their count. On failure
// (a damaged or truncated payload, no memory, or an output larger than the
// bounded room) they answer false and leave payload and size as they were.
// The output room starts at three times the payload and triples while the
// stream goes on, for as long as the room is below 10,000,000 bytes.
bool inflateFramePayload(uint8_t** payload, int32_t* size);
bool bunzipFramePayload(uint8_t** payload, int32_t* size);
