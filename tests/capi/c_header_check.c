/* The public header as a C program sees it: compiled as C (not C++), it
 * includes mp4/mp4.h, links against the library and uses it to write a small
 * file and read it back. Exit status 0 means everything answered as it
 * should. Usage: c_header_check <path of a file to create> */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "mp4/mp4.h"

/* Counts the library's log lines; the end of main() compares it with the one error provoked on
   purpose. */
static int g_lines = 0;

static void countLines(MP4LogLevel level, const char* format, va_list args)
{
    (void)level;
    (void)format;
    (void)args;
    g_lines++;
}

/* Returns 1 from the function it stands in, so it fits only where an int is returned. The do-while
   makes it a single statement that takes its own semicolon. */
#define CHECK(cond)                                                    \
    do {                                                               \
        if (!(cond)) {                                                 \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            return 1;                                                  \
        }                                                              \
    } while (0)

int main(int argc, char** argv)
{
    static const uint8_t sps[] = {0x67, 0x42, 0xC0, 0x1E, 0x95, 0xA0};
    static const uint8_t pps[] = {0x68, 0xCE, 0x3C, 0x80};
    static const uint8_t frame[] = {0x00, 0x00, 0x00, 0x02, 0x65, 0x88};
    const char* brands[] = {"M4V ", "M4A ", "mp42", "isom"};
    MP4FileRef file;
    MP4TrackId track;
    uint8_t* bytes = NULL;
    uint32_t size = 0;
    MP4Timestamp start = 0;
    MP4Duration duration = 0;
    bool sync = false;
    const char* text = NULL;

    /* A wrong call exits with 2, to tell it from a failed check, which exits with 1. */
    if (argc != 2) {
        fprintf(stderr, "usage: %s <file to create>\n", argv[0]);
        return 2;
    }

    /* Set before the first file is made, so that an error logged anywhere in the run is counted. */
    MP4SetLogHandler(countLines);
    MP4SetLogVerbosity(MP4_LOG_ERROR);

    file = MP4CreateEx(argv[1], MP4_CREATE_64BIT_DATA, 1, 1, "M4V ", 0, brands, 4);
    CHECK(file != MP4_INVALID_FILE_HANDLE);
    CHECK(MP4SetTimeScale(file, 600));
    /* The track runs at 25 ticks a second and a sample lasts 1 tick by default. */
    track = MP4AddH264VideoTrack(file, 25, 1, 64, 48, 66, 0xC0, 30, 3);
    CHECK(track != MP4_INVALID_TRACK_ID);
    MP4AddH264SequenceParameterSet(file, track, sps, (uint16_t)sizeof(sps));
    MP4AddH264PictureParameterSet(file, track, pps, (uint16_t)sizeof(pps));
    /* MP4_INVALID_DURATION asks for the track's default, so this sample must read back with
       duration 1. */
    CHECK(MP4WriteSample(file, track, frame, (uint32_t)sizeof(frame), MP4_INVALID_DURATION, 0, true));
    CHECK(MP4WriteSample(file, track, frame, (uint32_t)sizeof(frame), 1, 0, false));
    CHECK(MP4Close(file, 0));

    /* The track id from the writing half is used again below, since ids are stored in the file. */
    file = MP4Read(argv[1]);
    CHECK(file != MP4_INVALID_FILE_HANDLE);
    CHECK(strcmp(MP4GetFilename(file), argv[1]) == 0);
    CHECK(MP4GetNumberOfTracks(file, NULL, 0) == 1);
    CHECK(MP4GetStringProperty(file, "ftyp.majorBrand", &text) && strcmp(text, "M4V ") == 0);
    CHECK(strcmp(MP4GetTrackType(file, track), "vide") == 0);
    CHECK(strcmp(MP4GetTrackMediaDataName(file, track), "avc1") == 0);
    CHECK(MP4GetTrackNumberOfSamples(file, track) == 2);
    /* With bytes still NULL the library allocates the buffer itself, and MP4ReleaseMemory() must
       free it. */
    CHECK(MP4ReadSample(file, track, 1, &bytes, &size, &start, &duration, NULL, &sync));
    CHECK(bytes != NULL && size == sizeof(frame) && memcmp(bytes, frame, size) == 0);
    CHECK(start == 0 && duration == 1 && sync);
    MP4ReleaseMemory(bytes);
    /* The second sample was written with its sync flag false. */
    CHECK(MP4GetSampleSync(file, track, 2) == 0);
    /* 2 ticks at 25 a second are 2 * 1000 / 25 = 80 milliseconds. */
    CHECK(MP4ConvertFromTrackDuration(file, track, 2, 1000) == 80);
    /* No track has the id 99: the call must return the invalid value and log the one expected
       line. */
    CHECK(MP4GetTrackDuration(file, 99) == MP4_INVALID_DURATION);
    CHECK(MP4Close(file, 0));

    /* One line: the unknown track. */
    CHECK(g_lines == 1);
    MP4SetLogHandler(NULL);
    return 0;
}
