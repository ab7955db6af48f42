// The cover-art list on box trees read from real files (changes stay in
// memory): listing, reading, adding with the image kind chosen or detected,
// replacing, removing, and the copy rules of an image record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mp4/mp4.h"
#include "src/box/atom_data.h"
#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/itmf/coverart.h"
#include "src/util/enum_table.h"
#include "src/util/exception.h"
#include "support/test_support.h"

namespace {

using namespace mp4::impl;
using namespace mp4::impl::itmf;
using vantrel::test::fixture;
using vantrel::test::readFile;

const std::vector<uint8_t> kJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
const std::vector<uint8_t> kPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
const std::vector<uint8_t> kOther = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};

// A file's box tree, read for the length of a test.
struct Tree {
    MP4File file;
    explicit Tree(const std::string& name)
    {
        try {
            file.Read(fixture(name).c_str());
        } catch (Exception* x) {
            ADD_FAILURE() << x->message();
            delete x;
        }
    }
    MP4Atom* covr() { return file.FindAtom("moov.udta.meta.ilst.covr"); }
};

// An item pointing at bytes the test keeps.
CoverArtItem Borrowed(const std::vector<uint8_t>& bytes, int32_t type)
{
    CoverArtItem item;
    item.type = type;
    item.buffer = const_cast<uint8_t*>(bytes.data());
    item.size = uint32_t(bytes.size());
    return item;
}

std::vector<uint8_t> Bytes(const CoverArtItem& item)
{
    return item.buffer ? std::vector<uint8_t>(item.buffer, item.buffer + item.size) : std::vector<uint8_t>();
}

TEST(CoverArt, ListGivesOwnedCopiesInBoxOrder)
{
    Tree none("tags_mutagen.m4a");
    CoverArtList::ItemList list(2);
    EXPECT_FALSE(CoverArtList::List(none.file, list));
    EXPECT_TRUE(list.empty());

    Tree two("tm_mutagen.m4a");
    EXPECT_FALSE(CoverArtList::List(two.file, list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].type, MP4_ITMF_BT_JPEG);
    EXPECT_EQ(list[1].type, MP4_ITMF_BT_PNG);
    EXPECT_EQ(Bytes(list[0]), readFile(fixture("src_cover.jpg")));
    EXPECT_EQ(Bytes(list[1]), readFile(fixture("src_cover.png")));
    for (const CoverArtItem& item : list)
        EXPECT_TRUE(item.ownsBuffer);
}

TEST(CoverArt, AddStoresTheGivenKindOrTheDetectedOne)
{
    struct Case {
        const std::vector<uint8_t>* bytes;
        int32_t given;
        int32_t stored;
    } cases[] = {
        {&kJpeg, MP4_ITMF_BT_UNDEFINED, MP4_ITMF_BT_JPEG},
        {&kPng, MP4_ITMF_BT_UNDEFINED, MP4_ITMF_BT_PNG},
        // Nothing recognised: implicit, never undefined.
        {&kOther, MP4_ITMF_BT_UNDEFINED, MP4_ITMF_BT_IMPLICIT},
        // A given kind is stored whatever the bytes are.
        {&kPng, MP4_ITMF_BT_JPEG, MP4_ITMF_BT_JPEG},
    };
    for (const Case& c : cases) {
        Tree tree("tags_plain.m4a");
        ASSERT_EQ(tree.covr(), nullptr);
        EXPECT_FALSE(CoverArtList::Add(tree.file, Borrowed(*c.bytes, c.given)));
        CoverArtItem back;
        EXPECT_FALSE(CoverArtList::Get(tree.file, back, 0));
        EXPECT_EQ(back.type, c.stored) << "given " << c.given;
        EXPECT_EQ(Bytes(back), *c.bytes);
    }
}

TEST(CoverArt, AddToAFileWithoutUserDataMakesThePath)
{
    Tree tree("tags_bare.m4a");
    ASSERT_EQ(tree.file.FindAtom("moov.udta"), nullptr);
    EXPECT_FALSE(CoverArtList::Add(tree.file, Borrowed(kJpeg, MP4_ITMF_BT_UNDEFINED)));
    MP4Atom* covr = tree.covr();
    ASSERT_NE(covr, nullptr);
    ASSERT_EQ(covr->GetNumberOfChildAtoms(), 1u);
    EXPECT_NE(dynamic_cast<MP4DataAtom*>(covr->GetChildAtom(0)), nullptr);
    // The new metadata box has its handler.
    EXPECT_NE(tree.file.FindAtom("moov.udta.meta.hdlr"), nullptr);

    // A second image is a second value box of the same item.
    EXPECT_FALSE(CoverArtList::Add(tree.file, Borrowed(kPng, MP4_ITMF_BT_UNDEFINED)));
    EXPECT_EQ(covr->GetNumberOfChildAtoms(), 2u);
    EXPECT_EQ(tree.file.FindAtom("moov.udta.meta.ilst")->GetNumberOfChildAtoms(), 1u);
}

