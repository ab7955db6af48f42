// MP4File: chapters in their two forms.
//
// A QuickTime chapter track is a disabled text track, referenced from a video
// or sound track through "tref.chap", with one sample per chapter: a 16-bit
// title length, the title and a 12-byte "encd" box; the sample's duration is
// the chapter's length. A Nero chapter list is "moov.udta.chpl": a start time
// (units of 100 ns) and a title of at most 255 bytes per chapter. Both read
// into, and are written from, one list of MP4ChapterRecord (milliseconds).
#include <strings.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "mp4/mp4.h"
#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/engine/track.h"
#include "src/util/array.h"
#include "src/util/exception.h"
#include "src/util/log.h"
#include "src/util/owned.h"
#include "src/util/utilities.h"

namespace mp4::impl {

namespace {

// One millisecond is 10000000 / 1000 = 10000 of these units. StoreChapters multiplies by that
// factor and GetChapters converts back, so both must use this one constant.
constexpr uint32_t kNeroTimeScale = 10000000;  // 100 ns units
// Leaves one byte of the record's title array for the terminating NUL.
constexpr size_t kMaxRecordTitle = sizeof(MP4ChapterRecord::title) - 1;
constexpr size_t kMaxNeroTitle = 255;

// The box after a QuickTime chapter title: size 12, "encd", 00 00 01 00.
constexpr uint8_t kEncdBox[12] = {0x00, 0x00, 0x00, 0x0C, 'e', 'n', 'c', 'd', 0x00, 0x00, 0x01, 0x00};

// Removal goes through the parent atom; an atom without a parent is left as it is.
void DetachAndDestroy(MP4Atom* pAtom)
{
    if (MP4Atom* pParent = pAtom->GetParentAtom())
        MP4File::DestroyChildAtom(pParent, pAtom);
}

// A record's title up to its NUL, never past the record's own bytes.
void CopyRecordTitle(const MP4ChapterRecord& record, char (&title)[sizeof(MP4ChapterRecord::title)])
{
    // The search stops one byte short of the array, so a title that fills it without a NUL loses
    // its last byte and the copy still ends in a NUL.
    size_t length = strnlen(record.title, kMaxRecordTitle);
    std::memcpy(title, record.title, length);
    title[length] = '\0';
}

// The text needs no terminator, since length alone says where it ends; anything past
// kMaxRecordTitle is cut off. titleLength excludes the NUL. If the text has a zero byte inside,
// titleLength still counts the bytes after it, whereas CopyRecordTitle stops there.
void SetRecordTitle(MP4ChapterRecord& record, const char* text, size_t length)
{
    length = std::min(length, kMaxRecordTitle);
    if (length)
        std::memcpy(record.title, text, length);
    record.title[length] = '\0';
    record.titleLength = uint32_t(length);
}

// Every chapter is one sample of the chapter track, so the samples must fit
// in the file that holds them: a count no larger than its bytes, sizes that
// add up to no more than them. A damaged size table (one shared size and a
// count of billions) would otherwise make a list of records far larger than
// the file before the first sample is read. The sizes are summed only until
// they pass the file's size.
void CheckChapterSamplesFit(MP4File& file, MP4Track& track, uint32_t count)
{
    // The file that holds sample 1 stands for the whole track here; its size is the limit for both
    // tests below.
    File* sampleFile = track.GetSampleFile(1);
    if (sampleFile == MP4Track::InaccessibleFile())
        return;  // reading the first sample fails with its own message
    uint64_t fileSize = file.GetSize(sampleFile);
    // The count needs its own test because samples of size 0 would keep the sum at 0 whatever
    // their number. It also rejects a huge count without entering the loop.
    bool fits = count <= fileSize;
    uint64_t total = 0;
    for (uint32_t sampleId = 1; fits && sampleId <= count; sampleId++) {
        total += track.GetSampleSize(sampleId);
        // With a file of 1000 bytes and a shared size of 400, the totals run 400, 800, 1200 and
        // the loop ends at the third sample, however large the count is.
        fits = total <= fileSize;
    }
    if (!fits)
        THROW_EXCEPTION("chapter track of " + std::to_string(count) + " samples does not fit in the file (" +
                        std::to_string(fileSize) + " bytes)");
}

}  // namespace

// ---- Writing the two forms -------------------------------------------------------------------

uint32_t MP4File::AddChapterTrack(uint32_t refTrackId, uint32_t timeScale)
{
    FindTrackIndex(refTrackId);
    // A time scale of 0 means "use the reference track's". The durations later given to AddChapter
    // are in the scale chosen here.
    if (timeScale == 0)
        timeScale = GetTrackTimeScale(refTrackId);

    uint32_t chapterTrackId = AddTrack("text", timeScale);

    InsertChildAtom(FindTrackAtom(chapterTrackId, "mdia.minf"), "gmhd", 0);
    AddChildAtom(MakeTrackName(chapterTrackId, "mdia.minf.stbl.stsd"), "text");
    MP4Property* pEntryCount = nullptr;
    FindIntegerProperty(MakeTrackName(chapterTrackId, "mdia.minf.stbl.stsd.entryCount"), &pEntryCount);
    AdjustCount(pEntryCount);
    AddChildAtom(MakeTrackName(chapterTrackId, "mdia.minf.gmhd"), "text");

    // In movie, in preview, in poster; not enabled: players list it as
    // chapters rather than play it as text.
    SetTrackIntegerValue(chapterTrackId, "tkhd.flags", 14);

    // The reference is stored in the video or sound track and points at the chapter track.
    // FindChapterTrack relies on it: a text track that no track refers to this way is not taken
    // for chapters.
    LinkTrackReference("tref.chap", chapterTrackId, refTrackId);
    return chapterTrackId;
}

// Builds one chapter sample in a local buffer and appends it to the track, so chapters must be
// added in playing order. The duration is in the chapter track's time scale. A null title is
// replaced by a numbered one, while an empty title stays empty.
void MP4File::AddChapter(uint32_t chapterTrackId, uint64_t duration, const char* title)
{
    if (chapterTrackId == 0)
        THROW_EXCEPTION("No chapter track given");

    // Must hold the 2 length bytes, kMaxRecordTitle bytes of title and the 12-byte box. If the
    // title array of MP4ChapterRecord grows, this size has to grow too.
    uint8_t sample[1040] = {};
    char* text = reinterpret_cast<char*>(sample + 2);
    size_t length;
    if (title) {
        length = std::min(std::strlen(title), kMaxRecordTitle);
        std::memcpy(text, title, length);
    } else {
        // The number is one more than the samples already in the track, so the first chapter
        // becomes "Chapter 001". The padding is a minimum width: the thousandth is "Chapter 1000".
        int written =
            std::snprintf(text, kMaxRecordTitle + 1, "Chapter %03d", int(GetTrackNumberOfSamples(chapterTrackId) + 1));
        // snprintf returns a negative value on failure, which would turn into a huge size_t; it is
        // raised to 0 before the cast.
        length = std::min(size_t(std::max(written, 0)), kMaxRecordTitle);
    }
    // The length is written high byte first: a title of 300 bytes gives 0x01, 0x2C. GetChapters
    // reads it back in the same order.
    sample[0] = uint8_t(length >> 8);
    sample[1] = uint8_t(length);
    // The box starts right after the last title byte, so the title is stored without a NUL. A
    // 5-byte title makes a sample of 2 + 5 + 12 = 19 bytes.
    std::memcpy(sample + 2 + length, kEncdBox, sizeof(kEncdBox));

    WriteSample(chapterTrackId, sample, uint32_t(length + 2 + sizeof(kEncdBox)), duration, 0, true);
}

// Adds one row to the chapter list: the count, the start times and the titles are separate
// properties that have to grow together. The start time is in kNeroTimeScale units, and the rows
// are kept in call order, not sorted.
void MP4File::AppendNeroChapter(uint64_t startTime, const char* title)
{
    MP4Atom* pChplAtom = FindAtom("moov.udta.chpl");
    // The first chapter added to a file without a list creates the atom, along with any missing
    // parent on the path.
    if (!pChplAtom)
        pChplAtom = AddDescendantAtoms(FindAtom(nullptr), "moov.udta.chpl");

    MP4IntegerProperty* pCount = FindIntegerField(pChplAtom, "chpl.chaptercount");
    ASSERT(pCount);
    AdjustCount(pCount);

    // The zeroed extra byte keeps the text terminated when a title is cut at 255 bytes.
    char text[kMaxNeroTitle + 1] = {};
    if (title)
        std::memcpy(text, title, std::min(std::strlen(title), kMaxNeroTitle));
    else
        std::snprintf(text, sizeof(text), "Chapter %03d", int(pCount->GetValue()));

    MP4Property* pStart = FindIntegerField(pChplAtom, "chpl.chapters.starttime");
    MP4Property* pTitle = FindStringField(pChplAtom, "chpl.chapters.title");
    if (!pStart || !pTitle)
        return;
    MP4IntegerProperty* pStarts = static_cast<MP4IntegerProperty*>(pStart);
    MP4StringProperty* pTitles = static_cast<MP4StringProperty*>(pTitle);
    pStarts->InsertValue(startTime, pStarts->GetCount());
    // The title goes in the row just past the old end, the counterpart of the start time inserted
    // above.
    uint32_t row = pTitles->GetCount();
    pTitles->SetCount(row + 1);
    pTitles->SetValue(text, row);
}

// ---- Finding the chapter track ------------------------------------------------------------------

uint32_t MP4File::FindChapterReferenceTrack(uint32_t chapterTrackId, char* trackName, size_t trackNameSize)
{
    for (uint32_t i = 0; i < m_pTracks.Size(); i++) {
        uint32_t trackId = m_pTracks[i]->GetId();
        const char* refPath = MakeTrackName(trackId, "tref.chap");
        if (FindTrackReferenceEntry(refPath, chapterTrackId) == 0)
            continue;
        if (trackName) {
            // trackNameSize counts the characters without the NUL, so the caller's buffer must be
            // one byte larger. RemoveChapters passes sizeof(refPath) - 1 for this reason.
            size_t length = std::min(std::strlen(refPath), trackNameSize);
            std::memcpy(trackName, refPath, length);
            trackName[length] = '\0';
        }
        return trackId;
    }
    return 0;
}

// Picks the first text track that another lookup confirms as the target of a chapter reference;
// being of type "text" is not enough, as such a track may hold ordinary text. Returns 0 if none
// qualifies.
uint32_t MP4File::FindChapterTrack(char* trackName, size_t trackNameSize)
{
    for (uint32_t i = 0; i < m_pTracks.Size(); i++) {
        const char* type = m_pTracks[i]->GetType();
        if (!type || strcasecmp(type, "text") != 0)
            continue;
        uint32_t trackId = m_pTracks[i]->GetId();
        if (FindChapterReferenceTrack(trackId, trackName, trackNameSize))
            return trackId;
    }
    return 0;
}

// ---- Reading ----------------------------------------------------------------------------------------

MP4ChapterKind MP4File::GetChapters(MP4ChapterRecord** chapterList, uint32_t* chapterCount, MP4ChapterKind fromKind)
{
    *chapterList = nullptr;
    *chapterCount = 0;

    if (fromKind == MP4ChapterKindAny || fromKind == MP4ChapterKindQuickTime) {
        uint32_t chapterTrackId = FindChapterTrack();
        // A chapter track without samples counts as no chapters: with MP4ChapterKindAny the search
        // then goes on to the Nero list.
        uint32_t count = chapterTrackId ? GetTrackNumberOfSamples(chapterTrackId) : 0;
        if (count) {
            MP4Track* pTrack = GetTrack(chapterTrackId);
            uint32_t timeScale = pTrack->GetMediaTimeScale();
            // Has to come before the allocation, whose size depends on the count read from the
            // file.
            CheckChapterSamplesFit(*this, *pTrack, count);
            // The block owns the records until release(), so an exception while reading a sample
            // frees them and the caller's list stays null.
            MP4Block<MP4ChapterRecord> records = MP4AllocBlock<MP4ChapterRecord>(count);
            std::memset(records.get(), 0, sizeof(MP4ChapterRecord) * size_t(count));
            for (uint32_t i = 0; i < count; i++) {
                uint32_t sampleSize = 0;
                uint64_t duration = 0;
                uint8_t* pSample = nullptr;
                pTrack->ReadSample(i + 1, &pSample, &sampleSize);
                // Takes over the buffer that ReadSample returned, so it is freed at the end of
                // each pass.
                MP4Block<> sample(pSample);
                pTrack->GetSampleTimes(i + 1, nullptr, &duration);
                size_t length = 0;
                // The stored length is limited to the bytes that follow it: a 10-byte sample
                // claiming 300 gives a title of 8 bytes. A sample shorter than 2 bytes has no
                // length field and gives an empty title.
                if (sampleSize >= 2)
                    length = std::min(size_t(uint32_t(pSample[0]) << 8 | pSample[1]), size_t(sampleSize - 2));
                SetRecordTitle(records.get()[i], length ? reinterpret_cast<const char*>(pSample + 2) : "", length);
                // Converts from the track's media time scale to milliseconds: 90000 at a scale of
                // 45000 becomes 2000.
                records.get()[i].duration = MP4ConvertTime(duration, timeScale, 1000);
            }
            *chapterList = records.release();
            *chapterCount = count;
            return MP4ChapterKindQuickTime;
        }
    }

    // Only MP4ChapterKindAny and MP4ChapterKindNero go on to the Nero list; a kind outside the
    // known ones ends here with an empty result.
    if (fromKind == MP4ChapterKindQuickTime || (fromKind != MP4ChapterKindAny && fromKind != MP4ChapterKindNero))
        return MP4ChapterKindNone;

    MP4Atom* pChplAtom = FindAtom("moov.udta.chpl");
    if (!pChplAtom)
        return MP4ChapterKindNone;

    const char* fileName = GetLogName();
    MP4Property* pCountProperty = FindIntegerField(pChplAtom, "chpl.chaptercount");
    if (!pCountProperty) {
        globalLog.printWarning("%s: \"%s\": Nero chapter count does not exist", "GetChapters", fileName);
        return MP4ChapterKindNone;
    }
    uint32_t count = uint32_t(static_cast<MP4IntegerProperty*>(pCountProperty)->GetValue());
    if (count == 0) {
        globalLog.printWarning("%s: \"%s\": No Nero chapters available", "GetChapters", fileName);
        return MP4ChapterKindNone;
    }
    if (!FindFieldOfKind(pChplAtom, "chpl.chapters", TableProperty, TableProperty)) {
        globalLog.printWarning("%s: \"%s\": Nero chapter list does not exist", "GetChapters", fileName);
        return MP4ChapterKindNone;
    }
    MP4Property* pStart = FindIntegerField(pChplAtom, "chpl.chapters.starttime");
    if (!pStart) {
        globalLog.printWarning("%s: \"%s\": List of Chapter starttimes does not exist", "GetChapters", fileName);
        return MP4ChapterKindNone;
    }
    MP4Property* pTitle = FindStringField(pChplAtom, "chpl.chapters.title");
    if (!pTitle) {
        globalLog.printWarning("%s: \"%s\": List of Chapter titles does not exist", "GetChapters", fileName);
        return MP4ChapterKindNone;
    }
    MP4IntegerProperty* pStarts = static_cast<MP4IntegerProperty*>(pStart);
    MP4StringProperty* pTitles = static_cast<MP4StringProperty*>(pTitle);
    // The count field and the two columns are separate properties and may disagree, so only rows
    // present in all of them are read.
    count = std::min({count, pStarts->GetCount(), pTitles->GetCount()});
    if (count == 0)
        return MP4ChapterKindNone;

    // A Nero list stores starts but no lengths, so the last chapter has to be closed by the end of
    // the movie.
    uint64_t movieEnd = MP4ConvertTime(GetDuration(), GetMovieTimeScale(), 1000);
    MP4ChapterRecord* records = static_cast<MP4ChapterRecord*>(MP4Malloc(sizeof(MP4ChapterRecord) * size_t(count)));
    std::memset(records, 0, sizeof(MP4ChapterRecord) * size_t(count));
    // The first chapter starts at 0 whatever its stored start. Each lasts
    // until the next one starts; starts that do not ascend give a chapter of
    // length 0 rather than a length that wraps around.
    uint64_t previousEnd = 0;
    for (uint32_t i = 0; i < count; i++) {
        const char* title = pTitles->GetValue(i);
        SetRecordTitle(records[i], title ? title : "", title ? std::strlen(title) : 0);
        // With starts of 0, 5000 and 3000 ms and a movie of 10000 ms, the ends are 5000, 3000 and
        // 10000, and the durations come out as 5000, 0 and 5000.
        uint64_t end = i + 1 < count ? MP4ConvertTime(pStarts->GetValue(i + 1), kNeroTimeScale, 1000) : movieEnd;
        records[i].duration = end > previousEnd ? end - previousEnd : 0;
        // Never moves back, so a start that is too early does not lengthen the chapter after it,
        // and the durations add up to no more than the latest end.
        previousEnd = std::max(previousEnd, end);
    }
    *chapterList = records;
    *chapterCount = count;
    return MP4ChapterKindNero;
}

// ---- Storing, removing and converting -------------------------------------------------------------

MP4ChapterKind MP4File::StoreChapters(const MP4ChapterRecord* chapterList, uint32_t chapterCount, MP4ChapterKind toKind)
{
    // Clears the old chapters of the requested kind first; otherwise AppendNeroChapter would add
    // to the existing list. A form that was not asked for stays in the file.
    RemoveChapters(toKind, 0);

    MP4ChapterKind result = MP4ChapterKindNone;
    char title[sizeof(MP4ChapterRecord::title)];
    if (toKind == MP4ChapterKindAny || toKind == MP4ChapterKindNero) {
        result = MP4ChapterKindNero;
        uint64_t startTime = 0;
        for (uint32_t i = 0; i < chapterCount; i++) {
            CopyRecordTitle(chapterList[i], title);
            // Each chapter starts at the sum of the earlier durations: 5000 ms and 3000 ms give
            // starts of 0 and 50000000. The last duration only moves startTime and is not stored
            // in this form.
            AppendNeroChapter(startTime, title);
            uint64_t length;
            // On overflow the start sticks at the largest value instead of wrapping to a small
            // one. From there, adding any further nonzero length overflows again and keeps it
            // there.
            if (__builtin_mul_overflow(chapterList[i].duration, uint64_t(kNeroTimeScale / 1000), &length) ||
                __builtin_add_overflow(startTime, length, &startTime))
                startTime = UINT64_MAX;
        }
    }
    if (toKind != MP4ChapterKindAny && toKind != MP4ChapterKindQuickTime)
        return result;

    uint32_t refTrackId = 0;
    // Takes the first video or sound track in file order, whichever comes first. Without one there
    // is nothing to hang the chapter reference on, and only the Nero result is returned.
    for (uint32_t i = 0; i < m_pTracks.Size() && !refTrackId; i++) {
        const char* type = m_pTracks[i]->GetType();
        if (type && (strcasecmp(type, "vide") == 0 || strcasecmp(type, "soun") == 0))
            refTrackId = m_pTracks[i]->GetId();
    }
    if (!refTrackId)
        return result;

    // A time scale of 1000 lets the records' millisecond durations be used as sample durations
    // unchanged.
    uint32_t chapterTrackId = AddChapterTrack(refTrackId, 1000);
    for (uint32_t i = 0; i < chapterCount; i++) {
        CopyRecordTitle(chapterList[i], title);
        AddChapter(chapterTrackId, chapterList[i].duration, title);
    }
    // MP4ChapterKindAny as a result means that both forms were written.
    return result == MP4ChapterKindNero ? MP4ChapterKindAny : MP4ChapterKindQuickTime;
}

// Returns what was actually removed: one kind, MP4ChapterKindAny for both, or MP4ChapterKindNone.
// A chapterTrackId of 0 means that the track is looked up; the id plays no part in removing the
// Nero list.
MP4ChapterKind MP4File::RemoveChapters(MP4ChapterKind kind, uint32_t chapterTrackId)
{
    MP4ChapterKind result = MP4ChapterKindNone;
    if (kind == MP4ChapterKindAny || kind == MP4ChapterKindNero) {
        if (MP4Atom* pChplAtom = FindAtom("moov.udta.chpl")) {
            DetachAndDestroy(pChplAtom);
            result = MP4ChapterKindNero;
        }
    }
    if (kind != MP4ChapterKindAny && kind != MP4ChapterKindQuickTime)
        return result;

    if (chapterTrackId == 0) {
        chapterTrackId = FindChapterTrack();
        if (!chapterTrackId)
            return result;
    }
    char refPath[128];
    // Also guards an id given by the caller: a track that no other track refers to as chapters is
    // not deleted.
    uint32_t refTrackId = FindChapterReferenceTrack(chapterTrackId, refPath, sizeof(refPath) - 1);
    if (!refTrackId)
        return result;

    // Only the chapter reference goes: the reference track keeps its other
    // references (a "tref" left empty goes with it).
    RemoveAllTrackReferences("tref.chap", refTrackId);
    // Must come after the lookup and the removal of the reference, which need the chapter track's
    // id and its referring track.
    DeleteTrack(chapterTrackId);
    return result == MP4ChapterKindNero ? MP4ChapterKindAny : MP4ChapterKindQuickTime;
}

MP4ChapterKind MP4File::ConvertChapters(MP4ChapterKind toKind)
{
    return ConvertChapters(
        toKind, [](MP4File& file, const MP4ChapterRecord* chapterList, uint32_t chapterCount, MP4ChapterKind kind) {
            return file.StoreChapters(chapterList, chapterCount, kind);
        });
}

// Reads the chapters in the opposite form and hands them to store, which does the writing; the
// overload above passes StoreChapters. Any target other than the two concrete kinds returns
// MP4ChapterKindNone without reading anything.
MP4ChapterKind MP4File::ConvertChapters(MP4ChapterKind toKind, ChapterStore store)
{
    MP4ChapterKind fromKind;
    const char* missing;
    if (toKind == MP4ChapterKindQuickTime) {
        fromKind = MP4ChapterKindNero;
        missing = "Could not find Nero chapter markers";
    } else if (toKind == MP4ChapterKindNero) {
        fromKind = MP4ChapterKindQuickTime;
        missing = "Could not find QuickTime chapter markers";
    } else {
        return MP4ChapterKindNone;
    }

    MP4ChapterRecord* pRecords = nullptr;
    uint32_t count = 0;
    GetChapters(&pRecords, &count, fromKind);
    // Owns the list from here on, so it is freed on each way out, also when store throws. The
    // pointer given to store is valid only during that call.
    MP4Block<MP4ChapterRecord> records(pRecords);
    // Returning before store matters: StoreChapters begins by removing the target kind, so a
    // missing source must not get that far.
    if (count == 0) {
        globalLog.printWarning("%s: \"%s\": %s", "ConvertChapters", GetLogName(), missing);
        return MP4ChapterKindNone;
    }
    store(*this, records.get(), count, toKind);
    return toKind;
}

}  // namespace mp4::impl
