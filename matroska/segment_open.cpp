// Opening a file: the EBML header, the segment walk with its seek heads, the
// sections found only through the seek head, the first cluster, the rebasing
// of cue and chapter times, and the duration measured from the last video
// frames. Also closing and the simple queries.
#include "matroska/matroska_internal.h"

#include <cstring>
#include <initializer_list>

namespace mkv {

namespace {

void parseSeekEntry(MatroskaFile *mf, uint64_t size) {
    uint32_t seekId = 0;
    bool havePosition = false;
    uint64_t position = 0;
    forEachChild(mf, size, [&](uint32_t childId, uint64_t childSize) {
        switch (childId) {
        case id::SeekID:
            if (childSize > 4)
                raiseError(mf, "Invalid ID size in parseSeekEntry: %d\n", static_cast<int>(childSize));
            seekId = static_cast<uint32_t>(readUInt(mf, childSize));
            break;
        case id::SeekPosition:
            position = readUInt(mf, childSize);
            havePosition = true;
            break;
        default: skipBytes(mf, childSize); break;
        }
    });
    if (!havePosition)
        raiseError(mf, "Invalid element position in parseSeekEntry");
    uint64_t named = addPosition(mf->segmentDataStart, position);
    switch (seekId) {
    case id::Info: mf->infoPos = named; break;
    case id::Tracks: mf->tracksPos = named; break;
    case id::Cues: mf->cuesPos = named; break;
    case id::Attachments: mf->attachmentsPos = named; break;
    case id::Chapters: mf->chaptersPos = named; break;
    case id::Tags: mf->tagsPos = named; break;
    case id::SeekHead:
        if (mf->pendingSeekHead)
            raiseError(mf, "SeekHead contains more than one SeekHead pointer");
        mf->pendingSeekHead = named;
        break;
    case id::Cluster:
        if (mf->firstClusterPos == 0)
            mf->firstClusterPos = named;
        break;
    default: break;
    }
}

// Reads a SeekHead and the seek heads it chains to, at most ten in all.
void readSeekHeads(MatroskaFile *mf, uint64_t size) {
    for (int heads = 1;; ++heads) {
        mf->pendingSeekHead = 0;
        forEachChild(mf, size, id::Seek, [&](uint64_t childSize) { parseSeekEntry(mf, childSize); });
        if (mf->pendingSeekHead == 0)
            return;
        seekTo(mf, mf->pendingSeekHead);
        if (readId(mf) != id::SeekHead)
            return;
        size = readKnownSize(mf);
        if (heads >= limit::maxSeekHeads)
            return;
    }
}

void parsePendingSections(MatroskaFile *mf) {
    auto readSection = [mf](uint64_t position, uint8_t mark) {
        if (position && !(mf->sectionMarks & mark))
            parseContainer(mf, position);
    };
    // The sections the open cannot do without: their errors fail the open.
    readSection(mf->infoPos, markInfo);
    readSection(mf->firstClusterPos, markFirstCluster);
    readSection(mf->tracksPos, markTracks);
    // The optional ones: an error loses that section and those after it.
    try {
        readSection(mf->cuesPos, markCues);
        readSection(mf->attachmentsPos, markAttachments);
        readSection(mf->chaptersPos, markChapters);
        readSection(mf->tagsPos, markTags);
    } catch (const ParseError &) {
        clearErrorState(mf);
    }
}

// Walks the segment's top-level elements until SegmentInfo, Tracks and the
// first cluster are known. An error ends the walk and keeps what was read.
void parseSegment(MatroskaFile *mf, uint64_t size) {
    try {
        bool known = size != unknownSize;
        uint64_t end = known ? addPosition(readPosition(mf), size) : 0;
        while (!(known && readPosition(mf) >= end)) {
            uint64_t elementPos = readPosition(mf);
            uint32_t elementId = readChildId(mf);
            if (elementId == id::Cluster) {
                uint64_t clusterSize = readSize(mf);
                if (mf->firstClusterPos == 0)
                    mf->firstClusterPos = elementPos;
                if (!(mf->sectionMarks & markFirstCluster))
                    parseFirstCluster(mf, clusterSize);
                else if (clusterSize != unknownSize)
                    skipBytes(mf, clusterSize);
                // A cluster of unknown size is not skipped: its children
                // are met here one by one.
            } else {
                uint64_t elementSize = readKnownSize(mf);
                uint64_t elementEnd = addPosition(readPosition(mf), elementSize);
                switch (elementId) {
                case id::Info: mf->infoPos = elementPos; parseSegmentInfo(mf, elementSize); break;
                case id::Tracks: mf->tracksPos = elementPos; parseTracks(mf, elementSize); break;
                case id::Cues: mf->cuesPos = elementPos; parseCues(mf, elementSize); break;
                case id::Attachments: mf->attachmentsPos = elementPos; parseAttachments(mf, elementSize); break;
                case id::Chapters: mf->chaptersPos = elementPos; parseChapters(mf, elementSize); break;
                case id::Tags: mf->tagsPos = elementPos; parseTags(mf, elementSize); break;
                case id::SeekHead:
                    if (!(mf->flags & openNoSeeking))
                        readSeekHeads(mf, elementSize);
                    break;
                default: break;
                }
                // Every section ends where its size says, also one that was
                // given up halfway (the cues survive their own errors).
                seekTo(mf, elementEnd);
            }
            if (mf->infoPos && mf->tracksPos && mf->firstClusterPos)
                break;
        }
    } catch (const ParseError &) {
        clearErrorState(mf);
    }
    parsePendingSections(mf);
}

void shiftChapterTimes(MatroskaFile *mf, MatroskaChapter *chapter) {
    const uint64_t scale = mf->segment.timecodeScale;
    // start - first block time in nanoseconds, clamped at 0; 0 stays 0.
    auto shift = [&](uint64_t t) -> uint64_t {
        if (t == 0)
            return 0;
        __int128 offset = (__int128)(int64_t)mf->firstClusterTimecode * (__int128)scale;
        __int128 shifted = (__int128)t - offset;
        if (shifted < 0)
            return 0;
        return shifted > (__int128)~uint64_t{0} ? ~uint64_t{0} : static_cast<uint64_t>(shifted);
    };
    chapter->start = shift(chapter->start);
    chapter->end = shift(chapter->end);
    for (uint32_t i = 0; i < chapter->children.count; ++i)
        shiftChapterTimes(mf, &chapter->children.items[i]);
}

// Measures the duration from the frame ends of the first video track in the
// last part of the file.
void scanDuration(MatroskaFile *mf) {
    uint32_t video = 0;
    while (video < mf->tracks.count && mf->tracks.items[video]->type != 1)
        ++video;
    if (video == mf->tracks.count)
        return;

    // An open-ended segment has no last 13 MB to look at.
    if (mf->cues.count == 0 && mf->segmentEnd == ~uint64_t{0})
        return;
    emptyQueues(mf);
    if (mf->cues.count == 0) {
        uint64_t tail = limit::durationScanBytes;
        mf->nextClusterPosition = mf->segmentEnd < addPosition(mf->firstClusterPos, tail) ? mf->firstClusterPos
                                                                                        : mf->segmentEnd - tail;
        mf->clusterTimecode = 0;
    } else {
        const MatroskaCue &last = mf->cues.items[mf->cues.count - 1];
        mf->nextClusterPosition = addPosition(mf->segmentDataStart, last.clusterPosition);
        mf->clusterTimecode = clusterTimecodeOfCue(mf, last);
    }
    mf->skipMask = ~(1u << video);

    uint64_t largest = 0;
    for (;;) {
        while (MatroskaFrame *frame = popFrame(mf, video)) {
            uint64_t t = (frame->flags & frameEndInexact) ? frame->start : frame->end;
            if (t > largest)
                largest = t;
        }
        int result;
        do
            result = readNextCluster(mf);
        while (result >= 0 && !anyQueued(mf));
        if (result < 0 && !anyQueued(mf))
            break;
    }
    mf->skipMask = 0;
    emptyQueues(mf);
    clearErrorState(mf);
    if (static_cast<int64_t>(largest) > 0)
        mf->segment.duration = largest;
}

void openSegment(MatroskaFile *mf, uint64_t base) {
    seekTo(mf, base);
    uint32_t first = readId(mf);
    if (first == id::endOfInput)
        raiseError(mf, "Unexpected EOF at start of file");

    // A segment may be opened without its EBML header at a non-zero base.
    if (!(base != 0 && first == id::Segment)) {
        if (first != id::EBML)
            raiseError(mf, "First element in file is not EBML");
        uint64_t headerSize = readKnownSize(mf);
        forEachChild(mf, headerSize, [&](uint32_t childId, uint64_t childSize) {
            // A version or length beyond what this parser reads fails the open.
            auto atMost = [&](uint64_t most, const char *format) {
                uint64_t v = readUInt(mf, childSize);
                if (v > most)
                    raiseError(mf, format, static_cast<int>(v));
            };
            switch (childId) {
            case id::EBMLReadVersion: atMost(1, "File requires version %d EBML parser"); break;
            case id::EBMLMaxIDLength: atMost(4, "File has identifiers longer than %d"); break;
            case id::EBMLMaxSizeLength: atMost(8, "File has integers longer than %d"); break;
            case id::DocType: {
                char docType[limit::docTypeBytes + 1];
                readString(mf, childSize, docType, sizeof docType);
                if (strcmp(docType, "matroska") != 0 && strcmp(docType, "webm") != 0)
                    raiseError(mf, "Unsupported DocType: %s", docType);
                break;
            }
            case id::DocTypeReadVersion: atMost(2, "File requires version %d Matroska parser"); break;
            case id::EBMLVersion:
            case id::DocTypeVersion: readUInt(mf, childSize); break;
            default: skipBytes(mf, childSize); break;
            }
        });
        // Find the segment.
        for (;;) {
            uint32_t elementId = readId(mf);
            if (elementId == id::endOfInput)
                raiseError(mf, "No segments found in the file");
            if (elementId == id::Segment)
                break;
            uint64_t skip = readSize(mf);
            if (skip == unknownSize)
                raiseError(mf, "No segments found in the file");
            skipBytes(mf, skip);
        }
    }

    uint64_t segmentSize = readSize(mf);
    mf->segmentDataStart = readPosition(mf);
    if (segmentSize != unknownSize) {
        mf->segmentEnd = addPosition(mf->segmentDataStart, segmentSize);
    } else {
        mf->segmentEnd = ~uint64_t{0};
        if (mf->input->totalSize) {
            int64_t total = mf->input->totalSize(mf->input);
            if (total > 0)
                mf->segmentEnd = static_cast<uint64_t>(total);
        }
    }

    parseSegment(mf, segmentSize);

    if (!(mf->sectionMarks & markInfo))
        raiseError(mf, "Couldn't find SegmentInfo");
    if (mf->cuesAwaitFirstCluster && mf->firstClusterPos)
        addFirstClusterCue(mf);
    if (!(mf->sectionMarks & markFirstCluster))
        mf->firstClusterPos = mf->segmentEnd;  // nothing to read

    for (uint32_t i = 0; i < mf->chapters.count; ++i)
        shiftChapterTimes(mf, &mf->chapters.items[i]);
    rebaseCueTimes(mf, 0);

    trimItems(mf, mf->tracks);
    if (mf->tracks.count) {
        uint64_t bytes = uint64_t{mf->tracks.count} * sizeof(MatroskaTrackQueue);
        mf->queues = static_cast<MatroskaTrackQueue *>(allocate(mf, bytes));
        if (!mf->queues)
            raiseError(mf, "Ouf of memory");
        memset(mf->queues, 0, bytes);
    }

    if (!(mf->flags & openNoSeeking))
        scanDuration(mf);

    mf->nextClusterPosition = mf->firstClusterPos;
    mf->clusterTimecode = mf->firstClusterTimecode;
}

}  // namespace

void rebaseCueTimes(MatroskaFile *mf, uint32_t from) {
    for (uint32_t i = from; i < mf->cues.count; ++i) {
        MatroskaCue &cue = mf->cues.items[i];
        cue.time = scaleTime(unitsSinceFirstBlock(mf, cue.time), mf->segment.timecodeScale, int64_t{1} << 32);
    }
}

uint64_t clusterTimecodeOfCue(const MatroskaFile *mf, const MatroskaCue &cue) {
    return cue.time / mf->segment.timecodeScale + mf->firstClusterTimecode;
}

}  // namespace mkv

