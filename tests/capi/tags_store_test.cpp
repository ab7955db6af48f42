// Storing tags records into files modified in place, read back by our own
// fetch and by mutagen, AtomicParsley and exiftool; the byte layout of each
// kind of item; where stored items land; emptied records; the items of a
// code that occurs more than once; UTF-16 titles; integers of every width
// and value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mp4/mp4.h"
#include "support/test_support.h"
#include "tags_test_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::tags;

using TextSetter = bool (*)(const MP4Tags*, const char*);

// The 50 text items: code, setter, the record field, the value stored and
// the name exiftool gives the item (empty where it shows none).
struct TextItem {
    const char* code;
    TextSetter set;
    const char* MP4Tags::*field;
    const char* value;
    const char* exiftool;
};

const TextItem kTextItems[] = {
    {"\xA9nam", MP4TagsSetName, &MP4Tags::name, "Name \xC3\xBC \xE2\x98\x83", "Title"},
    {"\xA9" "ART", MP4TagsSetArtist, &MP4Tags::artist, "Artist text", "Artist"},
    {"aART", MP4TagsSetAlbumArtist, &MP4Tags::albumArtist, "AlbumArtist text", "AlbumArtist"},
    {"\xA9" "alb", MP4TagsSetAlbum, &MP4Tags::album, "Album text", "Album"},
    {"\xA9grp", MP4TagsSetGrouping, &MP4Tags::grouping, "Grouping text", "Grouping"},
    {"\xA9wrt", MP4TagsSetComposer, &MP4Tags::composer, "Composer text", "Composer"},
    {"\xA9" "cmt", MP4TagsSetComments, &MP4Tags::comments, "Comments text", "Comment"},
    {"\xA9gen", MP4TagsSetGenre, &MP4Tags::genre, "Genre text", "Genre"},
    {"\xA9" "day", MP4TagsSetReleaseDate, &MP4Tags::releaseDate, "2001-02-03", ""},
    {"\xA9st3", MP4TagsSetTrackSubTitle, &MP4Tags::trackSubTitle, "TrackSubTitle text", "Subtitle"},
    {"\xA9" "des", MP4TagsSetSongDescription, &MP4Tags::songDescription, "SongDescription text", "Description"},
    {"\xA9" "ard", MP4TagsSetArtDirector, &MP4Tags::artDirector, "ArtDirector text", "ArtDirector"},
    {"\xA9" "arg", MP4TagsSetArranger, &MP4Tags::arranger, "Arranger text", "Arranger"},
    {"\xA9" "aut", MP4TagsSetLyricist, &MP4Tags::lyricist, "Lyricist text", "Author"},
    {"\xA9" "cak", MP4TagsSetAcknowledgement, &MP4Tags::acknowledgement, "Acknowledgement text", ""},
    {"\xA9" "con", MP4TagsSetConductor, &MP4Tags::conductor, "Conductor text", "Conductor"},
    {"\xA9lnt", MP4TagsSetLinearNotes, &MP4Tags::linearNotes, "LinearNotes text", ""},
    {"\xA9mak", MP4TagsSetRecordCompany, &MP4Tags::recordCompany, "RecordCompany text", ""},
    {"\xA9ope", MP4TagsSetOriginalArtist, &MP4Tags::originalArtist, "OriginalArtist text", "OriginalArtist"},
    {"\xA9phg", MP4TagsSetPhonogramRights, &MP4Tags::phonogramRights, "PhonogramRights text", ""},
    {"\xA9prd", MP4TagsSetProducer, &MP4Tags::producer, "Producer text", "Producer"},
    {"\xA9prf", MP4TagsSetPerformer, &MP4Tags::performer, "Performer text", ""},
    {"\xA9pub", MP4TagsSetPublisher, &MP4Tags::publisher, "Publisher text", "Publisher"},
    {"\xA9sne", MP4TagsSetSoundEngineer, &MP4Tags::soundEngineer, "SoundEngineer text", "SoundEngineer"},
    {"\xA9sol", MP4TagsSetSoloist, &MP4Tags::soloist, "Soloist text", "Soloist"},
    {"\xA9src", MP4TagsSetCredits, &MP4Tags::credits, "Credits text", ""},
    {"\xA9thx", MP4TagsSetThanks, &MP4Tags::thanks, "Thanks text", ""},
    {"\xA9url", MP4TagsSetOnlineExtras, &MP4Tags::onlineExtras, "http://example.com/extras", ""},
    {"\xA9xpd", MP4TagsSetExecutiveProducer, &MP4Tags::executiveProducer, "ExecutiveProducer text",
     "ExecutiveProducer"},
    {"tvsh", MP4TagsSetTVShow, &MP4Tags::tvShow, "TVShow text", "TVShow"},
    {"tvnn", MP4TagsSetTVNetwork, &MP4Tags::tvNetwork, "TVNetwork text", "TVNetworkName"},
    {"tven", MP4TagsSetTVEpisodeID, &MP4Tags::tvEpisodeID, "S04E07", "TVEpisodeID"},
    {"desc", MP4TagsSetDescription, &MP4Tags::description, "Description text", "Description"},
    {"ldes", MP4TagsSetLongDescription, &MP4Tags::longDescription, "LongDescription text", "LongDescription"},
    {"sdes", MP4TagsSetSeriesDescription, &MP4Tags::seriesDescription, "SeriesDescription text",
     "StoreDescription"},
    {"\xA9lyr", MP4TagsSetLyrics, &MP4Tags::lyrics, "Lyrics text", "Lyrics"},
    {"sonm", MP4TagsSetSortName, &MP4Tags::sortName, "SortName text", "SortName"},
    {"soar", MP4TagsSetSortArtist, &MP4Tags::sortArtist, "SortArtist text", "SortArtist"},
    {"soaa", MP4TagsSetSortAlbumArtist, &MP4Tags::sortAlbumArtist, "SortAlbumArtist text", "SortAlbumArtist"},
    {"soal", MP4TagsSetSortAlbum, &MP4Tags::sortAlbum, "SortAlbum text", "SortAlbum"},
    {"soco", MP4TagsSetSortComposer, &MP4Tags::sortComposer, "SortComposer text", "SortComposer"},
    {"sosn", MP4TagsSetSortTVShow, &MP4Tags::sortTVShow, "SortTVShow text", "SortShow"},
    {"cprt", MP4TagsSetCopyright, &MP4Tags::copyright, "Copyright text", "Copyright"},
    {"\xA9too", MP4TagsSetEncodingTool, &MP4Tags::encodingTool, "EncodingTool text", "Encoder"},
    {"\xA9" "enc", MP4TagsSetEncodedBy, &MP4Tags::encodedBy, "EncodedBy text", "EncodedBy"},
    {"purd", MP4TagsSetPurchaseDate, &MP4Tags::purchaseDate, "2011-01-02T03:04:05Z", "PurchaseDate"},
    {"keyw", MP4TagsSetKeywords, &MP4Tags::keywords, "Keywords text", "Keyword"},
    {"catg", MP4TagsSetCategory, &MP4Tags::category, "Category text", "Category"},
    {"apID", MP4TagsSetITunesAccount, &MP4Tags::iTunesAccount, "account@example.com", "AppleStoreAccount"},
    {"xid ", MP4TagsSetXID, &MP4Tags::xid, "vantrel:isrc:XX0000000001", ""},
};

