/* The Matroska and WebM parser: a reader of EBML documents of the DocTypes
 * "matroska" and "webm" over an input-callback record.
 *
 * The reader learns the segment information, tracks, cues, chapters, tags
 * and attachments while a file is opened, and then hands out frames, across
 * tracks in start-time order, as positions and sizes in the file: it never
 * reads frame bytes and never undoes a track's content compression.
 *
 * Failures are reported by message, never by code: a failed open copies its
 * message into the caller's buffer and answers null; frame delivery answers
 * -1 and keeps the message in the reader (matroskaLastError).
 *
 * Times handed out (frame, cue and chapter times) are nanoseconds counted
 * from the first block of the first cluster; the segment duration is in
 * nanoseconds. Floats of the file are kept as 32.32 fixed point (the number
 * times 2^32). Every text is NUL-terminated and holds at most 1023 bytes.
 *
 * A reader and its input are used by one thread at a time; the parser keeps
 * no global state. */
#ifndef VANTREL_MATROSKA_MATROSKA_H
#define VANTREL_MATROSKA_MATROSKA_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Input ---------------------------------------------------------------
 * All reading and all memory management of a reader go through this record;
 * each operation takes the record itself first. The reader keeps a pointer to
 * it and never owns it. */
typedef struct InputStream InputStream;
struct InputStream {
    /* Reads count bytes at pos: the number read, 0 only at the end of the
     * input, negative on failure. Also called with no buffer and a count of 0
     * once per 16 KiB page of frame data passed over, as a hint. */
    int32_t (*readAt)(InputStream *cc, uint64_t pos, void *buffer, int32_t count);
    /* Position of the first place at or after pos where the four bytes of
     * value (most significant first) stand, or -1. */
    int64_t (*findId)(InputStream *cc, uint64_t pos, uint32_t value);
    /* How many bytes the input serves cheaply. */
    uint32_t (*cacheSize)(InputStream *cc);
    /* Text of the last failure. */
    const char *(*errorText)(InputStream *cc);
    void *(*allocate)(InputStream *cc, uint32_t size);
    /* Null on failure; the old block then stays valid. */
    void *(*reallocate)(InputStream *cc, void *block, uint32_t newSize);
    void (*release)(InputStream *cc, void *block);
    /* 0 asks the parser to stop probing for cue points. */
    int32_t (*progress)(InputStream *cc, uint64_t current, uint64_t total);
    /* Size of the input; optional, may be null. */
    int64_t (*totalSize)(InputStream *cc);
};

/* The input over a standard C file stream. */
typedef struct StdIoStream {
    InputStream base;
    FILE *fp;
    int32_t error; /* system error number of the last failure */
} StdIoStream;

/* ---- Records -------------------------------------------------------------*/

typedef struct MatroskaFile MatroskaFile; /* one open file; opaque */

typedef struct MatroskaSegment {
    uint8_t segmentUid[16];
    uint8_t prevUid[16];
    uint8_t nextUid[16];
    char *segmentFilename;
    char *prevFilename;
    char *nextFilename;
    char *title;
    char *muxingApp;
    char *writingApp;
    uint64_t timecodeScale; /* nanoseconds per timecode unit; never 0 */
    uint64_t duration;      /* nanoseconds */
    int64_t dateUtc;        /* nanoseconds since 2001-01-01, as stored */
    uint8_t dateUtcValid;
} MatroskaSegment;

typedef struct MatroskaVideoInfo {
    uint8_t stereoMode;
    uint8_t displayUnit;
    uint8_t aspectRatioType;
    uint32_t pixelWidth;
    uint32_t pixelHeight;
    uint32_t displayWidth;
    uint32_t displayHeight;
    uint32_t cropLeft;
    uint32_t cropTop;
    uint32_t cropRight;
    uint32_t cropBottom;
    uint32_t colourSpace;
    int64_t gammaValue; /* 32.32 */
    uint8_t interlaced : 1;
} MatroskaVideoInfo;

