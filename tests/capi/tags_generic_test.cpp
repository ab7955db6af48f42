// The generic item calls: reading every item, by code and by meaning;
// adding, replacing and removing items, checked after closing by mutagen,
// AtomicParsley and the independent box walker; refusals and their log lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mp4/mp4.h"
#include "support/test_support.h"
#include "tags_test_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::tags;

uint8_t* Copy(const std::string& text)
{
    auto* bytes = static_cast<uint8_t*>(std::malloc(text.size() ? text.size() : 1));
    std::memcpy(bytes, text.data(), text.size());
    return bytes;
}

// A free-form record as the framework makes one: meaning, name and one
// UTF-8 value, all blocks of the C allocator.
MP4ItmfItem* FreeForm(const char* meaning, const char* name, const std::string& value)
{
    MP4ItmfItem* item = MP4ItmfAllocItem("----", 1);
    EXPECT_NE(item, nullptr);
    item->mean = meaning ? strdup(meaning) : nullptr;
    item->name = name ? strdup(name) : nullptr;
    item->dataEntries[0].typeCode = MP4_ITMF_BT_UTF8;
    item->dataEntries[0].value = Copy(value);
    item->dataEntries[0].valueSize = uint32_t(value.size());
    return item;
}

MP4ItmfItem* Text(const char* code, const std::string& value)
{
    MP4ItmfItem* item = MP4ItmfAllocItem(code, 1);
    EXPECT_NE(item, nullptr);
    item->dataEntries[0].typeCode = MP4_ITMF_BT_UTF8;
    item->dataEntries[0].value = Copy(value);
    item->dataEntries[0].valueSize = uint32_t(value.size());
    return item;
}

std::string HexOf(const std::string& text)
{
    return hex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string Value(const MP4ItmfItemData& data)
{
    return data.value ? std::string(reinterpret_cast<const char*>(data.value), data.valueSize) : std::string();
}

std::vector<std::string> Codes(MP4ItmfItemList* list)
{
    std::vector<std::string> codes;
    for (uint32_t i = 0; list && i < list->count; i++)
        codes.push_back(list->items[i].code);
    return codes;
}

TEST(GenericItems, AFileWithoutAnItemListGivesAnEmptyList)
{
    MP4FileRef file = MP4Read(fixture("tags_bare.m4a").c_str());
    ASSERT_NE(file, nullptr);
    for (MP4ItmfItemList* list : {MP4ItmfGetItems(file), MP4ItmfGetItemsByCode(file, "covr"),
                                  MP4ItmfGetItemsByMeaning(file, "com.apple.iTunes", nullptr)}) {
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count, 0u);
        EXPECT_EQ(list->items, nullptr);
        MP4ItmfFreeItemList(list);
    }
    MP4Close(file, 0);
}

TEST(GenericItems, EveryItemInListOrderWithItsEntries)
{
    MP4FileRef file = MP4Read(fixture("tm_mutagen.m4a").c_str());
    ASSERT_NE(file, nullptr);
    MP4ItmfItemList* all = MP4ItmfGetItems(file);
    ASSERT_NE(all, nullptr);
    // The order the independent walker sees.
    EXPECT_EQ(Codes(all), itemListTypes(fixture("tm_mutagen.m4a")));
    MP4ItmfFreeItemList(all);

    // Two values of one free-form item: two entries in box order.
    MP4ItmfItemList* mood = MP4ItmfGetItemsByMeaning(file, "com.apple.iTunes", "MOOD");
    ASSERT_NE(mood, nullptr);
    ASSERT_EQ(mood->count, 1u);
    const MP4ItmfItem& item = mood->items[0];
    EXPECT_STREQ(item.code, "----");
    EXPECT_STREQ(item.mean, "com.apple.iTunes");
    EXPECT_STREQ(item.name, "MOOD");
    ASSERT_EQ(item.dataCount, 2u);
    EXPECT_EQ(Value(item.dataEntries[0]), "calm");
    EXPECT_EQ(Value(item.dataEntries[1]), "bright");
    EXPECT_EQ(item.dataEntries[0].typeCode, MP4_ITMF_BT_UTF8);
    MP4ItmfFreeItemList(mood);

    // By code: a text item's bytes and an implicit free-form value.
    MP4ItmfItemList* album = MP4ItmfGetItemsByCode(file, "\xA9" "alb");
    ASSERT_NE(album, nullptr);
    ASSERT_EQ(album->count, 1u);
    EXPECT_EQ(album->items[0].mean, nullptr);
    EXPECT_EQ(album->items[0].name, nullptr);
    ASSERT_EQ(album->items[0].dataCount, 1u);
    EXPECT_EQ(Value(album->items[0].dataEntries[0]), "Alb\xC3\xBCm w\xC3\xADth \xC3\xBCnicode");
    MP4ItmfFreeItemList(album);

    MP4ItmfItemList* raw = MP4ItmfGetItemsByMeaning(file, "org.example", "RAW");
    ASSERT_NE(raw, nullptr);
    ASSERT_EQ(raw->count, 1u);
    ASSERT_EQ(raw->items[0].dataCount, 1u);
    EXPECT_EQ(raw->items[0].dataEntries[0].typeCode, MP4_ITMF_BT_IMPLICIT);
    EXPECT_EQ(hex(reinterpret_cast<const uint8_t*>(raw->items[0].dataEntries[0].value),
                  raw->items[0].dataEntries[0].valueSize),
              "000102ff");
    MP4ItmfFreeItemList(raw);
    MP4Close(file, 0);
}