// The numbers, pairs and flags stored with every item, and how the three
// outside tools spell them (empty: the tool does not show the item).
struct NumberItem {
    const char* code;
    const char* mutagen;
    const char* atomicParsley;
};

const NumberItem kNumberItems[] = {
    {"trkn", "3/12", "3 of 12"},
    {"disk", "1/2", "1 of 2"},
    {"tmpo", "120", "120"},
    {"cpil", "1", "true"},
    {"tvsn", "4", "4"},
    {"tves", "7", "7"},
    {"itnu", "", "1"},
    {"pcst", "1", "true"},
    {"hdvd", "2", "2"},
    {"stik", "10", "TV Show"},
    {"rtng", "4", "Explicit Content"},
    {"pgap", "1", "true"},
    {"akID", "1", "1"},
    {"sfID", "143441", "United States (143441)"},
    {"cnID", "258", "258"},
    {"atID", "1000", "1000"},
    {"plID", "1234567890123", "1234567890123"},
    {"geID", "77", "77"},
    {"cmID", "66", "66"},
};

struct Numbers {
    uint16_t genreType = 18;  // "Rock"
    MP4TagsIndexTotal track = {3, 12};
    MP4TagsIndexTotal disk = {1, 2};
    uint16_t tempo = 120;
    uint8_t compilation = 1;
    uint32_t tvSeason = 4;
    uint32_t tvEpisode = 7;
    uint8_t iTunesU = 1;
    uint8_t podcast = 1;
    uint8_t hdVideo = 2;
    uint8_t mediaType = 10;
    uint8_t contentRating = 4;
    uint8_t gapless = 1;
    uint8_t accountType = 1;
    uint32_t country = 143441;
    uint32_t contentID = 258;
    uint32_t artistID = 1000;
    uint64_t playlistID = 1234567890123ull;
    uint32_t genreID = 77;
    uint32_t composerID = 66;
};

void SetAllItems(const MP4Tags* t, const Numbers& n)
{
    for (const TextItem& item : kTextItems)
        ASSERT_TRUE(item.set(t, item.value)) << displayCode(item.code);
    ASSERT_TRUE(MP4TagsSetGenreType(t, &n.genreType));
    ASSERT_TRUE(MP4TagsSetTrack(t, &n.track));
    ASSERT_TRUE(MP4TagsSetDisk(t, &n.disk));
    ASSERT_TRUE(MP4TagsSetTempo(t, &n.tempo));
    ASSERT_TRUE(MP4TagsSetCompilation(t, &n.compilation));
    ASSERT_TRUE(MP4TagsSetTVSeason(t, &n.tvSeason));
    ASSERT_TRUE(MP4TagsSetTVEpisode(t, &n.tvEpisode));
    ASSERT_TRUE(MP4TagsSetITunesU(t, &n.iTunesU));
    ASSERT_TRUE(MP4TagsSetPodcast(t, &n.podcast));
    ASSERT_TRUE(MP4TagsSetHDVideo(t, &n.hdVideo));
    ASSERT_TRUE(MP4TagsSetMediaType(t, &n.mediaType));
    ASSERT_TRUE(MP4TagsSetContentRating(t, &n.contentRating));
    ASSERT_TRUE(MP4TagsSetGapless(t, &n.gapless));
    ASSERT_TRUE(MP4TagsSetITunesAccountType(t, &n.accountType));
    ASSERT_TRUE(MP4TagsSetITunesCountry(t, &n.country));
    ASSERT_TRUE(MP4TagsSetContentID(t, &n.contentID));
    ASSERT_TRUE(MP4TagsSetArtistID(t, &n.artistID));
    ASSERT_TRUE(MP4TagsSetPlaylistID(t, &n.playlistID));
    ASSERT_TRUE(MP4TagsSetGenreID(t, &n.genreID));
    ASSERT_TRUE(MP4TagsSetComposerID(t, &n.composerID));
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    return hex(bytes);
}

