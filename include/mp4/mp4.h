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

/* ==== Files: opening, creating, closing ===================================
 *
 * A handle comes from MP4Read, MP4ReadProvider, MP4Modify, MP4CreateEx or
 * MP4CreateWithDefaults and lives until MP4Close, which always ends it. Every
 * function below that takes a handle returns its failure value at once, with
 * no log line, for a null handle. Changes that write to the file need a
 * handle created or opened for modification; on a read-mode handle they fail
 * with "operation not permitted in read mode". Memory that a call hands to
 * the caller is released with MP4ReleaseMemory; texts the library keeps
 * (file names, track types, sample-entry names, string properties) are not.
 */

/* Create flags: 64-bit data ("mdat" with a 64-bit size, "co64" chunk
 * offsets) and 64-bit times (version-1 "mvhd", "tkhd", "mdhd"). */
#define MP4_CREATE_64BIT_DATA 0x01
#define MP4_CREATE_64BIT_TIME 0x02

/* Close flag: keep the "esds" bit rates of every track as they are. */
#define MP4_CLOSE_DO_NOT_COMPUTE_BITRATE 0x01

/* Opens an existing file for reading; null on failure. */
MP4FileRef MP4Read(const char* fileName);
/* The same through the caller's file access (null: the standard one). */
MP4FileRef MP4ReadProvider(const char* fileName, const MP4ProviderCallbacks* callbacks);

/* Creates a new file. With addFtyp non-zero the file gets a file-type box:
 * with a major brand, exactly that brand, minor version and compatible
 * brands (count entries, possibly none); without one, "mp42", 0, "mp42",
 * "isom". With addIods non-zero the movie gets an initial object
 * descriptor. */
MP4FileRef MP4CreateEx(const char* fileName, uint32_t flags, int addFtyp, int addIods, const char* majorBrand,
                       uint32_t minorVersion, const char* const* compatibleBrands, uint32_t compatibleBrandsCount);
/* MP4CreateEx with the default brands and an initial object descriptor. */
MP4FileRef MP4CreateWithDefaults(const char* fileName, uint32_t flags);

/* Opens an existing file for changing it in place; null on failure or when
 * the file has no movie box. The handle holds the file against other
 * editors until MP4Close: while one is open, MP4Modify of the same file
 * (from any process, or another handle of this one) fails at once and sets
 * errno to EBUSY. Readers (MP4Read) are not kept out. */
MP4FileRef MP4Modify(const char* fileName);

/* Rewrites a file with the movie box first and the chunks of all tracks
 * interleaved by time, into newFileName or, when that is null, in place.
 * False, with nothing written, when newFileName is the source file itself
 * (under any name) or the source is fragmented. When newFileName is the
 * name of a replacement file of this process (MP4GetReplacementName), the
 * result is written into it and takes its place when it is committed. */
bool MP4Optimize(const char* fileName, const char* newFileName);

/* Finishes a file that was created or modified and releases the handle in
 * every case; false when finishing failed. */
bool MP4Close(MP4FileRef hFile, uint32_t flags);

/* Writes the box tree to the log. */
bool MP4Dump(MP4FileRef hFile, bool dumpImplicits);

/* The system's error number (errno) behind the last failure that an
 * interface call of this thread reported: ENOSPC, EFBIG, EIO, ...;
 * EOVERFLOW for an offset or size past what a 32-bit field of the file
 * holds (media data beyond 4 GB with 32-bit chunk offsets); 0 when the
 * failure was not the system's. Read it right after the failed call. */
int MP4GetLastErrorCode(void);

/* ==== Replacement files ======================================================
 *
 * A file written to take another's place only once it is complete: it is
 * made in the destination's folder (the folder of what a symbolic link
 * names, so the link stays), with the destination's permission bits when
 * it exists, and takes the destination's name at MP4CommitReplacement,
 * after it has been pushed to storage. Until then the destination keeps
 * its bytes. A replacement released without a commit is removed; one whose
 * process died has no name where the file system allows unnamed files, and
 * is otherwise removed by the next replacement of the same destination.
 */
typedef struct MP4ReplacementOpaque* MP4ReplacementRef;

/* A new, empty replacement of fileName; null on failure. */
MP4ReplacementRef MP4CreateReplacement(const char* fileName);
/* The name by which this process opens, creates, modifies or reads the
 * replacement until it is committed, owned by the handle. */
const char* MP4GetReplacementName(MP4ReplacementRef hReplacement);
/* Puts the replacement, which no handle may hold open any more, in the
 * destination's place; false on failure, with the destination as it was
 * and the replacement removed. The handle stays to be released. */
bool MP4CommitReplacement(MP4ReplacementRef hReplacement);
/* Ends the handle; a replacement not committed is removed. Null is allowed. */
void MP4ReleaseReplacement(MP4ReplacementRef hReplacement);

/* The name the file was opened or created with, owned by the handle. */
const char* MP4GetFilename(MP4FileRef hFile);

/* ==== Movie properties and properties by path =============================
 *
 * Paths name boxes from the root, separated by ".", each optionally with
 * "[n]" for the n-th child of that type and "*" for any type; the last
 * component names a field: "moov.mvhd.timeScale", "ftyp.majorBrand". A row
 * of a table is picked with "[n]" on the table's name, before the column:
 * "moov.trak[0].tref.chap.entries[1].trackId". Getters leave their output
 * untouched on failure, except the bytes getters, which give null and 0.
 */

MP4Duration MP4GetDuration(MP4FileRef hFile);           /* movie time scale */
uint32_t MP4GetTimeScale(MP4FileRef hFile);
/* Sets the movie time scale alone (durations keep their numbers); 0 fails. */
bool MP4SetTimeScale(MP4FileRef hFile, uint32_t value);

/* The profile levels of the initial object descriptor; 0 on failure. */
uint8_t MP4GetODProfileLevel(MP4FileRef hFile);
uint8_t MP4GetSceneProfileLevel(MP4FileRef hFile);
uint8_t MP4GetAudioProfileLevel(MP4FileRef hFile);
uint8_t MP4GetGraphicsProfileLevel(MP4FileRef hFile);
/* Without a level in the file, the level found in the decoder configuration
 * of trackId when that is an MPEG-4 Visual track (0 for none). */
uint8_t MP4GetVideoProfileLevel(MP4FileRef hFile, MP4TrackId trackId);
bool MP4SetODProfileLevel(MP4FileRef hFile, uint8_t value);
bool MP4SetSceneProfileLevel(MP4FileRef hFile, uint8_t value);
bool MP4SetGraphicsProfileLevel(MP4FileRef hFile, uint8_t value);
void MP4SetVideoProfileLevel(MP4FileRef hFile, uint8_t value);
void MP4SetAudioProfileLevel(MP4FileRef hFile, uint8_t value);

/* The object type of the track's elementary stream description. */
uint8_t MP4GetTrackEsdsObjectTypeId(MP4FileRef hFile, MP4TrackId trackId);
/* A new copy of the track's decoder-specific configuration (null and 0 when
 * it is empty). */
bool MP4GetTrackESConfiguration(MP4FileRef hFile, MP4TrackId trackId, uint8_t** ppConfig, uint32_t* pConfigSize);
/* Replaces the track's decoder-specific configuration. Needs no write
 * access: it changes the box tree only. */
bool MP4SetTrackESConfiguration(MP4FileRef hFile, MP4TrackId trackId, const uint8_t* pConfig, uint32_t configSize);