typedef struct MatroskaAudioInfo {
    int64_t samplingFreq;       /* 32.32 */
    int64_t outputSamplingFreq; /* 32.32 */
    uint8_t channels;
    uint8_t bitDepth;
} MatroskaAudioInfo;

typedef struct TrackInfo {
    uint8_t number;
    uint8_t type; /* 1 video, 2 audio, 17 subtitle, ... */
    uint8_t trackOverlay;
    uint64_t uid;
    uint64_t minCache;
    uint64_t maxCache;
    uint64_t defaultDuration; /* nanoseconds */
    int64_t timecodeScale;    /* 32.32 */
    void *codecPrivate;       /* plain (a zlib-compressed one is inflated) */
    uint32_t codecPrivateSize;
    uint32_t compAlgo; /* 0 zlib, 1 bzip2, 3 header stripping */
    void *compSettings; /* for header stripping: the removed prefix */
    uint32_t compSettingsSize;
    uint32_t maxBlockAdditionId;
    uint8_t enabled : 1;
    uint8_t isDefault : 1;
    uint8_t lacing : 1;
    uint8_t decodeAll : 1;
    uint8_t compressed : 1; /* the frames are stored compressed */
    union {
        MatroskaVideoInfo video;
        MatroskaAudioInfo audio;
    }; /* the one that matches type */
    char *name;
    char language[4];
    char *codecId;
} TrackInfo;

typedef struct MatroskaCue {
    uint64_t time;            /* nanoseconds from the first block */
    uint64_t clusterPosition; /* from the start of the segment's data */
    uint64_t blockNumber;
    uint8_t track;
} MatroskaCue;

typedef struct MatroskaChapterDisplay {
    char *string;
    char language[4];
    char country[4];
} MatroskaChapterDisplay;

typedef struct MatroskaChapterCommand {
    uint32_t time;
    uint32_t size; /* bytes kept in data, without the NUL */
    char *data;
} MatroskaChapterCommand;

typedef struct MatroskaChapterProcess {
    uint32_t codecId;
    uint32_t privateSize; /* bytes kept in privateData, without the NUL */
    char *privateData;
    struct {
        uint32_t count, capacity;
        MatroskaChapterCommand *items;
    } commands;
} MatroskaChapterProcess;

/* An edition (at the top of the chapter list) or a chapter atom. */
typedef struct MatroskaChapter MatroskaChapter;
struct MatroskaChapter {
    uint64_t uid;
    uint64_t start; /* nanoseconds; 0 for an edition */
    uint64_t end;   /* nanoseconds; 0 when absent */
    struct {
        uint32_t count, capacity;
        uint64_t *items;
    } tracks;
    struct {
        uint32_t count, capacity;
        MatroskaChapterDisplay *items;
    } displays;
    struct {
        uint32_t count, capacity;
        MatroskaChapter *items;
    } children;
    struct {
        uint32_t count, capacity;
        MatroskaChapterProcess *items;
    } processes;
    uint8_t segmentUid[16];
    uint8_t hidden : 1;
    uint8_t enabled : 1;
    uint8_t isDefault : 1;
    uint8_t ordered : 1;
};

typedef struct MatroskaTagTarget {
    uint64_t uid;
    uint32_t type; /* 0 track, 1 chapter, 2 attachment, 3 edition */
} MatroskaTagTarget;

typedef struct MatroskaSimpleTag {
    char *name;
    char *value;
    char language[4];
    uint8_t isDefault : 1;
} MatroskaSimpleTag;

typedef struct MatroskaTagEntry {
    struct {
        uint32_t count, capacity;
        MatroskaTagTarget *items;
    } targets;
    struct {
        uint32_t count, capacity;
        MatroskaSimpleTag *items;
    } simpleTags;
} MatroskaTagEntry;

