// The C interface of chapters: reading, writing, removing and converting the
// QuickTime chapter track and the Nero chapter list, single chapters of
// either form, and the movie time scale they are measured against.
//
// Titles are text, normally UTF-8, and each form has a byte limit. A title
// longer than its limit is cut before the last whole character that fits,
// so that what is stored is still valid text (a reader that decodes the
// bytes as UTF-8 would otherwise reject the whole list).
#include <cstdint>
#include <cstring>
#include <string>

#include "mp4/mp4.h"
#include "src/capi/guard.h"
#include "src/engine/file.h"
#include "src/util/exception.h"
#include "src/util/owned.h"
#include "src/util/utilities.h"

using namespace mp4::impl;
using namespace mp4::impl::capi;

namespace {

constexpr size_t kRecordTitleLimit = sizeof(MP4ChapterRecord::title) - 1;  // also a chapter sample's
constexpr size_t kNeroTitleLimit = 255;

bool IsContinuationByte(char c)
{
    return (uint8_t(c) & 0xC0) == 0x80;
}

// The number of bytes of `text` (length bytes) to keep under `limit`: all of
// them when they fit, else the limit moved back to the start of the
// character it falls into. A text that is not UTF-8 around the cut (more
// continuation bytes than a character has) is cut at the limit itself.
size_t CutLength(const char* text, size_t length, size_t limit)
{
    if (length <= limit)
        return length;
    size_t cut = limit;
    for (size_t back = 0; back < 3 && cut > 0 && IsContinuationByte(text[cut]); back++)
        cut--;
    return IsContinuationByte(text[cut]) ? limit : cut;
}

// A copy of a caller's title cut to the limit; null stays null (the engine
// then names the chapter by its number).
const char* CutTitle(const char* title, size_t limit, std::string& storage)
{
    if (!title)
        return nullptr;
    size_t length = std::strlen(title);
    storage.assign(title, CutLength(title, length, limit));
    return storage.c_str();
}

// A title read back at the record's limit may end in the first bytes of a
// character that did not fit; those go. Titles with a UTF-16 byte-order mark
// are left as they are.
void TrimCutCharacter(MP4ChapterRecord& record)
{
    uint32_t length = record.titleLength;
    if (length != kRecordTitleLimit)
        return;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(record.title);
    if ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE))
        return;

    // The last lead byte within the final four bytes, and how long its
    // character should be.
    uint32_t lead = length;
    for (uint32_t back = 1; back <= 4 && back <= length; back++) {
        uint8_t c = bytes[length - back];
        if ((c & 0xC0) != 0x80) {
            lead = length - back;
            break;
        }
    }
    if (lead == length)
        return;
    uint8_t c = bytes[lead];
    uint32_t expected = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    if (length - lead >= expected)
        return;
    record.title[lead] = '\0';
    record.titleLength = lead;
}

// The records with every title cut to `limit`, for one form.
MP4ChapterRecord* CopyWithTitlesCut(const MP4ChapterRecord* chapterList, uint32_t chapterCount, size_t limit)
{
    if (chapterCount == 0)
        return nullptr;
    auto* copy = static_cast<MP4ChapterRecord*>(MP4Malloc(sizeof(MP4ChapterRecord) * size_t(chapterCount)));
    for (uint32_t i = 0; i < chapterCount; i++) {
        const MP4ChapterRecord& from = chapterList[i];
        MP4ChapterRecord& to = copy[i];
        size_t length = CutLength(from.title, strnlen(from.title, kRecordTitleLimit), limit);
        std::memcpy(to.title, from.title, length);
        to.title[length] = '\0';
        to.titleLength = uint32_t(length);
        to.duration = from.duration;
    }
    return copy;
}

// One form written by the engine from a copy with that form's titles.
MP4ChapterKind StoreForm(MP4File& file, const MP4ChapterRecord* chapterList, uint32_t chapterCount, MP4ChapterKind kind)
{
    size_t limit = kind == MP4ChapterKindNero ? kNeroTitleLimit : kRecordTitleLimit;
    MP4Block<MP4ChapterRecord> copy(CopyWithTitlesCut(chapterList, chapterCount, limit));
    return file.StoreChapters(copy.get(), chapterCount, kind);
}