// Meanings match byte for byte; a null or empty name matches any name.
TEST(GenericItems, MeaningAndNameMatchExactly)
{
    MP4FileRef file = MP4Read(fixture("tags_freeform_parts.m4a").c_str());
    ASSERT_NE(file, nullptr);
    struct Case {
        const char* meaning;
        const char* name;
        uint32_t count;
    } cases[] = {
        // The item without a "name" box: found by meaning alone.
        {"org.example", nullptr, 1},
        {"org.example", "", 1},
        {"org.example", "NONAME", 0},
        // A meaning stored with a trailing NUL is not the text without it.
        {"org.example.nul", nullptr, 0},
        // Letter case counts.
        {"ORG.EXAMPLE", nullptr, 0},
        // The item without a "mean" box has no meaning to match.
        {"org.example.nomean", nullptr, 0},
    };
    for (const Case& c : cases) {
        MP4ItmfItemList* list = MP4ItmfGetItemsByMeaning(file, c.meaning, c.name);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count, c.count) << c.meaning << " / " << (c.name ? c.name : "(null)");
        if (list->count == 1) {
            EXPECT_STREQ(list->items[0].mean, "org.example");
            EXPECT_EQ(list->items[0].name, nullptr);
            ASSERT_EQ(list->items[0].dataCount, 1u);
            EXPECT_EQ(Value(list->items[0].dataEntries[0]), "no name");
        }
        MP4ItmfFreeItemList(list);
    }

    // Read in full, the item without a meaning is bare: no meaning, no name
    // and no values, although it has a "data" box.
    MP4ItmfItemList* all = MP4ItmfGetItemsByCode(file, "----");
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(all->count, 3u);
    const MP4ItmfItem& bare = all->items[0];
    EXPECT_EQ(bare.mean, nullptr);
    EXPECT_EQ(bare.name, nullptr);
    EXPECT_EQ(bare.dataCount, 0u);
    EXPECT_EQ(bare.dataEntries, nullptr);
    EXPECT_NE(bare.handle, nullptr);
    EXPECT_EQ(std::string(all->items[2].mean), std::string("org.example.nul"));
    MP4ItmfFreeItemList(all);

    // Null arguments: null, and no log line.
    ErrorLog log;
    EXPECT_EQ(MP4ItmfGetItemsByMeaning(file, nullptr, "x"), nullptr);
    EXPECT_EQ(MP4ItmfGetItemsByMeaning(nullptr, "org.example", nullptr), nullptr);
    EXPECT_EQ(MP4ItmfGetItems(nullptr), nullptr);
    EXPECT_TRUE(log.lines().empty()) << log.all();
    // A null code is a failure of the call.
    EXPECT_EQ(MP4ItmfGetItemsByCode(file, nullptr), nullptr);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"MP4ItmfGetItemsByCode: failed"});
    MP4Close(file, 0);
}

