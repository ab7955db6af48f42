// Clusters, blocks and lacing, the per-track frame queues, frame delivery,
// and the probing for cue points in a file that has none.
#include "matroska/matroska_internal.h"

namespace mkv {

namespace {

constexpr int laceNone = 0;
constexpr int laceXiph = 1;
constexpr int laceFixed = 2;
constexpr int laceEbml = 3;
// The lacing header stores the frame count minus one in a single byte, so 255 + 1 is the highest
// count and the size array in readBlock can never be overrun.
constexpr uint32_t maxLacedFrames = 256;
// The page hint covers at most this much of one block.
constexpr uint64_t maxHintedBytes = limit::largestCluster;

// Nodes are allocated a pool at a time and then circulate between the free list and the queues. A
// node comes back with its old contents except for next, so the caller has to fill in every other
// field.
MatroskaFrame *takeNode(MatroskaFile *mf) {
    if (!mf->freeFrames) {
        // Room for the pool's pointer is reserved before the pool is allocated, so nothing that
        // can fail stands between getting the pool and recording it.
        reserveOne(mf, mf->pools);
        auto *pool = static_cast<MatroskaFrame *>(allocate(mf, uint64_t{limit::framePoolSize} * sizeof(MatroskaFrame)));
        if (!pool)
            raiseError(mf, "Ouf of memory");
        mf->pools.items[mf->pools.count++] = pool;
        for (uint32_t i = 0; i < limit::framePoolSize; ++i) {
            pool[i].next = mf->freeFrames;
            mf->freeFrames = &pool[i];
        }
    }
    MatroskaFrame *node = mf->freeFrames;
    mf->freeFrames = node->next;
    node->next = nullptr;
    return node;
}

// Head and tail are null together in an empty queue; the tail pointer makes appending independent
// of the queue's length.
void enqueue(MatroskaFile *mf, uint32_t track, MatroskaFrame *frame) {
    MatroskaTrackQueue &q = mf->queues[track];
    frame->next = nullptr;
    if (q.tail)
        q.tail->next = frame;
    else
        q.head = frame;
    q.tail = frame;
}

bool isTopLevel(uint32_t elementId) {
    switch (elementId) {
    case id::Cluster:
    case id::Cues:
    case id::Tags:
    case id::Chapters:
    case id::Attachments:
    case id::Info:
    case id::Tracks:
    case id::SeekHead:
    case id::Segment:
    case id::EBML: return true;
    default: return false;
    }
}

// Blocks name a track by its number, while queues and mask bits go by its index in the track
// array. Returns -1 for a number no track has.
int trackIndexOf(const MatroskaFile *mf, uint64_t number) {
    for (uint32_t i = 0; i < mf->tracks.count; ++i)
        if (mf->tracks.items[i]->number == number)
            return static_cast<int>(i);
    return -1;
}

// The frames one block queued, kept until the block is finished.
struct BlockFrames {
    // The block's frames are consecutive in the track's queue, so the first one and the count are
    // enough to walk them through next.
    MatroskaFrame *first = nullptr;
    uint32_t count = 0;
    uint32_t track = 0;
    uint64_t start = 0;
};

// After queued and bad the position is at the end of the block. After skipped it is still inside
// the block header, and the caller has to seek on.
enum class BlockRead { queued, skipped, bad };

int16_t readRelativeTimecode(MatroskaFile *mf) {
    int high = readByte(mf);
    int low = high < 0 ? -1 : readByte(mf);
    if (low < 0)
        raiseError(mf, "Unexpected EOF while reading Block flags");
    // The two bytes are big-endian and signed: 0xFF 0xF6 gives 65526, which as int16_t is -10, a
    // block ten units before its cluster's timecode.
    return static_cast<int16_t>(static_cast<uint16_t>((high << 8) | low));
}

// A block whose lacing does not fit it loses only itself: the message is
// kept, the block's bytes are passed over and reading goes on after it.
BlockRead badBlock(MatroskaFile *mf, uint64_t end, const char *message) {
    noteError(mf, "%s", message);
    seekTo(mf, end);
    return BlockRead::bad;
}

// Reads one Block or SimpleBlock payload of the given size and queues its
// frames (shared by both kinds; the group reads its other children itself).
BlockRead readBlock(MatroskaFile *mf, uint64_t size, uint64_t clusterTimecode, bool simple, BlockFrames &frames) {
    // The end is fixed before anything is read, since every later check and the final seek are
    // measured against it.
    const uint64_t end = addPosition(readPosition(mf), size);
    uint64_t number = readVint(mf);
    if (number > limit::maxTrackNumber)
        raiseError(mf, "Invalid track number in Block: %d", static_cast<int>(number));
    int track = trackIndexOf(mf, number);
    // A set bit in skipMask means that the track with that index is not queued. Unknown tracks are
    // treated alike, before any node is taken.
    if (track < 0 || (mf->skipMask & (1u << track)))
        return BlockRead::skipped;
    const TrackInfo *info = mf->tracks.items[track];

    int16_t relative = readRelativeTimecode(mf);
    // Times count from the first block of the file: cluster 1000, relative -40 and base 200 give
    // 760 units. The base may hold a negative value in unsigned form, hence the signed cast, and
    // 128 bits keep the sum from wrapping.
    __int128 units = (__int128)clusterTimecode + relative - (__int128)(int64_t)mf->firstClusterTimecode;
    uint64_t start = scaleTime(units, mf->segment.timecodeScale, info->timecodeScale);

    int flags = readByte(mf);
    if (flags < 0)
        raiseError(mf, "Unexpected EOF while reading Block flags");
    // A SimpleBlock carries its key flag in the top bit. A Block has no such flag here: it starts
    // as key, and finishBlock clears that if the group held a reference.
    bool key = !simple || (flags & 0x80);
    bool discardable = flags & 0x01;
    // Two bits, 0x06 of the flags byte, select one of the four lace constants above.
    int lacing = (flags >> 1) & 3;

    uint32_t k = 1;
    if (lacing != laceNone) {
        int count = readByte(mf);
        if (count < 0)
            raiseError(mf, "Unexpected EOF while reading lacing data");
        // A stored byte of 2 means three frames.
        k = static_cast<uint32_t>(count) + 1;
    }

    uint64_t sizes[maxLacedFrames];
    uint64_t sum = 0;  // of the sizes read from the lacing header
    if (lacing == laceXiph) {
        // The header holds sizes for all frames but the last, whose size is what remains of the
        // block.
        for (uint32_t i = 0; i + 1 < k; ++i) {
            uint64_t value = 0;
            int b;
            // A size is the sum of its bytes, and a byte of 255 means that another follows: 255,
            // 45 is a frame of 300 bytes. The position is tested after each byte, so a long run of
            // 255 stops at the block's end instead of eating into the next element.
            do {
                b = readByte(mf);
                if (b < 0)
                    raiseError(mf, "Unexpected EOF while reading lacing data");
                value += static_cast<uint64_t>(b);
                if (readPosition(mf) > end)
                    return badBlock(mf, end, "Lacing runs past the end of the block");
            } while (b == 255);
            sizes[i] = value;
            sum += value;
        }
    } else if (lacing == laceEbml && k >= 2) {
        // The first size is absolute and each later one is a signed difference to the size before
        // it: 500 followed by -100 gives 400. With a single frame no size is stored, and the whole
        // block falls to that frame below.
        sizes[0] = readVint(mf);
        sum = sizes[0];
        for (uint32_t i = 1; i + 1 < k; ++i) {
            if (readPosition(mf) > end)
                return badBlock(mf, end, "Lacing runs past the end of the block");
            int64_t delta = readSignedVint(mf);
            // A lace size never goes below zero.
            if (delta < 0 && static_cast<uint64_t>(-delta) > sizes[i - 1])
                return badBlock(mf, end, "EBML lace size below zero");
            sizes[i] = delta < 0 ? sizes[i - 1] - static_cast<uint64_t>(-delta) : addPosition(sizes[i - 1], delta);
            sum = addPosition(sum, sizes[i]);
        }
    }

    const uint64_t dataStart = readPosition(mf);
    // The loops above may have read past the end with their last value; this test also keeps the
    // subtraction below from wrapping.
    if (dataStart > end)
        return badBlock(mf, end, "Block header runs past the end of the block");
    const uint64_t data = end - dataStart;
    switch (lacing) {
    case laceNone: sizes[0] = data; break;
    case laceFixed:
        // All frames get the same size and none is stored in the header: 900 bytes in 3 frames are
        // 300 each.
        for (uint32_t i = 0; i < k; ++i)
            sizes[i] = data / k;
        break;
    default:
        if (sum > data)
            return badBlock(mf, end, "Lace sizes exceed the block");
        // The last frame takes the rest: 1000 bytes of data with stored sizes 300 and 400 leave it
        // 300. The test before it guarantees that the result is not negative.
        sizes[k - 1] = data - sum;
        break;
    }
    // The frame record holds its size in 32 bits. Every size is checked before the first node is
    // taken, so a bad block leaves nothing in the queue.
    for (uint32_t i = 0; i < k; ++i)
        if (sizes[i] > 0xFFFFFFFFu)
            return badBlock(mf, end, "Frame is larger than 4 GB");

    frames = BlockFrames{};
    frames.track = static_cast<uint32_t>(track);
    frames.start = start;
    uint64_t position = dataStart;
    for (uint32_t i = 0; i < k; ++i) {
        MatroskaFrame *frame = takeNode(mf);
        // Every frame starts out with the block's time as both start and end, marked inexact where
        // that is only a guess. finishBlock replaces these values when a duration is known.
        frame->start = frame->end = start;
        frame->filePos = position;
        frame->size = static_cast<uint32_t>(sizes[i]);
        frame->flags = frameEndInexact | frameIsKey;
        if (i > 0)
            frame->flags |= frameStartInexact;
        if (i == k - 1 && discardable)
            frame->flags |= frameDiscardable;
        if (!key)
            frame->flags &= ~static_cast<uint32_t>(frameIsKey);
        enqueue(mf, frames.track, frame);
        if (!frames.first)
            frames.first = frame;
        ++frames.count;
        position += sizes[i];
    }

    // Tell the input which pages of frame data the user is going to read.
    uint64_t hintEnd = end - dataStart > maxHintedBytes ? dataStart + maxHintedBytes : end;
    // The start is rounded down to a page boundary by clearing the low bits, which requires
    // limit::pageSize to be a power of two.
    for (uint64_t page = dataStart & ~(limit::pageSize - 1); page < hintEnd; page += limit::pageSize)
        mf->input->readAt(mf->input, page, nullptr, 0);
    // The frame data itself is not read, only its position and size were recorded, so the block
    // has to be stepped over here.
    seekTo(mf, end);
    return BlockRead::queued;
}

// Times and flags that only the whole block (or group) settles: durations
// and spacing of laced frames, and the key-frame flag of a referenced block.
void finishBlock(MatroskaFile *mf, const BlockFrames &frames, bool haveDuration, uint64_t duration, bool notKey) {
    // Nothing was queued for a bad block, and then frames.track names no track worth looking up.
    if (frames.count == 0)
        return;
    const uint64_t dd = mf->tracks.items[frames.track]->defaultDuration;
    const uint64_t s = frames.start;
    const uint32_t k = frames.count;
    MatroskaFrame *frame = frames.first;
    if (k == 1) {
        // A duration given by the group takes precedence over the track's default. With neither,
        // the end stays equal to the start and stays marked inexact.
        if (haveDuration) {
            frame->end = addTime(s, duration);
            frame->flags &= ~static_cast<uint32_t>(frameEndInexact);
        } else if (dd) {
            frame->end = addTime(s, dd);
            frame->flags &= ~static_cast<uint32_t>(frameEndInexact);
        }
    } else if (haveDuration) {
        // The default duration spaces the frames, and the given duration fixes only the end of the
        // last one. With start 1000, default 20, three frames and a duration of 70, they begin at
        // 1000, 1020 and 1040 and the last ends at 1070. Only that end loses its inexact mark.
        for (uint32_t i = 0; i < k; ++i, frame = frame->next) {
            frame->start = addTime(s, mulTime(i, dd));
            if (i + 1 < k) {
                frame->end = addTime(s, mulTime(i + 1, dd));
            } else {
                frame->end = addTime(s, duration);
                frame->flags &= ~static_cast<uint32_t>(frameEndInexact);
            }
        }
    } else if (dd) {
        // Without a group duration each frame lasts one default duration: start 1000 and default
        // 20 give 1000 to 1020, then 1020 to 1040, and so on, all taken as exact.
        for (uint32_t i = 0; i < k; ++i, frame = frame->next) {
            frame->start = addTime(s, mulTime(i, dd));
            frame->end = addTime(s, mulTime(i + 1, dd));
            frame->flags &= ~static_cast<uint32_t>(frameStartInexact | frameEndInexact);
        }
    }
    // The walk runs to the end of the queue. This block's frames are the newest there, followed at
    // most by its additions, so no older block is touched.
    if (notKey)
        for (MatroskaFrame *f = frames.first; f; f = f->next)
            f->flags &= ~static_cast<uint32_t>(frameIsKey);
}

void parseSimpleBlock(MatroskaFile *mf, uint64_t size, uint64_t clusterTimecode) {
    // Needed for a skipped block, where readBlock returns from the middle of the header.
    uint64_t end = addPosition(readPosition(mf), size);
    BlockFrames frames;
    BlockRead read = readBlock(mf, size, clusterTimecode, true, frames);
    if (read == BlockRead::skipped) {
        seekTo(mf, end);
        return;
    }
    if (read == BlockRead::queued)
        finishBlock(mf, frames, false, 0, false);
}

// Each addition becomes a frame of its own, queued on the block's track behind the block's frames
// and with the block's start time. It is not added to frames.count, so finishBlock does not give
// it a share of the duration.
void parseAdditions(MatroskaFile *mf, uint64_t size, const BlockFrames &frames) {
    uint64_t addId = 1;
    forEachChild(mf, size, id::BlockMore, [&](uint64_t childSize) {
        uint32_t additionals = 0;
        uint64_t position = 0;
        uint64_t length = 0;
        forEachChild(mf, childSize, [&](uint32_t moreId, uint64_t moreSize) {
            if (moreId == id::BlockAddID) {
                addId = readUInt(mf, moreSize);
            } else if (moreId == id::BlockAdditional) {
                ++additionals;
                position = readPosition(mf);
                length = moreSize;
                skipBytes(mf, moreSize);
            } else {
                skipBytes(mf, moreSize);
            }
        });
        // An entry is used only if it has exactly one payload that fits the 32-bit size; with none
        // or several nothing is queued.
        if (additionals == 1 && length <= 0xFFFFFFFFu) {
            MatroskaFrame *frame = takeNode(mf);
            frame->start = frame->end = frames.start;
            frame->filePos = position;
            frame->size = static_cast<uint32_t>(length);
            // The low eight bits of the id travel in the top byte of the flags, so id 4 becomes
            // 0x04000000, and a reader can tell such a frame from ordinary data.
            frame->flags = (static_cast<uint32_t>(addId & 0xFF) << 24) | frameStartInexact | frameEndInexact;
            enqueue(mf, frames.track, frame);
        }
    });
}

// Duration and references may stand before or after the Block, so they are only collected in the
// loop and applied by finishBlock once the whole group has been read.
void parseBlockGroup(MatroskaFile *mf, uint64_t size, uint64_t clusterTimecode) {
    const uint64_t end = addPosition(readPosition(mf), size);
    bool haveBlock = false;
    bool haveDuration = false;
    bool notKey = false;
    uint64_t duration = 0;
    BlockFrames frames;
    Children children(mf, size);
    uint32_t childId;
    uint64_t childSize;
    while (children.next(childId, childSize)) {
        switch (childId) {
        case id::BlockDuration:
            duration = readUInt(mf, childSize);
            haveDuration = true;
            break;
        case id::ReferenceBlock:
            readUInt(mf, childSize);
            notKey = true;
            break;
        case id::Block: {
            haveBlock = true;
            BlockRead read = readBlock(mf, childSize, clusterTimecode, false, frames);
            // With the track unwanted, the rest of the group has no use either and is jumped over
            // in one step.
            if (read == BlockRead::skipped) {
                seekTo(mf, end);
                return;
            }
            // An empty record makes later additions pass unread and finishBlock return at once.
            if (read == BlockRead::bad)
                frames = BlockFrames{};
            break;
        }
        case id::BlockAdditions:
            // Additions need the track and time of a queued block, so any that come before the
            // Block are skipped.
            if (frames.count)
                parseAdditions(mf, childSize, frames);
            else
                skipBytes(mf, childSize);
            break;
        default: skipBytes(mf, childSize); break;
        }
    }
    if (!haveBlock)
        raiseError(mf, "Found a BlockGroup without Block");
    // The duration is stored in segment units and is converted to the track's scale here. Without
    // frames there is no track to take a scale from.
    if (haveDuration && frames.count) {
        const TrackInfo *info = mf->tracks.items[frames.track];
        duration = scaleTime((__int128)duration, mf->segment.timecodeScale, info->timecodeScale);
    }
    finishBlock(mf, frames, haveDuration, duration, notKey);
}

// Handles clusters of known and of unknown size; in the second case end is unused, and only the
// next cluster or top-level element closes the loop.
void readCluster(MatroskaFile *mf, uint64_t size) {
    const bool known = size != unknownSize;
    const uint64_t end = known ? addPosition(readPosition(mf), size) : 0;
    bool haveTimecode = false;
    while (!(known && readPosition(mf) == end)) {
        const uint64_t childPos = readPosition(mf);
        uint32_t childId = readChildId(mf);
        // A new cluster, or (for an open-ended one) any top-level element,
        // ends this cluster; the caller reads on from it.
        if (childId == id::Cluster || (!known && isTopLevel(childId))) {
            // Going back to the start of the element lets readClusters read its id again as the
            // next one in line.
            seekTo(mf, childPos);
            return;
        }
        uint64_t childSize = readKnownSize(mf);
        // This bound is what lets the loop test for equality with the end: no accepted child can
        // carry the position beyond it.
        if (known && addPosition(readPosition(mf), childSize) > end)
            raiseError(mf, "Element in a cluster is too large around %llu, %X [%u]",
                       static_cast<unsigned long long>(childPos), childId, static_cast<unsigned>(childSize));
        switch (childId) {
        case id::Timecode:
            // Kept in the file state and not only locally, because readClusters uses it for blocks
            // that it meets outside a cluster.
            mf->clusterTimecode = readUInt(mf, childSize);
            haveTimecode = true;
            break;
        case id::BlockGroup:
        case id::SimpleBlock:
            // Block times are relative to the cluster's, so a block before the timecode could only
            // be given the time of some earlier cluster.
            if (!haveTimecode)
                raiseError(mf, "Found BlockGroup before cluster TimeCode");
            if (childId == id::SimpleBlock)
                parseSimpleBlock(mf, childSize, mf->clusterTimecode);
            else
                parseBlockGroup(mf, childSize, mf->clusterTimecode);
            break;
        case id::Position:
        case id::PrevSize: readUInt(mf, childSize); break;
        case id::SilentTracks: {
            forEachChild(mf, childSize, id::SilentTrackNumber, [&](uint64_t silentSize) {
                (void)trackIndexOf(mf, readUInt(mf, silentSize));
            });
            break;
        }
        default: skipBytes(mf, childSize); break;
        }
    }
}

// Reads whole clusters from the current position until the read-ahead limit
// is passed; -1 at the end of the input.
int readClusters(MatroskaFile *mf, uint64_t limitPos) {
    // The limit is tested between elements only, so a cluster begun before it is read to its end,
    // however far that reaches.
    while (readPosition(mf) < mf->segmentEnd && readPosition(mf) < limitPos) {
        const uint64_t elementPos = readPosition(mf);
        uint32_t elementId = readId(mf);
        if (elementId == id::endOfInput)
            return -1;
        if (elementId == id::Cluster) {
            // Only a cluster may have an unknown size here; every other element goes through
            // readKnownSize.
            readCluster(mf, readSize(mf));
            continue;
        }
        uint64_t size = readKnownSize(mf);
        if (size > limit::largestLooseElement)
            raiseError(mf, "Element in a cluster is too large around %llu, %X [%u]",
                       static_cast<unsigned long long>(elementPos), elementId, static_cast<unsigned>(size));
        // Blocks can turn up at this level when reading starts again in the middle of a cluster.
        // They are timed by the last cluster timecode that was read.
        if (elementId == id::SimpleBlock)
            parseSimpleBlock(mf, size, mf->clusterTimecode);
        else if (elementId == id::BlockGroup)
            parseBlockGroup(mf, size, mf->clusterTimecode);
        else
            skipBytes(mf, size);
    }
    return 0;
}

// Looks for the next cluster after a failure. False when there is none.
bool resynchronise(MatroskaFile *mf) {
    uint64_t from = readPosition(mf);
    while (from < mf->segmentEnd) {
        int64_t match = mf->input->findId(mf->input, from, id::Cluster);
        // A match before the starting point is refused as well, since following it could repeat
        // the same search forever.
        if (match < 0 || static_cast<uint64_t>(match) >= mf->segmentEnd || static_cast<uint64_t>(match) < from)
            return false;
        seekTo(mf, static_cast<uint64_t>(match));
        uint32_t found = readId(mf);
        if (found == id::endOfInput)
            return false;
        uint64_t size = readSize(mf);
        // The id bytes can also occur by chance in frame data, so the size that follows must be
        // plausible too. The error state is cleared only on success and otherwise remains for the
        // caller to see.
        if (found == id::Cluster && (size == unknownSize || size < limit::largestCluster)) {
            clearErrorState(mf);
            mf->nextClusterPosition = static_cast<uint64_t>(match);
            return true;
        }
        // The header of the false match has been read, so the next search starts beyond it and the
        // loop makes progress.
        from = readPosition(mf);
    }
    return false;
}

}  // namespace

// Finds the time that all frame times are counted from: the first timecode plus the relative time
// of the first block. Timecode 5000 and relative -20 give 4980. Nothing is queued here.
void parseFirstCluster(MatroskaFile *mf, uint64_t size) {
    mf->sectionMarks |= markFirstCluster;
    mf->firstClusterTimecode = 0;
    const bool known = size != unknownSize;
    const uint64_t end = known ? addPosition(readPosition(mf), size) : 0;
    bool haveTimecode = false;
    bool haveBlock = false;
    auto blockTimecode = [&](uint64_t blockSize) {
        uint64_t blockEnd = addPosition(readPosition(mf), blockSize);
        // The track number is read only to get past it; the relative time follows directly.
        readVint(mf);
        int16_t relative = readRelativeTimecode(mf);
        if (!haveBlock) {
            // The value is sign-extended before the unsigned addition, so a negative one subtracts
            // through wrap-around. This works in either order, even when the block comes before
            // the timecode and the sum is below zero for a while.
            mf->firstClusterTimecode += static_cast<uint64_t>(static_cast<int64_t>(relative));
            haveBlock = true;
        }
        seekTo(mf, blockEnd);
    };
    while (!(known && readPosition(mf) == end)) {
        const uint64_t childPos = readPosition(mf);
        uint32_t childId = readChildId(mf);
        if (!known && childId == id::Cluster) {
            seekTo(mf, childPos);
            return;
        }
        uint64_t childSize = readKnownSize(mf);
        switch (childId) {
        case id::Timecode: {
            uint64_t timecode = readUInt(mf, childSize);
            if (!haveTimecode) {
                mf->firstClusterTimecode += timecode;
                haveTimecode = true;
            }
            break;
        }
        case id::SimpleBlock: blockTimecode(childSize); break;
        case id::BlockGroup: {
            forEachChild(mf, childSize, [&](uint32_t groupId, uint64_t groupSize) {
                if (groupId == id::Block && !haveBlock)
                    blockTimecode(groupSize);
                else
                    skipBytes(mf, groupSize);
            });
            break;
        }
        default: skipBytes(mf, childSize); break;
        }
        // Both parts are known, so the rest of the cluster is not needed. One of unknown size has
        // no end to seek to, and the position stays behind the child just read.
        if (haveTimecode && haveBlock) {
            if (known)
                seekTo(mf, end);
            return;
        }
    }
}

// Reads on from nextClusterPosition and leaves it behind what was read. Returns 0 normally, 1 when
// damage was passed over on the way, and -1 when no more can be read. Frames queued before a
// failure stay queued, so a caller should look at the queues even after -1.
int readNextCluster(MatroskaFile *mf) {
    if (mf->nextClusterPosition >= mf->segmentEnd)
        return -1;
    // Half of the input's cache, but at most limit::maxReadAhead, is the distance read in one
    // call.
    uint64_t readAhead = mf->input->cacheSize(mf->input) / 2;
    if (readAhead > limit::maxReadAhead)
        readAhead = limit::maxReadAhead;
    if (readAhead == 0)
        readAhead = 1;  // every call reads at least one element
    int result = 0;
    int errors = 0;
    bool resync = false;
    for (;;) {
        try {
            // The search runs inside the try block, so a failure during it is counted and retried
            // like one in a cluster.
            if (resync) {
                if (!resynchronise(mf))
                    return -1;  // errorState stays set
                result = 1;
                resync = false;
            }
            seekTo(mf, mf->nextClusterPosition);
            if (readClusters(mf, addPosition(mf->nextClusterPosition, readAhead)) < 0)
                result = -1;
            mf->nextClusterPosition = readPosition(mf);
            return result;
        } catch (const ParseError &) {
            // The search for the next cluster starts where reading failed, not at the damaged
            // cluster's beginning, which would only be found again.
            mf->nextClusterPosition = readPosition(mf);
            // The error count belongs to this one call and bounds the attempts on a badly damaged
            // file.
            if (++errors >= limit::maxClusterErrors || readPosition(mf) >= mf->segmentEnd)
                return -1;
            resync = true;
        }
    }
}

void emptyQueue(MatroskaFile *mf, uint32_t track) {
    MatroskaTrackQueue &q = mf->queues[track];
    if (!q.head)
        return;
    // The whole chain is hooked in front of the free list at once, so the cost does not depend on
    // the number of frames.
    q.tail->next = mf->freeFrames;
    mf->freeFrames = q.head;
    q.head = q.tail = nullptr;
}

void emptyQueues(MatroskaFile *mf) {
    for (uint32_t i = 0; i < mf->tracks.count; ++i)
        emptyQueue(mf, i);
}

// The node is already back on the free list when it is returned. Its contents hold only until
// takeNode hands it out again, so the caller must copy them before reading further, and must not
// follow next, which now leads into the free list.
MatroskaFrame *popFrame(MatroskaFile *mf, uint32_t track) {
    MatroskaTrackQueue &q = mf->queues[track];
    MatroskaFrame *frame = q.head;
    if (!frame)
        return nullptr;
    q.head = frame->next;
    if (!q.head)
        q.tail = nullptr;
    frame->next = mf->freeFrames;
    mf->freeFrames = frame;
    return frame;
}

bool anyQueued(const MatroskaFile *mf) {
    for (uint32_t i = 0; i < mf->tracks.count; ++i)
        if (mf->queues[i].head)
            return true;
    return false;
}

// Samples the segment at intervals and makes a cue for each cluster it can confirm. The read
// position is moved freely, which does not disturb frame reading because readNextCluster seeks to
// its own saved position first.
void probeCues(MatroskaFile *mf) {
    if (mf->firstClusterPos >= mf->segmentEnd)
        return;
    const uint64_t distance = mf->segmentEnd - mf->firstClusterPos;
    // From 104857600 bytes on the step is fixed at 10485760; below that it is a tenth of the
    // distance, so 50000000 bytes give steps of 5000000. Under ten bytes the division gives zero,
    // which the next test raises to one.
    uint64_t step = distance >= 104857600 ? 10485760 : distance / 10;
    if (step == 0)
        step = 1;
    mf->cues.count = 0;
    uint64_t p = mf->firstClusterPos;
    int candidates = 0;
    while (p < mf->segmentEnd) {
        // A zero from the callback ends the probing, and the cues found so far are still used.
        if (mf->input->progress(mf->input, p, mf->segmentEnd) == 0)
            break;
        // After 50 candidates in a row without success the probe gives up on this stretch and
        // moves one step ahead.
        if (++candidates >= 51) {
            p = addPosition(p, step);
            candidates = 0;
            continue;
        }
        int64_t found = mf->input->findId(mf->input, p, id::Cluster);
        if (found < 0 || static_cast<uint64_t>(found) >= mf->segmentEnd || static_cast<uint64_t>(found) < p)
            break;
        const uint64_t match = static_cast<uint64_t>(found);
        // The cluster id is four bytes long. Moving past it now means that a rejected candidate is
        // not found a second time.
        p = match + 4;

        enum { rejected, accepted, stop } outcome = rejected;
        uint64_t timecode = 0;
        uint64_t clusterEnd = 0;
        try {
            seekTo(mf, match);
            if (readId(mf) == id::endOfInput) {
                outcome = stop;
            } else if (uint64_t size = readSize(mf); size == unknownSize) {
                // Without a size there is no way to tell where the next cluster should begin, so
                // the check below cannot be made.
                outcome = stop;
            } else if (size >= 1024 && size < limit::largestCluster) {
                clusterEnd = addPosition(readPosition(mf), size);
                bool haveTimecode = false;
                // The timecode is looked for only among children that begin within 1024 bytes of
                // the match, which keeps a false match cheap.
                while (readPosition(mf) < match + 1024) {
                    uint32_t childId = readId(mf);
                    if (childId == id::endOfInput)
                        break;
                    uint64_t childSize = readSize(mf);
                    if (childSize == unknownSize)
                        break;
                    if (childId == id::Timecode) {
                        timecode = readUInt(mf, childSize);
                        haveTimecode = true;
                        break;
                    }
                    skipBytes(mf, childSize);
                }
                if (haveTimecode) {
                    // A chance match is unlikely to have another cluster exactly at its supposed
                    // end, so that is the proof asked for. Reaching the end of the input instead
                    // finishes the probing without a cue for this candidate.
                    seekTo(mf, clusterEnd);
                    uint32_t nextId = readId(mf);
                    if (nextId == id::endOfInput)
                        outcome = stop;
                    else if (nextId == id::Cluster)
                        outcome = accepted;
                }
            }
        } catch (const ParseError &) {
            outcome = rejected;  // only this candidate is given up
        }
        if (outcome == stop)
            break;
        if (outcome == accepted) {
            appendCue(mf, timecode, match - mf->segmentDataStart, 0, 0);
            uint64_t next = addPosition(match, step);
            // The next probe is one step on, but never inside the cluster just accepted: match
            // 1000, step 5000 and cluster end 9000 continue at 9000.
            p = next > clusterEnd ? next : clusterEnd;
            candidates = 0;
        }
    }
    if (mf->cues.count) {
        rebaseCueTimes(mf, 0);
        sortCues(mf);
    } else {
        // At the first cluster's time, counted from the first block.
        appendCue(mf, 0, mf->firstClusterPos - mf->segmentDataStart, 0, 0);
    }
    // This closing call is made however the loop ended, also when the callback itself stopped it.
    mf->input->progress(mf->input, 0, 0);
}

}  // namespace mkv

