// The tags record on its own: allocation, the setters' copies, the artwork
// list and the refusals of null arguments. Nothing here touches a file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mp4/mp4.h"

namespace {

// Exercises the tags record purely in memory: a test takes a fresh record, changes it through the
// setters and artwork calls, and reads the result straight from the record's public fields. Those
// fields sit behind a const pointer, yet the calls update them in place, so checks reread the
// record after each change. The image arrays hold little more than a file signature, because only
// the type detection and the copying of bytes are tested. Where a copy is expected, tests compare
// contents and also check that the pointer differs from the caller's.
const uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
const uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'};
const uint8_t kGif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0};
const uint8_t kBmp[] = {'B', 'M', 0x36, 0, 0, 0};
const uint8_t kUnknown[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};

// Owns one record for the length of a test, also when an ASSERT returns early. Do not copy it:
// both copies would hold the same pointer and both destructors would free it. If allocation gives
// null, the destructor still runs, which relies on MP4TagsFree ignoring null.
struct Record {
    const MP4Tags* tags = MP4TagsAlloc();
    ~Record() { MP4TagsFree(tags); }
};

// Borrows the caller's bytes, so they must outlive the returned value. The type is a plain int so
// that a test can pass a number outside the named ones, such as 7.
MP4TagsArtwork Image(const uint8_t* data, uint32_t size, int type)
{
    return MP4TagsArtwork{data, size, MP4TagsArtworkType(type)};
}

// Copies exactly size bytes, so two images can be compared by content whatever their addresses.
// The size must match the buffer behind data.
std::vector<uint8_t> Bytes(const MP4TagsArtwork& art)
{
    const auto* p = static_cast<const uint8_t*>(art.data);
    return std::vector<uint8_t>(p, p + art.size);
}

TEST(TagsRecord, AFreshRecordHasNoItemsAndNoArtwork)
{
    Record r;
    ASSERT_NE(r.tags, nullptr);
    EXPECT_NE(r.tags->handle, nullptr);
    // Every pointer of the record, the 70 items and the artwork array, is null.
    const auto* fields = reinterpret_cast<const unsigned char*>(r.tags);
    // The handle lies before name and is not null, so the scan starts just after it. Going byte by
    // byte to the end of the struct also covers artworkCount and any padding, and picks up fields
    // added later.
    size_t start = offsetof(MP4Tags, name);
    for (size_t i = start; i < sizeof(MP4Tags); i++)
        EXPECT_EQ(fields[i], 0) << "byte " << i << " of the record";
    // Starts as the opposite of the expected answer, so a call that succeeds without writing it
    // would be caught.
    bool has = true;
    EXPECT_TRUE(MP4TagsHasItems(r.tags, &has));
    EXPECT_FALSE(has);
}

TEST(TagsRecord, SettersCopyTheValueAndNullRemovesIt)
{
    Record r;
    char text[] = "A title";
    ASSERT_TRUE(MP4TagsSetName(r.tags, text));
    // Overwrites the caller's buffer after the call; a record that kept the pointer would now read
    // "Changed". Both texts take 8 bytes with their terminator, so the copy just fits.
    std::strcpy(text, "Changed");
    ASSERT_NE(r.tags->name, nullptr);
    EXPECT_STREQ(r.tags->name, "A title");
    EXPECT_NE(r.tags->name, text);

    MP4TagsIndexTotal track = {3, 12};
    ASSERT_TRUE(MP4TagsSetTrack(r.tags, &track));
    track.index = 9;
    ASSERT_NE(r.tags->track, nullptr);
    EXPECT_EQ(r.tags->track->index, 3);
    EXPECT_EQ(r.tags->track->total, 12);

    // Eight different bytes, so a value cut to 32 bits or with its halves swapped would not
    // compare equal.
    uint64_t playlist = 0x0102030405060708ull;
    ASSERT_TRUE(MP4TagsSetPlaylistID(r.tags, &playlist));
    playlist = 0;
    ASSERT_NE(r.tags->playlistID, nullptr);
    EXPECT_EQ(*r.tags->playlistID, 0x0102030405060708ull);

    ASSERT_TRUE(MP4TagsSetName(r.tags, nullptr));
    EXPECT_EQ(r.tags->name, nullptr);
    ASSERT_TRUE(MP4TagsSetTrack(r.tags, nullptr));
    EXPECT_EQ(r.tags->track, nullptr);
    // An empty text is a present item.
    ASSERT_TRUE(MP4TagsSetArtDirector(r.tags, ""));
    ASSERT_NE(r.tags->artDirector, nullptr);
    EXPECT_STREQ(r.tags->artDirector, "");
}

