// Inside the Matroska parser: the reader record, the element IDs and limits,
// and the routines the parts of the parser share. Not part of the C interface.
//
// Errors: a failing routine stores its message in the reader and throws
// ParseError; whichever routine is catching errors at that moment decides
// what happens next (the open fails, a section is lost, cluster reading
// resynchronises, a frame call answers -1). Every public entry point catches,
// so nothing is thrown across the C interface.
#pragma once

#include "matroska/matroska.h"

#include <cstddef>
#include <cstdint>

namespace mkv {

namespace id {
// EBML header
constexpr uint32_t EBML = 0x1A45DFA3;
constexpr uint32_t EBMLVersion = 0x4286;
constexpr uint32_t EBMLReadVersion = 0x42F7;
constexpr uint32_t EBMLMaxIDLength = 0x42F2;
constexpr uint32_t EBMLMaxSizeLength = 0x42F3;
constexpr uint32_t DocType = 0x4282;
constexpr uint32_t DocTypeVersion = 0x4287;
constexpr uint32_t DocTypeReadVersion = 0x4285;
// Segment and its sections
constexpr uint32_t Segment = 0x18538067;
constexpr uint32_t SeekHead = 0x114D9B74;
constexpr uint32_t Seek = 0x4DBB;
constexpr uint32_t SeekID = 0x53AB;
constexpr uint32_t SeekPosition = 0x53AC;
constexpr uint32_t Info = 0x1549A966;
constexpr uint32_t Tracks = 0x1654AE6B;
constexpr uint32_t Cues = 0x1C53BB6B;
constexpr uint32_t Attachments = 0x1941A469;
constexpr uint32_t Chapters = 0x1043A770;
constexpr uint32_t Tags = 0x1254C367;
constexpr uint32_t Cluster = 0x1F43B675;
// Segment information
constexpr uint32_t SegmentUID = 0x73A4;
constexpr uint32_t PrevUID = 0x3CB923;
constexpr uint32_t NextUID = 0x3EB923;
constexpr uint32_t SegmentFilename = 0x7384;
constexpr uint32_t PrevFilename = 0x3C83AB;
constexpr uint32_t NextFilename = 0x3E83BB;
constexpr uint32_t Title = 0x7BA9;
constexpr uint32_t MuxingApp = 0x4D80;
constexpr uint32_t WritingApp = 0x5741;
constexpr uint32_t TimecodeScale = 0x2AD7B1;
constexpr uint32_t Duration = 0x4489;
constexpr uint32_t DateUTC = 0x4461;
// Tracks
constexpr uint32_t TrackEntry = 0xAE;
constexpr uint32_t TrackNumber = 0xD7;
constexpr uint32_t TrackType = 0x83;
constexpr uint32_t TrackOverlay = 0x6FAB;
constexpr uint32_t TrackUID = 0x73C5;
constexpr uint32_t MinCache = 0x6DE7;
constexpr uint32_t MaxCache = 0x6DF8;
constexpr uint32_t DefaultDuration = 0x23E383;
constexpr uint32_t TrackTimecodeScale = 0x23314F;
constexpr uint32_t CodecPrivate = 0x63A2;
constexpr uint32_t MaxBlockAdditionID = 0x55EE;
constexpr uint32_t FlagEnabled = 0xB9;
constexpr uint32_t FlagDefault = 0x88;
constexpr uint32_t FlagLacing = 0x9C;
constexpr uint32_t CodecDecodeAll = 0xAA;
constexpr uint32_t Name = 0x536E;
constexpr uint32_t Language = 0x22B59C;
constexpr uint32_t CodecID = 0x86;
constexpr uint32_t Video = 0xE0;
constexpr uint32_t Audio = 0xE1;
constexpr uint32_t ContentEncodings = 0x6D80;
constexpr uint32_t ContentEncoding = 0x6240;
constexpr uint32_t ContentEncodingOrder = 0x5031;
constexpr uint32_t ContentEncodingScope = 0x5032;
constexpr uint32_t ContentEncodingType = 0x5033;
constexpr uint32_t ContentCompression = 0x5034;
constexpr uint32_t ContentCompAlgo = 0x4254;
constexpr uint32_t ContentCompSettings = 0x4255;
constexpr uint32_t StereoMode = 0x53B8;
constexpr uint32_t DisplayUnit = 0x54B2;
constexpr uint32_t AspectRatioType = 0x54B3;
constexpr uint32_t PixelWidth = 0xB0;
constexpr uint32_t PixelHeight = 0xBA;
constexpr uint32_t DisplayWidth = 0x54B0;
constexpr uint32_t DisplayHeight = 0x54BA;
constexpr uint32_t PixelCropLeft = 0x54CC;
constexpr uint32_t PixelCropTop = 0x54BB;
constexpr uint32_t PixelCropRight = 0x54DD;
constexpr uint32_t PixelCropBottom = 0x54AA;
constexpr uint32_t ColourSpace = 0x2EB524;
constexpr uint32_t GammaValue = 0x2FB523;
constexpr uint32_t FlagInterlaced = 0x9A;
constexpr uint32_t SamplingFrequency = 0xB5;
constexpr uint32_t OutputSamplingFrequency = 0x78B5;
constexpr uint32_t Channels = 0x9F;
constexpr uint32_t BitDepth = 0x6264;
// Clusters and blocks
constexpr uint32_t Timecode = 0xE7;
constexpr uint32_t Position = 0xA7;
constexpr uint32_t PrevSize = 0xAB;
constexpr uint32_t SilentTracks = 0x5854;
constexpr uint32_t SilentTrackNumber = 0x58D7;
constexpr uint32_t BlockGroup = 0xA0;
constexpr uint32_t Block = 0xA1;
constexpr uint32_t SimpleBlock = 0xA3;
constexpr uint32_t BlockDuration = 0x9B;
constexpr uint32_t ReferenceBlock = 0xFB;
constexpr uint32_t BlockAdditions = 0x75A1;
constexpr uint32_t BlockMore = 0xA6;
constexpr uint32_t BlockAddID = 0xEE;
constexpr uint32_t BlockAdditional = 0xA5;
// Cues
constexpr uint32_t CuePoint = 0xBB;
constexpr uint32_t CueTime = 0xB3;
constexpr uint32_t CueTrackPositions = 0xB7;
constexpr uint32_t CueTrack = 0xF7;
constexpr uint32_t CueClusterPosition = 0xF1;
constexpr uint32_t CueBlockNumber = 0x5378;
constexpr uint32_t CueCodecState = 0xEA;
constexpr uint32_t CueReference = 0xDB;
constexpr uint32_t CueRefTime = 0x96;
constexpr uint32_t CueRefCluster = 0x97;
constexpr uint32_t CueRefNumber = 0x535F;
constexpr uint32_t CueRefCodecState = 0xEB;
// Chapters
constexpr uint32_t EditionEntry = 0x45B9;
constexpr uint32_t EditionUID = 0x45BC;
constexpr uint32_t EditionFlagHidden = 0x45BD;
constexpr uint32_t EditionFlagDefault = 0x45DB;
constexpr uint32_t EditionFlagOrdered = 0x45DD;
constexpr uint32_t ChapterAtom = 0xB6;
constexpr uint32_t ChapterUID = 0x73C4;
constexpr uint32_t ChapterTimeStart = 0x91;
constexpr uint32_t ChapterTimeEnd = 0x92;
constexpr uint32_t ChapterFlagHidden = 0x98;
constexpr uint32_t ChapterFlagEnabled = 0x4598;
constexpr uint32_t ChapterSegmentUID = 0x6E67;
constexpr uint32_t ChapterTrack = 0x8F;
constexpr uint32_t ChapterTrackNumber = 0x89;
constexpr uint32_t ChapterDisplay = 0x80;
constexpr uint32_t ChapString = 0x85;
constexpr uint32_t ChapLanguage = 0x437C;
constexpr uint32_t ChapCountry = 0x437E;
constexpr uint32_t ChapProcess = 0x6944;
constexpr uint32_t ChapProcessCodecID = 0x6955;
constexpr uint32_t ChapProcessPrivate = 0x450D;
constexpr uint32_t ChapProcessCommand = 0x6911;
constexpr uint32_t ChapProcessTime = 0x6922;
constexpr uint32_t ChapProcessData = 0x6933;
// Tags and attachments
constexpr uint32_t Tag = 0x7373;
constexpr uint32_t Targets = 0x63C0;
constexpr uint32_t TagTrackUID = 0x63C5;
constexpr uint32_t TagChapterUID = 0x63C4;
constexpr uint32_t TagAttachmentUID = 0x63C6;
constexpr uint32_t TagEditionUID = 0x63C9;
constexpr uint32_t SimpleTag = 0x67C8;
constexpr uint32_t TagName = 0x45A3;
constexpr uint32_t TagString = 0x4487;
constexpr uint32_t TagLanguage = 0x447A;
constexpr uint32_t TagDefault = 0x4484;
constexpr uint32_t AttachedFile = 0x61A7;
constexpr uint32_t FileData = 0x465C;
constexpr uint32_t FileUID = 0x46AE;
constexpr uint32_t FileName = 0x466E;
constexpr uint32_t FileDescription = 0x467E;
constexpr uint32_t FileMimeType = 0x4660;

// readId's answer at the end of the input (no real ID has it).
constexpr uint32_t endOfInput = 0xFFFFFFFF;
}  // namespace id

namespace limit {
constexpr int cacheSize = 1024;
constexpr int messageSize = 128;
constexpr uint32_t textBytes = 1023;           // longest text kept
constexpr uint32_t docTypeBytes = 31;
constexpr uint32_t maxTracks = 32;             // tracks are chosen by 32-bit masks
constexpr uint64_t maxTrackNumber = 255;
constexpr uint64_t codecPrivateBytes = 2097152;
constexpr uint64_t inflatedCodecPrivateBytes = 16777216;
constexpr uint64_t compSettingsBytes = 256;
constexpr int maxSeekHeads = 10;
constexpr int maxChapterDepth = 64;
constexpr uint32_t framePoolSize = 512;
constexpr uint64_t pageSize = 16384;
constexpr uint32_t maxReadAhead = 262144;
constexpr uint64_t largestLooseElement = 4194304;  // non-cluster element among clusters
constexpr uint64_t largestCluster = 67108864;       // resynchronising and probing
constexpr uint64_t durationScanBytes = 13000000;
constexpr int maxClusterErrors = 4;
}  // namespace limit

constexpr uint64_t unknownSize = ~uint64_t{0};
constexpr uint32_t errorStateFlag = 1u << 16;

// Section marks.
enum : uint8_t {
    markInfo = 1 << 0,
    markFirstCluster = 1 << 1,
    markTracks = 1 << 2,
    markCues = 1 << 3,
    markAttachments = 1 << 4,
    markChapters = 1 << 5,
    markTags = 1 << 6,
};

// Thrown by raiseError once the message is stored.
struct ParseError {};

}  // namespace mkv

