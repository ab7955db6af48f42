/*
 * Vantrel MP4 library: the public C interface.
 *
 * This header is plain C. Everything outside the library reaches it only
 * through these functions; no C++ type and no exception crosses it. Failures
 * are logged through the library log and reported by each function's failure
 * value (null, false, 0, all ones for 64-bit times).
 */
#ifndef VANTREL_MP4_MP4_H
#define VANTREL_MP4_MP4_H

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Basic types ------------------------------------------------------- */

typedef struct MP4FileOpaque* MP4FileRef; /* opaque; null means no file */
typedef uint32_t MP4TrackId;   /* 0 means no track */
typedef uint32_t MP4SampleId;  /* counts from 1 */
typedef uint32_t MP4ChunkId;   /* counts from 1 */
typedef uint32_t MP4EditId;    /* counts from 1 */
typedef uint64_t MP4Timestamp; /* time value in a time scale, or seconds since 1904 */
typedef uint64_t MP4Duration;

#define MP4_INVALID_FILE_HANDLE ((MP4FileRef)NULL)
#define MP4_INVALID_TRACK_ID ((MP4TrackId)0)
#define MP4_INVALID_SAMPLE_ID ((MP4SampleId)0)
#define MP4_INVALID_TIMESTAMP ((MP4Timestamp)-1)
#define MP4_INVALID_DURATION ((MP4Duration)-1)
#define MP4_INVALID_EDIT_ID ((MP4EditId)0)

/* ---- Log ---------------------------------------------------------------- */

/* Any int may be stored as a verbosity; in C++ the enumeration is given int
 * as its type so that values outside 0..7 stay well defined there too. */
typedef enum MP4LogLevel
#ifdef __cplusplus
    : int
#endif
{
    MP4_LOG_NONE = 0,     /* nothing is printed; no message carries this level */
    MP4_LOG_ERROR = 1,    /* failures, caught exceptions, warning checks */
    MP4_LOG_WARNING = 2,  /* recoverable problems in a file's structure */
    MP4_LOG_INFO = 3,
    MP4_LOG_VERBOSE1 = 4, /* traces of reading and writing, dumps */
    MP4_LOG_VERBOSE2 = 5, /* table rows in dumps */
    MP4_LOG_VERBOSE3 = 6,
    MP4_LOG_VERBOSE4 = 7
} MP4LogLevel;

/* Receives every printed message: its level, the printf-style format and the
 * argument list. The handler adds any line end itself. */
typedef void (*MP4LogHandler)(MP4LogLevel level, const char* format, va_list args);

/* Replaces the process-wide handler; null restores printing to standard output. */
void MP4SetLogHandler(MP4LogHandler handler);
MP4LogLevel MP4GetLogVerbosity(void);
void MP4SetLogVerbosity(MP4LogLevel verbosity);

/* ---- Memory ------------------------------------------------------------- */

/* Releases memory that an interface call handed to the caller; null is allowed. */
void MP4ReleaseMemory(void* pointer);

/* ---- Metadata value types ------------------------------------------------ */

/* The basic type of an iTunes-style metadata value (the type code of its
 * "data" box). The file keeps 8 bits; MP4_ITMF_BT_UNDEFINED means no known
 * type (for artwork: detect the kind from the bytes). */
typedef enum MP4ItmfBasicType
#ifdef __cplusplus
    : int
#endif
{
    MP4_ITMF_BT_IMPLICIT = 0,
    MP4_ITMF_BT_UTF8 = 1,
    MP4_ITMF_BT_UTF16 = 2,
    MP4_ITMF_BT_SJIS = 3,
    MP4_ITMF_BT_HTML = 6,
    MP4_ITMF_BT_XML = 7,
    MP4_ITMF_BT_UUID = 8,
    MP4_ITMF_BT_ISRC = 9,
    MP4_ITMF_BT_MI3P = 10,
    MP4_ITMF_BT_GIF = 12,
    MP4_ITMF_BT_JPEG = 13,
    MP4_ITMF_BT_PNG = 14,
    MP4_ITMF_BT_URL = 15,
    MP4_ITMF_BT_DURATION = 16,
    MP4_ITMF_BT_DATETIME = 17,
    MP4_ITMF_BT_GENRES = 18,
    MP4_ITMF_BT_INTEGER = 21,
    MP4_ITMF_BT_RIAAPA = 24,
    MP4_ITMF_BT_UPC = 25,
    MP4_ITMF_BT_BMP = 27,
    MP4_ITMF_BT_UNDEFINED = 255
} MP4ItmfBasicType;

/* ---- Custom file access -------------------------------------------------- */

/* Modes passed to open: 1 read, 2 modify, 3 create; anything else arrives as 0. */
typedef struct MP4ProviderCallbacks {
    void* (*open)(const char* name, int mode);        /* null handle = failure */
    int (*seek)(void* handle, uint64_t position);     /* non-zero = failure */
    int (*read)(void* handle, void* buffer, uint64_t size, uint64_t* transferred, uint64_t chunkLimit);
    int (*write)(void* handle, const void* buffer, uint64_t size, uint64_t* transferred, uint64_t chunkLimit);
    int (*close)(void* handle);
} MP4ProviderCallbacks;

/* ---- ISMACryp parameters -------------------------------------------------- */

/* The protection parameters of an encrypted track. */
typedef struct MP4IsmaCrypParams {
    uint32_t schemeType;         /* four-character code */
    uint16_t schemeVersion;
    uint8_t keyIndicatorLength;
    uint8_t ivLength;
    uint8_t selectiveEncryption; /* non-zero = yes */
    const char* kmsUri;          /* key management URI; null for none */
} MP4IsmaCrypParams;

/* ---- Chapters -------------------------------------------------------------- */

/* One chapter as the chapter calls exchange it; a list is a plain array. */
typedef struct MP4ChapterRecord {
    uint64_t duration;    /* milliseconds; a chapter starts where the one before ends */
    char title[1024];     /* NUL-terminated, at most 1023 bytes of text */
    uint32_t titleLength; /* bytes before the NUL; filled on reading, ignored on writing */
} MP4ChapterRecord;

/* The chapter forms, compared as whole values (never as bits). */
typedef enum MP4ChapterKind
#ifdef __cplusplus
    : uint32_t
#endif
{
    MP4ChapterKindNone = 0,      /* nothing found, written or removed */
    MP4ChapterKindAny = 1,       /* both forms */
    MP4ChapterKindQuickTime = 2, /* a text track referenced through "tref.chap" */
    MP4ChapterKindNero = 4       /* the "chpl" list in the movie's user data */
} MP4ChapterKind;

#ifdef __cplusplus
}
#endif

#endif /* VANTREL_MP4_MP4_H */