TEST(TagsRecord, EverySetterFillsItsOwnField)
{
    Record r;
    const MP4Tags& t = *r.tags;
    uint8_t u8 = 1;
    uint16_t u16 = 2;
    uint32_t u32 = 3;
    uint64_t u64 = 4;
    MP4TagsIndexTotal pair = {5, 6};
    // Each setter, and the field it must fill (and only it).
    struct Case {
        // Both closures capture by reference the locals declared above, so the cases must not
        // outlive this test.
        std::function<bool()> set;
        std::function<bool()> present;
    };
    const char* s = "x";
// Pairs a setter with a check of the field it should fill. The check reads the field when called,
// not when the table is built.
#define CASE(setter, value, field) Case{[&] { return setter(&t, value); }, [&] { return t.field != nullptr; }}
    const std::vector<Case> cases = {
        CASE(MP4TagsSetName, s, name),
        CASE(MP4TagsSetArtist, s, artist),
        CASE(MP4TagsSetAlbumArtist, s, albumArtist),
        CASE(MP4TagsSetAlbum, s, album),
        CASE(MP4TagsSetGrouping, s, grouping),
        CASE(MP4TagsSetComposer, s, composer),
        CASE(MP4TagsSetComments, s, comments),
        CASE(MP4TagsSetGenre, s, genre),
        CASE(MP4TagsSetGenreType, &u16, genreType),
        CASE(MP4TagsSetReleaseDate, s, releaseDate),
        CASE(MP4TagsSetTrack, &pair, track),
        CASE(MP4TagsSetDisk, &pair, disk),
        CASE(MP4TagsSetTempo, &u16, tempo),
        CASE(MP4TagsSetCompilation, &u8, compilation),
        CASE(MP4TagsSetTrackSubTitle, s, trackSubTitle),
        CASE(MP4TagsSetSongDescription, s, songDescription),
        CASE(MP4TagsSetArtDirector, s, artDirector),
        CASE(MP4TagsSetArranger, s, arranger),
        CASE(MP4TagsSetLyricist, s, lyricist),
        CASE(MP4TagsSetAcknowledgement, s, acknowledgement),
        CASE(MP4TagsSetConductor, s, conductor),
        CASE(MP4TagsSetLinearNotes, s, linearNotes),
        CASE(MP4TagsSetRecordCompany, s, recordCompany),
        CASE(MP4TagsSetOriginalArtist, s, originalArtist),
        CASE(MP4TagsSetPhonogramRights, s, phonogramRights),
        CASE(MP4TagsSetProducer, s, producer),
        CASE(MP4TagsSetPerformer, s, performer),
        CASE(MP4TagsSetPublisher, s, publisher),
        CASE(MP4TagsSetSoundEngineer, s, soundEngineer),
        CASE(MP4TagsSetSoloist, s, soloist),
        CASE(MP4TagsSetCredits, s, credits),
        CASE(MP4TagsSetThanks, s, thanks),
        CASE(MP4TagsSetOnlineExtras, s, onlineExtras),
        CASE(MP4TagsSetExecutiveProducer, s, executiveProducer),
        CASE(MP4TagsSetTVShow, s, tvShow),
        CASE(MP4TagsSetTVNetwork, s, tvNetwork),
        CASE(MP4TagsSetTVEpisodeID, s, tvEpisodeID),
        CASE(MP4TagsSetTVSeason, &u32, tvSeason),
        CASE(MP4TagsSetTVEpisode, &u32, tvEpisode),
        CASE(MP4TagsSetDescription, s, description),
        CASE(MP4TagsSetLongDescription, s, longDescription),
        CASE(MP4TagsSetSeriesDescription, s, seriesDescription),
        CASE(MP4TagsSetLyrics, s, lyrics),
        CASE(MP4TagsSetSortName, s, sortName),
        CASE(MP4TagsSetSortArtist, s, sortArtist),
        CASE(MP4TagsSetSortAlbumArtist, s, sortAlbumArtist),
        CASE(MP4TagsSetSortAlbum, s, sortAlbum),
        CASE(MP4TagsSetSortComposer, s, sortComposer),
        CASE(MP4TagsSetSortTVShow, s, sortTVShow),
        CASE(MP4TagsSetCopyright, s, copyright),
        CASE(MP4TagsSetEncodingTool, s, encodingTool),
        CASE(MP4TagsSetEncodedBy, s, encodedBy),
        CASE(MP4TagsSetPurchaseDate, s, purchaseDate),
        CASE(MP4TagsSetITunesU, &u8, iTunesU),
        CASE(MP4TagsSetPodcast, &u8, podcast),
        CASE(MP4TagsSetKeywords, s, keywords),
        CASE(MP4TagsSetCategory, s, category),
        CASE(MP4TagsSetHDVideo, &u8, hdVideo),
        CASE(MP4TagsSetMediaType, &u8, mediaType),
        CASE(MP4TagsSetContentRating, &u8, contentRating),
        CASE(MP4TagsSetGapless, &u8, gapless),
        CASE(MP4TagsSetITunesAccount, s, iTunesAccount),
        CASE(MP4TagsSetITunesAccountType, &u8, iTunesAccountType),
        CASE(MP4TagsSetITunesCountry, &u32, iTunesCountry),
        CASE(MP4TagsSetContentID, &u32, contentID),
        CASE(MP4TagsSetArtistID, &u32, artistID),
        CASE(MP4TagsSetPlaylistID, &u64, playlistID),
        CASE(MP4TagsSetGenreID, &u32, genreID),
        CASE(MP4TagsSetComposerID, &u32, composerID),
        CASE(MP4TagsSetXID, s, xid),
    };
#undef CASE
    // Ties the table to the 70 items of the record; an item added to the record needs a line here
    // and a new count.
    ASSERT_EQ(cases.size(), 70u);
    for (size_t i = 0; i < cases.size(); i++) {
        ASSERT_TRUE(cases[i].set()) << "setter " << i;
        // Checks the whole table after each call, relying on table order and on one line per
        // field. After setter 7 (genre), entries 0 to 7 must be present and entry 8 (genreType)
        // still null, so a setter that writes a neighbour's field fails at once.
        for (size_t j = 0; j < cases.size(); j++)
            EXPECT_EQ(cases[j].present(), j <= i) << "after setter " << i << ", field " << j;
    }
}