using namespace mkv;

extern "C" {

// Delivers the earliest queued frame among the tracks whose mask bit is clear, reading more
// clusters as needed. Returns 0 with a frame and -1 at the end or on failure. Each output pointer
// may be null.
int matroskaNextFrame(MatroskaFile *mf, uint32_t mask, uint32_t *track, uint64_t *start, uint64_t *end,
                      uint64_t *filePos, uint32_t *size, uint32_t *flags) {
    if (!mf)
        return -1;
    try {
        const uint32_t n = mf->tracks.count;
        for (;;) {
            int best = -1;
            uint64_t bestStart = 0;
            for (uint32_t i = 0; i < n; ++i) {
                if (mask & (1u << i))
                    continue;
                const MatroskaFrame *head = mf->queues[i].head;
                // The comparison is strict, so of two frames with equal start times the one on the
                // lower track index comes first.
                if (head && (best < 0 || head->start < bestStart)) {
                    best = static_cast<int>(i);
                    bestStart = head->start;
                }
            }
            if (best >= 0) {
                // The node is already free, but its fields are copied out before anything is read
                // that could reuse it.
                MatroskaFrame *frame = popFrame(mf, static_cast<uint32_t>(best));
                if (track)
                    *track = static_cast<uint32_t>(best);
                if (start)
                    *start = frame->start;
                if (end)
                    *end = frame->end;
                if (filePos)
                    *filePos = frame->filePos;
                if (size)
                    *size = frame->size;
                if (flags)
                    *flags = frame->flags;
                return 0;
            }
            // Tested only once no wanted frame is left, so that frames queued before an error are
            // still delivered.
            if (errorState(mf))
                return -1;
            for (;;) {
                // One call may queue only frames of masked tracks, which stay in their queues, so
                // reading goes on until a wanted track has one. The queues are checked before the
                // result because the final call can both deliver frames and report the end.
                int result = readNextCluster(mf);
                bool wanted = false;
                for (uint32_t i = 0; i < n && !wanted; ++i)
                    wanted = !(mask & (1u << i)) && mf->queues[i].head;
                if (wanted)
                    break;
                if (result < 0)
                    return -1;
            }
        }
    } catch (...) {
        // The function has C linkage, so no exception may pass to the caller.
        return -1;
    }
}

void matroskaSkipTracks(MatroskaFile *mf, uint32_t mask) {
    if (!mf || errorState(mf))
        return;
    // The mask replaces the earlier one and governs blocks read from now on; frames already queued
    // for the named tracks are thrown away below. Frames dropped this way do not return when a
    // later mask admits the track again.
    mf->skipMask = mask;
    for (uint32_t i = 0; i < mf->tracks.count; ++i)
        if (mask & (1u << i))
            emptyQueue(mf, i);
}

// Works in two passes over the queue heads: first every queue is brought to a key frame, then
// tracks that lag behind the latest head are moved forward from key frame to key frame.
void matroskaSkipToKeyframe(MatroskaFile *mf) {
    if (!mf)
        return;
    try {
        const uint32_t n = mf->tracks.count;
        auto fill = [&]() {
            // The end of the data counts as failure only if that last read queued nothing either.
            while (!anyQueued(mf))
                if (readNextCluster(mf) < 0 && !anyQueued(mf))
                    return false;
            return true;
        };
        // Round after round, drop(track) takes frames from the head of each
        // queue, until a round takes none; false when the data ends first.
        auto dropUntilSettled = [&](auto drop) {
            for (;;) {
                if (!fill())
                    return false;
                bool dropped = false;
                for (uint32_t i = 0; i < n; ++i)
                    if (drop(i))
                        dropped = true;
                if (!dropped)
                    return true;
            }
        };
        bool settled = dropUntilSettled([&](uint32_t i) {
            MatroskaFrame *head = mf->queues[i].head;
            if (!head || (head->flags & frameIsKey))
                return false;
            popFrame(mf, i);
            return true;
        });
        if (!settled)
            return;
        // The latest head sets the time that the other tracks are brought up to.
        uint64_t latest = 0;
        for (uint32_t i = 0; i < n; ++i)
            if (mf->queues[i].head && mf->queues[i].head->start > latest)
                latest = mf->queues[i].head->start;
        dropUntilSettled([&](uint32_t i) {
            bool dropped = false;
            MatroskaFrame *head = mf->queues[i].head;
            // A head is dropped only when the frame behind it is a key frame too, so a queue never
            // comes to start on a dependent frame and is never emptied here. With latest at
            // 500000000, a head at 300000000 lags by 200000000, more than the allowed 100000000,
            // and goes; one at 450000000 stays.
            while (head && head->next && (head->next->flags & frameIsKey) &&
                   !(head->start <= latest && latest - head->start <= 100000000)) {
                popFrame(mf, i);
                head = mf->queues[i].head;
                dropped = true;
            }
            return dropped;
        });
    } catch (...) {
    }
}

// Looks only at what is already queued and reads nothing. The largest 64-bit value stands for no
// frame, which is also the answer for a null file.
uint64_t matroskaLowestQueuedTime(MatroskaFile *mf) {
    uint64_t lowest = ~uint64_t{0};
    if (!mf)
        return lowest;
    // Comparing the heads is enough only as far as each queue runs in order of time; later frames
    // in a queue are not examined.
    for (uint32_t i = 0; i < mf->tracks.count; ++i)
        if (mf->queues[i].head && mf->queues[i].head->start < lowest)
            lowest = mf->queues[i].head->start;
    return lowest;
}

}  // extern "C"