/* Whether a box exists at the path (null or "" is the root). */
bool MP4HaveAtom(MP4FileRef hFile, const char* atomName);
bool MP4GetIntegerProperty(MP4FileRef hFile, const char* propName, uint64_t* retvalue);
bool MP4GetFloatProperty(MP4FileRef hFile, const char* propName, float* retvalue);
/* The text stays owned by the file until the field changes or the file closes. */
bool MP4GetStringProperty(MP4FileRef hFile, const char* propName, const char** retvalue);
/* A new copy that the caller releases. */
bool MP4GetBytesProperty(MP4FileRef hFile, const char* propName, uint8_t** ppValue, uint32_t* pValueSize);
bool MP4SetIntegerProperty(MP4FileRef hFile, const char* propName, uint64_t value);
bool MP4SetFloatProperty(MP4FileRef hFile, const char* propName, float value);
bool MP4SetStringProperty(MP4FileRef hFile, const char* propName, const char* value);
bool MP4SetBytesProperty(MP4FileRef hFile, const char* propName, const uint8_t* pValue, uint32_t valueSize);

/* ==== Track creation: systems, audio and generic tracks ====================
 *
 * Each returns the new track id, 0 on failure. A time scale of 0 means 1000.
 * A sample duration becomes the track's default, used by sample writes that
 * pass MP4_INVALID_DURATION.
 */

/* An MPEG-4 systems track ("mp4s" entry) of the given type. */
MP4TrackId MP4AddTrack(MP4FileRef hFile, const char* type, uint32_t timeScale);
MP4TrackId MP4AddSystemsTrack(MP4FileRef hFile, const char* type); /* time scale 1000 */
MP4TrackId MP4AddODTrack(MP4FileRef hFile);
MP4TrackId MP4AddSceneTrack(MP4FileRef hFile);

MP4TrackId MP4AddAudioTrack(MP4FileRef hFile, uint32_t timeScale, MP4Duration sampleDuration, uint8_t audioType);
/* samplingRate is also the time scale. */
MP4TrackId MP4AddAC3AudioTrack(MP4FileRef hFile, uint32_t samplingRate, uint8_t fscod, uint8_t bsid, uint8_t bsmod,
                               uint8_t acmod, uint8_t lfeon, uint8_t bit_rate_code);
/* The caller writes the decoder cookie afterwards
 * ("mdia.minf.stbl.stsd.alac.alac.AppleLosslessMagicCookie"). */
MP4TrackId MP4AddALACAudioTrack(MP4FileRef hFile, uint32_t timeScale);
MP4TrackId MP4AddULawAudioTrack(MP4FileRef hFile, uint32_t timeScale);
MP4TrackId MP4AddALawAudioTrack(MP4FileRef hFile, uint32_t timeScale);
MP4TrackId MP4AddAmrAudioTrack(MP4FileRef hFile, uint32_t timeScale, uint16_t modeSet, uint8_t modeChangePeriod,
                               uint8_t framesPerSample, bool isAmrWB);
void MP4SetAmrVendor(MP4FileRef hFile, MP4TrackId trackId, uint32_t vendor);
void MP4SetAmrDecoderVersion(MP4FileRef hFile, MP4TrackId trackId, uint8_t decoderVersion);
void MP4SetAmrModeSet(MP4FileRef hFile, MP4TrackId trackId, uint16_t modeSet);
uint16_t MP4GetAmrModeSet(MP4FileRef hFile, MP4TrackId trackId);

/* An "enca" track; a null record leaves out the protection scheme boxes. */
MP4TrackId MP4AddEncAudioTrack(MP4FileRef hFile, uint32_t timeScale, MP4Duration sampleDuration,
                               const MP4IsmaCrypParams* icPp, uint8_t audioType);
/* Clears the record and returns it; given null, a new cleared record that
 * the caller releases (null when there is no memory). */
MP4IsmaCrypParams* MP4PrepareIsmaCrypParams(MP4IsmaCrypParams* params);

MP4TrackId MP4AddHrefTrack(MP4FileRef hFile, uint32_t timeScale, MP4Duration sampleDuration, const char* base_url);
const char* MP4GetHrefTrackBaseUrl(MP4FileRef hFile, MP4TrackId trackId);

/* Tracks that refer to another track. */
MP4TrackId MP4AddHintTrack(MP4FileRef hFile, MP4TrackId refTrackId);
MP4TrackId MP4AddTextTrack(MP4FileRef hFile, MP4TrackId refTrackId);
/* A disabled text track listed in the reference track's "tref.chap";
 * timeScale 0 takes the reference track's. */
MP4TrackId MP4AddChapterTextTrack(MP4FileRef hFile, MP4TrackId refTrackId, uint32_t timescale);

/* ==== Track creation: video, H.264, subtitles and picture boxes ============ */

MP4TrackId MP4AddVideoTrack(MP4FileRef hFile, uint32_t timeScale, MP4Duration sampleDuration, uint16_t width,
                            uint16_t height, uint8_t videoType);
MP4TrackId MP4AddJpegVideoTrack(MP4FileRef hFile, uint32_t timeScale, MP4Duration sampleDuration, uint16_t width,
                                uint16_t height);
MP4TrackId MP4AddH264VideoTrack(MP4FileRef hFile, uint32_t timeScale, MP4Duration sampleDuration, uint16_t width,
                                uint16_t height, uint8_t AVCProfileIndication, uint8_t profile_compat,
                                uint8_t AVCLevelIndication, uint8_t sampleLenFieldSizeMinusOne);
/* A set already stored is not stored again. */
void MP4AddH264SequenceParameterSet(MP4FileRef hFile, MP4TrackId trackId, const uint8_t* pSequence,
                                    uint16_t sequenceLen);
void MP4AddH264PictureParameterSet(MP4FileRef hFile, MP4TrackId trackId, const uint8_t* pPict, uint16_t pictLen);
/* oFormat: the sample-entry type of the clear stream ("mp4v"). */
MP4TrackId MP4AddEncVideoTrack(MP4FileRef hFile, uint32_t timeScale, MP4Duration sampleDuration, uint16_t width,
                               uint16_t height, const MP4IsmaCrypParams* icPp, uint8_t videoType,
                               const char* oFormat);
/* The "avcC" configuration is copied from srcTrackId of srcFile. */
MP4TrackId MP4AddEncH264VideoTrack(MP4FileRef dstFile, uint32_t timeScale, MP4Duration sampleDuration,
                                   uint16_t width, uint16_t height, MP4FileRef srcFile, MP4TrackId srcTrackId,
                                   const MP4IsmaCrypParams* icPp);
MP4TrackId MP4AddH263VideoTrack(MP4FileRef hFile, uint32_t timeScale, MP4Duration sampleDuration, uint16_t width,
                                uint16_t height, uint8_t h263Level, uint8_t h263Profile, uint32_t avgBitrate,
                                uint32_t maxBitrate);
void MP4SetH263Vendor(MP4FileRef hFile, MP4TrackId trackId, uint32_t vendor);
void MP4SetH263DecoderVersion(MP4FileRef hFile, MP4TrackId trackId, uint8_t decoderVersion);
void MP4SetH263Bitrates(MP4FileRef hFile, MP4TrackId trackId, uint32_t avgBitrate, uint32_t maxBitrate);