TEST(TagsRecord, ArtworkTypeComesFromTheGivenTypeOrFromTheBytes)
{
    struct Case {
        const uint8_t* data;
        uint32_t size;
        int given;
        int shown;
    } cases[] = {
        {kPng, sizeof(kPng), MP4_ART_UNDEFINED, MP4_ART_PNG},
        {kJpeg, sizeof(kJpeg), MP4_ART_UNDEFINED, MP4_ART_JPEG},
        {kGif, sizeof(kGif), MP4_ART_UNDEFINED, MP4_ART_GIF},
        {kBmp, sizeof(kBmp), MP4_ART_UNDEFINED, MP4_ART_BMP},
        {kUnknown, sizeof(kUnknown), MP4_ART_UNDEFINED, MP4_ART_UNDEFINED},
        // A type above the known ones is treated as unknown: the bytes decide.
        {kJpeg, sizeof(kJpeg), 7, MP4_ART_JPEG},
        {kUnknown, sizeof(kUnknown), 7, MP4_ART_UNDEFINED},
        // A known type is kept whatever the bytes say.
        {kPng, sizeof(kPng), MP4_ART_JPEG, MP4_ART_JPEG},
    };
    for (const Case& c : cases) {
        // A new record for each case keeps the count at 1 and the image at index 0.
        Record r;
        MP4TagsArtwork art = Image(c.data, c.size, c.given);
        ASSERT_TRUE(MP4TagsAddArtwork(r.tags, &art));
        ASSERT_EQ(r.tags->artworkCount, 1u);
        EXPECT_EQ(int(r.tags->artwork[0].type), c.shown) << "given type " << c.given;
        EXPECT_EQ(Bytes(r.tags->artwork[0]), std::vector<uint8_t>(c.data, c.data + c.size));
        EXPECT_NE(r.tags->artwork[0].data, c.data) << "the record holds a copy";
    }
}

