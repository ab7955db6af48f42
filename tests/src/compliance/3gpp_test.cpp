// The 3GPP rewriting: the file type brands as ffprobe reads them, the file
// type box rewritten in its old place (shrinking into a free box, growing
// into the free box behind it, refused when it fits neither way), the
// initial object descriptor box dropped, and arguments refused before the
// file is touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "mp4/mp4.h"
#include "src/engine/file.h"
#include "tests/src/compliance/isma_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::isma;
using mp4::impl::MP4File;

uint32_t code(const char* fourcc)
{
    return uint32_t(uint8_t(fourcc[0])) << 24 | uint32_t(uint8_t(fourcc[1])) << 16 |
           uint32_t(uint8_t(fourcc[2])) << 8 | uint8_t(fourcc[3]);
}

// The top-level boxes ("ftyp:20") as the independent walker sees them.
std::vector<std::string> topLevel(const std::string& path)
{
    std::vector<std::string> boxes;
    for (const WalkedBox& b : walkBoxes(path))
        if (b.depth == 0)
            boxes.push_back(b.type + ":" + std::to_string(b.size));
    return boxes;
}

bool hasBox(const std::string& path, const std::string& type)
{
    for (const WalkedBox& b : walkBoxes(path))
        if (b.type == type)
            return true;
    return false;
}

// ffmpeg's file type box: "isom", 512, isom iso2 mp41 (28 bytes), then an
// 8-byte free box.
constexpr const char* kSource = "isma_mpeg4_aac_iods.mp4";

TEST(Make3GP, DefaultBrandsAndNoObjectDescriptorBox)
{
    TempDir dir;
    std::string path = copyFixture(dir, kSource);
    ASSERT_EQ(topLevel(path)[0], "ftyp:28");
    ASSERT_TRUE(hasBox(path, "iods"));
    std::string video = packetSums(path, "0:v");
    std::string audio = packetSums(path, "0:a");

    ASSERT_TRUE(MP4Make3GPCompliant(path.c_str(), 0, 0, nullptr, 0, true));

    EXPECT_EQ(probeFormatTag(path, "major_brand"), "3gp5");
    EXPECT_EQ(probeFormatTag(path, "minor_version"), "1");
    EXPECT_EQ(probeFormatTag(path, "compatible_brands"), "3gp5");
    EXPECT_FALSE(hasBox(path, "iods"));
    // The box shrank by 8 bytes; a free box of them follows it.
    std::vector<std::string> top = topLevel(path);
    ASSERT_GE(top.size(), 3u);
    EXPECT_EQ(top[0], "ftyp:20");
    EXPECT_EQ(top[1], "free:8");
    EXPECT_EQ(top[2], "free:8");
    EXPECT_EQ(packetSums(path, "0:v"), video);
    EXPECT_EQ(packetSums(path, "0:a"), audio);
}