// Every one of the 70 items and two covers, stored through the record, are
// read back the same by our fetch and by the three outside readers, and the
// media is left as it was.
TEST(TagsStore, AllItemsAndTwoCoversReadBackInOutsideTools)
{
    TempDir dir;
    std::string path = copyFixture(dir, "tags_plain.m4a");
    std::string framesBefore = frameSums(path);
    std::vector<uint8_t> jpeg = readFile(fixture("src_cover.jpg"));
    std::vector<uint8_t> png = readFile(fixture("src_cover.png"));

    Numbers n;
    {
        TagsRecord r;
        SetAllItems(r.tags, n);
        MP4TagsArtwork first = {jpeg.data(), uint32_t(jpeg.size()), MP4_ART_JPEG};
        MP4TagsArtwork second = {png.data(), uint32_t(png.size()), MP4_ART_UNDEFINED};
        ASSERT_TRUE(MP4TagsAddArtwork(r.tags, &first));
        ASSERT_TRUE(MP4TagsAddArtwork(r.tags, &second));
        ASSERT_TRUE(storeInto(r.tags, path));
    }
    EXPECT_EQ(frameSums(path), framesBefore);

    // Our own reading.
    {
        TagsRecord r;
        ASSERT_TRUE(fetchFrom(r.tags, path));
        const MP4Tags& t = *r.tags;
        for (const TextItem& item : kTextItems) {
            ASSERT_NE(t.*item.field, nullptr) << displayCode(item.code);
            EXPECT_STREQ(t.*item.field, item.value) << displayCode(item.code);
        }
        ASSERT_TRUE(t.genreType && t.track && t.disk && t.tempo && t.compilation && t.tvSeason && t.tvEpisode &&
                    t.iTunesU && t.podcast && t.hdVideo && t.mediaType && t.contentRating && t.gapless &&
                    t.iTunesAccountType && t.iTunesCountry && t.contentID && t.artistID && t.playlistID &&
                    t.genreID && t.composerID);
        EXPECT_EQ(*t.genreType, n.genreType);
        EXPECT_EQ(t.track->index, 3);
        EXPECT_EQ(t.track->total, 12);
        EXPECT_EQ(t.disk->index, 1);
        EXPECT_EQ(t.disk->total, 2);
        EXPECT_EQ(*t.tempo, 120);
        EXPECT_EQ(*t.compilation, 1);
        EXPECT_EQ(*t.tvSeason, 4u);
        EXPECT_EQ(*t.tvEpisode, 7u);
        EXPECT_EQ(*t.iTunesU, 1);
        EXPECT_EQ(*t.podcast, 1);
        EXPECT_EQ(*t.hdVideo, 2);
        EXPECT_EQ(*t.mediaType, 10);
        EXPECT_EQ(*t.contentRating, 4);
        EXPECT_EQ(*t.gapless, 1);
        EXPECT_EQ(*t.iTunesAccountType, 1);
        EXPECT_EQ(*t.iTunesCountry, 143441u);
        EXPECT_EQ(*t.contentID, 258u);
        EXPECT_EQ(*t.artistID, 1000u);
        EXPECT_EQ(*t.playlistID, 1234567890123ull);
        EXPECT_EQ(*t.genreID, 77u);
        EXPECT_EQ(*t.composerID, 66u);
        ASSERT_EQ(t.artworkCount, 2u);
        EXPECT_EQ(t.artwork[0].type, MP4_ART_JPEG);
        EXPECT_EQ(t.artwork[1].type, MP4_ART_PNG);
        auto bytes = [](const MP4TagsArtwork& a) {
            const auto* p = static_cast<const uint8_t*>(a.data);
            return std::vector<uint8_t>(p, p + a.size);
        };
        EXPECT_EQ(bytes(t.artwork[0]), jpeg);
        EXPECT_EQ(bytes(t.artwork[1]), png);
    }

    // mutagen: values and their kinds (numbers as numbers, pairs as pairs,
    // the 64-bit playlist id whole, covers with their formats).
    Readings m = mutagenTags(path);
    for (const TextItem& item : kTextItems) {
        std::string key = displayCode(item.code);
        ASSERT_FALSE(m[key].empty()) << key;
        EXPECT_EQ(m[key][0], item.value) << key;
    }
    for (const NumberItem& item : kNumberItems) {
        if (!*item.mutagen)
            continue;
        ASSERT_EQ(m[item.code].size(), 1u) << item.code;
        EXPECT_EQ(m[item.code][0], item.mutagen) << item.code;
    }
    // mutagen shows the standard genre number as a second genre text.
    EXPECT_EQ(m["\xC2\xA9gen"], (std::vector<std::string>{"Genre text", "Rock"}));
    ASSERT_EQ(m["covr"].size(), 2u);
    EXPECT_EQ(m["covr"][0], "13:" + Hex(jpeg));
    EXPECT_EQ(m["covr"][1], "14:" + Hex(png));

    // AtomicParsley.
    Readings ap = atomicParsleyTags(path);
    for (const TextItem& item : kTextItems) {
        std::string key = displayCode(item.code);
        ASSERT_EQ(ap[key].size(), 1u) << key;
        EXPECT_EQ(ap[key][0], item.value) << key;
    }
    for (const NumberItem& item : kNumberItems) {
        ASSERT_EQ(ap[item.code].size(), 1u) << item.code;
        EXPECT_EQ(ap[item.code][0], item.atomicParsley) << item.code;
    }
    EXPECT_EQ(ap["gnre"], std::vector<std::string>{"Rock"});
    EXPECT_EQ(ap["covr"], std::vector<std::string>{"2 pieces of artwork"});

    // exiftool, for the items it names.
    Readings ex = exiftoolTags(path);
    for (const TextItem& item : kTextItems) {
        if (!*item.exiftool)
            continue;
        const std::vector<std::string>& values = ex[std::string("ItemList:") + item.exiftool];
        EXPECT_NE(std::find(values.begin(), values.end(), item.value), values.end())
            << item.exiftool << " lacks " << item.value;
    }
    EXPECT_EQ(ex["ItemList:TrackNumber"], std::vector<std::string>{"3 of 12"});
    EXPECT_EQ(ex["ItemList:DiskNumber"], std::vector<std::string>{"1 of 2"});
    EXPECT_EQ(ex["ItemList:BeatsPerMinute"], std::vector<std::string>{"120"});
    EXPECT_EQ(ex["ItemList:MediaType"], std::vector<std::string>{"TV Show"});
    EXPECT_EQ(ex["ItemList:TVSeason"], std::vector<std::string>{"4"});
    EXPECT_EQ(ex["ItemList:AppleStoreCountry"], std::vector<std::string>{"United States"});
    EXPECT_EQ(ex["ItemList:AppleStoreCatalogID"], std::vector<std::string>{"258"});
    EXPECT_EQ(ex["ItemList:AppleStoreAccountType"], std::vector<std::string>{"AOL"});
    EXPECT_EQ(ex["ItemList:CoverArt"].size(), 2u);
}

