// Fuzzes the Matroska parser over memory: open, every query, frame delivery,
// seeking and skipping. Every block the parser takes must come back.
#include "matroska/matroska.h"

#include "../matroska/memory_stream.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Opens the input as a Matroska file and walks through what the parser hands out, reading strings
// and buffers to their stated ends so that a wrong pointer, count or size leads to a bad access.
// Frames are then read from the start, after two seeks and after skipping tracks. The running sums
// have no meaning of their own; they give the reads a result. Once the file is closed, the stream
// must have no live block left.
size_t touchChapter(const MatroskaChapter &c) {
    size_t n = c.tracks.count;
    for (uint32_t i = 0; i < c.displays.count; ++i)
        n += strlen(c.displays.items[i].string) + strlen(c.displays.items[i].language);
    for (uint32_t i = 0; i < c.processes.count; ++i)
        for (uint32_t j = 0; j < c.processes.items[i].commands.count; ++j)
            n += strlen(c.processes.items[i].commands.items[j].data);
    for (uint32_t i = 0; i < c.children.count; ++i)
        n += touchChapter(c.children.items[i]);
    return n;
}

size_t touchRecords(MatroskaFile *mf) {
    size_t n = 0;
    const MatroskaSegment *s = matroskaSegmentInfo(mf);
    for (const char *text : {s->title, s->muxingApp, s->writingApp, s->segmentFilename})
        if (text)
            n += strlen(text);
    for (uint32_t i = 0; i < matroskaTrackCount(mf); ++i) {
        const TrackInfo *t = matroskaTrackAt(mf, i);
        n += strlen(t->codecId) + strlen(t->language) + (t->name ? strlen(t->name) : 0);
        const auto *p = static_cast<const uint8_t *>(t->codecPrivate);
        // A step of 97 samples a large buffer cheaply; for the compression settings below, the
        // last byte alone tests the stated size.
        for (uint32_t b = 0; b < t->codecPrivateSize; b += 97)
            n += p[b];
        if (t->compSettingsSize)
            n += static_cast<const uint8_t *>(t->compSettings)[t->compSettingsSize - 1];
    }
    MatroskaChapter *chapters;
    uint32_t count;
    matroskaChapterList(mf, &chapters, &count);
    for (uint32_t i = 0; i < count; ++i)
        n += touchChapter(chapters[i]);
    MatroskaTagEntry *tags;
    matroskaTagList(mf, &tags, &count);
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t j = 0; j < tags[i].simpleTags.count; ++j)
            n += strlen(tags[i].simpleTags.items[j].name) + strlen(tags[i].simpleTags.items[j].value);
    MatroskaAttachment *attachments;
    matroskaAttachmentList(mf, &attachments, &count);
    for (uint32_t i = 0; i < count; ++i)
        n += attachments[i].name ? strlen(attachments[i].name) : 0;
    return n;
}

// Returns the start time of the last frame delivered, or 0 if there was none. Reading ends at the
// first nonzero result or after `limit` frames.
uint64_t readSome(MatroskaFile *mf, uint32_t mask, int limit) {
    uint32_t track, size, flags;
    uint64_t start, end, pos, last = 0;
    for (int i = 0; i < limit && matroskaNextFrame(mf, mask, &track, &start, &end, &pos, &size, &flags) == 0; ++i) {
        // The track number must be a valid index for matroskaTrackAt.
        if (track >= matroskaTrackCount(mf))
            abort();
        last = start;
    }
    return last;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    vantrel::test::MemoryStream stream(std::vector<uint8_t>(data, data + size));
    stream.cache = size % 5 == 0 ? 64 : 0x0FFFFFFF;
    char message[256];
    MatroskaFile *mf = matroskaOpen(stream.input(), message, sizeof message);
    if (mf) {
        // Being volatile, the sink keeps the compiler from dropping the reads behind the sum.
        volatile size_t sink = touchRecords(mf);
        (void)sink;
        uint64_t last = readSome(mf, 0, 100000);
        matroskaSeekTo(mf, 0, 0);
        readSome(mf, 1, 1000);
        // Aims just past the middle of the times read: a last start of 5000 gives 2501. The input
        // size picks the flags, 0 to 2.
        matroskaSeekTo(mf, last / 2 + 1, uint32_t(size % 3));
        readSome(mf, 0, 1000);
        matroskaSkipTracks(mf, 1);
        matroskaSkipToKeyframe(mf);
        readSome(mf, 0, 1000);
        (void)matroskaLowestQueuedTime(mf);
        matroskaClose(mf);
    }
    // Stands outside the `if` so that a failed open must have released its blocks too.
    if (stream.liveBlocks != 0)
        abort();
    return 0;
}
