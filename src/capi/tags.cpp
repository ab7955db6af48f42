// The C interface of iTunes-style metadata: the tags record with its
// setters and artwork calls, and the generic item calls. Each wraps the tag
// set or the generic item layer in the interface's guard; nothing is thrown
// to the caller.
//
// Calls that change the item list check first that the file was opened for
// writing: on a read-mode handle a change would be kept in memory only and
// silently dropped at MP4Close, so it is refused as every other change is.
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>

#include "mp4/mp4.h"
#include "src/capi/guard.h"
#include "src/engine/file.h"
#include "src/itmf/generic.h"
#include "src/itmf/tags.h"
#include "src/util/exception.h"
#include "src/util/log.h"
#include "src/util/owned.h"

using namespace mp4::impl;
using namespace mp4::impl::capi;
using namespace mp4::impl::itmf;

namespace {

// The record's opaque handle is the tag set itself, so the cast holds good for records made by
// MP4TagsAlloc and no others. A null record and a null handle give the same nullptr, and the calls
// below test for that alone.
ItmfTagSet* TagSetOf(const MP4Tags* tags)
{
    return tags ? static_cast<ItmfTagSet*>(tags->handle) : nullptr;
}

// The shape of every tags call: false for a null record or handle, else the
// guarded body(tag set, record).
template <typename Body>
bool WithTags(const MP4Tags* tags, const char* function, Body&& body) noexcept
{
    // This test stands ahead of the guard, so a null record gives false with no line in the log,
    // while a failure inside the body is caught by the guard.
    ItmfTagSet* set = TagSetOf(tags);
    if (!set)
        return false;
    // The record is the caller's read-only view; only the library writes it.
    MP4Tags& record = *const_cast<MP4Tags*>(tags);
    // The body's own result is dropped: true means no more than that it did not throw. A body that
    // can fail without throwing has to carry its answer out in a captured variable, as
    // MP4TagsSetInteger does.
    return Guard(function, false, [&] {
        body(*set, record);
        return true;
    });
}

}  // namespace