// The value bytes and basic type of each kind of item, as stored.
TEST(TagsStore, EachKindOfItemHasItsByteLayout)
{
    TempDir dir;
    std::string path = copyFixture(dir, "tags_plain.m4a");
    {
        TagsRecord r;
        uint16_t genre = 17, tempo = 120;
        MP4TagsIndexTotal track = {5, 12}, disk = {1, 2};
        uint8_t stik = 10;
        uint32_t contentID = 258;
        uint64_t playlistID = 258;
        ASSERT_TRUE(MP4TagsSetGenreType(r.tags, &genre));
        ASSERT_TRUE(MP4TagsSetTempo(r.tags, &tempo));
        ASSERT_TRUE(MP4TagsSetTrack(r.tags, &track));
        ASSERT_TRUE(MP4TagsSetDisk(r.tags, &disk));
        ASSERT_TRUE(MP4TagsSetMediaType(r.tags, &stik));
        ASSERT_TRUE(MP4TagsSetContentID(r.tags, &contentID));
        ASSERT_TRUE(MP4TagsSetPlaylistID(r.tags, &playlistID));
        ASSERT_TRUE(MP4TagsSetName(r.tags, "Ab"));
        ASSERT_TRUE(storeInto(r.tags, path));
    }
    struct Case {
        const char* code;
        int basicType;
        const char* bytes;
    } cases[] = {
        {"gnre", MP4_ITMF_BT_IMPLICIT, "00 11"},
        {"tmpo", MP4_ITMF_BT_INTEGER, "00 78"},
        {"trkn", MP4_ITMF_BT_IMPLICIT, "00 00 00 05 00 0c 00 00"},
        {"disk", MP4_ITMF_BT_IMPLICIT, "00 00 00 01 00 02"},
        {"stik", MP4_ITMF_BT_INTEGER, "0a"},
        {"cnID", MP4_ITMF_BT_INTEGER, "00 00 01 02"},
        {"plID", MP4_ITMF_BT_INTEGER, "00 00 00 00 00 00 01 02"},
        {"\xA9nam", MP4_ITMF_BT_UTF8, "41 62"},
    };
    MP4FileRef file = MP4Read(path.c_str());
    ASSERT_NE(file, nullptr);
    for (const Case& c : cases) {
        StoredValue value = storedValue(file, c.code);
        ASSERT_TRUE(value.found) << displayCode(c.code);
        EXPECT_EQ(value.basicType, c.basicType) << displayCode(c.code);
        EXPECT_EQ(hex(value.bytes), hex(unhex(c.bytes))) << displayCode(c.code);
    }
    MP4Close(file, 0);

    // The independent walker sees the same sizes: 8 + 16 + 8 bytes for
    // "trkn", 8 + 16 + 6 for "disk".
    ASSERT_EQ(boxesOfType(path, "trkn").size(), 1u);
    EXPECT_EQ(boxesOfType(path, "trkn")[0].size, 32u);
    ASSERT_EQ(boxesOfType(path, "disk").size(), 1u);
    EXPECT_EQ(boxesOfType(path, "disk")[0].size, 30u);
}

// Stored items are new and last: the items the store does not handle keep
// their order ahead of them.
TEST(TagsStore, StoredItemsFollowTheItemsLeftAlone)
{
    TempDir dir;
    std::string path = copyFixture(dir, "tags_mutagen.m4a");
    ASSERT_EQ(itemListTypes(path), (std::vector<std::string>{"\xA9nam", "trkn", "disk", "\xA9too", "----",
                                                               "stik", "plID"}));
    {
        TagsRecord r;
        ASSERT_TRUE(MP4TagsSetEncodingTool(r.tags, "Tool"));
        ASSERT_TRUE(MP4TagsSetName(r.tags, "Name"));
        ASSERT_TRUE(storeInto(r.tags, path));
    }
    EXPECT_EQ(itemListTypes(path), (std::vector<std::string>{"----", "\xA9nam", "\xA9too"}));
    Readings m = mutagenTags(path);
    EXPECT_EQ(m["\xC2\xA9nam"], std::vector<std::string>{"Name"});
    EXPECT_EQ(m["----:com.apple.iTunes:iTunEXTC"].size(), 1u);
}

