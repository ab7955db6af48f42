// Fetching tags records from files tagged by AtomicParsley and by mutagen:
// every item the record knows reads as mutagen reads it, the special items
// of each tool read as written, and values too short for their kind or
// fetches from several files leave nothing wrong behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mp4/mp4.h"
#include "support/test_support.h"
#include "tags_test_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::tags;

std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out.push_back(c);
    }
    return out;
}

std::vector<uint8_t> ArtworkBytes(const MP4TagsArtwork& art)
{
    const auto* p = static_cast<const uint8_t*>(art.data);
    return std::vector<uint8_t>(p, p + art.size);
}

// The first value of one free-form item, as text.
std::string FreeFormText(MP4FileRef file, const char* meaning, const char* name)
{
    MP4ItmfItemList* list = MP4ItmfGetItemsByMeaning(file, meaning, name);
    std::string text;
    if (!list) {
        ADD_FAILURE() << "no list for " << meaning;
        return text;
    }
    EXPECT_EQ(list->count, 1u) << meaning << " " << name;
    if (list->count > 0 && list->items[0].dataCount > 0) {
        const MP4ItmfItemData& data = list->items[0].dataEntries[0];
        text.assign(reinterpret_cast<const char*>(data.value), data.valueSize);
    }
    MP4ItmfFreeItemList(list);
    return text;
}

class TagsFetchFromTaggers : public ::testing::TestWithParam<const char*> {};

// Every one of the 70 items (and the covers) reads as mutagen reads it,
// and the record holds nothing mutagen does not see.
TEST_P(TagsFetchFromTaggers, EveryItemReadsAsMutagenReadsIt)
{
    std::string path = fixture(GetParam());
    Readings m = mutagenTags(path);
    TagsRecord r;
    ASSERT_TRUE(fetchFrom(r.tags, path));
    const MP4Tags& t = *r.tags;

    for (const RecordItem& item : recordItems()) {
        std::string code = item.code;
        std::string key = displayCode(item.code);
        std::string ours = Escaped(item.render(t));
        // mutagen knows no "itnu", and shows a "gnre" number as a genre text.
        if (code == "itnu" || code == "gnre" || (code == "\xA9gen" && t.genreType))
            continue;
        auto found = m.find(key);
        if (found == m.end()) {
            EXPECT_EQ(ours, "") << key << " is not in the file for mutagen";
            continue;
        }
        EXPECT_EQ(ours, found->second[0]) << key;
    }

    const std::vector<std::string>& covers = m["covr"];
    ASSERT_EQ(t.artworkCount, covers.size());
    for (uint32_t i = 0; i < t.artworkCount; i++) {
        int format = t.artwork[i].type == MP4_ART_JPEG ? 13 : t.artwork[i].type == MP4_ART_PNG ? 14 : -1;
        EXPECT_EQ(std::to_string(format) + ":" + hex(ArtworkBytes(t.artwork[i])), covers[i]) << "cover " << i;
    }

    bool has = false;
    ASSERT_TRUE(MP4TagsHasItems(r.tags, &has));
    EXPECT_TRUE(has);
}

INSTANTIATE_TEST_SUITE_P(Files, TagsFetchFromTaggers,
                         ::testing::Values("tags_atomicparsley.m4v", "tags_mutagen.m4a", "tm_atomicparsley.m4a",
                                           "tm_mutagen.m4a", "tagged.m4a"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '.')
                                     c = '_';
                             return name;
                         });

TEST(TagsFetch, AtomicParsleyItemsReadAsWritten)
{
    std::string path = fixture("tags_atomicparsley.m4v");
    MP4FileRef file = MP4Read(path.c_str());
    ASSERT_NE(file, nullptr);
    TagsRecord r;
    ASSERT_TRUE(MP4TagsFetch(r.tags, file));
    const MP4Tags& t = *r.tags;
    ASSERT_NE(t.name, nullptr);
    EXPECT_STREQ(t.name, "AP Movie");
    ASSERT_NE(t.track, nullptr);
    EXPECT_EQ(t.track->index, 3);
    EXPECT_EQ(t.track->total, 12);
    ASSERT_NE(t.disk, nullptr);
    EXPECT_EQ(t.disk->index, 1);
    EXPECT_EQ(t.disk->total, 2);
    // "Rock" is ID3v1 genre 17, stored as 18.
    ASSERT_NE(t.genreType, nullptr);
    EXPECT_EQ(*t.genreType, 18);
    EXPECT_EQ(t.genre, nullptr);
    ASSERT_NE(t.mediaType, nullptr);
    EXPECT_EQ(*t.mediaType, 9);
    ASSERT_NE(t.hdVideo, nullptr);
    EXPECT_EQ(*t.hdVideo, 1);
    ASSERT_EQ(t.artworkCount, 1u);
    EXPECT_EQ(t.artwork[0].type, MP4_ART_JPEG);
    EXPECT_EQ(ArtworkBytes(t.artwork[0]), readFile(fixture("src_cover.jpg")));

    // The reverse-DNS items, which the record does not hold.
    EXPECT_EQ(FreeFormText(file, "com.apple.iTunes", "iTunEXTC"), "mpaa|PG-13|300|");
    EXPECT_EQ(FreeFormText(file, "org.example", "EVAL"), "try1");
    MP4Close(file, 0);

    // As stored by AtomicParsley, the pairs have iTunes's layouts.
    ASSERT_EQ(boxesOfType(path, "trkn").size(), 1u);
    EXPECT_EQ(boxesOfType(path, "trkn")[0].size, 32u);
    EXPECT_EQ(boxesOfType(path, "disk")[0].size, 30u);
}

