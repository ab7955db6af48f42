/*
 * mp4_dump FILE: what the library's C interface reads from an MP4 file, as
 * text, so that two builds' readings of one file can be compared with cmp or
 * diff: the movie (time scale, duration), each track (type, sample entry,
 * time scale, duration, language, name, size or channels, decoder
 * configuration, edit list) with every sample's size, times, rendering
 * offset, sync flag and a checksum of its bytes, the chapters of both forms,
 * and every item of the tag list with a checksum of each data entry. It
 * prints no addresses and no times of its own run.
 *
 * Exits with 0 after a dump, with 1 when the library cannot read the file
 * (after a line saying so).
 */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>

#include "mp4/mp4.h"

/* 64-bit FNV-1a: a checksum of bytes, not a defence against anyone. */
static uint64_t checksum(const uint8_t* bytes, uint32_t size)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (uint32_t i = 0; i < size; i++) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

static const char* orEmpty(const char* text)
{
    return text ? text : "";
}

static void dumpBytes(const char* what, uint8_t* bytes, uint32_t size)
{
    printf("  %s %" PRIu32 " %016" PRIx64 "\n", what, size, checksum(bytes, size));
    MP4ReleaseMemory(bytes);
}

static void dumpTrack(MP4FileRef file, MP4TrackId id)
{
    const char* type = orEmpty(MP4GetTrackType(file, id));
    printf("track %" PRIu32 " %s %s scale %" PRIu32 " duration %" PRIu64 " samples %" PRIu32 "\n", id, type,
           orEmpty(MP4GetTrackMediaDataName(file, id)), MP4GetTrackTimeScale(file, id),
           (uint64_t)MP4GetTrackDuration(file, id), MP4GetTrackNumberOfSamples(file, id));

    char language[4] = {0};
    MP4GetTrackLanguage(file, id, language);
    char* name = NULL;
    const int named = MP4GetTrackName(file, id, &name);
    printf("  language %s name %s%s\n", language[0] ? language : "-", named ? "=" : "-", named ? name : "");
    MP4ReleaseMemory(name);
    printf("  video %ux%u channels %" PRId32 " bitrate %" PRIu32 "\n", (unsigned)MP4GetTrackVideoWidth(file, id),
           (unsigned)MP4GetTrackVideoHeight(file, id), MP4GetTrackAudioChannels(file, id),
           MP4GetTrackBitRate(file, id));

    uint8_t* config = NULL;
    uint32_t configSize = 0;
    if (MP4GetTrackESConfiguration(file, id, &config, &configSize))
        dumpBytes("es-config", config, configSize);
    config = NULL;
    configSize = 0;
    if (MP4GetTrackVideoMetadata(file, id, &config, &configSize))
        dumpBytes("video-config", config, configSize);

    const uint32_t edits = MP4GetTrackNumberOfEdits(file, id);
    for (uint32_t e = 1; e <= edits; e++)
        printf("  edit %" PRIu32 " media %" PRIu64 " duration %" PRIu64 " dwell %d\n", e,
               (uint64_t)MP4GetTrackEditMediaStart(file, id, e), (uint64_t)MP4GetTrackEditDuration(file, id, e),
               (int)MP4GetTrackEditDwell(file, id, e));

    const uint32_t samples = MP4GetTrackNumberOfSamples(file, id);
    for (MP4SampleId s = 1; s <= samples; s++) {
        uint8_t* bytes = NULL;
        uint32_t size = 0;
        MP4Timestamp start = 0;
        MP4Duration duration = 0, offset = 0;
        bool sync = false;
        if (!MP4ReadSample(file, id, s, &bytes, &size, &start, &duration, &offset, &sync)) {
            printf("  sample %" PRIu32 " unreadable\n", s);
            continue;
        }
        printf("  sample %" PRIu32 " %" PRIu32 " %" PRIu64 " %" PRIu64 " %" PRIu64 " %d %016" PRIx64 "\n", s, size,
               (uint64_t)start, (uint64_t)duration, (uint64_t)offset, (int)sync, checksum(bytes, size));
        MP4ReleaseMemory(bytes);
    }
}

static void dumpChapters(MP4FileRef file, MP4ChapterKind kind, const char* label)
{
    MP4ChapterRecord* list = NULL;
    uint32_t count = 0;
    if (MP4GetChapters(file, &list, &count, kind) == MP4ChapterKindNone) {
        MP4ReleaseMemory(list);
        return;
    }
    for (uint32_t i = 0; i < count; i++)
        printf("chapter %s %" PRIu32 " %" PRIu64 " %s\n", label, i, list[i].duration, list[i].title);
    MP4ReleaseMemory(list);
}

/* A text with every byte outside printable ASCII (the 0xA9 of "\xA9nam")
 * written as \xNN, and "-" for none. */
static void printEscaped(const char* text)
{
    if (!text) {
        fputs("-", stdout);
        return;
    }
    for (const unsigned char* c = (const unsigned char*)text; *c; c++) {
        if (*c >= 0x21 && *c < 0x7f && *c != '\\')
            putchar(*c);
        else
            printf("\\x%02x", *c);
    }
}

static void dumpTags(MP4FileRef file)
{
    MP4ItmfItemList* items = MP4ItmfGetItems(file);
    if (!items) {
        printf("tags unreadable\n");
        return;
    }
    for (uint32_t i = 0; i < items->count; i++) {
        const MP4ItmfItem* item = &items->items[i];
        fputs("tag ", stdout);
        printEscaped(item->code);
        putchar(' ');
        printEscaped(item->mean);
        putchar(' ');
        printEscaped(item->name);
        putchar('\n');
        for (uint32_t d = 0; d < item->dataCount; d++) {
            const MP4ItmfItemData* data = &item->dataEntries[d];
            printf("  data %u %u %" PRIu32 " %" PRIu32 " %016" PRIx64 "\n", (unsigned)data->typeSetIdentifier,
                   (unsigned)data->typeCode, data->locale, data->valueSize, checksum(data->value, data->valueSize));
        }
    }
    MP4ItmfFreeItemList(items);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    MP4SetLogVerbosity(MP4_LOG_NONE);
    MP4FileRef file = MP4Read(argv[1]);
    if (!file) {
        printf("unreadable\n");
        return 1;
    }
    printf("movie scale %" PRIu32 " duration %" PRIu64 "\n", MP4GetTimeScale(file), (uint64_t)MP4GetDuration(file));
    const uint32_t tracks = MP4GetNumberOfTracks(file, NULL, 0);
    for (uint32_t i = 0; i < tracks; i++)
        dumpTrack(file, MP4FindTrackId(file, (uint16_t)i, NULL, 0));
    dumpChapters(file, MP4ChapterKindQuickTime, "quicktime");
    dumpChapters(file, MP4ChapterKindNero, "nero");
    dumpTags(file);
    MP4Close(file, 0);
    return 0;
}