TEST(Make3GP, GivenBrandsInTheOldPlaceOrTheFreeBoxBehindIt)
{
    struct Case {
        const char* name;
        std::vector<const char*> brands;
        const char* ftyp;
        const char* next;  // the top-level box after it
    } cases[] = {
        {"same size", {"3gp6", "3gp5", "isom"}, "ftyp:28", "free:8"},
        {"grown into the free box", {"3gp6", "3gp5", "3gp4", "isom", "mp42"}, "ftyp:36", "mdat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = copyFixture(dir, kSource);
        std::string video = packetSums(path, "0:v");
        std::vector<uint32_t> brands;
        std::string joined;
        for (const char* b : c.brands) {
            brands.push_back(code(b));
            joined += b;
        }
        ASSERT_TRUE(MP4Make3GPCompliant(path.c_str(), code("3gp6"), 0x200, brands.data(), uint32_t(brands.size()),
                                        false));
        EXPECT_EQ(probeFormatTag(path, "major_brand"), "3gp6");
        EXPECT_EQ(probeFormatTag(path, "minor_version"), "512");
        EXPECT_EQ(probeFormatTag(path, "compatible_brands"), joined);
        EXPECT_TRUE(hasBox(path, "iods")) << "kept without the delete flag";
        std::vector<std::string> top = topLevel(path);
        ASSERT_GE(top.size(), 2u);
        EXPECT_EQ(top[0], c.ftyp);
        EXPECT_EQ(top[1].substr(0, std::strlen(c.next)), c.next);
        EXPECT_EQ(packetSums(path, "0:v"), video);
    }
}

TEST(Make3GP, BoxThatFitsNowhereIsRefused)
{
    TempDir dir;
    std::string path = copyFixture(dir, kSource);
    std::vector<uint8_t> before = readFile(path);
    // 32 bytes: more than its place, and 4 short of its place with the free
    // box, too little for a box of its own.
    std::vector<uint32_t> brands = {code("3gp6"), code("3gp5"), code("3gp4"), code("isom")};
    {
        LogCapture log(MP4_LOG_ERROR);
        EXPECT_FALSE(MP4Make3GPCompliant(path.c_str(), code("3gp6"), 0, brands.data(), 4, true));
        EXPECT_TRUE(log.contains("would take 32 bytes, its place holds 28")) << log.all();
    }
    EXPECT_EQ(probeFormatTag(path, "major_brand"), "isom");
    EXPECT_TRUE(hasBox(path, "iods"));
    // Nothing the file held has changed.
    std::vector<uint8_t> after = readFile(path);
    ASSERT_GE(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
}

TEST(Make3GP, ArgumentsRefusedBeforeTheFileIsOpened)
{
    TempDir dir;
    std::string path = copyFixture(dir, kSource);
    std::vector<uint8_t> before = readFile(path);
    uint32_t brand = code("3gp6");
    struct Case {
        const char* name;
        const uint32_t* brands;
        uint32_t count;
    } cases[] = {{"no list", nullptr, 2}, {"count 0", &brand, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log(MP4_LOG_ERROR);
        EXPECT_FALSE(MP4Make3GPCompliant(path.c_str(), code("3gp6"), 0, c.brands, c.count, true));
        ASSERT_EQ(log.errors().size(), 1u) << log.all();
        EXPECT_EQ(log.errors()[0].rfind("Make3GPCompliant: Invalid parameters", 0), 0u) << log.all();
        EXPECT_EQ(readFile(path), before);
    }

    LogCapture log(MP4_LOG_VERBOSE4);
    EXPECT_FALSE(MP4Make3GPCompliant(nullptr, 0, 0, nullptr, 0, true));
    EXPECT_FALSE(MP4MakeIsmaCompliant(nullptr, true));
    EXPECT_TRUE(log.lines().empty()) << log.all();
}

TEST(Make3GP, FileWithoutFileTypeBoxIsRefused)
{
    TempDir dir;
    std::string path = dir.file("no_ftyp.mp4");
    {
        MP4File file;
        file.Create(path.c_str(), 0, false, false, nullptr, 0, nullptr, 0);
        uint32_t audio = file.AddAudioTrack(44100, 1024, 0x40);
        uint8_t frame[16] = {0x21};
        file.WriteSample(audio, frame, sizeof frame, 1024, 0, true);
        file.Close();
    }
    std::vector<uint8_t> before = readFile(path);
    LogCapture log(MP4_LOG_ERROR);
    EXPECT_FALSE(MP4Make3GPCompliant(path.c_str(), 0, 0, nullptr, 0, true));
    EXPECT_TRUE(log.contains("has no file type box whose brands could be set")) << log.all();
    std::vector<uint8_t> after = readFile(path);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    EXPECT_FALSE(hasBox(path, "ftyp"));
}

// A new file (with a file type box and an initial object descriptor) of
// four AAC frames, left open.
void createFourAacFrames(MP4File& file, const std::string& path)
{
    file.Create(path.c_str(), 0, true, true, nullptr, 0, nullptr, 0);
    uint32_t audio = file.AddAudioTrack(44100, 1024, 0x40);
    uint8_t config[] = {0x12, 0x10};
    file.SetTrackESConfiguration(audio, config, sizeof config);
    uint8_t frame[16] = {0x21};
    for (int i = 0; i < 4; i++)
        file.WriteSample(audio, frame, sizeof frame, 1024, 0, true);
}

TEST(Make3GP, FileBeingCreatedGetsTheBrandsWhenFinished)
{
    TempDir dir;
    std::string path = dir.file("created.3gp");
    {
        MP4File file;
        createFourAacFrames(file, path);
        file.Make3GPCompliant(path.c_str());
        file.Close();
    }
    EXPECT_EQ(probeFormatTag(path, "major_brand"), "3gp5");
    EXPECT_EQ(probeFormatTag(path, "compatible_brands"), "3gp5");
    EXPECT_FALSE(hasBox(path, "iods"));
}

TEST(Make3GP, OurOwnFileShrinksIntoItsPadding)
{
    TempDir dir;
    std::string path = dir.file("own.mp4");
    {
        MP4File file;
        createFourAacFrames(file, path);
        file.Close();
    }
    std::string audio = packetSums(path, "0:a");
    ASSERT_EQ(topLevel(path)[0], "ftyp:24");
    ASSERT_TRUE(MP4Make3GPCompliant(path.c_str(), 0, 0, nullptr, 0, true));
    EXPECT_EQ(probeFormatTag(path, "major_brand"), "3gp5");
    std::vector<std::string> top = topLevel(path);
    // Too little room was freed for a box of its own: the padding behind
    // takes it.
    ASSERT_GE(top.size(), 2u);
    EXPECT_EQ(top[0], "ftyp:20");
    EXPECT_EQ(top[1], "free:140");
    EXPECT_EQ(packetSums(path, "0:a"), audio);
}

}  // namespace
