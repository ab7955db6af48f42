// Creating a file: the file-type brands, the layout of a new file as the
// independent walker sees it (file type, padding, media data, movie box,
// padding), the 64-bit settings, and the movie header stamped at close.
#include <gtest/gtest.h>

#include "tests/src/engine/file_support.h"

namespace vantrel::test::engine_file {
namespace {

// One call of Create and the bytes it must leave. A null major brand asks for the default brands.
// The expected values are written out by hand instead of being computed from the arguments.
struct CreateCase {
    const char* name;
    uint32_t flags;
    bool addFtyp;
    const char* major;
    uint32_t minor;
    std::vector<const char*> brands;
    Bytes ftypPayload;   // empty: no "ftyp"
    // Size of the media data box, which is empty here and so consists of its header: 8 bytes, or
    // 16 when the size is held in a 64-bit field.
    uint64_t mdatHeader;
};

// Fills a short brand with zero bytes up to four and cuts a long one: "ab" becomes 61 62 00 00.
// The loop stops at the terminator, so it does not read past a short string.
Bytes brandBytes(const char* b)
{
    Bytes v(4, 0);
    for (size_t i = 0; i < 4 && b[i]; i++)
        v[i] = uint8_t(b[i]);
    return v;
}

class CreateLayoutTest : public ::testing::TestWithParam<CreateCase> {};

TEST_P(CreateLayoutTest, FileTypePaddingMediaDataMoviePadding)
{
    const CreateCase& c = GetParam();
    TempDir dir;
    std::string path = dir.file("new.mp4");
    {
        MP4File file;
        ASSERT_EQ(thrownText([&] {
                      file.Create(path.c_str(), c.flags, c.addFtyp, false, c.major, c.minor, c.brands.data(),
                                  uint32_t(c.brands.size()));
                      file.Close();
                  }),
                  "<none>");
    }
    Bytes bytes = readFile(path);
    std::vector<WalkedBox> top = topLevel(path);
    // at is the offset where the media data should start and i its index in the list. With the
    // default brands the file type box takes 8 + 16 = 24 bytes and the padding 136, so the media
    // data starts at 160 and, with an 8-byte header, the movie box at 168.
    uint64_t at = 0;
    size_t i = 0;
    if (c.addFtyp) {
        ASSERT_EQ(top.size(), 5u);
        uint64_t ftypSize = 8 + c.ftypPayload.size();
        EXPECT_EQ(top[0], (WalkedBox{"ftyp", 0, ftypSize, 0}));
        EXPECT_EQ(hex(Bytes(bytes.begin() + 8, bytes.begin() + long(ftypSize))), hex(c.ftypPayload));
        EXPECT_EQ(top[1], (WalkedBox{"free", ftypSize, 136, 0}));
        at = ftypSize + 136;
        i = 2;
    } else {
        // Without a file type box there is no padding either: just the media data and the movie
        // box.
        ASSERT_EQ(top.size(), 2u);
    }
    EXPECT_EQ(top[i], (WalkedBox{"mdat", at, c.mdatHeader, 0}));
    // In the 64-bit form the 32-bit size field holds 1 as a marker, and the real size, 16, follows
    // the type.
    if (c.mdatHeader == 16)
        EXPECT_EQ(hex(Bytes(bytes.begin() + long(at), bytes.begin() + long(at + 16))),
                  hex(cat({be32(1), text("mdat"), be64(16)})));
    EXPECT_EQ(top[i + 1].type, "moov");
    EXPECT_EQ(top[i + 1].offset, at + c.mdatHeader);
    if (c.addFtyp)
        EXPECT_EQ(top[4], (WalkedBox{"free", top[3].offset + top[3].size, 136, 0}));
    // The last box must end exactly at the end of the file, with no stray bytes behind it.
    EXPECT_EQ(top.back().offset + top.back().size, bytes.size());

    // Our reader takes it back with the same brands.
    MP4File back;
    back.Read(path.c_str());
    EXPECT_EQ(back.FindAtom("ftyp") != nullptr, c.addFtyp);
    EXPECT_EQ(back.GetNumberOfTracks(), 0u);
}

// The names become part of the test names, so they may hold only letters, digits and underscores
// and must be unique. Flag value 1 selects the 16-byte media data header.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateLayoutTest,
    ::testing::Values(
        CreateCase{"DefaultBrands", 0, true, nullptr, 0, {}, cat({text("mp42"), be32(0), text("mp42"), text("isom")}),
                   8},
        CreateCase{"DefaultBrandsWith64BitData", 1, true, nullptr, 0, {},
                   cat({text("mp42"), be32(0), text("mp42"), text("isom")}), 16},
        CreateCase{"BrandsAsGiven", 0, true, "M4V ", 1, {"M4V ", "M4A ", "mp42", "isom"},
                   cat({text("M4V "), be32(1), text("M4V "), text("M4A "), text("mp42"), text("isom")}), 8},
        CreateCase{"NoCompatibleBrands", 0, true, "isom", 7, {}, cat({text("isom"), be32(7)}), 8},
        CreateCase{"BrandsCutOrFilledToFourCharacters", 0, true, "mp4xyz", 0, {"ab"},
                   cat({text("mp4x"), be32(0), brandBytes("ab")}), 8},
        // Without a major brand the other arguments are ignored.
        CreateCase{"BrandsWithoutMajorBrandAreIgnored", 0, true, nullptr, 5, {"abcd"},
                   cat({text("mp42"), be32(0), text("mp42"), text("isom")}), 8},
        CreateCase{"NoFileType", 0, false, nullptr, 0, {}, {}, 8}),
    [](const ::testing::TestParamInfo<CreateCase>& info) { return std::string(info.param.name); });

// Looks at boxes of every depth, not just the top level.
bool hasBox(const std::string& path, const std::string& type)
{
    for (const WalkedBox& b : walkBoxes(path))
        if (b.type == type)
            return true;
    return false;
}

TEST(Create, SixtyFourBitFlagsChooseHeaderVersionsAndChunkOffsetTables)
{
    struct Case {
        uint32_t flags;
        int headerVersion;
        const char* offsets;
    };
    // The two flag bits are independent: 1 selects 64-bit chunk offsets (co64 instead of stco), 2
    // selects version 1 headers, and 3 does both.
    for (Case c : {Case{0, 0, "stco"}, Case{1, 0, "co64"}, Case{2, 1, "stco"}, Case{3, 1, "co64"}}) {
        TempDir dir;
        std::string path = dir.file("new.mp4");
        {
            MP4File file;
            file.CreateWithDefaults(path.c_str(), c.flags);
            // A track's boxes as generation makes them.
            file.AddDescendantAtoms(file.FindAtom("moov"), "trak.mdia.minf.stbl");
            file.Close();
        }
        EXPECT_EQ(versionOf(path, "mvhd"), c.headerVersion) << c.flags;
        EXPECT_EQ(versionOf(path, "tkhd"), c.headerVersion) << c.flags;
        EXPECT_EQ(versionOf(path, "mdhd"), c.headerVersion) << c.flags;
        EXPECT_TRUE(hasBox(path, c.offsets)) << c.flags;
        // One table must replace the other, so the unselected kind has to be absent.
        EXPECT_FALSE(hasBox(path, std::string(c.offsets) == "co64" ? "stco" : "co64")) << c.flags;
        EXPECT_TRUE(hasBox(path, "iods")) << c.flags;
    }
}

TEST(Create, TheObjectDescriptorBoxOnlyWhenAsked)
{
    TempDir dir;
    std::string path = dir.file("new.mp4");
    {
        MP4File file;
        // The fourth argument asks for the object descriptor box. It is false here, while
        // CreateWithDefaults in the test above gives a file that has the box.
        file.Create(path.c_str(), 0, true, false, nullptr, 0, nullptr, 0);
        file.Close();
    }
    EXPECT_FALSE(hasBox(path, "iods"));
}

TEST(Create, SetFtypBrandsWithoutMajorBrandOnlyMakesSureTheBoxExists)
{
    TempDir dir;
    MP4File file;
    // Created without a file type box, so that SetFtypBrands has to make it.
    file.Create(dir.file("a.mp4").c_str(), 0, false, false, nullptr, 0, nullptr, 0);
    ASSERT_EQ(file.FindAtom("ftyp"), nullptr);
    const char* brands[] = {"abcd"};
    file.SetFtypBrands(nullptr, 3, brands, 1);
    MP4Atom* ftyp = file.FindAtom("ftyp");
    ASSERT_NE(ftyp, nullptr);
    // FindAtom(nullptr) gives the root. The new box must become its first child, ahead of what
    // Create has already put there.
    EXPECT_EQ(file.FindAtom(nullptr)->GetChildAtom(0), ftyp);
    // The minor version 3 and the brand "abcd" passed above are ignored, because no major brand
    // came with them.
    EXPECT_STREQ(file.GetStringProperty("ftyp.majorBrand"), "mp42");
    EXPECT_EQ(file.GetIntegerProperty("ftyp.minorVersion"), 0u);

    file.SetFtypBrands("M4A ", 2, brands, 1);
    file.SetFtypBrands(nullptr, 9, nullptr, 0);  // changes nothing
    EXPECT_STREQ(file.GetStringProperty("ftyp.majorBrand"), "M4A ");
    EXPECT_EQ(file.GetIntegerProperty("ftyp.minorVersion"), 2u);
    EXPECT_STREQ(file.GetStringProperty("ftyp.compatibleBrands"), "abcd");
    file.Close();
}

TEST(Create, CloseStampsTheModificationTime)
{
    TempDir dir;
    std::string path = dir.file("new.mp4");
    {
        MP4File file;
        file.CreateWithDefaults(path.c_str());
        // An old value that the close must overwrite; left alone, it would miss the ten-second
        // window below.
        file.SetIntegerProperty("moov.mvhd.modificationTime", 5);
        file.Close();
    }
    MP4File back;
    back.Read(path.c_str());
    uint64_t stamped = back.GetIntegerProperty("moov.mvhd.modificationTime");
    uint64_t now = MP4TimestampNow();
    // The clock is read after the close, so the stamp cannot be later than it.
    EXPECT_LE(stamped, now);
    EXPECT_GE(stamped + 10, now);
}

TEST(Create, AnExistingFileIsTruncated)
{
    TempDir dir;
    std::string path = dir.file("new.mp4");
    // Far longer than a new empty file. If the old content were kept, zeros would remain behind
    // the last box and the size check would fail.
    writeFile(path, zeros(100000));
    {
        MP4File file;
        file.CreateWithDefaults(path.c_str());
        file.Close();
    }
    std::vector<WalkedBox> top = topLevel(path);
    ASSERT_EQ(top.size(), 5u);
    EXPECT_EQ(top.back().offset + top.back().size, readFile(path).size());
}

TEST(Create, FailuresToCreate)
{
    TempDir dir;
    // The parent folder does not exist, and creating a file does not make it.
    std::string path = dir.file("missing-folder/new.mp4");
    MP4File file;
    EXPECT_EQ(thrownText([&] { file.CreateWithDefaults(path.c_str()); }), "open(" + path + ") failed: No such file or directory");
    MP4File twice;
    twice.CreateWithDefaults(dir.file("a.mp4").c_str());
    // An object holds one file at a time. The refused call leaves the first file open, and it is
    // closed normally below.
    EXPECT_EQ(thrownText([&] { twice.CreateWithDefaults(dir.file("b.mp4").c_str()); }),
              "assert failure: (!m_file)");
    twice.Close();
}

}  // namespace
}  // namespace vantrel::test::engine_file
