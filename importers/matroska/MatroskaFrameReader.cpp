/*
 * Reads one frame into an owned buffer, puts a stripped prefix in front of it and undoes content
 * compression. The size checks come before the allocation, and the outputs are written after the
 * last step that can fail, so an early return leaves them as they were and frees the buffer.
 */
#include "importers/matroska/MatroskaFrameReader.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <unistd.h>

#include "framework/base/KRFrameUtilities.h"
#include "framework/mux/KRSampleBuffer.h"

namespace {

struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};
using MallocBytes = std::unique_ptr<uint8_t, FreeDeleter>;

// Positioned reads on the descriptor: no seek, and the stream's own buffer,
// which the parser does not use, stays out of the way.
bool readFully(int fd, uint64_t pos, uint8_t* out, uint32_t count, const char** failure)
{
    uint32_t done = 0;
    while (done < count) {
        // pread may return fewer bytes than asked for, so the loop asks again for the rest; a call
        // interrupted by a signal is simply repeated.
        const ssize_t got = pread(fd, out + done, count - done, static_cast<off_t>(pos + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "Error reading frame: %s\n", std::strerror(errno));
            *failure = "Error reading frame";
            return false;
        }
        if (got == 0) {
            *failure = done ? "Short read while reading audio frame" : "Unexpected EOF while reading frame";
            std::fprintf(stderr, "%s\n", *failure);
            return false;
        }
        done += static_cast<uint32_t>(got);
    }
    return true;
}

}  // namespace

bool readMatroskaFrame(StdIoStream* stream, const TrackInfo& track, uint64_t filePos, uint32_t frameSize,
                       uint64_t fileSize, uint8_t** data, uint32_t* size, const char** failure)
{
    const char* ignored = nullptr;
    if (!failure)
        failure = &ignored;
    *failure = "The frame could not be read";
    if (!stream || !stream->fp || !data || !size)
        return false;
    const uint32_t prefix = track.compSettings ? track.compSettingsSize : 0;
    // The order keeps the unsigned subtractions from wrapping: frameSize is known to be within the
    // limit before it is taken from it, and filePos within the file before it is taken from
    // fileSize. In a file of 1000 bytes, a frame of 200 at 900 is refused, since 200 > 100.
    if (frameSize > kMaxMatroskaFrameBytes || prefix > kMaxMatroskaFrameBytes - frameSize ||
        filePos > fileSize || frameSize > fileSize - filePos) {
        *failure = "Unexpected EOF while reading frame";
        std::fprintf(stderr, "%s\n", *failure);
        return false;
    }
    const uint32_t total = prefix + frameSize;
    // The bytes become a sample's (adopted, not copied); memory that cannot
    // be had throws, as for every sample.
    MallocBytes bytes(allocateSampleBytes(total));
    if (prefix)
        std::memcpy(bytes.get(), track.compSettings, prefix);
    if (!readFully(fileno(stream->fp), filePos, bytes.get() + prefix, frameSize, failure))
        return false;

    int32_t length = static_cast<int32_t>(total);
    if (track.compressed && (track.compAlgo == 0 || track.compAlgo == 1)) {
        // The decompressor can change the pointer, so ownership is given up for the call and taken
        // back before the result is looked at; a failure then frees the buffer too.
        uint8_t* payload = bytes.release();
        const bool inflated = track.compAlgo == 1 ? bunzipFramePayload(&payload, &length)
                                                  : inflateFramePayload(&payload, &length);
        bytes.reset(payload);
        if (!inflated) {
            *failure = "The frame could not be decompressed";
            return false;
        }
    }
    *data = bytes.release();
    *size = static_cast<uint32_t>(length);
    return true;
}