TEST(CoverArt, SetReplacesOneImage)
{
    Tree tree("tm_mutagen.m4a");
    EXPECT_FALSE(CoverArtList::Set(tree.file, Borrowed(kOther, MP4_ITMF_BT_UNDEFINED), 0));
    CoverArtList::ItemList list;
    CoverArtList::List(tree.file, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].type, MP4_ITMF_BT_IMPLICIT);
    EXPECT_EQ(Bytes(list[0]), kOther);
    EXPECT_EQ(Bytes(list[1]), readFile(fixture("src_cover.png")));

    // An index at the end is out of range for both.
    EXPECT_TRUE(CoverArtList::Set(tree.file, Borrowed(kJpeg, MP4_ITMF_BT_JPEG), 2));
    CoverArtItem item = Borrowed(kJpeg, MP4_ITMF_BT_JPEG);
    EXPECT_TRUE(CoverArtList::Get(tree.file, item, 2));
    EXPECT_EQ(item.type, MP4_ITMF_BT_UNDEFINED);
    EXPECT_EQ(item.buffer, nullptr);
    EXPECT_EQ(item.size, 0u);

    Tree none("tags_plain.m4a");
    EXPECT_TRUE(CoverArtList::Set(none.file, Borrowed(kJpeg, MP4_ITMF_BT_JPEG), 0));
    EXPECT_TRUE(CoverArtList::Get(none.file, item, 0));
}

TEST(CoverArt, RemoveOneImageOrAll)
{
    {
        Tree tree("tm_mutagen.m4a");
        EXPECT_FALSE(CoverArtList::Remove(tree.file, 0));
        CoverArtList::ItemList list;
        CoverArtList::List(tree.file, list);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].type, MP4_ITMF_BT_PNG);
        EXPECT_TRUE(CoverArtList::Remove(tree.file, 1));
        // The last image takes the item with it; the item list stays.
        EXPECT_FALSE(CoverArtList::Remove(tree.file, 0));
        EXPECT_EQ(tree.covr(), nullptr);
        EXPECT_NE(tree.file.FindAtom("moov.udta.meta.ilst"), nullptr);
        EXPECT_TRUE(CoverArtList::Remove(tree.file, 0));
    }
    {
        Tree tree("tm_mutagen.m4a");
        EXPECT_FALSE(CoverArtList::Remove(tree.file, CoverArtList::kAll));
        EXPECT_EQ(tree.covr(), nullptr);
        EXPECT_TRUE(CoverArtList::Remove(tree.file, CoverArtList::kAll));
    }
}

TEST(CoverArt, AnEmptyImageReadsBackWithoutBytes)
{
    Tree tree("tags_plain.m4a");
    std::vector<uint8_t> nothing;
    EXPECT_FALSE(CoverArtList::Add(tree.file, Borrowed(nothing, MP4_ITMF_BT_PNG)));
    CoverArtItem back;
    EXPECT_FALSE(CoverArtList::Get(tree.file, back, 0));
    EXPECT_EQ(back.buffer, nullptr);
    EXPECT_EQ(back.size, 0u);
    EXPECT_TRUE(back.ownsBuffer);
    EXPECT_EQ(back.type, MP4_ITMF_BT_PNG);
}

TEST(CoverArt, CopiesOwnTheirBytesOnlyWhenTheOriginalDoes)
{
    CoverArtItem borrowed = Borrowed(kJpeg, MP4_ITMF_BT_JPEG);
    {
        CoverArtItem copy(borrowed);
        EXPECT_EQ(copy.buffer, kJpeg.data());
        EXPECT_FALSE(copy.ownsBuffer);
    }
    // Releasing the copy left the bytes alone.
    EXPECT_EQ(Bytes(borrowed), kJpeg);

    Tree tree("tm_mutagen.m4a");
    CoverArtItem owned;
    ASSERT_FALSE(CoverArtList::Get(tree.file, owned, 1));
    CoverArtItem copy(owned);
    EXPECT_NE(copy.buffer, owned.buffer);
    EXPECT_EQ(Bytes(copy), Bytes(owned));
    EXPECT_TRUE(copy.ownsBuffer);
    // Assigning into an owning item releases its old bytes first (the leak
    // checker sees it when it does not).
    copy = borrowed;
    EXPECT_EQ(copy.buffer, kJpeg.data());
    EXPECT_FALSE(copy.ownsBuffer);
    copy = owned;
    EXPECT_NE(copy.buffer, owned.buffer);
    copy.reset();
    EXPECT_EQ(copy.type, MP4_ITMF_BT_UNDEFINED);
    EXPECT_EQ(copy.buffer, nullptr);
}

}  // namespace