MP4TrackId MP4AddSubtitleTrack(MP4FileRef hFile, uint32_t timescale, uint16_t width, uint16_t height); /* tx3g */
MP4TrackId MP4AddCCTrack(MP4FileRef hFile, uint32_t timescale, uint16_t width, uint16_t height);       /* c608 */
MP4TrackId MP4AddSubpicTrack(MP4FileRef hFile, uint32_t timescale, uint16_t width, uint16_t height);   /* mp4s */

/* Picture boxes appended to an "avc1" or "mp4v" sample entry (other entries
 * are left alone); each returns trackId, 0 on failure. */
MP4TrackId MP4AddPixelAspectRatio(MP4FileRef hFile, MP4TrackId trackId, uint32_t hSpacing, uint32_t vSpacing);
MP4TrackId MP4AddCleanAperture(MP4FileRef hFile, MP4TrackId trackId, uint32_t cleanApertureWidthN,
                               uint32_t cleanApertureWidthD, uint32_t cleanApertureHeightN,
                               uint32_t cleanApertureHeightD, uint32_t horizOffN, uint32_t horizOffD,
                               uint32_t vertOffN, uint32_t vertOffD);
MP4TrackId MP4AddColr(MP4FileRef hFile, MP4TrackId trackId, uint16_t primariesIndex, uint16_t transferFunctionIndex,
                      uint16_t matrixIndex);

/* ==== Track queries and track properties by path ===========================
 *
 * Track types are handler types ("vide", "soun", "text", "sbtl", "hint",
 * ...); a type given by the caller is normalised first ("video" -> "vide",
 * "audio" -> "soun", "od" -> "odsm"). A subtype is an MPEG-4 object type;
 * 0 means any. Texts returned here belong to the file.
 */

uint32_t MP4GetNumberOfTracks(MP4FileRef hFile, const char* type, uint8_t subType);
/* The id of the index-th track (from 0), or of the index-th of that type. */
MP4TrackId MP4FindTrackId(MP4FileRef hFile, uint16_t index, const char* type, uint8_t subType);
uint16_t MP4FindTrackIndex(MP4FileRef hFile, MP4TrackId trackId); /* 0xFFFF on failure */

const char* MP4GetTrackType(MP4FileRef hFile, MP4TrackId trackId);
/* The type of the track's only sample entry ("avc1", "mp4a"). */
const char* MP4GetTrackMediaDataName(MP4FileRef hFile, MP4TrackId trackId);
uint32_t MP4GetTrackTimeScale(MP4FileRef hFile, MP4TrackId trackId);
MP4Duration MP4GetTrackDuration(MP4FileRef hFile, MP4TrackId trackId); /* media time scale */
MP4Duration MP4GetTrackFixedSampleDuration(MP4FileRef hFile, MP4TrackId trackId);
uint32_t MP4GetTrackNumberOfSamples(MP4FileRef hFile, MP4TrackId trackId);
uint32_t MP4GetTrackNumberOfEdits(MP4FileRef hFile, MP4TrackId trackId); /* 0 without a list */
/* Movie time scale; the first editCount edits, all for 0. */
MP4Duration MP4GetTrackEditTotalDuration(MP4FileRef hFile, MP4TrackId trackId, uint32_t editCount);
uint32_t MP4GetTrackBitRate(MP4FileRef hFile, MP4TrackId trackId); /* bits per second */
uint16_t MP4GetTrackVideoWidth(MP4FileRef hFile, MP4TrackId trackId);
uint16_t MP4GetTrackVideoHeight(MP4FileRef hFile, MP4TrackId trackId);
double MP4GetTrackVideoFrameRate(MP4FileRef hFile, MP4TrackId trackId);
bool MP4GetTrackVideoMetadata(MP4FileRef hFile, MP4TrackId trackId, uint8_t** ppConfig, uint32_t* pConfigSize);
int32_t MP4GetTrackAudioChannels(MP4FileRef hFile, MP4TrackId trackId); /* -1 on failure */
/* The audio object type of an MPEG-4 audio track (2 for AAC-LC), else 0. */
uint8_t MP4GetTrackAudioMpeg4Type(MP4FileRef hFile, MP4TrackId trackId);
bool MP4GetTrackH264ProfileLevel(MP4FileRef hFile, MP4TrackId trackId, uint8_t* pProfile, uint8_t* pLevel);
/* The size in bytes of the NAL unit length fields. */
bool MP4GetTrackH264LengthSize(MP4FileRef hFile, MP4TrackId trackId, uint32_t* pLength);
/* New arrays of new copies of the sequence and picture parameter sets, each
 * ended by a null pointer and a size of 0; all null for a track that is not
 * H.264. The caller releases every copy and all four arrays. */
bool MP4GetTrackH264SeqPictHeaders(MP4FileRef hFile, MP4TrackId trackId, uint8_t*** pppSeqHeader,
                                   uint32_t** ppSeqHeaderSize, uint8_t*** pppPictHeader,
                                   uint32_t** ppPictHeaderSize);

/* Paths below the track's "trak" box: "tkhd.flags", "mdia.mdhd.duration". */
bool MP4HaveTrackAtom(MP4FileRef hFile, MP4TrackId trackId, const char* atomName);
bool MP4GetTrackIntegerProperty(MP4FileRef hFile, MP4TrackId trackId, const char* propName, uint64_t* retvalue);
bool MP4GetTrackFloatProperty(MP4FileRef hFile, MP4TrackId trackId, const char* propName, float* retvalue);
bool MP4GetTrackStringProperty(MP4FileRef hFile, MP4TrackId trackId, const char* propName, const char** retvalue);
bool MP4GetTrackBytesProperty(MP4FileRef hFile, MP4TrackId trackId, const char* propName, uint8_t** ppValue,
                              uint32_t* pValueSize);
bool MP4SetTrackIntegerProperty(MP4FileRef hFile, MP4TrackId trackId, const char* propName, uint64_t value);
bool MP4SetTrackFloatProperty(MP4FileRef hFile, MP4TrackId trackId, const char* propName, float value);
bool MP4SetTrackStringProperty(MP4FileRef hFile, MP4TrackId trackId, const char* propName, const char* value);
bool MP4SetTrackBytesProperty(MP4FileRef hFile, MP4TrackId trackId, const char* propName, const uint8_t* pValue,
                              uint32_t valueSize);

/* ==== Samples and time conversion =========================================
 *
 * Sample ids count from 1 in write order. Sample times, durations and
 * rendering offsets are in the track's media time scale.
 */

/* One sample into *ppBytes (its capacity in *pNumBytes) or, when *ppBytes is
 * null, into a new buffer the caller releases (none for an empty sample).
 * The four last pointers may be null. On failure *pNumBytes is 0. */
bool MP4ReadSample(MP4FileRef hFile, MP4TrackId trackId, MP4SampleId sampleId, uint8_t** ppBytes,
                   uint32_t* pNumBytes, MP4Timestamp* pStartTime, MP4Duration* pDuration,
                   MP4Duration* pRenderingOffset, bool* pIsSyncSample);
/* The sample that plays at the media time. */
bool MP4ReadSampleFromTime(MP4FileRef hFile, MP4TrackId trackId, MP4Timestamp when, uint8_t** ppBytes,
                           uint32_t* pNumBytes, MP4Timestamp* pStartTime, MP4Duration* pDuration,
                           MP4Duration* pRenderingOffset, bool* pIsSyncSample);

/* Appends one sample; MP4_INVALID_DURATION asks for the track's default. */
bool MP4WriteSample(MP4FileRef hFile, MP4TrackId trackId, const uint8_t* pBytes, uint32_t numBytes,
                    MP4Duration duration, MP4Duration renderingOffset, bool isSyncSample);
