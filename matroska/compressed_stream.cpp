// Reading the frames of a zlib-compressed track as plain bytes, for users
// that do not decompress frames themselves.
#include "matroska/matroska_internal.h"

#include <zlib.h>

#include <cstring>

// Inflates a stretch of the file in small steps, so a caller can take as many plain bytes at a
// time as it likes. One object from compressedStreamOpen can serve many frames:
// compressedStreamStart points it at a byte range, then compressedStreamRead refills `in` from the
// file, inflates into `out` and copies from there. Bytes between outPos and outCount wait for the
// next read. The object borrows the MatroskaFile, whose input supplies both file reads and memory,
// so it must be closed while that file still exists.
struct CompressedStream {
    MatroskaFile *mf;
    z_stream z;
    uint64_t filePos;     // next compressed byte to read
    uint32_t remaining;   // compressed bytes not read yet
    bool ended;           // zlib reported the end of the stream
    uint32_t outPos;
    uint32_t outCount;
    uint8_t in[2048];
    uint8_t out[2048];
    char message[mkv::limit::messageSize];
};

namespace {

using mkv::copyMessage;

void setError(CompressedStream *cs, const char *text) { copyMessage(cs->message, sizeof cs->message, text); }

}  // namespace

extern "C" {

CompressedStream *compressedStreamOpen(MatroskaFile *mf, uint32_t track, char *message, uint32_t messageSize) {
    if (track >= matroskaTrackCount(mf)) {
        copyMessage(message, messageSize, "No such track.");
        return nullptr;
    }
    const TrackInfo *info = matroskaTrackAt(mf, track);
    if (!info->compressed) {
        copyMessage(message, messageSize, "Track is not compressed.");
        return nullptr;
    }
    if (info->compAlgo != 0) {
        copyMessage(message, messageSize, "Unsupported compression method.");
        return nullptr;
    }
    InputStream *input = mf->input;
    auto *cs = static_cast<CompressedStream *>(input->allocate(input, sizeof(CompressedStream)));
    if (!cs) {
        copyMessage(message, messageSize, "Ouf of memory.");
        return nullptr;
    }
    // inflateInit reads the allocator and input fields of z; zeros select zlib's default allocator
    // and no input. They also make a read before the first start return 0.
    memset(cs, 0, sizeof *cs);
    cs->mf = mf;
    if (inflateInit(&cs->z) != Z_OK) {
        copyMessage(message, messageSize, "ZLib error.");
        input->release(input, cs);
        return nullptr;
    }
    return cs;
}

// Drops input, output and error text left from the previous range, so a start is also the way to
// go on after a failed read.
void compressedStreamStart(CompressedStream *cs, uint64_t filePos, uint32_t size) {
    inflateReset(&cs->z);
    cs->z.next_in = cs->in;
    cs->z.avail_in = 0;
    cs->filePos = filePos;
    cs->remaining = size;
    cs->ended = false;
    cs->outPos = cs->outCount = 0;
    cs->message[0] = '\0';
}

int32_t compressedStreamRead(CompressedStream *cs, void *buffer, uint32_t count) {
    auto *dest = static_cast<uint8_t *>(buffer);
    uint32_t produced = 0;
    // The result is an int32_t with -1 for failure, so a larger count must not turn negative.
    if (count > 0x7FFFFFFF)
        count = 0x7FFFFFFF;
    InputStream *input = cs->mf->input;
    while (produced < count) {
        if (cs->outPos < cs->outCount) {
            uint32_t take = cs->outCount - cs->outPos;
            if (take > count - produced)
                take = count - produced;
            memcpy(dest + produced, cs->out + cs->outPos, take);
            cs->outPos += take;
            produced += take;
            continue;
        }
        if (cs->ended)
            break;
        if (cs->z.avail_in == 0) {
            if (cs->remaining == 0)
                break;  // no more input: zlib produces nothing further
            // The last piece may be short: 5000 compressed bytes are read as 2048, 2048 and 904.
            int32_t want = cs->remaining < sizeof cs->in ? static_cast<int32_t>(cs->remaining) : static_cast<int32_t>(sizeof cs->in);
            int32_t got = input->readAt(input, cs->filePos, cs->in, want);
            if (got != want) {
                setError(cs, "File read failed");
                return -1;
            }
            cs->filePos += static_cast<uint64_t>(want);
            cs->remaining -= static_cast<uint32_t>(want);
            cs->z.next_in = cs->in;
            cs->z.avail_in = static_cast<uInt>(want);
        }
        cs->z.next_out = cs->out;
        cs->z.avail_out = sizeof cs->out;
        int result = inflate(&cs->z, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) {
            setError(cs, "ZLib error.");
            return -1;
        }
        cs->outPos = 0;
        cs->outCount = static_cast<uint32_t>(sizeof cs->out - cs->z.avail_out);
        // Bytes from this last call are still handed out first, because the loop tests `out`
        // before `ended`.
        if (result == Z_STREAM_END)
            cs->ended = true;
    }
    return static_cast<int32_t>(produced);
}

const char *compressedStreamError(CompressedStream *cs) { return cs->message[0] ? cs->message : nullptr; }

void compressedStreamClose(CompressedStream *cs) {
    if (!cs)
        return;
    // The zlib state hangs off z, inside the block, so it is freed before the block is released.
    inflateEnd(&cs->z);
    InputStream *input = cs->mf->input;
    input->release(input, cs);
}

}  // extern "C"