// One queued frame.
struct MatroskaFrame {
    MatroskaFrame *next;
    uint32_t size;
    uint64_t start;
    uint64_t end;
    uint64_t filePos;
    uint32_t flags;
};

// A counted array of the reader, grown by doubling through the input.
template <class T>
struct MkvArray {
    uint32_t count;
    uint32_t capacity;
    T *items;
};

struct MatroskaTrackQueue {
    MatroskaFrame *head;
    MatroskaFrame *tail;
};

// The reader: one zero-filled block from the input's allocate, so every field
// is a plain value that is valid when all zero.
struct MatroskaFile {
    uint32_t flags;  // open flags in the low bits, errorState in bit 16
    InputStream *input;

    // Read cache: the read position is cachePos + readIndex.
    uint8_t cache[mkv::limit::cacheSize];
    uint64_t cachePos;
    int32_t readIndex;
    int32_t cacheCount;

    char message[mkv::limit::messageSize];

    // Segment layout (file positions of element IDs; 0 = not known).
    uint64_t segmentDataStart;
    uint64_t pendingSeekHead;
    uint64_t infoPos;
    uint64_t firstClusterPos;
    uint64_t tracksPos;
    uint64_t cuesPos;
    uint64_t attachmentsPos;
    uint64_t chaptersPos;
    uint64_t tagsPos;
    uint8_t sectionMarks;