/* The same with the sample's dependency flags (low 8 bits, "sdtp"). */
bool MP4WriteSampleDependency(MP4FileRef hFile, MP4TrackId trackId, const uint8_t* pBytes, uint32_t numBytes,
                              MP4Duration duration, MP4Duration renderingOffset, bool isSyncSample,
                              uint32_t dependencyFlags);

uint32_t MP4GetSampleSize(MP4FileRef hFile, MP4TrackId trackId, MP4SampleId sampleId);
uint32_t MP4GetTrackMaxSampleSize(MP4FileRef hFile, MP4TrackId trackId);
/* The sample playing at the media time; with wantSyncSample the first sync
 * sample from there on. */
MP4SampleId MP4GetSampleIdFromTime(MP4FileRef hFile, MP4TrackId trackId, MP4Timestamp when, bool wantSyncSample);
/* The same on the edited timeline, with the sample's start and duration as
 * the edit shows them. */
MP4SampleId MP4GetSampleIdFromEditTime(MP4FileRef hFile, MP4TrackId trackId, MP4Timestamp when,
                                       MP4Timestamp* pStartTime, MP4Duration* pDuration);
MP4Timestamp MP4GetSampleTime(MP4FileRef hFile, MP4TrackId trackId, MP4SampleId sampleId);
MP4Duration MP4GetSampleDuration(MP4FileRef hFile, MP4TrackId trackId, MP4SampleId sampleId);
MP4Duration MP4GetSampleRenderingOffset(MP4FileRef hFile, MP4TrackId trackId, MP4SampleId sampleId);
bool MP4SetSampleRenderingOffset(MP4FileRef hFile, MP4TrackId trackId, MP4SampleId sampleId,
                                 MP4Duration renderingOffset);
/* 1 sync, 0 not, -1 on failure. */
int8_t MP4GetSampleSync(MP4FileRef hFile, MP4TrackId trackId, MP4SampleId sampleId);

/* Time-scale conversion: rounded down in exact integer arithmetic, or half
 * up in double precision for values too large for it. */
uint64_t MP4ConvertFromMovieDuration(MP4FileRef hFile, MP4Duration duration, uint32_t timeScale);
uint64_t MP4ConvertFromTrackTimestamp(MP4FileRef hFile, MP4TrackId trackId, MP4Timestamp timeStamp,
                                      uint32_t timeScale);
MP4Timestamp MP4ConvertToTrackTimestamp(MP4FileRef hFile, MP4TrackId trackId, uint64_t timeStamp,
                                        uint32_t timeScale);
uint64_t MP4ConvertFromTrackDuration(MP4FileRef hFile, MP4TrackId trackId, MP4Duration duration,
                                     uint32_t timeScale);
MP4Duration MP4ConvertToTrackDuration(MP4FileRef hFile, MP4TrackId trackId, uint64_t duration, uint32_t timeScale);

/* ==== Chapters =============================================================
 *
 * Chapters come in two forms: a QuickTime chapter track (a disabled text
 * track that a video or sound track lists in "tref.chap", one sample per
 * chapter) and a Nero chapter list ("moov.udta.chpl", a start time in units
 * of 100 ns and a title of at most 255 bytes per chapter). Lists cross the
 * interface as arrays of MP4ChapterRecord, durations in milliseconds. Titles
 * longer than a form can hold are cut at its byte limit (1023 bytes for a
 * chapter record or sample, 255 for a Nero entry), never inside a UTF-8
 * character.
 */

/* One chapter sample of chapterDuration (in the chapter track's time scale);
 * a null title becomes "Chapter %03d" with the chapter's number. */
void MP4AddChapter(MP4FileRef hFile, MP4TrackId chapterTrackId, MP4Duration chapterDuration,
                   const char* chapterTitle);
/* One Nero entry starting at chapterStart (100 ns units); a null title
 * becomes "Chapter %03d" with the entry's number. */
void MP4AddNeroChapter(MP4FileRef hFile, MP4Timestamp chapterStart, const char* chapterTitle);
/* Builds the form toChapterType (QuickTime or Nero) from the other one,
 * replacing what the file held of that form; the kind built, or none. */
MP4ChapterKind MP4ConvertChapters(MP4FileRef hFile, MP4ChapterKind toChapterType);
/* Removes the chapters of that kind (Any: both forms); chapterTrackId 0
 * finds the chapter track. The kinds removed. */
MP4ChapterKind MP4DeleteChapters(MP4FileRef hFile, MP4ChapterKind chapterType, MP4TrackId chapterTrackId);
/* A new array (released with MP4ReleaseMemory) of the chapters of one form
 * (Any: the QuickTime form, else the Nero form); the kind read, none when
 * there are no chapters (the array is then null and the count 0). */
MP4ChapterKind MP4GetChapters(MP4FileRef hFile, MP4ChapterRecord** chapterList, uint32_t* chapterCount,
                              MP4ChapterKind fromChapterType);
/* Replaces the chapters of that kind (Any: both forms) by the list; the
 * QuickTime form is referenced from the first video or sound track. The
 * kinds written. */
MP4ChapterKind MP4SetChapters(MP4FileRef hFile, const MP4ChapterRecord* chapterList, uint32_t chapterCount,
                              MP4ChapterKind toChapterType);
/* Sets the movie time scale and converts the movie duration, every track
 * header duration and every edit duration to it. */
void MP4ChangeMovieTimeScale(MP4FileRef hFile, uint32_t value);

/* ==== Track duplication, deletion and track settings ========================
 *
 * A duplicate is a new track in dstFile (null: the source file) made like
 * the source track, with or without its samples; 0 on failure, with nothing
 * left behind by the plain variants. Hint tracks are duplicated only with a
 * track to refer to (dstHintTrackReferenceTrack, or for the encrypting
 * variants the source's own reference track when the flag is non-zero).
 */

/* Encrypts one sample: (callback value, input size, input bytes, out size,
 * out bytes) -> 0 for success. The output block must come from malloc; the
 * library frees it once it is written. */
typedef uint32_t (*MP4EncryptSampleFunc)(uint32_t value, uint32_t inputSize, const uint8_t* input,
                                         uint32_t* pOutputSize, uint8_t** ppOutput);

MP4TrackId MP4DuplicateTrack(MP4FileRef srcFile, MP4TrackId srcTrackId, MP4FileRef dstFile,
                             MP4TrackId dstHintTrackReferenceTrack);
MP4TrackId MP4EncAndDuplicateTrack(MP4FileRef srcFile, MP4TrackId srcTrackId, const MP4IsmaCrypParams* icPp,
                                   MP4FileRef dstFile, uint32_t dupHintTrack);
/* With applyEdits and a source with edits, the samples are copied in the
 * order and with the durations the edit list plays them. */
MP4TrackId MP4DuplicateTrackWithSamples(MP4FileRef srcFile, MP4TrackId srcTrackId, MP4FileRef dstFile,
                                        bool applyEdits, MP4TrackId dstHintTrackReferenceTrack);
MP4TrackId MP4EncAndDuplicateTrackWithSamples(MP4FileRef srcFile, MP4TrackId srcTrackId,
                                              const MP4IsmaCrypParams* icPp, MP4EncryptSampleFunc encfcnp,
                                              uint32_t encfcnparam1, MP4FileRef dstFile, bool applyEdits,
                                              uint32_t dupHintTrack);