typedef struct MatroskaAttachment {
    uint64_t position; /* file position of the first byte of the data */
    uint64_t length;
    uint64_t uid;
    char *name;
    char *description;
    char *mimeType;
} MatroskaAttachment;

/* Open flags. */
enum { openNoSeeking = 0x1 };

/* Frame flags. Bits 24 to 31 of a block-addition frame hold its BlockAddID. */
enum {
    frameStartInexact = 0x1,
    frameEndInexact = 0x2,
    frameIsKey = 0x4,
    frameDiscardable = 0x800000
};

/* ---- The file wrapper ----------------------------------------------------*/

/* Opens path over a zero-filled StdIoStream from the C allocator; prints the
 * reason of a failure on standard error and answers null. */
MatroskaFile *matroskaOpenFile(const char *path, StdIoStream *stream);
/* Closes the reader (or nothing), then the stream's file and the stream. */
void matroskaCloseFile(MatroskaFile *mf, StdIoStream *stream);

/* ---- The reader ----------------------------------------------------------*/

MatroskaFile *matroskaOpenAt(InputStream *input, uint64_t base, uint32_t flags,
                             char *message, uint32_t messageSize);
MatroskaFile *matroskaOpen(InputStream *input, char *message, uint32_t messageSize);
void matroskaClose(MatroskaFile *mf);

const char *matroskaLastError(MatroskaFile *mf);
MatroskaSegment *matroskaSegmentInfo(MatroskaFile *mf);
uint64_t matroskaSegmentEnd(MatroskaFile *mf);
/* The segment time (nanoseconds) of the file's first block, from which the
 * frame, cue and chapter times the reader hands out count; 0 when that block
 * lies before the segment's start. */
uint64_t matroskaFirstBlockTime(MatroskaFile *mf);
uint32_t matroskaTrackCount(MatroskaFile *mf);
TrackInfo *matroskaTrackAt(MatroskaFile *mf, uint32_t index);
uint32_t matroskaChapterList(MatroskaFile *mf, MatroskaChapter **chapters, uint32_t *count);
void matroskaTagList(MatroskaFile *mf, MatroskaTagEntry **tags, uint32_t *count);
void matroskaAttachmentList(MatroskaFile *mf, MatroskaAttachment **attachments, uint32_t *count);

/* Tracks whose bit (bit i for track index i) is set are not read at all. */
void matroskaSkipTracks(MatroskaFile *mf, uint32_t mask);
/* The next frame, in start-time order, of the tracks whose bit is clear in
 * mask: 0 with the outputs filled, -1 at the end of the data or after an
 * error. */
int matroskaNextFrame(MatroskaFile *mf, uint32_t mask, uint32_t *track,
                      uint64_t *start, uint64_t *end, uint64_t *filePos,
                      uint32_t *size, uint32_t *flags);
/* Moves frame reading to a time (0 rewinds). flags & 3: 0 exact, 1 key
 * frames, 2 or 3 key frames at or before the time only. */
void matroskaSeekTo(MatroskaFile *mf, uint64_t time, uint32_t flags);
void matroskaSkipToKeyframe(MatroskaFile *mf);
uint64_t matroskaLowestQueuedTime(MatroskaFile *mf);

/* The integer part of a 32.32 value, rounded down. */
int32_t matroskaFixedInt(int64_t value);

/* ---- Reading the frames of a zlib-compressed track -----------------------*/

typedef struct CompressedStream CompressedStream;

CompressedStream *compressedStreamOpen(MatroskaFile *mf, uint32_t track,
                                       char *message, uint32_t messageSize);
void compressedStreamStart(CompressedStream *cs, uint64_t filePos, uint32_t size);
int32_t compressedStreamRead(CompressedStream *cs, void *buffer, uint32_t count);
const char *compressedStreamError(CompressedStream *cs);
void compressedStreamClose(CompressedStream *cs);

#ifdef __cplusplus
}
#endif

#endif