TEST(TagsRecord, ArtworkListReplacesAndRemovesByIndex)
{
    Record r;
    MP4TagsArtwork png = Image(kPng, sizeof(kPng), MP4_ART_PNG);
    MP4TagsArtwork jpeg = Image(kJpeg, sizeof(kJpeg), MP4_ART_JPEG);
    MP4TagsArtwork gif = Image(kGif, sizeof(kGif), MP4_ART_GIF);
    ASSERT_TRUE(MP4TagsAddArtwork(r.tags, &png));
    ASSERT_TRUE(MP4TagsAddArtwork(r.tags, &jpeg));
    ASSERT_TRUE(MP4TagsAddArtwork(r.tags, &gif));
    ASSERT_EQ(r.tags->artworkCount, 3u);

    // Past the end: nothing changes, and it is no failure.
    EXPECT_TRUE(MP4TagsRemoveArtwork(r.tags, 5));
    // With three images the last index is 2, so 3 is already past the end: setting there does not
    // append.
    EXPECT_TRUE(MP4TagsSetArtwork(r.tags, 3, &png));
    ASSERT_EQ(r.tags->artworkCount, 3u);

    // Later images move down: PNG, JPEG, GIF becomes JPEG, GIF, and an index held from before the
    // call now names another image.
    ASSERT_TRUE(MP4TagsRemoveArtwork(r.tags, 0));
    ASSERT_EQ(r.tags->artworkCount, 2u);
    EXPECT_EQ(r.tags->artwork[0].type, MP4_ART_JPEG);
    EXPECT_EQ(r.tags->artwork[1].type, MP4_ART_GIF);

    // Replaces the GIF and leaves the JPEG at index 0 alone, which the byte comparisons below
    // confirm for both entries.
    ASSERT_TRUE(MP4TagsSetArtwork(r.tags, 1, &png));
    ASSERT_EQ(r.tags->artworkCount, 2u);
    EXPECT_EQ(r.tags->artwork[0].type, MP4_ART_JPEG);
    EXPECT_EQ(Bytes(r.tags->artwork[0]), std::vector<uint8_t>(kJpeg, kJpeg + sizeof(kJpeg)));
    EXPECT_EQ(r.tags->artwork[1].type, MP4_ART_PNG);
    EXPECT_EQ(Bytes(r.tags->artwork[1]), std::vector<uint8_t>(kPng, kPng + sizeof(kPng)));

    // Removes from the end. Taking index 0 first would leave one image, and removing index 1 would
    // then succeed without doing anything.
    ASSERT_TRUE(MP4TagsRemoveArtwork(r.tags, 1));
    ASSERT_TRUE(MP4TagsRemoveArtwork(r.tags, 0));
    EXPECT_EQ(r.tags->artworkCount, 0u);
    // An emptied list returns to the null array of a fresh record.
    EXPECT_EQ(r.tags->artwork, nullptr);
}

TEST(TagsRecord, AnImageWithoutBytesIsEmptyNotARead)
{
    Record r;
    // Claims 100 bytes behind a null pointer. The entry is still added, but its size must become
    // 0, since copying or inspecting the claimed bytes would read through null.
    MP4TagsArtwork art = Image(nullptr, 100, MP4_ART_UNDEFINED);
    ASSERT_TRUE(MP4TagsAddArtwork(r.tags, &art));
    ASSERT_EQ(r.tags->artworkCount, 1u);
    EXPECT_EQ(r.tags->artwork[0].size, 0u);
    EXPECT_EQ(r.tags->artwork[0].data, nullptr);
    EXPECT_EQ(r.tags->artwork[0].type, MP4_ART_UNDEFINED);
}

TEST(TagsRecord, NullRecordHandleOrValueIsRefused)
{
    // Zero-initialised, so its handle is null. It is a local variable, so MP4TagsFree must leave
    // it alone rather than release it.
    MP4Tags noHandle = {};
    MP4TagsArtwork art = Image(kPng, sizeof(kPng), MP4_ART_PNG);
    bool has = true;
    // The casts give both list elements the same type, which the loop needs to deduce the list.
    for (const MP4Tags* tags : {static_cast<const MP4Tags*>(nullptr), static_cast<const MP4Tags*>(&noHandle)}) {
        EXPECT_FALSE(MP4TagsFetch(tags, nullptr));
        EXPECT_FALSE(MP4TagsStore(tags, nullptr));
        EXPECT_FALSE(MP4TagsHasItems(tags, &has));
        EXPECT_FALSE(MP4TagsAddArtwork(tags, &art));
        EXPECT_FALSE(MP4TagsSetArtwork(tags, 0, &art));
        EXPECT_FALSE(MP4TagsRemoveArtwork(tags, 0));
        EXPECT_FALSE(MP4TagsSetName(tags, "x"));
        EXPECT_FALSE(MP4TagsSetXID(tags, "x"));
        MP4TagsFree(tags);  // ignored
    }
    // A refused call leaves its output argument as it was.
    EXPECT_TRUE(has);
    EXPECT_EQ(noHandle.name, nullptr);

    // From here the record is valid, so the null second argument alone must cause the refusal.
    Record r;
    EXPECT_FALSE(MP4TagsHasItems(r.tags, nullptr));
    EXPECT_FALSE(MP4TagsAddArtwork(r.tags, nullptr));
    // The list is empty, so index 0 is past the end, which a valid image would pass without
    // failure; a null image is refused even so.
    EXPECT_FALSE(MP4TagsSetArtwork(r.tags, 0, nullptr));
    EXPECT_FALSE(MP4TagsFetch(r.tags, nullptr));
    EXPECT_FALSE(MP4TagsStore(r.tags, nullptr));
}

}  // namespace