/* Appends a copy of one sample to dstTrackId (0: srcTrackId) of dstFile
 * (null: the source file); MP4_INVALID_DURATION keeps its duration. */
bool MP4CopySample(MP4FileRef srcFile, MP4TrackId srcTrackId, MP4SampleId srcSampleId, MP4FileRef dstFile,
                   MP4TrackId dstTrackId, MP4Duration dstSampleDuration);
bool MP4EncAndCopySample(MP4FileRef srcFile, MP4TrackId srcTrackId, MP4SampleId srcSampleId,
                         MP4EncryptSampleFunc encfcnp, uint32_t encfcnparam1, MP4FileRef dstFile,
                         MP4TrackId dstTrackId, MP4Duration dstSampleDuration);

/* Removes the track and every reference other tracks hold to it. */
bool MP4DeleteTrack(MP4FileRef hFile, MP4TrackId trackId);
/* Sets the media time scale alone (nothing is rescaled); 0 fails. */
bool MP4SetTrackTimeScale(MP4FileRef hFile, MP4TrackId trackId, uint32_t value);

/* The RTP payload of a hint track; the texts are new copies the caller
 * releases (null when absent). Every pointer may be null. */
bool MP4GetHintTrackRtpPayload(MP4FileRef hFile, MP4TrackId hintTrackId, char** ppPayloadName,
                               uint8_t* pPayloadNumber, uint16_t* pMaxPayloadSize, char** ppEncodingParams);
/* A null pPayloadNumber, or one pointing at 0xFF, takes the lowest free
 * dynamic number (96-127), stored back through the pointer. */
bool MP4SetHintTrackRtpPayload(MP4FileRef hFile, MP4TrackId hintTrackId, const char* pPayloadName,
                               uint8_t* pPayloadNumber, uint16_t maxPayloadSize, const char* encode_params,
                               bool include_rtp_map, bool include_mpeg4_esid);
MP4TrackId MP4GetHintTrackReferenceTrackId(MP4FileRef hFile, MP4TrackId hintTrackId);

/* The sample-entry type of the clear stream of an encrypted track, as four
 * characters and a NUL (buflen at least 5). */
bool MP4GetTrackMediaDataOriginalFormat(MP4FileRef hFile, MP4TrackId trackId, char* originalFormat,
                                        uint32_t buflen);
/* Whether the track's sample entry is protected (ISMACryp); never logs. */
bool MP4IsIsmaCrypMediaTrack(MP4FileRef hFile, MP4TrackId trackId);

/* ==== Edit lists =============================================================
 *
 * A track's edit list maps the movie's timeline onto its media. Edit ids
 * count from 1. Segment durations are in the movie time scale, media times in
 * the track's media time scale; a media time of all ones (4294967295 in a
 * version-0 list) is an empty edit, a dwell holds one media time for the
 * whole segment. The list ("edts") exists from the first edit added to the
 * removal of the last.
 */

/* Inserts an edit before editId (0: appends); its id, 0 on failure. */
MP4EditId MP4AddTrackEdit(MP4FileRef hFile, MP4TrackId trackId, MP4EditId editId, MP4Timestamp startTime,
                          MP4Duration duration, bool dwell);
bool MP4DeleteTrackEdit(MP4FileRef hFile, MP4TrackId trackId, MP4EditId editId);
MP4Timestamp MP4GetTrackEditMediaStart(MP4FileRef hFile, MP4TrackId trackId, MP4EditId editId);
bool MP4SetTrackEditMediaStart(MP4FileRef hFile, MP4TrackId trackId, MP4EditId editId, MP4Timestamp startTime);
MP4Duration MP4GetTrackEditDuration(MP4FileRef hFile, MP4TrackId trackId, MP4EditId editId);
bool MP4SetTrackEditDuration(MP4FileRef hFile, MP4TrackId trackId, MP4EditId editId, MP4Duration duration);
/* 1 dwell, 0 normal play, -1 on failure. */
int8_t MP4GetTrackEditDwell(MP4FileRef hFile, MP4TrackId trackId, MP4EditId editId);
bool MP4SetTrackEditDwell(MP4FileRef hFile, MP4TrackId trackId, MP4EditId editId, bool dwell);
/* The sample playing at a time of the edited timeline, read as by
 * MP4ReadSample; the start and duration are those the edit shows. */
bool MP4ReadSampleByEditTime(MP4FileRef hFile, MP4TrackId trackId, MP4Timestamp when, uint8_t** ppBytes,
                             uint32_t* pNumBytes, MP4Timestamp* pStartTime, MP4Duration* pDuration,
                             MP4Duration* pRenderingOffset, bool* pIsSyncSample);

/* ==== Track language, name, chunking, references and text encodings ========= */

/* The ISO 639-2 code of the media header ("fra"), lower case, into a buffer
 * of at least 4 bytes; the empty text for a code the library does not know
 * (such a code is still written back unchanged). */
bool MP4GetTrackLanguage(MP4FileRef hFile, MP4TrackId trackId, char* code);
/* A code in any letter case; an unknown one stores "no language". */
bool MP4SetTrackLanguage(MP4FileRef hFile, MP4TrackId trackId, const char* code);
/* The bytes of "udta.name" as a new NUL-terminated text the caller releases;
 * false when the track has no name. */
bool MP4GetTrackName(MP4FileRef hFile, MP4TrackId trackId, char** name);
/* Stores the bytes as they are; an empty name is dropped when the file closes. */
bool MP4SetTrackName(MP4FileRef hFile, MP4TrackId trackId, const char* name);
/* The media duration after which the writer closes a chunk (one second
 * unless changed); it governs the chunks written after the call. */
bool MP4GetTrackDurationPerChunk(MP4FileRef hFile, MP4TrackId trackId, MP4Duration* duration);
bool MP4SetTrackDurationPerChunk(MP4FileRef hFile, MP4TrackId trackId, MP4Duration duration);
/* trackReferenceName is "tref." and a four-character type ("tref.chap").
 * Adding appends refTrackId to trackId's table of that type; removing takes
 * the whole type out of trackId's references (trackId 0 changes nothing). */
bool MP4AddTrackReference(MP4FileRef hFile, const char* trackReferenceName, MP4TrackId refTrackId,
                          MP4TrackId trackId);
bool MP4RemoveAllTrackReferences(MP4FileRef hFile, const char* trackReferenceName, MP4TrackId trackId);
/* Appends the iPod "uuid" box to the track's "avc1" sample entry. */
bool MP4AddIPodUUID(MP4FileRef hFile, MP4TrackId trackId);

/* New texts the caller releases: lower-case hexadecimal (the empty text for
 * no bytes) and RFC 4648 base64 with padding (null for no bytes). */
char* MP4BinaryToBase16(const uint8_t* pData, uint32_t dataSize);
char* MP4BinaryToBase64(const uint8_t* pData, uint32_t dataSize);

/* ==== RTP hints, SDP texts, 3GPP and ISMA ===================================
 *
 * For streaming servers. The session SDP text is "moov.udta.hnti.rtp
 * .sdpText", a hint track's own is its "udta.hnti.sdp .sdpText"; the getters
 * return the library's text (valid until it changes or the file closes). A
 * hint track (handler "hint", MP4AddHintTrack) describes the RTP packets of
 * its reference track. Writing: MP4SetHintTrackRtpPayload once, then per hint
 * sample MP4AddRtpVideoHint (or MP4AddSimpleRtpHint), packets, each
 * MP4AddRtpPacket followed by its data, or MP4AddRtpESConfigurationPacket,
 * and MP4WriteRtpHint. Reading: MP4ReadRtpHint, then MP4ReadRtpPacket for
 * packets 0 to count - 1.
 */