TEST(TagsFetch, MutagenItemsReadAsWritten)
{
    std::string path = fixture("tags_mutagen.m4a");
    MP4FileRef file = MP4Read(path.c_str());
    ASSERT_NE(file, nullptr);
    TagsRecord r;
    ASSERT_TRUE(MP4TagsFetch(r.tags, file));
    const MP4Tags& t = *r.tags;
    ASSERT_NE(t.name, nullptr);
    EXPECT_STREQ(t.name, "Mutagen Title");
    ASSERT_NE(t.track, nullptr);
    EXPECT_EQ(t.track->index, 5);
    EXPECT_EQ(t.track->total, 12);
    ASSERT_NE(t.mediaType, nullptr);
    EXPECT_EQ(*t.mediaType, 10);
    ASSERT_NE(t.playlistID, nullptr);
    EXPECT_EQ(*t.playlistID, 258u);
    EXPECT_EQ(FreeFormText(file, "com.apple.iTunes", "iTunEXTC"), "mpaa|R|400|");
    MP4Close(file, 0);

    StoredValue track, disk;
    file = MP4Read(path.c_str());
    ASSERT_NE(file, nullptr);
    track = storedValue(file, "trkn");
    disk = storedValue(file, "disk");
    MP4Close(file, 0);
    EXPECT_EQ(hex(track.bytes), "00000005000c0000");
    EXPECT_EQ(hex(disk.bytes), "000000010002");
}

// A second fetch leaves only the second file's items in the record.
TEST(TagsFetch, FetchingAgainForgetsTheFirstFile)
{
    TagsRecord r;
    ASSERT_TRUE(fetchFrom(r.tags, fixture("tags_atomicparsley.m4v")));
    ASSERT_NE(r.tags->hdVideo, nullptr);
    ASSERT_EQ(r.tags->artworkCount, 1u);
    ASSERT_TRUE(fetchFrom(r.tags, fixture("tags_mutagen.m4a")));
    EXPECT_EQ(r.tags->hdVideo, nullptr);
    EXPECT_EQ(r.tags->genreType, nullptr);
    EXPECT_EQ(r.tags->artworkCount, 0u);
    EXPECT_EQ(r.tags->artwork, nullptr);
    ASSERT_NE(r.tags->name, nullptr);
    EXPECT_STREQ(r.tags->name, "Mutagen Title");

    ASSERT_TRUE(fetchFrom(r.tags, fixture("tags_bare.m4a")));
    EXPECT_EQ(r.tags->name, nullptr);
    bool has = true;
    ASSERT_TRUE(MP4TagsHasItems(r.tags, &has));
    EXPECT_FALSE(has);
}

// A list holding nothing but a free-form item has items, although every
// field of the record stays null.
TEST(TagsFetch, OnlyAFreeFormItemStillCountsAsItems)
{
    TempDir dir;
    std::string path = copyFixture(dir, "tags_bare.m4a");
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    MP4ItmfItem* item = MP4ItmfAllocItem("----", 1);
    ASSERT_NE(item, nullptr);
    item->mean = strdup("com.apple.iTunes");
    item->name = strdup("iTunEXTC");
    item->dataEntries[0].typeCode = MP4_ITMF_BT_UTF8;
    item->dataEntries[0].value = reinterpret_cast<uint8_t*>(strdup("mpaa|G|100|"));
    item->dataEntries[0].valueSize = 11;
    ASSERT_TRUE(MP4ItmfAddItem(file, item));
    MP4ItmfFreeItem(item);
    ASSERT_TRUE(MP4Close(file, 0));

    TagsRecord r;
    ASSERT_TRUE(fetchFrom(r.tags, path));
    bool has = false;
    ASSERT_TRUE(MP4TagsHasItems(r.tags, &has));
    EXPECT_TRUE(has);
    for (const RecordItem& field : recordItems())
        EXPECT_EQ(field.render(*r.tags), "") << displayCode(field.code);
}

// Values shorter than their kind reads, and integers of a width other than
// 1, 2, 4 or 8 bytes, are taken as absent, never read past their end.
TEST(TagsFetch, ValuesTooShortForTheirKindReadAsAbsent)
{
    struct Case {
        const char* code;
        const char* bytes;
    } cases[] = {
        {"trkn", "00 00 00 05"}, {"disk", "00 00 00 01 00"},       {"tmpo", "00 00 78"}, {"gnre", "11"},
        {"cnID", "00 01 02"},    {"plID", "00 00 00 00 00 00 01"}, {"stik", ""},
    };
    TempDir dir;
    std::string path = copyFixture(dir, "tags_bare.m4a");
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    std::vector<std::vector<uint8_t>> values;
    for (const Case& c : cases) {
        MP4ItmfItem* item = MP4ItmfAllocItem(c.code, 1);
        ASSERT_NE(item, nullptr);
        std::vector<uint8_t> bytes = unhex(c.bytes);
        if (!bytes.empty()) {
            item->dataEntries[0].value = static_cast<uint8_t*>(malloc(bytes.size()));
            memcpy(item->dataEntries[0].value, bytes.data(), bytes.size());
            item->dataEntries[0].valueSize = uint32_t(bytes.size());
        }
        item->dataEntries[0].typeCode = MP4_ITMF_BT_INTEGER;
        ASSERT_TRUE(MP4ItmfAddItem(file, item));
        MP4ItmfFreeItem(item);
    }
    ASSERT_TRUE(MP4Close(file, 0));

    TagsRecord r;
    ASSERT_TRUE(fetchFrom(r.tags, path));
    for (const RecordItem& field : recordItems())
        EXPECT_EQ(field.render(*r.tags), "") << displayCode(field.code);
}

}  // namespace