extern "C" {

// ---- The tags record --------------------------------------------------------------------

const MP4Tags* MP4TagsAlloc(void)
{
    try {
        // The unique_ptr keeps the set until a record refers to it, so an exception from
        // AttachRecord destroys the set instead of leaking it.
        auto set = std::make_unique<ItmfTagSet>();
        MP4Tags* record = nullptr;
        // Release has to follow this call. Done earlier, a throw here would leave the set without
        // an owner; done after it, nothing that can throw stands between the release and the
        // return.
        set->AttachRecord(record);
        (void)set.release();  // the record's handle owns it now
        return record;
    } catch (const std::bad_alloc&) {
        // Logging may itself fail when memory is short, so it has a try of its own. No exception
        // may leave a function that C code calls, and here the log line is simply given up.
        try {
            globalLog.printError("%s: memory allocation error", "MP4TagsAlloc");
        } catch (...) {
        }
    } catch (Exception* x) {
        // The library throws its exceptions as pointers to heap objects. OwnedException takes the
        // pointer over, so the object is freed once it has been logged.
        LogException(OwnedException(x));
    } catch (...) {
        LogFailed("MP4TagsAlloc");
    }
    return nullptr;
}

// Accepts null, and a record whose handle is null, and does nothing for either. After the call
// neither the record nor its tag set may be used again.
void MP4TagsFree(const MP4Tags* tags)
{
    ItmfTagSet* set = TagSetOf(tags);
    if (!set)
        return;
    MP4Tags* record = const_cast<MP4Tags*>(tags);
    // The set was read from the record's handle above, before the record goes away. Reading it
    // after this call would touch released memory, so the order of lookup, release and delete must
    // stay.
    ItmfTagSet::ReleaseRecord(record);
    delete set;
}

bool MP4TagsFetch(const MP4Tags* tags, MP4FileRef hFile)
{
    MP4File* file = FileOf(hFile);
    if (!file)
        return false;
    // No write access is asked for, so a handle opened for reading will do. The file's tags land
    // in both the set and the record.
    return WithTags(tags, "MP4TagsFetch", [&](ItmfTagSet& set, MP4Tags& record) { set.Fetch(record, *file); });
}

bool MP4TagsStore(const MP4Tags* tags, MP4FileRef hFile)
{
    MP4File* file = FileOf(hFile);
    if (!file)
        return false;
    return WithTags(tags, "MP4TagsStore", [&](ItmfTagSet& set, MP4Tags& record) {
        // A refusal comes as an exception, not as a result. It ends the body before Store has run,
        // and the guard turns it into false.
        file->CheckWriteAccess(__FILE__, __LINE__, "MP4TagsStore");
        set.Store(record, *file);
    });
}

bool MP4TagsHasItems(const MP4Tags* tags, bool* hasItems)
{
    // The return value tells whether the question could be asked, and the answer itself is in
    // *hasItems, which stays untouched on false. The query runs outside the guard, so HasItems
    // must remain a call that does not throw.
    ItmfTagSet* set = TagSetOf(tags);
    if (!set || !hasItems)
        return false;
    *hasItems = set->HasItems();
    return true;
}

bool MP4TagsAddArtwork(const MP4Tags* tags, const MP4TagsArtwork* artwork)
{
    // Checked here because the body dereferences the pointer. The call involves no file: the new
    // artwork changes the tag set and the record, and reaches a file through MP4TagsStore.
    if (!artwork)
        return false;
    return WithTags(tags, "MP4TagsAddArtwork",
                    [&](ItmfTagSet& set, MP4Tags& record) { set.AddArtwork(record, *artwork); });
}

bool MP4TagsSetArtwork(const MP4Tags* tags, uint32_t index, const MP4TagsArtwork* artwork)
{
    if (!artwork)
        return false;
    // The index goes on unchecked, so its range is a matter for SetArtwork. From this layer, true
    // means that SetArtwork returned without throwing.
    return WithTags(tags, "MP4TagsSetArtwork",
                    [&](ItmfTagSet& set, MP4Tags& record) { set.SetArtwork(record, index, *artwork); });
}

bool MP4TagsRemoveArtwork(const MP4Tags* tags, uint32_t index)
{
    return WithTags(tags, "MP4TagsRemoveArtwork",
                    [&](ItmfTagSet& set, MP4Tags& record) { set.RemoveArtwork(record, index); });
}

// ---- The 70 setters ----------------------------------------------------------------------

#define VANTREL_TAGS_SETTER(function, primitive, valueType, member)              \
    bool function(const MP4Tags* tags, const valueType* value)                   \
    {                                                                            \
        return WithTags(tags, #function, [&](ItmfTagSet& set, MP4Tags& record) { \
            set.primitive(value, set.m_##member, record.member);                 \
        });                                                                      \
    }

// The short form for text, with SetString and char filled in. MP4TagsSetName with member name
// becomes a function taking const char* value, whose body calls set.SetString(value, set.m_name,
// record.name).
#define VANTREL_TEXT_SETTER(function, member) VANTREL_TAGS_SETTER(function, SetString, char, member)

// The member must exist under both names, as m_name in the tag set and as name in the record, or
// the expansion does not compile. The value type is also the type read through the caller's
// pointer, one byte for compilation but eight for playlistID. A null value is not stopped here; it
// goes on to the primitive.
VANTREL_TEXT_SETTER(MP4TagsSetName, name)
VANTREL_TEXT_SETTER(MP4TagsSetArtist, artist)
VANTREL_TEXT_SETTER(MP4TagsSetAlbumArtist, albumArtist)
VANTREL_TEXT_SETTER(MP4TagsSetAlbum, album)
VANTREL_TEXT_SETTER(MP4TagsSetGrouping, grouping)
VANTREL_TEXT_SETTER(MP4TagsSetComposer, composer)
VANTREL_TEXT_SETTER(MP4TagsSetComments, comments)
VANTREL_TEXT_SETTER(MP4TagsSetGenre, genre)
VANTREL_TAGS_SETTER(MP4TagsSetGenreType, SetGenreType, uint16_t, genreType)
VANTREL_TEXT_SETTER(MP4TagsSetReleaseDate, releaseDate)
VANTREL_TAGS_SETTER(MP4TagsSetTrack, SetTrack, MP4TagsIndexTotal, track)
VANTREL_TAGS_SETTER(MP4TagsSetDisk, SetDisk, MP4TagsIndexTotal, disk)
VANTREL_TAGS_SETTER(MP4TagsSetTempo, SetInteger, uint16_t, tempo)
VANTREL_TAGS_SETTER(MP4TagsSetCompilation, SetInteger, uint8_t, compilation)
VANTREL_TEXT_SETTER(MP4TagsSetTrackSubTitle, trackSubTitle)
VANTREL_TEXT_SETTER(MP4TagsSetSongDescription, songDescription)
VANTREL_TEXT_SETTER(MP4TagsSetArtDirector, artDirector)
VANTREL_TEXT_SETTER(MP4TagsSetArranger, arranger)
VANTREL_TEXT_SETTER(MP4TagsSetLyricist, lyricist)
VANTREL_TEXT_SETTER(MP4TagsSetAcknowledgement, acknowledgement)
VANTREL_TEXT_SETTER(MP4TagsSetConductor, conductor)
VANTREL_TEXT_SETTER(MP4TagsSetLinearNotes, linearNotes)
VANTREL_TEXT_SETTER(MP4TagsSetRecordCompany, recordCompany)
VANTREL_TEXT_SETTER(MP4TagsSetOriginalArtist, originalArtist)
VANTREL_TEXT_SETTER(MP4TagsSetPhonogramRights, phonogramRights)
VANTREL_TEXT_SETTER(MP4TagsSetProducer, producer)
VANTREL_TEXT_SETTER(MP4TagsSetPerformer, performer)
VANTREL_TEXT_SETTER(MP4TagsSetPublisher, publisher)
VANTREL_TEXT_SETTER(MP4TagsSetSoundEngineer, soundEngineer)
VANTREL_TEXT_SETTER(MP4TagsSetSoloist, soloist)
VANTREL_TEXT_SETTER(MP4TagsSetCredits, credits)
VANTREL_TEXT_SETTER(MP4TagsSetThanks, thanks)
VANTREL_TEXT_SETTER(MP4TagsSetOnlineExtras, onlineExtras)
VANTREL_TEXT_SETTER(MP4TagsSetExecutiveProducer, executiveProducer)
VANTREL_TEXT_SETTER(MP4TagsSetTVShow, tvShow)
VANTREL_TEXT_SETTER(MP4TagsSetTVNetwork, tvNetwork)
VANTREL_TEXT_SETTER(MP4TagsSetTVEpisodeID, tvEpisodeID)
VANTREL_TAGS_SETTER(MP4TagsSetTVSeason, SetInteger, uint32_t, tvSeason)
VANTREL_TAGS_SETTER(MP4TagsSetTVEpisode, SetInteger, uint32_t, tvEpisode)
VANTREL_TEXT_SETTER(MP4TagsSetDescription, description)
VANTREL_TEXT_SETTER(MP4TagsSetLongDescription, longDescription)
VANTREL_TEXT_SETTER(MP4TagsSetSeriesDescription, seriesDescription)
VANTREL_TEXT_SETTER(MP4TagsSetLyrics, lyrics)
VANTREL_TEXT_SETTER(MP4TagsSetSortName, sortName)
VANTREL_TEXT_SETTER(MP4TagsSetSortArtist, sortArtist)
VANTREL_TEXT_SETTER(MP4TagsSetSortAlbumArtist, sortAlbumArtist)
VANTREL_TEXT_SETTER(MP4TagsSetSortAlbum, sortAlbum)
VANTREL_TEXT_SETTER(MP4TagsSetSortComposer, sortComposer)
VANTREL_TEXT_SETTER(MP4TagsSetSortTVShow, sortTVShow)
VANTREL_TEXT_SETTER(MP4TagsSetCopyright, copyright)
VANTREL_TEXT_SETTER(MP4TagsSetEncodingTool, encodingTool)
VANTREL_TEXT_SETTER(MP4TagsSetEncodedBy, encodedBy)
VANTREL_TEXT_SETTER(MP4TagsSetPurchaseDate, purchaseDate)
VANTREL_TAGS_SETTER(MP4TagsSetITunesU, SetInteger, uint8_t, iTunesU)
VANTREL_TAGS_SETTER(MP4TagsSetPodcast, SetInteger, uint8_t, podcast)
VANTREL_TEXT_SETTER(MP4TagsSetKeywords, keywords)
VANTREL_TEXT_SETTER(MP4TagsSetCategory, category)
VANTREL_TAGS_SETTER(MP4TagsSetHDVideo, SetInteger, uint8_t, hdVideo)
VANTREL_TAGS_SETTER(MP4TagsSetMediaType, SetInteger, uint8_t, mediaType)
VANTREL_TAGS_SETTER(MP4TagsSetContentRating, SetInteger, uint8_t, contentRating)
VANTREL_TAGS_SETTER(MP4TagsSetGapless, SetInteger, uint8_t, gapless)
VANTREL_TEXT_SETTER(MP4TagsSetITunesAccount, iTunesAccount)
VANTREL_TAGS_SETTER(MP4TagsSetITunesAccountType, SetInteger, uint8_t, iTunesAccountType)
VANTREL_TAGS_SETTER(MP4TagsSetITunesCountry, SetInteger, uint32_t, iTunesCountry)
VANTREL_TAGS_SETTER(MP4TagsSetContentID, SetInteger, uint32_t, contentID)
VANTREL_TAGS_SETTER(MP4TagsSetArtistID, SetInteger, uint32_t, artistID)
VANTREL_TAGS_SETTER(MP4TagsSetPlaylistID, SetInteger, uint64_t, playlistID)
VANTREL_TAGS_SETTER(MP4TagsSetGenreID, SetInteger, uint32_t, genreID)
VANTREL_TAGS_SETTER(MP4TagsSetComposerID, SetInteger, uint32_t, composerID)
VANTREL_TEXT_SETTER(MP4TagsSetXID, xid)

#undef VANTREL_TEXT_SETTER
#undef VANTREL_TAGS_SETTER

// ---- Integer items whole ------------------------------------------------------------------

bool MP4TagsGetInteger(const MP4Tags* tags, const char* code, int64_t* value)
{
    // Reads from the caller's record and changes nothing in it. There is no guard around this
    // lookup, so false is GetIntegerByCode's own answer or one of the three null checks.
    ItmfTagSet* set = TagSetOf(tags);
    if (!set || !code || !value)
        return false;
    return set->GetIntegerByCode(*tags, code, *value);
}

bool MP4TagsSetInteger(const MP4Tags* tags, const char* code, const int64_t* value)
{
    if (!code)
        return false;
    // WithTags reports just that nothing was thrown, so this flag brings out the setter's own
    // answer. If SetIntegerByCode returns false, WithTags still gives true, and the && turns the
    // whole into false. After a throw the flag is not looked at.
    bool known = false;
    return WithTags(tags, "MP4TagsSetInteger",
                    [&](ItmfTagSet& set, MP4Tags& record) { known = set.SetIntegerByCode(record, code, value); }) &&
           known;
}

// ---- Generic items -----------------------------------------------------------------------

MP4ItmfItem* MP4ItmfAllocItem(const char* code, uint32_t dataCount)
{
    if (!code)
        return nullptr;
    // Unlike the guarded calls, this one writes no log line. A null code and any exception look
    // the same to the caller, who sees nullptr.
    try {
        return newItem(code, dataCount);
    } catch (Exception* x) {
        // The object exists for its destructor, which frees the exception that was thrown by
        // pointer.
        OwnedException ignored(x);
    } catch (...) {
    }
    return nullptr;
}

void MP4ItmfFreeItem(MP4ItmfItem* item)
{
    // The counterpart of MP4ItmfAllocItem. The pointer is passed on as it came, with no check and
    // no guard at this level.
    freeItem(item);
}

void MP4ItmfFreeItemList(MP4ItmfItemList* list)
{
    freeItemList(list);
}

MP4ItmfItemList* MP4ItmfGetItems(MP4FileRef hFile)
{
    // The cast gives the failure value the same type as the result. A bare nullptr has a type of
    // its own, which is not MP4ItmfItemList*.
    return WithFile(hFile, "MP4ItmfGetItems", static_cast<MP4ItmfItemList*>(nullptr),
                    [&](MP4File& file) { return genericGetItems(file); });
}

MP4ItmfItemList* MP4ItmfGetItemsByCode(MP4FileRef hFile, const char* code)
{
    return WithFile(hFile, "MP4ItmfGetItemsByCode", static_cast<MP4ItmfItemList*>(nullptr), [&](MP4File& file) {
        // A null code is thrown inside the guarded body, so it takes the same path as a failure of
        // the library. MP4ItmfGetItemsByMeaning handles its null argument differently and returns
        // before the guard.
        if (!code)
            throw std::invalid_argument("no item code");
        return genericGetItemsByCode(file, code);
    });
}

MP4ItmfItemList* MP4ItmfGetItemsByMeaning(MP4FileRef hFile, const char* meaning, const char* name)
{
    // A meaning is required, but a null name is let through to the lookup.
    if (!meaning)
        return nullptr;
    return WithFile(hFile, "MP4ItmfGetItemsByMeaning", static_cast<MP4ItmfItemList*>(nullptr),
                    [&](MP4File& file) { return genericGetItemsByMeaning(file, meaning, name); });
}

bool MP4ItmfAddItem(MP4FileRef hFile, const MP4ItmfItem* item)
{
    return WithFile(hFile, "MP4ItmfAddItem", false, [&](MP4File& file) {
        // Has to come before the item list is touched, since genericAddItem would otherwise have
        // changed it in memory by the time of the refusal.
        file.CheckWriteAccess(__FILE__, __LINE__, "MP4ItmfAddItem");
        return genericAddItem(file, item);
    });
}

bool MP4ItmfSetItem(MP4FileRef hFile, const MP4ItmfItem* item)
{
    return WithFile(hFile, "MP4ItmfSetItem", false, [&](MP4File& file) {
        file.CheckWriteAccess(__FILE__, __LINE__, "MP4ItmfSetItem");
        // The result is genericSetItem's own, so false can mean a refusal by that layer as well as
        // an exception.
        return genericSetItem(file, item);
    });
}

bool MP4ItmfRemoveItem(MP4FileRef hFile, const MP4ItmfItem* item)
{
    // The item is handed on without a check of its own, as in the two calls above; this layer adds
    // the write check and the guard.
    return WithFile(hFile, "MP4ItmfRemoveItem", false, [&](MP4File& file) {
        file.CheckWriteAccess(__FILE__, __LINE__, "MP4ItmfRemoveItem");
        return genericRemoveItem(file, item);
    });
}

}  // extern "C"
