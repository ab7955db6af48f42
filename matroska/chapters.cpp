// Chapters: one record per edition, with its chapter atoms nested below it.
#include "matroska/matroska_internal.h"

namespace mkv {

namespace {

// The record is appended at the first child that matters, so an element holding none of the three
// leaves the array as it was. A call adds at most one display, and it is still the last item when
// the call ends, so lowering the count takes back exactly that record.
void parseDisplay(MatroskaFile *mf, uint64_t size, MatroskaChapter &chapter) {
    MatroskaChapterDisplay *display = nullptr;
    try {
        forEachChild(mf, size, [&](uint32_t childId, uint64_t childSize) {
            if (childId != id::ChapString && childId != id::ChapLanguage && childId != id::ChapCountry) {
                skipBytes(mf, childSize);
                return;
            }
            if (!display)
                display = appendItem(mf, chapter.displays);
            if (childId == id::ChapString)
                readFirstText(mf, childSize, display->string);
            else
                readLanguage(mf, childSize, childId == id::ChapLanguage ? display->language : display->country);
        });
    } catch (const ParseError &) {
        // A display is never left without its string.
        if (display && !display->string)
            --chapter.displays.count;
        // The failure still goes on to the caller. A display that already has its string stays
        // counted, so releaseChapter will find the string and free it.
        throw;
    }
    if (display && !display->string)
        --chapter.displays.count;
}

// A command is kept only if it carries data: one with just a time is taken back at the end by
// lowering the count.
void parseCommand(MatroskaFile *mf, uint64_t size, MatroskaChapterProcess &process) {
    MatroskaChapterCommand *command = nullptr;
    forEachChild(mf, size, [&](uint32_t childId, uint64_t childSize) {
        if (childId != id::ChapProcessTime && childId != id::ChapProcessData) {
            skipBytes(mf, childSize);
            return;
        }
        if (!command)
            command = appendItem(mf, process.commands);
        if (childId == id::ChapProcessTime) {
            command->time = static_cast<uint32_t>(readUInt(mf, childSize));
        } else if (command->data) {
            // The first data wins. Overwriting the pointer would lose the earlier text, which
            // releaseChapter can reach only through this field.
            skipBytes(mf, childSize);
        } else {
            command->data = readText(mf, childSize);
            // The recorded length is capped at limit::textBytes, so a larger element is never
            // described by its full size.
            command->size = static_cast<uint32_t>(childSize < limit::textBytes ? childSize : limit::textBytes);
        }
    });
    // With no data there is no text to free, so lowering the count is enough.
    if (command && !command->data)
        --process.commands.count;
}

// A process survives only if at least one of its commands did. Codec id and private data alone are
// not enough, whatever order the children come in.
void parseProcess(MatroskaFile *mf, uint64_t size, MatroskaChapter &chapter) {
    MatroskaChapterProcess *process = nullptr;
    // The process record may move when the array grows; keep its index.
    uint32_t index = 0;
    forEachChild(mf, size, [&](uint32_t childId, uint64_t childSize) {
        if (childId != id::ChapProcessCodecID && childId != id::ChapProcessPrivate &&
            childId != id::ChapProcessCommand) {
            skipBytes(mf, childSize);
            return;
        }
        if (!process) {
            process = appendItem(mf, chapter.processes);
            index = chapter.processes.count - 1;
        }
        process = &chapter.processes.items[index];
        switch (childId) {
        case id::ChapProcessCodecID: process->codecId = static_cast<uint32_t>(readUInt(mf, childSize)); break;
        case id::ChapProcessPrivate:
            if (process->privateData) {
                skipBytes(mf, childSize);
            } else {
                process->privateData = readText(mf, childSize);
                process->privateSize = static_cast<uint32_t>(childSize < limit::textBytes ? childSize : limit::textBytes);
            }
            break;
        default: parseCommand(mf, childSize, *process); break;
        }
    });
    if (process && chapter.processes.items[index].commands.count == 0) {
        MatroskaChapterProcess &empty = chapter.processes.items[index];
        // Once the count is lowered releaseChapter no longer sees this record, so what it owns has
        // to be released first. The command array can be allocated even with a count of zero,
        // because parseCommand may append a record and then take it back.
        release(mf, empty.privateData);
        release(mf, empty.commands.items);
        --chapter.processes.count;
    }
}

void parseChapterTrack(MatroskaFile *mf, uint64_t size, MatroskaChapter &chapter) {
    forEachChild(mf, size, id::ChapterTrackNumber, [&](uint64_t childSize) {
        uint64_t number = readUInt(mf, childSize);
        *appendItem(mf, chapter.tracks) = number;
    });
}

// Calls itself for atoms within atoms. The parent is either an edition or another atom, as both
// are MatroskaChapter records with a children array.
void parseChapterAtom(MatroskaFile *mf, uint64_t size, MatroskaChapter &parent, int depth) {
    // Each level is a call of its own: the depth is bounded so that a file
    // cannot run the stack out.
    if (depth > limit::maxChapterDepth)
        raiseError(mf, "Chapter atoms nested deeper than %d levels", limit::maxChapterDepth);
    // The record stays in place while its children are read: only its own
    // arrays grow meanwhile, never the parent's.
    MatroskaChapter &chapter = *appendItem(mf, parent.children);
    // Set before the children are read, so that a chapter without the flag counts as enabled and
    // an explicit zero can still turn it off.
    chapter.enabled = 1;

    forEachChild(mf, size, [&](uint32_t childId, uint64_t childSize) {
        switch (childId) {
        case id::ChapterUID: chapter.uid = readUInt(mf, childSize); break;
        case id::ChapterTimeStart: chapter.start = readUInt(mf, childSize); break;
        case id::ChapterTimeEnd: chapter.end = readUInt(mf, childSize); break;
        case id::ChapterFlagHidden: chapter.hidden = readUInt(mf, childSize) != 0; break;
        case id::ChapterFlagEnabled: chapter.enabled = readUInt(mf, childSize) != 0; break;
        case id::ChapterSegmentUID:
            // The field is filled only from an element of exactly 16 bytes; any other length is
            // passed over and the field keeps what it had.
            if (childSize == 16)
                readBytes(mf, chapter.segmentUid, 16);
            else
                skipBytes(mf, childSize);
            break;
        case id::ChapterTrack: parseChapterTrack(mf, childSize, chapter); break;
        case id::ChapterDisplay: parseDisplay(mf, childSize, chapter); break;
        case id::ChapProcess: parseProcess(mf, childSize, chapter); break;
        case id::ChapterAtom: parseChapterAtom(mf, childSize, chapter, depth + 1); break;
        default: skipBytes(mf, childSize); break;
        }
    });
    // Trimming waits until all children are read, since until then any of them may append to these
    // arrays.
    trimItems(mf, chapter.tracks);
    trimItems(mf, chapter.displays);
    trimItems(mf, chapter.children);
}

// An edition is stored as a MatroskaChapter whose children are its top-level atoms, which lets
// parseChapterAtom and releaseChapter treat it like any other parent.
void parseEdition(MatroskaFile *mf, uint64_t size) {
    MatroskaChapter &edition = *appendItem(mf, mf->chapters);
    forEachChild(mf, size, [&](uint32_t childId, uint64_t childSize) {
        switch (childId) {
        // Atoms directly below an edition are level 1; each nested level adds one until
        // limit::maxChapterDepth is passed.
        case id::ChapterAtom: parseChapterAtom(mf, childSize, edition, 1); break;
        case id::EditionUID: edition.uid = readUInt(mf, childSize); break;
        case id::EditionFlagHidden: edition.hidden = readUInt(mf, childSize) != 0; break;
        case id::EditionFlagDefault: edition.isDefault = readUInt(mf, childSize) != 0; break;
        case id::EditionFlagOrdered: edition.ordered = readUInt(mf, childSize) != 0; break;
        default: skipBytes(mf, childSize); break;
        }
    });
}

}  // namespace

void parseChapters(MatroskaFile *mf, uint64_t size) {
    mf->sectionMarks |= markChapters;
    forEachChild(mf, size, id::EditionEntry, [&](uint64_t childSize) { parseEdition(mf, childSize); });
}

// Frees what the record owns, innermost first, but not the record itself, which lies in an array
// belonging to the caller or the parent.
void releaseChapter(MatroskaFile *mf, MatroskaChapter *chapter) {
    for (uint32_t i = 0; i < chapter->displays.count; ++i)
        release(mf, chapter->displays.items[i].string);
    release(mf, chapter->displays.items);
    release(mf, chapter->tracks.items);
    for (uint32_t i = 0; i < chapter->processes.count; ++i) {
        MatroskaChapterProcess &process = chapter->processes.items[i];
        release(mf, process.privateData);
        for (uint32_t j = 0; j < process.commands.count; ++j)
            release(mf, process.commands.items[j].data);
        release(mf, process.commands.items);
    }
    release(mf, chapter->processes.items);
    // The children must go before the array that holds them, because their own pointers are read
    // from it.
    for (uint32_t i = 0; i < chapter->children.count; ++i)
        releaseChapter(mf, &chapter->children.items[i]);
    release(mf, chapter->children.items);
}

}  // namespace mkv