const char* MP4GetSessionSdp(MP4FileRef hFile);
bool MP4SetSessionSdp(MP4FileRef hFile, const char* sdpString);
bool MP4AppendSessionSdp(MP4FileRef hFile, const char* sdpString);
const char* MP4GetHintTrackSdp(MP4FileRef hFile, MP4TrackId hintTrackId);
bool MP4SetHintTrackSdp(MP4FileRef hFile, MP4TrackId hintTrackId, const char* sdpString);
bool MP4AppendHintTrackSdp(MP4FileRef hFile, MP4TrackId hintTrackId, const char* sdpString);

/* Makes hint sample hintSampleId current for the packet calls below; its
 * packet count goes to pNumPackets when that is not null. */
bool MP4ReadRtpHint(MP4FileRef hFile, MP4TrackId hintTrackId, MP4SampleId hintSampleId, uint16_t* pNumPackets);
uint16_t MP4GetRtpHintNumberOfPackets(MP4FileRef hFile, MP4TrackId hintTrackId);
/* 1 B-frame, 0 not, -1 on failure. */
int8_t MP4GetRtpPacketBFrame(MP4FileRef hFile, MP4TrackId hintTrackId, uint16_t packetIndex);
/* The low 16 bits of the packet's transmit offset (hint track time scale). */
int32_t MP4GetRtpPacketTransmitOffset(MP4FileRef hFile, MP4TrackId hintTrackId, uint16_t packetIndex);
/* One packet of the current hint: the 12-byte RTP header (with ssrc) and/or
 * the payload, into *ppBytes, whose capacity the caller gives in *pNumBytes
 * (a packet larger than that fails and nothing is written), or, when
 * *ppBytes is null, into a new buffer the caller releases. *pNumBytes
 * becomes the packet's size, 0 on failure. */
bool MP4ReadRtpPacket(MP4FileRef hFile, MP4TrackId hintTrackId, uint16_t packetIndex, uint8_t** ppBytes,
                      uint32_t* pNumBytes, uint32_t ssrc, bool includeHeader, bool includePayload);
/* The RTP timestamp of the media's time 0; all ones on failure. */
MP4Timestamp MP4GetRtpTimestampStart(MP4FileRef hFile, MP4TrackId hintTrackId);
bool MP4SetRtpTimestampStart(MP4FileRef hFile, MP4TrackId hintTrackId, MP4Timestamp rtpStart);

/* MP4AddRtpVideoHint without B-frame and timestamp offset. */
bool MP4AddSimpleRtpHint(MP4FileRef hFile, MP4TrackId hintTrackId);
bool MP4AddRtpVideoHint(MP4FileRef hFile, MP4TrackId hintTrackId, bool isBframe, uint32_t timestampOffset);
bool MP4AddRtpPacket(MP4FileRef hFile, MP4TrackId hintTrackId, bool setMbit, int32_t transmitOffset);
/* At most 14 bytes. */
bool MP4AddRtpImmediateData(MP4FileRef hFile, MP4TrackId hintTrackId, const uint8_t* pBytes, uint32_t numBytes);
/* Bytes of a sample of the reference track. */
bool MP4AddRtpSampleData(MP4FileRef hFile, MP4TrackId hintTrackId, MP4SampleId sampleId, uint32_t dataOffset,
                         uint32_t dataLength);
/* A packet carrying the reference track's decoder configuration. */
bool MP4AddRtpESConfigurationPacket(MP4FileRef hFile, MP4TrackId hintTrackId);
/* Stores the pending hint as one sample of the hint track. */
bool MP4WriteRtpHint(MP4FileRef hFile, MP4TrackId hintTrackId, MP4Duration duration, bool isSyncSample);

/* Rewrites a file in place for 3GPP players: major brand majorBrand (a
 * four-character code; 0 gives "3gp5", minor version 1 and the compatible
 * brand "3gp5") with the given compatible brands, and with deleteIodsAtom no
 * initial object descriptor box. */
bool MP4Make3GPCompliant(const char* fileName, uint32_t majorBrand, uint32_t minorVersion,
                         const uint32_t* supportedBrands, uint32_t supportedBrandsCount, bool deleteIodsAtom);
/* Rewrites a file in place for ISMA players: its first MPEG-4 audio and
 * video tracks get object-descriptor and scene tracks, and the session SDP
 * text becomes the initial object descriptor line (after the ISMA compliance
 * line with addIsmaComplianceSdp). A file with other audio or video is left
 * as it is (after a log line), and the call still succeeds. */
bool MP4MakeIsmaCompliant(const char* fileName, bool addIsmaComplianceSdp);
/* The SDP line "a=mpeg4-iod: ..." of an ISMA session with these streams (a
 * profile level of 0xFF: no such stream), as a new text the caller releases. */
char* MP4MakeIsmaSdpIod(uint8_t videoProfile, uint32_t videoBitrate, const uint8_t* videoConfig,
                        uint32_t videoConfigLength, uint8_t audioProfile, uint32_t audioBitrate,
                        const uint8_t* audioConfig, uint32_t audioConfigLength);

/* ==== Tags ==================================================================
 *
 * One flat record of the 70 iTunes-style items the library knows by name
 * ("moov.udta.meta.ilst") and the cover art. Every pointer in the record
 * (artwork included) points into the record's own private copies: null
 * means the item is absent, and the record changes only through the calls
 * below. Texts are UTF-8. A value pointer stays valid until the same item is
 * set again, the next MP4TagsFetch or MP4TagsFree; the artwork array until
 * the next artwork call that changes the list, MP4TagsFetch or MP4TagsFree.
 *
 * Usage: MP4TagsAlloc, MP4TagsFetch, setters and artwork calls, MP4TagsStore
 * (which writes the whole record: fetch first to keep the items not set),
 * MP4TagsFree. Every call but MP4TagsFree returns false for a null record
 * and, after a logged failure, false as well.
 */

/* A track or disc number and the count of tracks or discs. */
typedef struct MP4TagsIndexTotal {
    uint16_t index;
    uint16_t total;
} MP4TagsIndexTotal;

typedef enum MP4TagsArtworkType
#ifdef __cplusplus
    : int32_t
#endif
{
    MP4_ART_UNDEFINED = 0, /* on adding: detect the kind from the bytes */
    MP4_ART_BMP = 1,
    MP4_ART_GIF = 2,
    MP4_ART_JPEG = 3,
    MP4_ART_PNG = 4
} MP4TagsArtworkType;

/* One cover image. */
typedef struct MP4TagsArtwork {
    const void* data;
    uint32_t size;
    MP4TagsArtworkType type;
} MP4TagsArtwork;

