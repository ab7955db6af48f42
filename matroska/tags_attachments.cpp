// Tags (targets and name-value pairs) and attachments (where each attached
// file's bytes lie; the bytes themselves are never read).
#include "matroska/matroska_internal.h"

#include <cstring>

namespace mkv {

namespace {

// Turns each UID child into one target whose type says what the UID refers to: 0 a track, 1 a
// chapter, 2 an attachment, 3 an edition. The default case returns from the lambda itself, so an
// unknown child is skipped without adding a target.
void parseTargets(MatroskaFile *mf, uint64_t size, MatroskaTagEntry &tag) {
    forEachChild(mf, size, [&](uint32_t childId, uint64_t childSize) {
        uint32_t type;
        switch (childId) {
        case id::TagTrackUID: type = 0; break;
        case id::TagChapterUID: type = 1; break;
        case id::TagAttachmentUID: type = 2; break;
        case id::TagEditionUID: type = 3; break;
        default: skipBytes(mf, childSize); return;
        }
        // The UID is read before the target is appended, so a read that fails leaves no
        // half-filled target in the list.
        uint64_t uid = readUInt(mf, childSize);
        MatroskaTagTarget *target = appendItem(mf, tag.targets);
        target->uid = uid;
        target->type = type;
    });
}

void parseSimpleTag(MatroskaFile *mf, uint64_t size, MatroskaTagEntry &tag) {
    // This pointer must stay valid through the whole loop below. It does because nothing in the
    // loop appends to tag.simpleTags: nested simple tags are skipped, not parsed.
    MatroskaSimpleTag *simple = appendItem(mf, tag.simpleTags);
    // Every stored simple tag has both a name and a value: one that lacks
    // either, or that an error interrupts, is taken out again.
    auto dropIncomplete = [&] {
        if (simple->name && simple->value)
            return;
        release(mf, simple->name);
        release(mf, simple->value);
        // The incomplete item is the last one in the list, so lowering the count is enough to
        // remove it.
        --tag.simpleTags.count;
    };
    try {
        forEachChild(mf, size, [&](uint32_t childId, uint64_t childSize) {
            switch (childId) {
            case id::TagName: readFirstText(mf, childSize, simple->name); break;
            case id::TagString: readFirstText(mf, childSize, simple->value); break;
            case id::TagLanguage: readLanguage(mf, childSize, simple->language); break;
            case id::TagDefault: simple->isDefault = readUInt(mf, childSize) != 0; break;
            default: skipBytes(mf, childSize); break;  // TagBinary, nested SimpleTag, ...
            }
        });
    } catch (const ParseError &) {
        release(mf, simple->name);
        release(mf, simple->value);
        --tag.simpleTags.count;
        throw;
    }
    dropIncomplete();
}

void parseTag(MatroskaFile *mf, uint64_t size) {
    // The entry is appended before its children are read, so whatever was read before an error
    // hangs on mf->tags, where releaseTag can free it.
    MatroskaTagEntry &tag = *appendItem(mf, mf->tags);
    forEachChild(mf, size, [&](uint32_t childId, uint64_t childSize) {
        switch (childId) {
        case id::Targets: parseTargets(mf, childSize, tag); break;
        case id::SimpleTag: parseSimpleTag(mf, childSize, tag); break;
        default: skipBytes(mf, childSize); break;
        }
    });
}

// An attachment's text goes through a buffer of its own first; a copy that
// cannot be allocated leaves the field empty instead of failing the section.
char *copyText(MatroskaFile *mf, uint64_t size) {
    // The extra byte holds the terminator. Only the text's real length is then allocated: "abc"
    // takes 4 bytes, whatever the size of the buffer.
    char buffer[limit::textBytes + 1];
    readString(mf, size, buffer, sizeof buffer);
    size_t length = strlen(buffer) + 1;
    auto *text = static_cast<char *>(allocate(mf, length));
    if (text)
        memcpy(text, buffer, length);
    return text;
}

void parseAttachment(MatroskaFile *mf, uint64_t size) {
    MatroskaAttachment found{};
    // The texts are held by these owners until the attachment is stored, so an error or the early
    // return below frees them.
    Owned name(mf), description(mf), mimeType(mf);
    forEachChild(mf, size, [&](uint32_t childId, uint64_t childSize) {
        switch (childId) {
        case id::FileData:
            // The position must be taken before the skip, while the stream still stands at the
            // first byte of the data.
            found.position = readPosition(mf);
            found.length = childSize;
            skipBytes(mf, childSize);
            break;
        case id::FileUID: found.uid = readUInt(mf, childSize); break;
        case id::FileName: name.reset(copyText(mf, childSize)); break;
        case id::FileDescription: description.reset(copyText(mf, childSize)); break;
        case id::FileMimeType: mimeType.reset(copyText(mf, childSize)); break;
        default: skipBytes(mf, childSize); break;
        }
    });
    // Zero can only mean that no FileData was seen, since an element's data lies behind its own
    // header and so never at position 0.
    if (found.position == 0)
        return;  // nothing attached
    // The slot is appended before any text is taken from its owner. If appending raises an error,
    // the owners still free the texts.
    MatroskaAttachment *stored = appendItem(mf, mf->attachments);
    *stored = found;
    stored->name = static_cast<char *>(name.take());
    stored->description = static_cast<char *>(description.take());
    stored->mimeType = static_cast<char *>(mimeType.take());
}

}  // namespace

void parseTags(MatroskaFile *mf, uint64_t size) {
    mf->sectionMarks |= markTags;
    forEachChild(mf, size, id::Tag, [&](uint64_t childSize) { parseTag(mf, childSize); });
}

void parseAttachments(MatroskaFile *mf, uint64_t size) {
    mf->sectionMarks |= markAttachments;
    forEachChild(mf, size, id::AttachedFile, [&](uint64_t childSize) { parseAttachment(mf, childSize); });
}

// Frees what the entry points to, not the entry itself. The strings go first because they are
// reached through the items array. Simple tags removed during parsing lie beyond the count, so
// their strings are not released twice.
void releaseTag(MatroskaFile *mf, MatroskaTagEntry *tag) {
    for (uint32_t i = 0; i < tag->simpleTags.count; ++i) {
        release(mf, tag->simpleTags.items[i].name);
        release(mf, tag->simpleTags.items[i].value);
    }
    release(mf, tag->simpleTags.items);
    release(mf, tag->targets.items);
}

}  // namespace mkv
