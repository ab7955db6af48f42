// Cues (the time index) and seeking.
#include "matroska/matroska_internal.h"

#include <cstring>

namespace mkv {

namespace {

// Collects the fields of one cue point while its elements are parsed. parseCues keeps a single
// object for the whole list, which is how a missing field takes the value of the point before.
struct CueValues {
    uint64_t time = 0;
    uint64_t clusterPosition = 0;
    uint64_t blockNumber = 0;
    uint8_t track = 0;
};

// Consumes the children without keeping a value, so that parsing goes on behind the reference.
void parseReference(MatroskaFile *mf, uint64_t size) {
    forEachChild(mf, size, [&](uint32_t childId, uint64_t childSize) {
        switch (childId) {
        case id::CueRefTime:
        case id::CueRefCluster:
        case id::CueRefNumber:
        case id::CueRefCodecState: readUInt(mf, childSize); break;
        default: skipBytes(mf, childSize); break;
        }
    });
}

void parseTrackPositions(MatroskaFile *mf, uint64_t size, CueValues &values) {
    forEachChild(mf, size, [&](uint32_t childId, uint64_t childSize) {
        switch (childId) {
        case id::CueTrack: {
            uint64_t track = readUInt(mf, childSize);
            // MatroskaCue gets the track as a uint8_t, so a larger number cannot be stored. The
            // error ends the whole list: parseCues then drops the cues read so far.
            if (track > 255)
                raiseError(mf, "CueTrack points to an invalid track: %d", static_cast<int>(track));
            values.track = static_cast<uint8_t>(track);
            break;
        }
        case id::CueClusterPosition: values.clusterPosition = readUInt(mf, childSize); break;
        case id::CueBlockNumber: values.blockNumber = readUInt(mf, childSize); break;
        case id::CueCodecState: readUInt(mf, childSize); break;
        case id::CueReference: parseReference(mf, childSize); break;
        default: skipBytes(mf, childSize); break;
        }
    });
}

// Running values: a cue point that lacks one repeats the one before it.
void parseCuePoint(MatroskaFile *mf, uint64_t size, CueValues &values) {
    // The cue is appended only after all children are read, as they may come in any order. Several
    // track positions in one point overwrite each other, so the last value of each field stands.
    forEachChild(mf, size, [&](uint32_t childId, uint64_t childSize) {
        switch (childId) {
        case id::CueTime: values.time = readUInt(mf, childSize); break;
        case id::CueTrackPositions: parseTrackPositions(mf, childSize, values); break;
        default: skipBytes(mf, childSize); break;
        }
    });
    if (mf->cues.count == 0) {
        // Seeking before the first cue point must still find the first
        // cluster; when that is not known yet, the open adds its cue later.
        if (mf->firstClusterPos == 0) {
            mf->cuesAwaitFirstCluster = true;
        } else {
            // Cue positions count from the start of the segment data, while firstClusterPos is a
            // file position. With segment data at 100 and the first cluster at 500, the cue
            // position is 400.
            uint64_t first = mf->firstClusterPos - mf->segmentDataStart;
            if (values.clusterPosition != first)
                appendCue(mf, mf->firstClusterTimecode, first, 0, 0);
        }
    }
    appendCue(mf, values.time, values.clusterPosition, values.blockNumber, values.track);
}

void setState(MatroskaFile *mf, uint64_t clusterPosition, uint64_t clusterTimecode) {
    mf->nextClusterPosition = clusterPosition;
    mf->clusterTimecode = clusterTimecode;
}

// Frames queued from the old place must go before the position changes, or they would be delivered
// ahead of those read from the cue's cluster.
void startAtCue(MatroskaFile *mf, uint32_t index) {
    const MatroskaCue &cue = mf->cues.items[index];
    emptyQueues(mf);
    setState(mf, addPosition(mf->segmentDataStart, cue.clusterPosition), clusterTimecodeOfCue(mf, cue));
}

// Bit t of `tracks` stands for track t, the same layout as skipMask.
bool queuedAmong(const MatroskaFile *mf, uint32_t tracks) {
    for (uint32_t i = 0; i < mf->tracks.count; ++i)
        if ((tracks & (1u << i)) && mf->queues[i].head)
            return true;
    return false;
}

// Removes every frame of a track that starts before the time, in queue
// order, telling each removed frame to the visitor.
template <class Visit>
void removeBefore(MatroskaFile *mf, uint32_t track, uint64_t time, Visit visit) {
    MatroskaTrackQueue &q = mf->queues[track];
    MatroskaFrame *previous = nullptr;
    MatroskaFrame *frame = q.head;
    // The walk covers the whole queue because start times need not rise in queue order. With
    // starts 10, 30, 20 and time 25, the frames 10 and 20 go and 30 ends up as both head and tail.
    while (frame) {
        MatroskaFrame *next = frame->next;
        if (frame->start < time) {
            visit(frame);
            if (previous)
                previous->next = next;
            else
                q.head = next;
            if (q.tail == frame)
                q.tail = previous;
            // Reuses the link for the free list, which is why `next` was saved first and the
            // visitor ran before this.
            frame->next = mf->freeFrames;
            mf->freeFrames = frame;
        } else {
            previous = frame;
        }
        frame = next;
    }
}

// Marks a track for which no starting frame has been found; as the largest value it cannot be
// mistaken for a usable start time.
constexpr uint64_t noThreshold = ~uint64_t{0};

// The flags of matroskaSeekTo: with neither bit reading resumes at the
// exact time, with seekKey at key frames, and with seekKeyBefore (alone or
// with seekKey) at key frames at or before the time only.
constexpr uint32_t seekKey = 0x1;
constexpr uint32_t seekKeyBefore = 0x2;
constexpr uint32_t seekToKeyFrames = seekKey | seekKeyBefore;

// TrackInfo::type of an audio track.
constexpr uint8_t trackTypeAudio = 2;

// Works in up to three steps: pick the last cue not after the time, for key frame modes read ahead
// to find a start time per track, then restart at the cue and discard frames before those start
// times. Skipped tracks neither force an earlier cue nor hold up the final pass.
void seek(MatroskaFile *mf, uint64_t time, uint32_t flags) {
    if (mf->flags & openNoSeeking)
        return;
    // Time 0 needs no cues: the position of the first cluster is enough.
    if (time == 0) {
        emptyQueues(mf);
        setState(mf, mf->firstClusterPos, mf->firstClusterTimecode);
        clearErrorState(mf);
        return;
    }
    if (mf->cues.count == 0) {
        // A failed probe must leave the reader as it was.
        uint32_t keptState = mf->flags & errorStateFlag;
        probeCues(mf);
        mf->flags = (mf->flags & ~errorStateFlag) | keptState;
        if (mf->cues.count == 0)
            return;
    }
    // Done only once cues are there, so a seek that gives up above keeps the earlier error state.
    clearErrorState(mf);

    // Finds the last cue whose time is not above the target, which relies on the order made by
    // sortCues. For cue times 0, 40, 40, 90 and time 40 it ends with high = 2. A target before the
    // first cue ends with high = -1, hence the signed type, and cue 0 is taken.
    int64_t low = 0;
    int64_t high = static_cast<int64_t>(mf->cues.count) - 1;
    while (low <= high) {
        int64_t middle = (low + high) / 2;
        if (time < mf->cues.items[middle].time)
            high = middle - 1;
        else
            low = middle + 1;
    }
    uint32_t chosen = high < 0 ? 0 : static_cast<uint32_t>(high);

    const uint32_t trackCount = mf->tracks.count;
    uint64_t threshold[limit::maxTracks];
    bool nonKey[limit::maxTracks];

    if ((flags & seekToKeyFrames) == 0) {
        for (uint32_t t = 0; t < trackCount; ++t)
            threshold[t] = time;
    } else {
        // Each round tries one cue. Thresholds are cleared first, since findings from a later cue
        // do not hold when reading starts earlier.
        for (;;) {
            for (uint32_t t = 0; t < trackCount; ++t) {
                threshold[t] = noThreshold;
                nonKey[t] = false;
            }
            startAtCue(mf, chosen);
            for (;;) {
                // A failing read may still have queued frames, so the seek ends here only when
                // nothing is left to examine.
                while (!anyQueued(mf))
                    if (readNextCluster(mf) < 0 && !anyQueued(mf))
                        return;
                for (uint32_t t = 0; t < trackCount; ++t) {
                    MatroskaFrame *head = mf->queues[t].head;
                    if (!head)
                        continue;
                    // Covers a track whose first queued frame is already at or past the time: a
                    // key frame becomes its start, anything else is noted as a reason to step
                    // back.
                    if (head->start >= time && threshold[t] == noThreshold && !nonKey[t]) {
                        if (usableKeyFrame(head))
                            threshold[t] = head->start;
                        else
                            nonKey[t] = true;
                    }
                    // Each usable key frame removed overwrites the threshold, so the last one
                    // before the time wins. For key frames at 400 and 800 and time 1000 the
                    // threshold becomes 800.
                    removeBefore(mf, t, time, [&](MatroskaFrame *f) {
                        if (usableKeyFrame(f))
                            threshold[t] = f->start;
                        else
                            nonKey[t] = true;
                    });
                }
                // Plain seekKey also accepts a key frame after the time. With time 1000 and a key
                // frame head at 1010, a video track moves from 800 to 1010, but an audio track
                // keeps its earlier threshold unless the head starts at exactly 1000.
                if (!(flags & seekKeyBefore)) {
                    for (uint32_t t = 0; t < trackCount; ++t) {
                        MatroskaFrame *head = mf->queues[t].head;
                        if (!head)
                            continue;
                        bool audio = mf->tracks.items[t]->type == trackTypeAudio;
                        if ((!audio || head->start == time) && usableKeyFrame(head))
                            threshold[t] = head->start;
                    }
                }
                // Frames before the time are gone by now, so a remaining head means the time was
                // reached. Otherwise the queues are empty and further clusters are read.
                bool reached = false;
                for (uint32_t t = 0; t < trackCount; ++t)
                    if (mf->queues[t].head && mf->queues[t].head->start >= time)
                        reached = true;
                if (reached)
                    break;
            }
            // A track with frames but no key frame among them cannot start from this cue, so the
            // one before is tried; cue 0 is the last resort.
            bool stepBack = false;
            for (uint32_t t = 0; t < trackCount; ++t)
                if (!(mf->skipMask & (1u << t)) && threshold[t] == noThreshold && nonKey[t])
                    stepBack = true;
            if (chosen > 0 && stepBack) {
                --chosen;
                continue;
            }
            break;
        }
    }

    // The search above consumed frames that may be wanted, so reading begins again at the cue, now
    // with known thresholds.
    startAtCue(mf, chosen);
    for (;;) {
        // Queues are empty in the first round, so each unskipped track with a threshold starts
        // unsettled. It settles once its head starts at or after that threshold.
        uint32_t unsettled = 0;
        for (uint32_t t = 0; t < trackCount; ++t) {
            bool settled = threshold[t] == noThreshold || (mf->skipMask & (1u << t)) ||
                           (mf->queues[t].head && mf->queues[t].head->start >= threshold[t]);
            if (!settled)
                unsettled |= 1u << t;
        }
        if (!unsettled)
            return;
        while (!queuedAmong(mf, unsettled))
            if (readNextCluster(mf) < 0) {
                // At the end of the data, frames that the last read still queued get one more
                // trimming round before the seek gives up.
                if (!queuedAmong(mf, unsettled))
                    return;
                break;
            }
        for (uint32_t t = 0; t < trackCount; ++t) {
            if (threshold[t] == noThreshold)
                emptyQueue(mf, t);
            else
                removeBefore(mf, t, threshold[t], [](MatroskaFrame *) {});
        }
    }
}

}  // namespace

// Adds at the end whatever the time is; parseCues and addFirstClusterCue call sortCues afterwards
// to restore the order that seeking needs.
void appendCue(MatroskaFile *mf, uint64_t time, uint64_t clusterPosition, uint64_t blockNumber, uint8_t track) {
    MatroskaCue *cue = appendItem(mf, mf->cues);
    cue->time = time;
    cue->clusterPosition = clusterPosition;
    cue->blockNumber = blockNumber;
    cue->track = track;
}

void parseCues(MatroskaFile *mf, uint64_t size) {
    mf->sectionMarks |= markCues;
    // A list parsed later replaces the earlier one instead of adding to it.
    mf->cues.count = 0;
    mf->cuesAwaitFirstCluster = false;
    try {
        CueValues values;
        forEachChild(mf, size, id::CuePoint, [&](uint64_t childSize) { parseCuePoint(mf, childSize, values); });
        trimItems(mf, mf->cues);
        sortCues(mf);
    } catch (const ParseError &) {
        // The file then behaves as a file without cues.
        mf->cues.count = 0;
        mf->cuesAwaitFirstCluster = false;
        mf->sectionMarks &= static_cast<uint8_t>(~markCues);
        clearErrorState(mf);
    }
}

// Stable merge sort by time. An already sorted list costs one pass.
void sortCues(MatroskaFile *mf) {
    uint32_t n = mf->cues.count;
    MatroskaCue *cues = mf->cues.items;
    bool sorted = true;
    // Stops at the first pair out of order; lists of zero or one cue count as sorted.
    for (uint32_t i = 1; i < n && sorted; ++i)
        sorted = cues[i - 1].time <= cues[i].time;
    if (sorted)
        return;
    Owned scratch(mf, allocate(mf, uint64_t{n} * sizeof(MatroskaCue)));
    if (!scratch.get())
        raiseError(mf, "Out of memory");
    MatroskaCue *from = cues;
    MatroskaCue *to = static_cast<MatroskaCue *>(scratch.get());
    // Runs of `width` cues are merged in pairs, and the two buffers swap roles after each pass.
    // Five cues take widths 1, 2 and 4, so the result ends in the scratch buffer and is copied
    // back below; four cues take two passes and end in place.
    for (uint64_t width = 1; width < n; width *= 2) {
        for (uint64_t left = 0; left < n; left += 2 * width) {
            // Both bounds are cut at n. With n = 5 and width 2, the run at 4 has middle = right =
            // 5 and is simply copied.
            uint64_t middle = left + width < n ? left + width : n;
            uint64_t right = left + 2 * width < n ? left + 2 * width : n;
            uint64_t i = left, j = middle, k = left;
            // Equal times take the left run first, so file order stays.
            while (i < middle && j < right)
                to[k++] = from[j].time < from[i].time ? from[j++] : from[i++];
            while (i < middle)
                to[k++] = from[i++];
            while (j < right)
                to[k++] = from[j++];
        }
        MatroskaCue *swap = from;
        from = to;
        to = swap;
    }
    if (from != cues)
        memcpy(cues, from, uint64_t{n} * sizeof(MatroskaCue));
}

// Cues read before the first cluster was known: the first cluster gets its
// cue point ahead of them unless the earliest one already names it.
void addFirstClusterCue(MatroskaFile *mf) {
    mf->cuesAwaitFirstCluster = false;
    if (mf->cues.count == 0)
        return;
    uint64_t first = mf->firstClusterPos - mf->segmentDataStart;
    if (mf->cues.items[0].clusterPosition == first)
        return;
    try {
        // Makes room for one more cue. It comes before the move because it can fail, and then the
        // existing entries have not been shifted; the placeholder is overwritten below.
        appendCue(mf, 0, 0, 0, 0);
        memmove(mf->cues.items + 1, mf->cues.items, (mf->cues.count - 1) * sizeof(MatroskaCue));
        mf->cues.items[0] = MatroskaCue{mf->firstClusterTimecode, first, 0, 0};
        // The first cluster's timecode may be later than some cue times, so the order is checked
        // again. The stable sort keeps the new cue ahead of others with the same time.
        sortCues(mf);
    } catch (const ParseError &) {
        clearErrorState(mf);  // the cues stay as they were read
    }
}

}  // namespace mkv

// Exceptions stop here because callers use a C interface. A null file is ignored.
extern "C" void matroskaSeekTo(MatroskaFile *mf, uint64_t time, uint32_t flags) {
    if (!mf)
        return;
    try {
        mkv::seek(mf, time, flags);
    } catch (...) {
        // errorState stays set; frame delivery reports the end of the data
        // until the next seek.
    }
}