typedef struct MP4Tags {
    void* handle; /* the record's private tag set; callers never touch it */

    const char* name;                   /* "\xA9nam" */
    const char* artist;                 /* "\xA9ART" */
    const char* albumArtist;            /* "aART" */
    const char* album;                  /* "\xA9alb" */
    const char* grouping;               /* "\xA9grp" */
    const char* composer;               /* "\xA9wrt" */
    const char* comments;               /* "\xA9cmt" */
    const char* genre;                  /* "\xA9gen" */
    const uint16_t* genreType;          /* "gnre": genre number (ID3v1 number + 1) */
    const char* releaseDate;            /* "\xA9day" */
    const MP4TagsIndexTotal* track;     /* "trkn" */
    const MP4TagsIndexTotal* disk;      /* "disk" */
    const uint16_t* tempo;              /* "tmpo" */
    const uint8_t* compilation;         /* "cpil" */
    const char* trackSubTitle;          /* "\xA9st3" */
    const char* songDescription;        /* "\xA9des" */
    const char* artDirector;            /* "\xA9ard" */
    const char* arranger;               /* "\xA9arg" */
    const char* lyricist;               /* "\xA9aut" */
    const char* acknowledgement;        /* "\xA9cak" */
    const char* conductor;              /* "\xA9con" */
    const char* linearNotes;            /* "\xA9lnt" */
    const char* recordCompany;          /* "\xA9mak" */
    const char* originalArtist;         /* "\xA9ope" */
    const char* phonogramRights;        /* "\xA9phg" */
    const char* producer;               /* "\xA9prd" */
    const char* performer;              /* "\xA9prf" */
    const char* publisher;              /* "\xA9pub" */
    const char* soundEngineer;          /* "\xA9sne" */
    const char* soloist;                /* "\xA9sol" */
    const char* credits;                /* "\xA9src" */
    const char* thanks;                 /* "\xA9thx" */
    const char* onlineExtras;           /* "\xA9url" */
    const char* executiveProducer;      /* "\xA9xpd" */
    const char* tvShow;                 /* "tvsh" */
    const char* tvNetwork;              /* "tvnn" */
    const char* tvEpisodeID;            /* "tven" */
    const uint32_t* tvSeason;           /* "tvsn" */
    const uint32_t* tvEpisode;          /* "tves" */
    const char* description;            /* "desc" */
    const char* longDescription;        /* "ldes" */
    const char* seriesDescription;      /* "sdes" */
    const char* lyrics;                 /* "\xA9lyr" */
    const char* sortName;               /* "sonm" */
    const char* sortArtist;             /* "soar" */
    const char* sortAlbumArtist;        /* "soaa" */
    const char* sortAlbum;              /* "soal" */
    const char* sortComposer;           /* "soco" */
    const char* sortTVShow;             /* "sosn" */

    const MP4TagsArtwork* artwork; /* null when there is no image */
    uint32_t artworkCount;

    const char* copyright;              /* "cprt" */
    const char* encodingTool;           /* "\xA9too" */
    const char* encodedBy;              /* "\xA9enc" */
    const char* purchaseDate;           /* "purd" */
    const uint8_t* iTunesU;             /* "itnu" */
    const uint8_t* podcast;             /* "pcst" */
    const char* keywords;               /* "keyw" */
    const char* category;               /* "catg" */
    const uint8_t* hdVideo;             /* "hdvd" */
    const uint8_t* mediaType;           /* "stik": media kind */
    const uint8_t* contentRating;       /* "rtng": 0 none, 2 clean, 4 explicit */
    const uint8_t* gapless;             /* "pgap" */
    const char* iTunesAccount;          /* "apID" */
    const uint8_t* iTunesAccountType;   /* "akID" */
    const uint32_t* iTunesCountry;      /* "sfID": store number */
    const uint32_t* contentID;          /* "cnID" */
    const uint32_t* artistID;           /* "atID" */
    const uint64_t* playlistID;         /* "plID" */
    const uint32_t* genreID;            /* "geID" */
    const uint32_t* composerID;         /* "cmID" */
    const char* xid;                    /* "xid " */
} MP4Tags;

/* A new empty record; null on failure. */
const MP4Tags* MP4TagsAlloc(void);
/* Releases the record and everything it points at; null is ignored. */
void MP4TagsFree(const MP4Tags* tags);

/* Fills the record from the file (items absent there become null). */
bool MP4TagsFetch(const MP4Tags* tags, MP4FileRef hFile);
/* Writes the record into the file, which must be open for writing: every
 * present item replaces all the file's items of its code, every absent one
 * removes them, and the cover art becomes the record's images. The record
 * does not change; the file's item list changes in memory and reaches the
 * disk at MP4Close. */
bool MP4TagsStore(const MP4Tags* tags, MP4FileRef hFile);
/* Whether the last fetch found any item at all (false before any fetch). */
bool MP4TagsHasItems(const MP4Tags* tags, bool* hasItems);

/* Artwork: each call copies the image. An index past the end of the list
 * changes nothing and is not a failure. Re-read artwork and artworkCount
 * after each call. */
bool MP4TagsAddArtwork(const MP4Tags* tags, const MP4TagsArtwork* artwork);
bool MP4TagsSetArtwork(const MP4Tags* tags, uint32_t index, const MP4TagsArtwork* artwork);
bool MP4TagsRemoveArtwork(const MP4Tags* tags, uint32_t index);

/* The setters copy the value (a text up to its NUL); null removes the item.
 * An integer setter takes the field's value as an unsigned number: a content
 * id of 3000000000 is stored as 3000000000 (in 8 bytes, see below). */
