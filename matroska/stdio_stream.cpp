// The input over a standard C file stream, and the open and close wrapper
// that the importer uses.
#include "matroska/matroska.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

StdIoStream *asStdIo(InputStream *cc) { return reinterpret_cast<StdIoStream *>(cc); }

int32_t fileStreamReadAt(InputStream *cc, uint64_t pos, void *buffer, int32_t count) {
    StdIoStream *s = asStdIo(cc);
    if (pos > static_cast<uint64_t>(INT64_MAX) || fseeko(s->fp, static_cast<off_t>(pos), SEEK_SET) != 0) {
        s->error = errno;
        return -1;
    }
    if (count <= 0 || !buffer)
        return 0;  // a hint: seeking there is all the standard input does
    size_t got = fread(buffer, 1, static_cast<size_t>(count), s->fp);
    if (got == 0 && !feof(s->fp)) {
        s->error = errno;
        return -1;
    }
    return static_cast<int32_t>(got);
}

int64_t fileStreamFindId(InputStream *cc, uint64_t pos, uint32_t value) {
    StdIoStream *s = asStdIo(cc);
    if (pos > static_cast<uint64_t>(INT64_MAX) || fseeko(s->fp, static_cast<off_t>(pos), SEEK_SET) != 0) {
        s->error = errno;
        return -1;
    }
    uint32_t accumulator = 0;
    int c;
    while ((c = getc(s->fp)) != EOF) {
        accumulator = (accumulator << 8) | static_cast<uint32_t>(c);
        if (accumulator == value)
            return static_cast<int64_t>(ftello(s->fp)) - 4;
    }
    return -1;
}

uint32_t fileStreamCacheSize(InputStream *) { return 0x0FFFFFFF; }

const char *fileStreamErrorText(InputStream *cc) { return strerror(asStdIo(cc)->error); }

void *fileStreamAllocate(InputStream *, uint32_t size) { return malloc(size); }

void *fileStreamReallocate(InputStream *, void *block, uint32_t newSize) { return realloc(block, newSize); }

void fileStreamRelease(InputStream *, void *block) { free(block); }

int32_t fileStreamProgress(InputStream *, uint64_t, uint64_t) { return 1; }

}  // namespace

extern "C" {

MatroskaFile *matroskaOpenFile(const char *path, StdIoStream *stream) {
    stream->base.readAt = fileStreamReadAt;
    stream->base.findId = fileStreamFindId;
    stream->base.cacheSize = fileStreamCacheSize;
    stream->base.errorText = fileStreamErrorText;
    stream->base.allocate = fileStreamAllocate;
    stream->base.reallocate = fileStreamReallocate;
    stream->base.release = fileStreamRelease;
    stream->base.progress = fileStreamProgress;

    stream->fp = fopen(path, "r");
    if (!stream->fp) {
        fprintf(stderr, "Can't open '%s': %s\n", path, strerror(errno));
        return nullptr;
    }
    char message[256];
    MatroskaFile *mf = matroskaOpen(&stream->base, message, sizeof message);
    if (!mf) {
        fclose(stream->fp);
        stream->fp = nullptr;
        fprintf(stderr, "Can't parse Matroska file: %s\n", message);
        return nullptr;
    }
    return mf;
}

void matroskaCloseFile(MatroskaFile *mf, StdIoStream *stream) {
    matroskaClose(mf);
    if (!stream)
        return;
    if (stream->fp)
        fclose(stream->fp);
    free(stream);
}

}  // extern "C"