    // Timecode (segment units) of the first cluster's first block. Held as an
    // unsigned word; a negative block timecode can make it "negative", so
    // time arithmetic reads it as signed.
    uint64_t firstClusterTimecode;

    MatroskaSegment segment;
    MkvArray<TrackInfo *> tracks;

    MatroskaFrame *freeFrames;
    MkvArray<MatroskaFrame *> pools;
    MatroskaTrackQueue *queues;

    uint64_t nextClusterPosition;
    uint32_t skipMask;
    uint64_t segmentEnd;
    uint64_t clusterTimecode;

    MkvArray<MatroskaCue> cues;
    MkvArray<MatroskaAttachment> attachments;
    MkvArray<MatroskaChapter> chapters;
    MkvArray<MatroskaTagEntry> tags;

    // Cues were read before the first cluster was known; the cue point of
    // the first cluster is added once it is.
    bool cuesAwaitFirstCluster;
};

namespace mkv {

// ---- Reading layer -------------------------------------------------------

[[noreturn]] void raiseError(MatroskaFile *mf, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// Stores a message without unwinding (for faults that lose only one block).
void noteError(MatroskaFile *mf, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Copies a message into a caller's buffer, cut to fit and always ended; a
// null or empty buffer gets nothing.
void copyMessage(char *buffer, uint32_t size, const char *text);

inline uint64_t readPosition(const MatroskaFile *mf) { return mf->cachePos + mf->readIndex; }
inline bool errorState(const MatroskaFile *mf) { return (mf->flags & errorStateFlag) != 0; }
inline void clearErrorState(MatroskaFile *mf) { mf->flags &= ~errorStateFlag; }

int readByte(MatroskaFile *mf);
uint32_t readId(MatroskaFile *mf);
uint64_t readVint(MatroskaFile *mf, int *extraBytes = nullptr);
// An element size: unknownSize for the reserved all-ones value.
uint64_t readSize(MatroskaFile *mf);
// An element size where an unknown one is not allowed.
inline uint64_t readKnownSize(MatroskaFile *mf) {
    uint64_t size = readSize(mf);
    if (size == unknownSize)
        raiseError(mf, "Unspecified element size is not supported here.");
    return size;
}
// The ID of a container's next child: the input may not end inside it.
inline uint32_t readChildId(MatroskaFile *mf) {
    uint32_t childId = readId(mf);
    if (childId == id::endOfInput)
        raiseError(mf, "Unexpected EOF while reading EBML container");
    return childId;
}
int64_t readSignedVint(MatroskaFile *mf);
uint64_t readUInt(MatroskaFile *mf, uint64_t size);
int64_t readFloat(MatroskaFile *mf, uint64_t size);
void readString(MatroskaFile *mf, uint64_t size, char *buffer, int32_t bufferSize);
void readBytes(MatroskaFile *mf, void *destination, int32_t count);
void skipBytes(MatroskaFile *mf, uint64_t count);
void seekTo(MatroskaFile *mf, uint64_t position);
// A new text block holding the element as text (at most 1023 bytes).
char *readText(MatroskaFile *mf, uint64_t size);
// Reads the text into a field still empty; a field that has its text keeps
// it and the element is skipped (the first one wins).
void readFirstText(MatroskaFile *mf, uint64_t size, char *&field);
// Up to three characters into a zeroed four-byte field; the rest skipped.
void readLanguage(MatroskaFile *mf, uint64_t size, char field[4]);

void parseContainer(MatroskaFile *mf, uint64_t position);

// Saturating position arithmetic: a size from the file never wraps a position.
inline uint64_t addPosition(uint64_t a, uint64_t b) { return b > ~a ? ~uint64_t{0} : a + b; }

// Walks the children of a container element of known or unknown size.
class Children {
public:
    Children(MatroskaFile *mf, uint64_t size)
        : mf_(mf), known_(size != unknownSize), end_(known_ ? addPosition(readPosition(mf), size) : 0) {}
    // The next child's ID and size; false once the container is done.
    bool next(uint32_t &id, uint64_t &size);
    uint64_t end() const { return end_; }

private:
    MatroskaFile *mf_;
    bool known_;
    uint64_t end_;
};

// Hands every child of a container to read(childId, childSize), which reads
// or skips all of the child's bytes.
template <class Read>
void forEachChild(MatroskaFile *mf, uint64_t size, Read read) {
    Children children(mf, size);
    uint32_t childId;
    uint64_t childSize;
    while (children.next(childId, childSize))
        read(childId, childSize);
}

// Hands every child with the wanted ID to read(childSize); the others are
// skipped.
template <class Read>
void forEachChild(MatroskaFile *mf, uint64_t size, uint32_t wanted, Read read) {
    forEachChild(mf, size, [&](uint32_t childId, uint64_t childSize) {
        if (childId == wanted)
            read(childSize);
        else
            skipBytes(mf, childSize);
    });
}

// ---- Memory through the input ------------------------------------------

void *allocate(MatroskaFile *mf, uint64_t size);  // null on failure or beyond 32 bits
void release(MatroskaFile *mf, void *block);

// A block of the input that is released unless it is taken.
class Owned {
public:
    explicit Owned(MatroskaFile *mf, void *block = nullptr) : mf_(mf), block_(block) {}
    ~Owned() { release(mf_, block_); }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    void reset(void *block) {
        release(mf_, block_);
        block_ = block;
    }
    void *get() const { return block_; }
    void *take() {
        void *b = block_;
        block_ = nullptr;
        return b;
    }

private:
    MatroskaFile *mf_;
    void *block_;
};

// Makes room for one more item ("Out of memory in ArrayAlloc" when it cannot).
void growArray(MatroskaFile *mf, uint32_t &count, uint32_t &capacity, void *&items, size_t itemSize);

template <class A>
void reserveOne(MatroskaFile *mf, A &array) {
    void *items = array.items;
    growArray(mf, array.count, array.capacity, items, sizeof(*array.items));
    array.items = static_cast<decltype(array.items)>(items);
}

// Appends a zero-filled item and answers it.
template <class A>
auto appendItem(MatroskaFile *mf, A &array) -> decltype(array.items) {
    reserveOne(mf, array);
    auto *item = &array.items[array.count++];
    *item = {};
    return item;
}

void trimArray(MatroskaFile *mf, uint32_t count, uint32_t &capacity, void *&items, size_t itemSize);

template <class A>
void trimItems(MatroskaFile *mf, A &array) {
    void *items = array.items;
    trimArray(mf, array.count, array.capacity, items, sizeof(*array.items));
    array.items = static_cast<decltype(array.items)>(items);
}

// ---- Times ---------------------------------------------------------------

// units x segment scale x (32.32 track scale), in whole nanoseconds; negative
// results are clamped to 0 and results beyond 64 bits to the largest time.
uint64_t scaleTime(__int128 units, uint64_t segmentScale, int64_t trackScale);
// A cue or chapter time in segment units made relative to the first block.
__int128 unitsSinceFirstBlock(const MatroskaFile *mf, uint64_t timecode);
inline uint64_t addTime(uint64_t a, uint64_t b) { return b > ~a ? ~uint64_t{0} : a + b; }
inline uint64_t mulTime(uint64_t a, uint64_t b) {
    unsigned __int128 p = (unsigned __int128)a * b;
    return p > ~uint64_t{0} ? ~uint64_t{0} : (uint64_t)p;
}

// ---- Sections --------------------------------------------------------------

void parseSegmentInfo(MatroskaFile *mf, uint64_t size);
void parseTracks(MatroskaFile *mf, uint64_t size);
void parseCues(MatroskaFile *mf, uint64_t size);
void parseChapters(MatroskaFile *mf, uint64_t size);
void parseTags(MatroskaFile *mf, uint64_t size);
void parseAttachments(MatroskaFile *mf, uint64_t size);
void parseFirstCluster(MatroskaFile *mf, uint64_t size);

void appendCue(MatroskaFile *mf, uint64_t time, uint64_t clusterPosition, uint64_t blockNumber, uint8_t track);
void rebaseCueTimes(MatroskaFile *mf, uint32_t from);
// The cluster timecode (segment units) at which reading on from a cue starts;
// it matters only for blocks that stand outside a cluster.
uint64_t clusterTimecodeOfCue(const MatroskaFile *mf, const MatroskaCue &cue);
void sortCues(MatroskaFile *mf);
void addFirstClusterCue(MatroskaFile *mf);
void releaseChapter(MatroskaFile *mf, MatroskaChapter *chapter);
void releaseTag(MatroskaFile *mf, MatroskaTagEntry *tag);

// ---- Frames ----------------------------------------------------------------

int readNextCluster(MatroskaFile *mf);
void probeCues(MatroskaFile *mf);
void emptyQueue(MatroskaFile *mf, uint32_t track);
void emptyQueues(MatroskaFile *mf);
// Takes the head frame of a track's queue (it goes to the free list; the
// answer stays readable until the next frame is queued).
MatroskaFrame *popFrame(MatroskaFile *mf, uint32_t track);
bool anyQueued(const MatroskaFile *mf);

inline bool usableKeyFrame(const MatroskaFrame *f) {
    return (f->flags & frameIsKey) && !(f->flags & frameStartInexact);
}

}  // namespace mkv