// A record fetched and stored unchanged writes the same items back.
TEST(TagsStore, FetchedRecordStoredUnchangedKeepsEveryItem)
{
    TempDir dir;
    for (const char* name : {"tags_mutagen.m4a", "tags_atomicparsley.m4v"}) {
        std::string path = copyFixture(dir, name);
        Readings before = mutagenTags(path);
        MP4FileRef file = MP4Modify(path.c_str());
        ASSERT_NE(file, nullptr);
        TagsRecord r;
        ASSERT_TRUE(MP4TagsFetch(r.tags, file));
        ASSERT_TRUE(MP4TagsStore(r.tags, file));
        ASSERT_TRUE(MP4Close(file, 0));
        EXPECT_EQ(mutagenTags(path), before) << name;
        // Pairs keep the layouts iTunes writes.
        for (const WalkedBox& box : boxesOfType(path, "trkn"))
            EXPECT_EQ(box.size, 32u) << name;
        for (const WalkedBox& box : boxesOfType(path, "disk"))
            EXPECT_EQ(box.size, 30u) << name;
    }
}

// An emptied record removes every item it knows and the cover art; closing
// then drops the item list, the metadata box and the user data box that
// were left empty.
TEST(TagsStore, EmptiedRecordLeavesNoTagBoxes)
{
    TempDir dir;
    std::string path = copyFixture(dir, "tags_plain.m4a");
    std::vector<uint8_t> jpeg = readFile(fixture("src_cover.jpg"));
    {
        TagsRecord r;
        Numbers n;
        SetAllItems(r.tags, n);
        MP4TagsArtwork art = {jpeg.data(), uint32_t(jpeg.size()), MP4_ART_JPEG};
        ASSERT_TRUE(MP4TagsAddArtwork(r.tags, &art));
        ASSERT_TRUE(storeInto(r.tags, path));
    }
    ASSERT_EQ(itemListTypes(path).size(), 71u);
    std::string frames = frameSums(path);

    {
        TagsRecord empty;
        ASSERT_TRUE(storeInto(empty.tags, path));
    }
    for (const char* type : {"ilst", "meta", "udta", "covr"})
        EXPECT_TRUE(boxesOfType(path, type).empty()) << type;
    EXPECT_TRUE(mutagenTags(path).empty());
    EXPECT_EQ(frameSums(path), frames);

    TagsRecord r;
    ASSERT_TRUE(fetchFrom(r.tags, path));
    bool has = true;
    ASSERT_TRUE(MP4TagsHasItems(r.tags, &has));
    EXPECT_FALSE(has);
}

// An empty record stored into a file without any item list changes nothing;
// one item creates the whole path to the list.
TEST(TagsStore, StoringIntoAFileWithoutMetadata)
{
    TempDir dir;
    std::string path = copyFixture(dir, "tags_bare.m4a");
    {
        TagsRecord empty;
        ASSERT_TRUE(storeInto(empty.tags, path));
    }
    EXPECT_TRUE(boxesOfType(path, "udta").empty());
    {
        TagsRecord r;
        ASSERT_TRUE(MP4TagsSetName(r.tags, "Only title"));
        ASSERT_TRUE(storeInto(r.tags, path));
    }
    EXPECT_EQ(boxesOfType(path, "udta").size(), 1u);
    EXPECT_EQ(boxesOfType(path, "meta").size(), 1u);
    EXPECT_EQ(itemListTypes(path), std::vector<std::string>{"\xA9nam"});
    EXPECT_EQ(mutagenTags(path)["\xC2\xA9nam"], std::vector<std::string>{"Only title"});
    EXPECT_EQ(atomicParsleyTags(path)["\xC2\xA9nam"], std::vector<std::string>{"Only title"});
}

// With two items of one code in the file, storing or removing that item
// handles both, so the edit does not revert at the next fetch.
TEST(TagsStore, ItemsOfOneCodeAreReplacedAndRemovedTogether)
{
    TempDir dir;
    std::string path = copyFixture(dir, "tags_two_titles.m4a");
    ASSERT_EQ(mutagenTags(path)["\xC2\xA9nam"], (std::vector<std::string>{"First title", "Later title"}));
    {
        TagsRecord r;
        ASSERT_TRUE(fetchFrom(r.tags, path));
        ASSERT_NE(r.tags->name, nullptr);
        EXPECT_STREQ(r.tags->name, "First title");
        ASSERT_TRUE(MP4TagsSetName(r.tags, "New title"));
        ASSERT_TRUE(storeInto(r.tags, path));
    }
    EXPECT_EQ(mutagenTags(path)["\xC2\xA9nam"], std::vector<std::string>{"New title"});
    {
        TagsRecord r;
        ASSERT_TRUE(fetchFrom(r.tags, path));
        ASSERT_NE(r.tags->name, nullptr);
        EXPECT_STREQ(r.tags->name, "New title");
    }

    std::string other = dir.file("removed.m4a");
    writeFile(other, readFile(fixture("tags_two_titles.m4a")));
    {
        TagsRecord r;
        ASSERT_TRUE(fetchFrom(r.tags, other));
        ASSERT_TRUE(MP4TagsSetName(r.tags, nullptr));
        ASSERT_TRUE(storeInto(r.tags, other));
    }
    EXPECT_EQ(mutagenTags(other).count("\xC2\xA9nam"), 0u);
    TagsRecord r;
    ASSERT_TRUE(fetchFrom(r.tags, other));
    EXPECT_EQ(r.tags->name, nullptr);
}