using namespace mkv;

extern "C" {

MatroskaFile *matroskaOpenAt(InputStream *input, uint64_t base, uint32_t flags, char *message, uint32_t messageSize) {
    auto *mf = static_cast<MatroskaFile *>(input->allocate(input, sizeof(MatroskaFile)));
    if (!mf) {
        copyMessage(message, messageSize, "Out of memory");
        return nullptr;
    }
    memset(mf, 0, sizeof *mf);
    mf->input = input;
    mf->flags = flags & ~errorStateFlag;
    input->progress(input, 0, 0);
    try {
        openSegment(mf, base);
    } catch (...) {
        copyMessage(message, messageSize, mf->message);
        matroskaClose(mf);
        return nullptr;
    }
    return mf;
}

MatroskaFile *matroskaOpen(InputStream *input, char *message, uint32_t messageSize) {
    return matroskaOpenAt(input, 0, 0, message, messageSize);
}

void matroskaClose(MatroskaFile *mf) {
    if (!mf)
        return;
    for (uint32_t i = 0; i < mf->tracks.count; ++i)
        release(mf, mf->tracks.items[i]);
    release(mf, mf->tracks.items);
    for (uint32_t i = 0; i < mf->pools.count; ++i)
        release(mf, mf->pools.items[i]);
    release(mf, mf->pools.items);
    release(mf, mf->queues);
    MatroskaSegment &s = mf->segment;
    for (char *text : {s.segmentFilename, s.prevFilename, s.nextFilename, s.title, s.muxingApp, s.writingApp})
        release(mf, text);
    release(mf, mf->cues.items);
    for (uint32_t i = 0; i < mf->attachments.count; ++i) {
        MatroskaAttachment &a = mf->attachments.items[i];
        release(mf, a.name);
        release(mf, a.description);
        release(mf, a.mimeType);
    }
    release(mf, mf->attachments.items);
    for (uint32_t i = 0; i < mf->chapters.count; ++i)
        releaseChapter(mf, &mf->chapters.items[i]);
    release(mf, mf->chapters.items);
    for (uint32_t i = 0; i < mf->tags.count; ++i)
        releaseTag(mf, &mf->tags.items[i]);
    release(mf, mf->tags.items);
    InputStream *input = mf->input;
    input->release(input, mf);
}

const char *matroskaLastError(MatroskaFile *mf) { return mf && mf->message[0] ? mf->message : nullptr; }

MatroskaSegment *matroskaSegmentInfo(MatroskaFile *mf) { return &mf->segment; }

uint64_t matroskaSegmentEnd(MatroskaFile *mf) { return mf->segmentEnd; }

uint64_t matroskaFirstBlockTime(MatroskaFile *mf) {
    const int64_t units = static_cast<int64_t>(mf->firstClusterTimecode);
    if (units <= 0)
        return 0;
    const unsigned __int128 time = (unsigned __int128)units * mf->segment.timecodeScale;
    return time > ~uint64_t{0} ? ~uint64_t{0} : static_cast<uint64_t>(time);
}

uint32_t matroskaTrackCount(MatroskaFile *mf) { return mf->tracks.count; }

TrackInfo *matroskaTrackAt(MatroskaFile *mf, uint32_t index) {
    return index < mf->tracks.count ? mf->tracks.items[index] : nullptr;
}

uint32_t matroskaChapterList(MatroskaFile *mf, MatroskaChapter **chapters, uint32_t *count) {
    if (chapters)
        *chapters = mf->chapters.items;
    if (count)
        *count = mf->chapters.count;
    return mf->chapters.count;
}

void matroskaTagList(MatroskaFile *mf, MatroskaTagEntry **tags, uint32_t *count) {
    if (tags)
        *tags = mf->tags.items;
    if (count)
        *count = mf->tags.count;
}

void matroskaAttachmentList(MatroskaFile *mf, MatroskaAttachment **attachments, uint32_t *count) {
    if (attachments)
        *attachments = mf->attachments.items;
    if (count)
        *count = mf->attachments.count;
}

int32_t matroskaFixedInt(int64_t value) { return static_cast<int32_t>(value >> 32); }

}  // extern "C"