// Adding to a file without user data makes "udta", "meta" with its handler
// and "ilst"; items are appended in the order added.
TEST(GenericItems, AddingCreatesTheItemListAndAppends)
{
    TempDir dir;
    std::string path = copyFixture(dir, "tags_bare.m4a");
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    MP4ItmfItem* first = FreeForm("com.apple.iTunes", "iTunEXTC", "mpaa|PG|200|");
    MP4ItmfItem* second = Text("\xA9nam", "Added title");
    ASSERT_TRUE(MP4ItmfAddItem(file, first));
    ASSERT_TRUE(MP4ItmfAddItem(file, second));
    EXPECT_EQ(first->handle, nullptr);
    MP4ItmfFreeItem(first);
    MP4ItmfFreeItem(second);
    MP4ItmfItemList* all = MP4ItmfGetItems(file);
    EXPECT_EQ(Codes(all), (std::vector<std::string>{"----", "\xA9nam"}));
    MP4ItmfFreeItemList(all);
    ASSERT_TRUE(MP4Close(file, 0));

    std::vector<std::string> path_types;
    for (const WalkedBox& box : walkBoxes(path)) {
        if (box.type == "udta" || box.type == "meta" || box.type == "hdlr" || box.type == "ilst")
            path_types.push_back(box.type + "@" + std::to_string(box.depth));
    }
    // The track's own media handler comes first.
    EXPECT_EQ(path_types, (std::vector<std::string>{"hdlr@3", "udta@1", "meta@2", "hdlr@3", "ilst@3"}));
    Readings m = mutagenTags(path);
    EXPECT_EQ(m["----:com.apple.iTunes:iTunEXTC"], std::vector<std::string>{"1:" + HexOf("mpaa|PG|200|")});
    EXPECT_EQ(m["\xC2\xA9nam"], std::vector<std::string>{"Added title"});
    Readings ap = atomicParsleyTags(path);
    EXPECT_EQ(ap["----"], std::vector<std::string>{"[com.apple.iTunes;iTunEXTC] mpaa|PG|200|"});
    // The metadata handler is what iTunes expects.
    EXPECT_EQ(exiftoolTags(path)["QuickTime:HandlerType"], std::vector<std::string>{"Metadata"});
}

// A record with no entries gives an item without values; one entry left as
// allocated gives one empty value box (16 bytes: header and type fields).
TEST(GenericItems, AllocatedEntriesBecomeValueBoxes)
{
    TempDir dir;
    std::string path = copyFixture(dir, "tags_bare.m4a");
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    MP4ItmfItem* none = MP4ItmfAllocItem("xxx1", 0);
    MP4ItmfItem* one = MP4ItmfAllocItem("xxx2", 1);
    ASSERT_TRUE(none && one);
    EXPECT_EQ(none->dataEntries, nullptr);
    ASSERT_TRUE(MP4ItmfAddItem(file, none));
    ASSERT_TRUE(MP4ItmfAddItem(file, one));
    MP4ItmfFreeItem(none);
    MP4ItmfFreeItem(one);
    ASSERT_TRUE(MP4Close(file, 0));

    std::vector<WalkedBox> boxes = walkBoxes(path);
    std::vector<std::string> below;
    for (size_t i = 0; i < boxes.size(); i++) {
        if (boxes[i].type == "xxx1" || boxes[i].type == "xxx2")
            below.push_back(boxes[i].type + ":" + std::to_string(boxes[i].size));
        if (boxes[i].type == "data" && i > 0)
            below.push_back("data:" + std::to_string(boxes[i].size));
    }
    EXPECT_EQ(below, (std::vector<std::string>{"xxx1:8", "xxx2:24", "data:16"}));

    file = MP4Read(path.c_str());
    ASSERT_NE(file, nullptr);
    MP4ItmfItemList* list = MP4ItmfGetItemsByCode(file, "xxx2");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 1u);
    ASSERT_EQ(list->items[0].dataCount, 1u);
    const MP4ItmfItemData& data = list->items[0].dataEntries[0];
    EXPECT_EQ(data.typeSetIdentifier, 0);
    EXPECT_EQ(data.typeCode, MP4_ITMF_BT_IMPLICIT);
    EXPECT_EQ(data.locale, 0u);
    EXPECT_EQ(data.value, nullptr);
    EXPECT_EQ(data.valueSize, 0u);
    MP4ItmfFreeItemList(list);
    MP4Close(file, 0);
}