// A title stored as UTF-16 comes back as UTF-8 (what exiftool shows too), and
// is written back as UTF-8.
TEST(TagsStore, Utf16TitleIsFetchedAsUtf8)
{
    const std::string title = "T\xC3\xBCtel \xE2\x98\x83 \xF0\x9F\x8E\xB5";
    TempDir dir;
    std::string path = copyFixture(dir, "tags_utf16_title.m4a");
    ASSERT_EQ(exiftoolTags(path)["ItemList:Title"], std::vector<std::string>{title});
    {
        MP4FileRef file = MP4Read(path.c_str());
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(storedValue(file, "\xA9nam").basicType, MP4_ITMF_BT_UTF16);
        MP4Close(file, 0);
    }
    {
        MP4FileRef file = MP4Modify(path.c_str());
        ASSERT_NE(file, nullptr);
        TagsRecord r;
        ASSERT_TRUE(MP4TagsFetch(r.tags, file));
        ASSERT_NE(r.tags->name, nullptr);
        EXPECT_EQ(std::string(r.tags->name), title);
        ASSERT_TRUE(MP4TagsStore(r.tags, file));
        ASSERT_TRUE(MP4Close(file, 0));
    }
    MP4FileRef file = MP4Read(path.c_str());
    ASSERT_NE(file, nullptr);
    StoredValue value = storedValue(file, "\xA9nam");
    MP4Close(file, 0);
    EXPECT_EQ(value.basicType, MP4_ITMF_BT_UTF8);
    EXPECT_EQ(std::string(value.bytes.begin(), value.bytes.end()), title);
    EXPECT_EQ(mutagenTags(path)["\xC2\xA9nam"], std::vector<std::string>{title});
}

// An empty text is a present item whose value has no bytes; such an item
// reads back as absent.
TEST(TagsStore, EmptyTextIsStoredAsAnEmptyValueAndReadAsAbsent)
{
    TempDir dir;
    std::string path = copyFixture(dir, "tags_bare.m4a");
    {
        TagsRecord r;
        ASSERT_TRUE(MP4TagsSetComments(r.tags, ""));
        ASSERT_TRUE(storeInto(r.tags, path));
    }
    MP4FileRef file = MP4Read(path.c_str());
    ASSERT_NE(file, nullptr);
    StoredValue value = storedValue(file, "\xA9" "cmt");
    EXPECT_TRUE(value.found);
    EXPECT_EQ(value.basicType, MP4_ITMF_BT_UTF8);
    EXPECT_TRUE(value.bytes.empty());
    TagsRecord r;
    ASSERT_TRUE(MP4TagsFetch(r.tags, file));
    EXPECT_EQ(r.tags->comments, nullptr);
    bool has = false;
    ASSERT_TRUE(MP4TagsHasItems(r.tags, &has));
    EXPECT_TRUE(has);
    MP4Close(file, 0);
}

// One record can be stored into several files, and is not changed by it.
TEST(TagsStore, OneRecordStoresIntoSeveralFiles)
{
    TempDir dir;
    std::string first = copyFixture(dir, "tags_plain.m4a");
    std::string second = copyFixture(dir, "tags_bare.m4a");
    TagsRecord r;
    ASSERT_TRUE(MP4TagsSetArtist(r.tags, "Shared artist"));
    const char* before = r.tags->artist;
    ASSERT_TRUE(storeInto(r.tags, first));
    ASSERT_TRUE(storeInto(r.tags, second));
    EXPECT_EQ(r.tags->artist, before);
    EXPECT_STREQ(r.tags->artist, "Shared artist");
    for (const std::string& path : {first, second})
        EXPECT_EQ(mutagenTags(path)["\xC2\xA9" "ART"], std::vector<std::string>{"Shared artist"}) << path;
}

// Integer items that mutagen wrote wider than the record's fields: a value
// that fits reads whole, one that does not reads as absent, and a store of
// the record, into the same file or another one, writes both back as they
// were read (not a value cut to the field's width).
TEST(TagsStore, IntegersWiderThanTheirFieldSurviveAStore)
{
    struct Wide {
        const char* code;
        const char* value;  // as mutagen reads it
        size_t width;       // bytes in the file
    };
    const Wide items[] = {{"cnID", "2147483653", 8}, {"atID", "8589934597", 8}, {"tmpo", "70000", 4}};
    TempDir dir;
    std::string same = copyFixture(dir, "tags_wide_integers.m4a");
    std::string other = copyFixture(dir, "tags_plain.m4a");
    MP4FileRef file = MP4Modify(same.c_str());
    ASSERT_NE(file, nullptr);
    TagsRecord r;
    ASSERT_TRUE(MP4TagsFetch(r.tags, file));
    ASSERT_NE(r.tags->contentID, nullptr);
    EXPECT_EQ(*r.tags->contentID, 2147483653u);
    EXPECT_EQ(r.tags->artistID, nullptr);
    EXPECT_EQ(r.tags->tempo, nullptr);
    ASSERT_TRUE(MP4TagsStore(r.tags, file));
    ASSERT_TRUE(MP4Close(file, 0));
    ASSERT_TRUE(storeInto(r.tags, other));
    for (const std::string& path : {same, other}) {
        Readings tags = mutagenTags(path);
        MP4FileRef check = MP4Read(path.c_str());
        ASSERT_NE(check, nullptr);
        for (const Wide& item : items) {
            EXPECT_EQ(tags[item.code], std::vector<std::string>{item.value}) << item.code << " in " << path;
            EXPECT_EQ(storedValue(check, item.code).bytes.size(), item.width) << item.code << " in " << path;
        }
        MP4Close(check, 0);
    }
}