// Replaces the chapters of `kind`. Both forms are written one after the
// other (Nero first), each from titles cut to its own limit; the result is
// the same as writing them together.
MP4ChapterKind StoreChapters(MP4File& file, const MP4ChapterRecord* chapterList, uint32_t chapterCount,
                             MP4ChapterKind kind)
{
    if (kind == MP4ChapterKindNero || kind == MP4ChapterKindQuickTime)
        return StoreForm(file, chapterList, chapterCount, kind);
    if (kind != MP4ChapterKindAny)
        return file.StoreChapters(chapterList, chapterCount, kind);  // stores nothing

    bool nero = StoreForm(file, chapterList, chapterCount, MP4ChapterKindNero) == MP4ChapterKindNero;
    bool quickTime = StoreForm(file, chapterList, chapterCount, MP4ChapterKindQuickTime) == MP4ChapterKindQuickTime;
    if (nero && quickTime)
        return MP4ChapterKindAny;
    return nero ? MP4ChapterKindNero : quickTime ? MP4ChapterKindQuickTime : MP4ChapterKindNone;
}

}  // namespace

extern "C" {

void MP4AddChapter(MP4FileRef hFile, MP4TrackId chapterTrackId, MP4Duration chapterDuration, const char* chapterTitle)
{
    WithFileVoid(hFile, "MP4AddChapter", [&](MP4File& file) {
        std::string title;
        file.AddChapter(chapterTrackId, chapterDuration, CutTitle(chapterTitle, kRecordTitleLimit, title));
    });
}

void MP4AddNeroChapter(MP4FileRef hFile, MP4Timestamp chapterStart, const char* chapterTitle)
{
    WithFileVoid(hFile, "MP4AddNeroChapter", [&](MP4File& file) {
        std::string title;
        file.AppendNeroChapter(chapterStart, CutTitle(chapterTitle, kNeroTitleLimit, title));
    });
}

MP4ChapterKind MP4ConvertChapters(MP4FileRef hFile, MP4ChapterKind toChapterType)
{
    // Converted through the interface's own store, so that QuickTime titles
    // going into the shorter Nero entries are cut as every other title is.
    return WithFile(hFile, "MP4ConvertChapters", MP4ChapterKindNone,
                    [&](MP4File& file) { return file.ConvertChapters(toChapterType, StoreChapters); });
}

MP4ChapterKind MP4DeleteChapters(MP4FileRef hFile, MP4ChapterKind chapterType, MP4TrackId chapterTrackId)
{
    return WithFile(hFile, "MP4DeleteChapters", MP4ChapterKindNone,
                    [&](MP4File& file) { return file.RemoveChapters(chapterType, chapterTrackId); });
}

MP4ChapterKind MP4GetChapters(MP4FileRef hFile, MP4ChapterRecord** chapterList, uint32_t* chapterCount,
                              MP4ChapterKind fromChapterType)
{
    if (!chapterList || !chapterCount)
        return MP4ChapterKindNone;
    return WithFile(hFile, "MP4GetChapters", MP4ChapterKindNone, [&](MP4File& file) {
        MP4ChapterKind found = file.GetChapters(chapterList, chapterCount, fromChapterType);
        for (uint32_t i = 0; *chapterList && i < *chapterCount; i++)
            TrimCutCharacter((*chapterList)[i]);
        return found;
    });
}

MP4ChapterKind MP4SetChapters(MP4FileRef hFile, const MP4ChapterRecord* chapterList, uint32_t chapterCount,
                              MP4ChapterKind toChapterType)
{
    // A count without records to go with it is refused before anything is removed.
    if (!chapterList && chapterCount)
        return MP4ChapterKindNone;
    return WithFile(hFile, "MP4SetChapters", MP4ChapterKindNone,
                    [&](MP4File& file) { return StoreChapters(file, chapterList, chapterCount, toChapterType); });
}

void MP4ChangeMovieTimeScale(MP4FileRef hFile, uint32_t value)
{
    WithFileVoid(hFile, "MP4ChangeMovieTimeScale", [&](MP4File& file) { file.RescaleMovieTimeScale(value); });
}

}  // extern "C"
