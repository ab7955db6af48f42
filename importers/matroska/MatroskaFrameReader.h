// The bytes of one Matroska frame as a decoder wants them: read from the
// file at the position the parser gave, with the prefix that header
// stripping removed put back, and zlib or bzip2 content compression undone.
#pragma once

#include <cstdint>

#include "matroska/matroska.h"

// The largest frame the reader allocates for, before decompression: a size
// field of a damaged file can claim up to 4 GiB. Compressed coded frames of
// the formats MP4 takes stay far below it.
inline constexpr uint32_t kMaxMatroskaFrameBytes = 64u << 20;

// Reads the frame of `track` that lies at `filePos` with `frameSize` bytes
// in the stream's file (of `fileSize` bytes). On success `*data` is a new
// buffer from the sample allocator (the caller frees it with std::free or
// hands it to a sample by KRSampleBuffer::adopt) and `*size` its final,
// decompressed length; memory for the frame that cannot be had throws
// std::bad_alloc. A frame that reaches past the end of the file, that
// is larger than kMaxMatroskaFrameBytes, that cannot be read or whose
// decompression fails gives false, with a line on standard error, and
// leaves the outputs alone; `failure`, when given, then names what failed
// (a static text, "Unexpected EOF while reading frame").
bool readMatroskaFrame(StdIoStream* stream, const TrackInfo& track, uint64_t filePos, uint32_t frameSize,
                       uint64_t fileSize, uint8_t** data, uint32_t* size, const char** failure = nullptr);