// A setter takes over from the kept item: a new value is written at the
// field's width, a cleared field removes the item.
TEST(TagsStore, SetterReplacesAnIntegerWiderThanItsField)
{
    TempDir dir;
    std::string path = copyFixture(dir, "tags_wide_integers.m4a");
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    TagsRecord r;
    ASSERT_TRUE(MP4TagsFetch(r.tags, file));
    const uint32_t contentId = 7;
    ASSERT_TRUE(MP4TagsSetContentID(r.tags, &contentId));
    ASSERT_TRUE(MP4TagsSetArtistID(r.tags, nullptr));
    ASSERT_TRUE(MP4TagsStore(r.tags, file));
    ASSERT_TRUE(MP4Close(file, 0));
    Readings tags = mutagenTags(path);
    EXPECT_EQ(tags["cnID"], std::vector<std::string>{"7"});
    EXPECT_EQ(tags.count("atID"), 0u);
    EXPECT_EQ(tags["tmpo"], std::vector<std::string>{"70000"});
}

// One integer item of the given value bytes appended to the file's list.
void addIntegerItem(MP4FileRef file, const char* code, const std::vector<uint8_t>& bytes)
{
    MP4ItmfItem* item = MP4ItmfAllocItem(code, 1);
    ASSERT_NE(item, nullptr);
    item->dataEntries[0].typeCode = MP4_ITMF_BT_INTEGER;
    item->dataEntries[0].value = static_cast<uint8_t*>(malloc(bytes.size()));
    memcpy(item->dataEntries[0].value, bytes.data(), bytes.size());
    item->dataEntries[0].valueSize = uint32_t(bytes.size());
    EXPECT_TRUE(MP4ItmfAddItem(file, item)) << displayCode(code);
    MP4ItmfFreeItem(item);
}

std::string fieldOf(const MP4Tags& tags, const char* code)
{
    for (const RecordItem& item : recordItems())
        if (std::string(item.code) == code)
            return item.render(tags);
    ADD_FAILURE() << "no field for " << code;
    return "";
}

// An integer item is read at the width it is stored in, as the signed
// number it is; its field shows the value where the field's width holds it.
// A store writes the narrowest width, no narrower than the field, that keeps
// the value as a signed number, into the same file or another one; an item
// of a width that is no number goes back byte for byte. mutagen reads every
// value as it was.
TEST(TagsStore, IntegerItemsKeepTheirValueWhateverTheirWidth)
{
    struct Case {
        const char* code;
        const char* bytes;    // as another writer stored it
        const char* whole;    // MP4TagsGetInteger; "" when it gives nothing
        const char* field;    // the record's field; "" when null
        const char* stored;   // after a store of the fetched record
        const char* mutagen;  // before and after; "" when mutagen skips the item
    } cases[] = {
        {"tvsn", "05", "5", "5", "00 00 00 05", "5"},
        {"tmpo", "78", "120", "120", "00 78", "120"},
        {"stik", "00 00 00 0a", "10", "10", "0a", "10"},
        {"rtng", "ff", "-1", "255", "ff", "-1"},
        {"cnID", "00 00 00 00 b2 d0 5e 00", "3000000000", "3000000000", "00 00 00 00 b2 d0 5e 00", "3000000000"},
        {"sfID", "b2 d0 5e 00", "-1294967296", "3000000000", "b2 d0 5e 00", "-1294967296"},
        {"atID", "ff ff ff ff ff ff ff fb", "-5", "4294967291", "ff ff ff fb", "-5"},
        {"geID", "00 00 00 02 00 00 00 05", "8589934597", "", "00 00 00 02 00 00 00 05", "8589934597"},
        {"plID", "00 00 01 02", "258", "258", "00 00 00 00 00 00 01 02", "258"},
        {"cmID", "00 01 02", "", "", "00 01 02", "258"},
        {"tves", "00 00 00 00 00 07", "", "", "00 00 00 00 00 07", ""},
    };
    TempDir dir;
    std::string same = copyFixture(dir, "tags_bare.m4a");
    std::string other = copyFixture(dir, "tags_plain.m4a");
    {
        MP4FileRef file = MP4Modify(same.c_str());
        ASSERT_NE(file, nullptr);
        for (const Case& c : cases)
            addIntegerItem(file, c.code, unhex(c.bytes));
        ASSERT_TRUE(MP4Close(file, 0));
    }
    auto checkMutagen = [&](const std::string& path) {
        Readings m = mutagenTags(path);
        for (const Case& c : cases) {
            if (*c.mutagen)
                EXPECT_EQ(m[c.code], std::vector<std::string>{c.mutagen}) << c.code << " in " << path;
            else
                EXPECT_EQ(m.count(c.code), 0u) << c.code << " in " << path;
        }
    };
    checkMutagen(same);

    MP4FileRef file = MP4Modify(same.c_str());
    ASSERT_NE(file, nullptr);
    TagsRecord r;
    ASSERT_TRUE(MP4TagsFetch(r.tags, file));
    for (const Case& c : cases) {
        int64_t value = 0;
        const bool got = MP4TagsGetInteger(r.tags, c.code, &value);
        EXPECT_EQ(got ? std::to_string(value) : std::string(), c.whole) << c.code;
        EXPECT_EQ(fieldOf(*r.tags, c.code), c.field) << c.code;
    }
    ASSERT_TRUE(MP4TagsStore(r.tags, file));
    ASSERT_TRUE(MP4Close(file, 0));
    ASSERT_TRUE(storeInto(r.tags, other));

    for (const std::string& path : {same, other}) {
        MP4FileRef check = MP4Read(path.c_str());
        ASSERT_NE(check, nullptr);
        for (const Case& c : cases) {
            const StoredValue value = storedValue(check, c.code);
            EXPECT_EQ(value.basicType, MP4_ITMF_BT_INTEGER) << c.code << " in " << path;
            EXPECT_EQ(hex(value.bytes), hex(unhex(c.stored))) << c.code << " in " << path;
        }
        MP4Close(check, 0);
        checkMutagen(path);
    }
}