// Setting keeps the item's place; the item read back is exactly the record.
// The record's handle names no box afterwards.
TEST(GenericItems, SettingReplacesAnItemInPlace)
{
    TempDir dir;
    std::string path = copyFixture(dir, "tags_mutagen.m4a");
    std::vector<std::string> before = itemListTypes(path);
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    MP4ItmfItemList* list = MP4ItmfGetItemsByMeaning(file, "com.apple.iTunes", "iTunEXTC");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 1u);
    MP4ItmfItem& item = list->items[0];
    std::free(item.name);
    item.name = strdup("iTunMOVI");
    std::free(item.dataEntries[0].value);
    item.dataEntries[0].value = Copy("<plist/>");
    item.dataEntries[0].valueSize = 8;
    item.dataEntries[0].locale = 7;
    item.dataEntries[0].typeSetIdentifier = 3;
    ASSERT_TRUE(MP4ItmfSetItem(file, &item));
    // The old box is gone: the same record no longer names one.
    EXPECT_FALSE(MP4ItmfSetItem(file, &item));
    MP4ItmfFreeItemList(list);
    ASSERT_TRUE(MP4Close(file, 0));

    EXPECT_EQ(itemListTypes(path), before);
    Readings m = mutagenTags(path);
    EXPECT_EQ(m.count("----:com.apple.iTunes:iTunEXTC"), 0u);
    // mutagen reads the type set and the basic type as one number: 3 * 256 + 1.
    EXPECT_EQ(m["----:com.apple.iTunes:iTunMOVI"], std::vector<std::string>{"769:" + HexOf("<plist/>")});

    file = MP4Read(path.c_str());
    ASSERT_NE(file, nullptr);
    list = MP4ItmfGetItemsByMeaning(file, "com.apple.iTunes", "iTunMOVI");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 1u);
    ASSERT_EQ(list->items[0].dataCount, 1u);
    EXPECT_EQ(list->items[0].dataEntries[0].locale, 7u);
    EXPECT_EQ(list->items[0].dataEntries[0].typeSetIdentifier, 3);
    MP4ItmfFreeItemList(list);
    MP4Close(file, 0);
}

// The framework's way of replacing its free-form item: remove every record
// found by meaning and name, then add a new one.
TEST(GenericItems, RemovingAndAddingAFreeFormItem)
{
    TempDir dir;
    std::string path = copyFixture(dir, "tags_atomicparsley.m4v");
    std::string frames = frameSums(path);
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    MP4ItmfItemList* list = MP4ItmfGetItemsByMeaning(file, "com.apple.iTunes", "iTunEXTC");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 1u);
    for (uint32_t i = 0; i < list->count; i++)
        EXPECT_TRUE(MP4ItmfRemoveItem(file, &list->items[i]));
    // Removing a box that is gone is no failure.
    EXPECT_TRUE(MP4ItmfRemoveItem(file, &list->items[0]));
    MP4ItmfFreeItemList(list);
    MP4ItmfItem* item = FreeForm("com.apple.iTunes", "iTunEXTC", "mpaa|R|400|");
    ASSERT_TRUE(MP4ItmfAddItem(file, item));
    MP4ItmfFreeItem(item);
    ASSERT_TRUE(MP4Close(file, 0));

    Readings ap = atomicParsleyTags(path);
    EXPECT_EQ(ap["----"], (std::vector<std::string>{"[org.example;EVAL] try1",
                                                    "[com.apple.iTunes;iTunEXTC] mpaa|R|400|"}));
    EXPECT_EQ(ap["\xC2\xA9nam"], std::vector<std::string>{"AP Movie"});
    EXPECT_EQ(frameSums(path), frames);
}