bool MP4TagsSetName(const MP4Tags* tags, const char* value);
bool MP4TagsSetArtist(const MP4Tags* tags, const char* value);
bool MP4TagsSetAlbumArtist(const MP4Tags* tags, const char* value);
bool MP4TagsSetAlbum(const MP4Tags* tags, const char* value);
bool MP4TagsSetGrouping(const MP4Tags* tags, const char* value);
bool MP4TagsSetComposer(const MP4Tags* tags, const char* value);
bool MP4TagsSetComments(const MP4Tags* tags, const char* value);
bool MP4TagsSetGenre(const MP4Tags* tags, const char* value);
bool MP4TagsSetGenreType(const MP4Tags* tags, const uint16_t* value);
bool MP4TagsSetReleaseDate(const MP4Tags* tags, const char* value);
bool MP4TagsSetTrack(const MP4Tags* tags, const MP4TagsIndexTotal* value);
bool MP4TagsSetDisk(const MP4Tags* tags, const MP4TagsIndexTotal* value);
bool MP4TagsSetTempo(const MP4Tags* tags, const uint16_t* value);
bool MP4TagsSetCompilation(const MP4Tags* tags, const uint8_t* value);
bool MP4TagsSetTrackSubTitle(const MP4Tags* tags, const char* value);
bool MP4TagsSetSongDescription(const MP4Tags* tags, const char* value);
bool MP4TagsSetArtDirector(const MP4Tags* tags, const char* value);
bool MP4TagsSetArranger(const MP4Tags* tags, const char* value);
bool MP4TagsSetLyricist(const MP4Tags* tags, const char* value);
bool MP4TagsSetAcknowledgement(const MP4Tags* tags, const char* value);
bool MP4TagsSetConductor(const MP4Tags* tags, const char* value);
bool MP4TagsSetLinearNotes(const MP4Tags* tags, const char* value);
bool MP4TagsSetRecordCompany(const MP4Tags* tags, const char* value);
bool MP4TagsSetOriginalArtist(const MP4Tags* tags, const char* value);
bool MP4TagsSetPhonogramRights(const MP4Tags* tags, const char* value);
bool MP4TagsSetProducer(const MP4Tags* tags, const char* value);
bool MP4TagsSetPerformer(const MP4Tags* tags, const char* value);
bool MP4TagsSetPublisher(const MP4Tags* tags, const char* value);
bool MP4TagsSetSoundEngineer(const MP4Tags* tags, const char* value);
bool MP4TagsSetSoloist(const MP4Tags* tags, const char* value);
bool MP4TagsSetCredits(const MP4Tags* tags, const char* value);
bool MP4TagsSetThanks(const MP4Tags* tags, const char* value);
bool MP4TagsSetOnlineExtras(const MP4Tags* tags, const char* value);
bool MP4TagsSetExecutiveProducer(const MP4Tags* tags, const char* value);
bool MP4TagsSetTVShow(const MP4Tags* tags, const char* value);
bool MP4TagsSetTVNetwork(const MP4Tags* tags, const char* value);
bool MP4TagsSetTVEpisodeID(const MP4Tags* tags, const char* value);
bool MP4TagsSetTVSeason(const MP4Tags* tags, const uint32_t* value);
bool MP4TagsSetTVEpisode(const MP4Tags* tags, const uint32_t* value);
bool MP4TagsSetDescription(const MP4Tags* tags, const char* value);
bool MP4TagsSetLongDescription(const MP4Tags* tags, const char* value);
bool MP4TagsSetSeriesDescription(const MP4Tags* tags, const char* value);
bool MP4TagsSetLyrics(const MP4Tags* tags, const char* value);
bool MP4TagsSetSortName(const MP4Tags* tags, const char* value);
bool MP4TagsSetSortArtist(const MP4Tags* tags, const char* value);
bool MP4TagsSetSortAlbumArtist(const MP4Tags* tags, const char* value);
bool MP4TagsSetSortAlbum(const MP4Tags* tags, const char* value);
bool MP4TagsSetSortComposer(const MP4Tags* tags, const char* value);
bool MP4TagsSetSortTVShow(const MP4Tags* tags, const char* value);
bool MP4TagsSetCopyright(const MP4Tags* tags, const char* value);
bool MP4TagsSetEncodingTool(const MP4Tags* tags, const char* value);
bool MP4TagsSetEncodedBy(const MP4Tags* tags, const char* value);
bool MP4TagsSetPurchaseDate(const MP4Tags* tags, const char* value);
bool MP4TagsSetITunesU(const MP4Tags* tags, const uint8_t* value);
bool MP4TagsSetPodcast(const MP4Tags* tags, const uint8_t* value);
bool MP4TagsSetKeywords(const MP4Tags* tags, const char* value);
bool MP4TagsSetCategory(const MP4Tags* tags, const char* value);
bool MP4TagsSetHDVideo(const MP4Tags* tags, const uint8_t* value);
bool MP4TagsSetMediaType(const MP4Tags* tags, const uint8_t* value);
bool MP4TagsSetContentRating(const MP4Tags* tags, const uint8_t* value);
bool MP4TagsSetGapless(const MP4Tags* tags, const uint8_t* value);
bool MP4TagsSetITunesAccount(const MP4Tags* tags, const char* value);
bool MP4TagsSetITunesAccountType(const MP4Tags* tags, const uint8_t* value);
bool MP4TagsSetITunesCountry(const MP4Tags* tags, const uint32_t* value);
bool MP4TagsSetContentID(const MP4Tags* tags, const uint32_t* value);
bool MP4TagsSetArtistID(const MP4Tags* tags, const uint32_t* value);
bool MP4TagsSetPlaylistID(const MP4Tags* tags, const uint64_t* value);
bool MP4TagsSetGenreID(const MP4Tags* tags, const uint32_t* value);
bool MP4TagsSetComposerID(const MP4Tags* tags, const uint32_t* value);
bool MP4TagsSetXID(const MP4Tags* tags, const char* value);

/* Integer items whole: "tmpo", "cpil", "tvsn", "tves", "itnu", "pcst",
 * "hdvd", "stik", "rtng", "pgap", "akID", "sfID", "cnID", "atID", "plID",
 * "geID", "cmID". The file holds each as a signed number of 1, 2, 4 or 8
 * bytes, the width chosen by its writer (mutagen stores a content id of 2^31
 * or more in 8 bytes); the record's field shows the value only when the
 * field's width holds it, read as a signed or as an unsigned number. A store
 * writes the narrowest of 1, 2, 4 and 8 bytes, no narrower than the field,
 * that holds the value as a signed number. An item of any other width is no
 * number: its field stays null and a store writes it back byte for byte
 * until it is set.
 *
 * MP4TagsGetInteger: true, with the number in *value, when the item is
 * present as a number; false when it is absent or no number, when the code
 * names none of these items, or for a null argument.
 * MP4TagsSetInteger: sets the item (null removes it) and its field; false,
 * with nothing changed, when the code names none of these items. */
bool MP4TagsGetInteger(const MP4Tags* tags, const char* code, int64_t* value);
bool MP4TagsSetInteger(const MP4Tags* tags, const char* code, const int64_t* value);

/* ==== Generic items ==========================================================
 *
 * Every item of "moov.udta.meta.ilst", known or not: its four-byte code
 * ("----" for free-form items, which add a meaning and a name) and one data
 * entry per "data" box. Every text, value and array of a record or list is a
 * block of the C allocator (malloc) owned by it; a caller filling a record
 * hands such blocks over. Adding, setting and removing need a file open for
 * writing and change its item list in memory; the disk changes at MP4Close.
 */

typedef struct MP4ItmfItemData {
    uint8_t typeSetIdentifier;
    MP4ItmfBasicType typeCode; /* the file keeps 8 bits */
    uint32_t locale;
    uint8_t* value;            /* null when there are no bytes */
    uint32_t valueSize;
} MP4ItmfItemData;

typedef struct MP4ItmfItem {
    void* handle;  /* the item box it was read from; null in a new record */
    char* code;    /* four bytes and a NUL ("\xA9nam", "covr", "----") */
    char* mean;    /* free-form items: the meaning ("com.apple.iTunes") */
    char* name;    /* free-form items: the name, or null */
    MP4ItmfItemData* dataEntries;
    uint32_t dataCount;
} MP4ItmfItem;

typedef struct MP4ItmfItemList {
    MP4ItmfItem* items; /* null when empty */
    uint32_t count;
} MP4ItmfItemList;

/* A new record with the code's first four bytes and dataCount zeroed
 * entries; null when there is no memory. */
MP4ItmfItem* MP4ItmfAllocItem(const char* code, uint32_t dataCount);
void MP4ItmfFreeItem(MP4ItmfItem* item);         /* null is ignored */
void MP4ItmfFreeItemList(MP4ItmfItemList* list); /* with every record */

/* New lists in file order, empty (not null) when nothing matches; null on
 * failure. A meaning matches byte for byte; a null or empty name matches
 * every name. */
MP4ItmfItemList* MP4ItmfGetItems(MP4FileRef hFile);
MP4ItmfItemList* MP4ItmfGetItemsByCode(MP4FileRef hFile, const char* code);
MP4ItmfItemList* MP4ItmfGetItemsByMeaning(MP4FileRef hFile, const char* meaning, const char* name);

/* Appends the record as a new last item (creating the item list when
 * missing). The record keeps no link to the new box. */
bool MP4ItmfAddItem(MP4FileRef hFile, const MP4ItmfItem* item);
/* Replace or delete the item a record of a list read from this file names,
 * while that list lives; afterwards the record names no box. */
bool MP4ItmfSetItem(MP4FileRef hFile, const MP4ItmfItem* item);
bool MP4ItmfRemoveItem(MP4FileRef hFile, const MP4ItmfItem* item);

#ifdef __cplusplus
}
#endif

#endif /* VANTREL_MP4_MP4_H */