// Values set through the record: an integer setter's value is the field's
// unsigned number, MP4TagsSetInteger's a signed one; each is stored in the
// narrowest width, no narrower than the field, that keeps it, and reads
// back so in mutagen and in our own fetch.
TEST(TagsStore, SetIntegersAreStoredInAWidthThatKeepsTheirValue)
{
    const uint32_t bigContentId = 3000000000u, topSigned = 2147483647u;
    const uint16_t tempo = 40000;
    const uint8_t mediaKind = 10;
    const uint64_t playlistId = 258;
    auto whole = [](const char* code, int64_t value) {
        return [code, value](const MP4Tags* t) { return MP4TagsSetInteger(t, code, &value); };
    };
    struct Case {
        const char* code;
        std::function<bool(const MP4Tags*)> set;
        const char* field;  // the record's field after the call; "" when null
        const char* stored;
        const char* mutagen;
    } cases[] = {
        {"cnID", [&](const MP4Tags* t) { return MP4TagsSetContentID(t, &bigContentId); }, "3000000000",
         "00 00 00 00 b2 d0 5e 00", "3000000000"},
        {"atID", [&](const MP4Tags* t) { return MP4TagsSetArtistID(t, &topSigned); }, "2147483647", "7f ff ff ff",
         "2147483647"},
        {"tmpo", [&](const MP4Tags* t) { return MP4TagsSetTempo(t, &tempo); }, "40000", "00 00 9c 40", "40000"},
        {"stik", [&](const MP4Tags* t) { return MP4TagsSetMediaType(t, &mediaKind); }, "10", "0a", "10"},
        {"plID", [&](const MP4Tags* t) { return MP4TagsSetPlaylistID(t, &playlistId); }, "258",
         "00 00 00 00 00 00 01 02", "258"},
        {"sfID", whole("sfID", -1294967296), "3000000000", "b2 d0 5e 00", "-1294967296"},
        {"geID", whole("geID", int64_t(1) << 40), "", "00 00 01 00 00 00 00 00", "1099511627776"},
        {"tvsn", whole("tvsn", 3), "3", "00 00 00 03", "3"},
        {"hdvd", whole("hdvd", 300), "", "01 2c", "300"},
        {"cmID", whole("cmID", -1), "4294967295", "ff ff ff ff", "-1"},
    };
    TempDir dir;
    std::string path = copyFixture(dir, "tags_plain.m4a");
    TagsRecord r;
    for (const Case& c : cases) {
        ASSERT_TRUE(c.set(r.tags)) << c.code;
        EXPECT_EQ(fieldOf(*r.tags, c.code), c.field) << c.code;
    }
    ASSERT_TRUE(storeInto(r.tags, path));

    Readings m = mutagenTags(path);
    MP4FileRef check = MP4Read(path.c_str());
    ASSERT_NE(check, nullptr);
    TagsRecord back;
    ASSERT_TRUE(MP4TagsFetch(back.tags, check));
    for (const Case& c : cases) {
        EXPECT_EQ(hex(storedValue(check, c.code).bytes), hex(unhex(c.stored))) << c.code;
        EXPECT_EQ(m[c.code], std::vector<std::string>{c.mutagen}) << c.code;
        int64_t value = 0;
        EXPECT_TRUE(MP4TagsGetInteger(back.tags, c.code, &value)) << c.code;
        EXPECT_EQ(std::to_string(value), c.mutagen) << c.code;
    }
    MP4Close(check, 0);

    // Only the integer items go by code; a null value removes the item.
    const int64_t one = 1;
    int64_t value = 0;
    for (const char* code : {"gnre", "trkn", "\xA9nam", "cnI", "xxxx"}) {
        EXPECT_FALSE(MP4TagsSetInteger(r.tags, code, &one)) << code;
        EXPECT_FALSE(MP4TagsGetInteger(r.tags, code, &value)) << code;
    }
    EXPECT_FALSE(MP4TagsSetInteger(r.tags, nullptr, &one));
    EXPECT_FALSE(MP4TagsGetInteger(r.tags, "cnID", nullptr));
    EXPECT_FALSE(MP4TagsGetInteger(nullptr, "cnID", &value));
    EXPECT_FALSE(MP4TagsSetInteger(nullptr, "cnID", &one));
    ASSERT_TRUE(MP4TagsSetInteger(r.tags, "cnID", nullptr));
    EXPECT_EQ(r.tags->contentID, nullptr);
    EXPECT_FALSE(MP4TagsGetInteger(r.tags, "cnID", &value));
}

// A read-only handle takes no change: storing there would be lost at close.
TEST(TagsStore, StoringIntoAReadOnlyFileFails)
{
    TempDir dir;
    std::string path = copyFixture(dir, "tags_mutagen.m4a");
    std::vector<uint8_t> bytes = readFile(path);
    MP4FileRef file = MP4Read(path.c_str());
    ASSERT_NE(file, nullptr);
    TagsRecord r;
    ASSERT_TRUE(MP4TagsSetName(r.tags, "Never"));
    {
        ErrorLog log;
        EXPECT_FALSE(MP4TagsStore(r.tags, file));
        ASSERT_EQ(log.lines().size(), 1u) << log.all();
        EXPECT_NE(log.lines()[0].find("operation not permitted in read mode"), std::string::npos);
    }
    TagsRecord check;
    ASSERT_TRUE(MP4TagsFetch(check.tags, file));
    ASSERT_NE(check.tags->name, nullptr);
    EXPECT_STREQ(check.tags->name, "Mutagen Title");
    EXPECT_TRUE(MP4Close(file, 0));
    EXPECT_EQ(readFile(path), bytes);
}

}  // namespace
