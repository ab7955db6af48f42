// Reads every frame of a Matroska file: the parser hands out positions and
// sizes, the frame bytes are read from the same file. Prints the frame
// count, the bytes of the frames and the time taken.
//
//   bench_matroska_read FILE [--structure-only]
//
// The bytes are read as the importer reads them: fseeko and fread on the
// parser's file stream, frame by frame. With --structure-only the parser
// runs alone and no frame bytes are read.
#include "matroska/matroska.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s FILE [--structure-only]\n", argv[0]);
        return 2;
    }
    bool structureOnly = argc > 2 && strcmp(argv[2], "--structure-only") == 0;
    auto began = std::chrono::steady_clock::now();

    auto *stream = static_cast<StdIoStream *>(calloc(1, sizeof(StdIoStream)));
    MatroskaFile *mf = matroskaOpenFile(argv[1], stream);
    if (!mf)
        return 1;
    std::vector<unsigned char> buffer(1 << 20);
    uint32_t track, size, flags;
    uint64_t start, end, pos, frames = 0, bytes = 0;
    while (matroskaNextFrame(mf, 0, &track, &start, &end, &pos, &size, &flags) == 0) {
        ++frames;
        bytes += size;
        if (structureOnly)
            continue;
        if (size > buffer.size())
            buffer.resize(size);
        if (fseeko(stream->fp, off_t(pos), SEEK_SET) != 0 || fread(buffer.data(), 1, size, stream->fp) != size) {
            fprintf(stderr, "short read at %llu\n", static_cast<unsigned long long>(pos));
            return 1;
        }
    }
    matroskaCloseFile(mf, stream);

    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    printf("frames=%llu bytes=%llu seconds=%.3f\n", static_cast<unsigned long long>(frames),
           static_cast<unsigned long long>(bytes), seconds);
    return 0;
}
