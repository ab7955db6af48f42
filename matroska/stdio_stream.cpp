// The input over a standard C file stream, and the open and close wrapper
// that the importer uses.
#include "matroska/matroska.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

StdIoStream *asStdIo(InputStream *cc) { return reinterpret_cast<StdIoStream *>(cc); }

// Reads at a position without moving the stream: the parser's reads are
// positioned reads on the descriptor, so they cost one system call and leave
// the stream's own buffer to whoever reads frames through it (the user seeks
// the stream before each frame). The zero-length page hints ask for nothing
// here: seeking there would cost a system call per page and serve no one.
int32_t fileStreamReadAt(InputStream *cc, uint64_t pos, void *buffer, int32_t count) {
    StdIoStream *s = asStdIo(cc);
    if (count <= 0 || !buffer)
        return 0;
    if (pos > static_cast<uint64_t>(INT64_MAX) - static_cast<uint64_t>(count)) {
        s->error = EINVAL;
        return -1;
    }
    int fd = fileno(s->fp);
    auto *out = static_cast<char *>(buffer);
    size_t done = 0;
    while (done < static_cast<size_t>(count)) {
        ssize_t got = pread(fd, out + done, static_cast<size_t>(count) - done, static_cast<off_t>(pos + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            s->error = errno;
            return done ? static_cast<int32_t>(done) : -1;
        }
        if (got == 0)
            break;  // the end of the file
        done += static_cast<size_t>(got);
    }
    return static_cast<int32_t>(done);
}

// The first place at or after pos where the four bytes of value stand, read
// in large pieces.
int64_t fileStreamFindId(InputStream *cc, uint64_t pos, uint32_t value) {
    StdIoStream *s = asStdIo(cc);
    if (pos > static_cast<uint64_t>(INT64_MAX)) {
        s->error = EINVAL;
        return -1;
    }
    int fd = fileno(s->fp);
    unsigned char chunk[65536];
    uint32_t accumulator = 0;
    uint64_t at = pos;  // file position of chunk[0]
    for (;;) {
        if (at > static_cast<uint64_t>(INT64_MAX) - sizeof chunk)
            return -1;
        ssize_t got = pread(fd, chunk, sizeof chunk, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            s->error = errno;
            return -1;
        }
        if (got == 0)
            return -1;
        for (ssize_t i = 0; i < got; ++i) {
            accumulator = (accumulator << 8) | chunk[i];
            if (accumulator == value && at + static_cast<uint64_t>(i) >= pos + 3)
                return static_cast<int64_t>(at + static_cast<uint64_t>(i) - 3);
        }
        at += static_cast<uint64_t>(got);
    }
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

    // Opened without blocking: a FIFO with no writer would otherwise hold
    // the open forever. Only what can be read at any position is taken.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "Can't open '%s': %s\n", path, strerror(errno));
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        fprintf(stderr, "Can't open '%s': %s\n", path, strerror(errno));
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
        fprintf(stderr, "Can't open '%s': %s\n", path,
                S_ISDIR(st.st_mode) ? "it is a directory" : "not a regular file");
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    stream->fp = fdopen(fd, "r");
    if (!stream->fp) {
        fprintf(stderr, "Can't open '%s': %s\n", path, strerror(errno));
        close(fd);
        return nullptr;
    }
    // Frames are read whole through this stream, so a stream buffer would
    // only add a copy and a second system call to each.
    setvbuf(stream->fp, nullptr, _IONBF, 0);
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