TEST(GenericItems, RefusedRecordsChangeNothing)
{
    TempDir dir;
    std::string path = copyFixture(dir, "tags_mutagen.m4a");
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    MP4ItmfItemList* before = MP4ItmfGetItems(file);
    std::vector<std::string> codes = Codes(before);
    MP4ItmfFreeItemList(before);

    ErrorLog log;
    // A free-form item needs its meaning.
    MP4ItmfItem* noMeaning = FreeForm(nullptr, "iTunEXTC", "x");
    EXPECT_FALSE(MP4ItmfAddItem(file, noMeaning));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("assert failure: (model.mean)"), std::string::npos) << log.all();
    // A value that claims bytes it does not have.
    MP4ItmfItem* noBytes = MP4ItmfAllocItem("\xA9nam", 1);
    noBytes->dataEntries[0].valueSize = 40;
    EXPECT_FALSE(MP4ItmfAddItem(file, noBytes));
    EXPECT_EQ(log.lines().size(), 2u);
    // Records never read from the file have no box to set or remove.
    EXPECT_FALSE(MP4ItmfSetItem(file, noBytes));
    EXPECT_FALSE(MP4ItmfRemoveItem(file, noBytes));
    EXPECT_FALSE(MP4ItmfAddItem(file, nullptr));
    EXPECT_FALSE(MP4ItmfAddItem(nullptr, noMeaning));
    EXPECT_EQ(log.lines().size(), 2u) << log.all();
    MP4ItmfFreeItem(noMeaning);
    MP4ItmfFreeItem(noBytes);

    // Setting a free-form record without its meaning leaves the old item.
    MP4ItmfItemList* list = MP4ItmfGetItemsByMeaning(file, "com.apple.iTunes", "iTunEXTC");
    ASSERT_EQ(list->count, 1u);
    std::free(list->items[0].mean);
    list->items[0].mean = nullptr;
    EXPECT_FALSE(MP4ItmfSetItem(file, &list->items[0]));
    MP4ItmfFreeItemList(list);

    MP4ItmfItemList* after = MP4ItmfGetItems(file);
    EXPECT_EQ(Codes(after), codes);
    MP4ItmfFreeItemList(after);
    ASSERT_TRUE(MP4Close(file, 0));
    EXPECT_EQ(mutagenTags(path)["----:com.apple.iTunes:iTunEXTC"].size(), 1u);
}

// A read-only handle takes no change: it would be lost at close.
TEST(GenericItems, ChangesOnAReadOnlyFileFail)
{
    std::string path = fixture("tags_mutagen.m4a");
    MP4FileRef file = MP4Read(path.c_str());
    ASSERT_NE(file, nullptr);
    MP4ItmfItemList* list = MP4ItmfGetItems(file);
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->count, 0u);
    MP4ItmfItem* item = Text("\xA9" "cmt", "never");
    {
        ErrorLog log;
        EXPECT_FALSE(MP4ItmfAddItem(file, item));
        EXPECT_FALSE(MP4ItmfSetItem(file, &list->items[0]));
        EXPECT_FALSE(MP4ItmfRemoveItem(file, &list->items[0]));
        ASSERT_EQ(log.lines().size(), 3u) << log.all();
        for (const std::string& line : log.lines())
            EXPECT_NE(line.find("operation not permitted in read mode"), std::string::npos) << line;
    }
    MP4ItmfFreeItem(item);
    uint32_t count = list->count;
    MP4ItmfFreeItemList(list);
    list = MP4ItmfGetItems(file);
    EXPECT_EQ(list->count, count);
    MP4ItmfFreeItemList(list);
    MP4Close(file, 0);
}

TEST(GenericItems, AllocatedRecordsAreZeroedAndFreedWhole)
{
    MP4ItmfItem* item = MP4ItmfAllocItem("\xA9nam", 3);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->code, "\xA9nam");
    EXPECT_EQ(item->handle, nullptr);
    EXPECT_EQ(item->mean, nullptr);
    EXPECT_EQ(item->name, nullptr);
    ASSERT_EQ(item->dataCount, 3u);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(item->dataEntries[i].typeCode, MP4_ITMF_BT_IMPLICIT);
        EXPECT_EQ(item->dataEntries[i].value, nullptr);
    }
    // Blocks handed over are released with the record (the leak checker
    // would see them otherwise).
    item->mean = strdup("m");
    item->dataEntries[2].value = Copy("abc");
    MP4ItmfFreeItem(item);
    MP4ItmfFreeItem(nullptr);
    MP4ItmfFreeItemList(nullptr);
    // Only the first four bytes of a code count; a shorter code is padded.
    item = MP4ItmfAllocItem("abcdef", 0);
    EXPECT_STREQ(item->code, "abcd");
    MP4ItmfFreeItem(item);
    item = MP4ItmfAllocItem("ab", 0);
    EXPECT_EQ(std::memcmp(item->code, "ab\0\0", 5), 0);
    MP4ItmfFreeItem(item);
    EXPECT_EQ(MP4ItmfAllocItem(nullptr, 1), nullptr);
}

}  // namespace
