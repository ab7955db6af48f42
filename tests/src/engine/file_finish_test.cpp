// Finishing and closing: empty metadata boxes are dropped, a file open for
// reading is closed without a write, a failure to write the last buffered
// bytes is reported, and the dump of the tree.
#include <gtest/gtest.h>

#include "tests/src/engine/file_support.h"

namespace vantrel::test::engine_file {
namespace {

// Relies on walkBoxes listing a parent before its children, in file order. For {"moov", "udta",
// "name"} it finds a top-level moov, then a udta at depth 1 inside it, then a name at depth 2
// inside that udta. The first match at a level is the one followed.
bool hasPath(const std::string& path, const std::vector<std::string>& types)
{
    // Types down from the top level, each inside the one before.
    std::vector<WalkedBox> boxes = walkBoxes(path);
    for (size_t i = 0; i < boxes.size(); i++) {
        if (boxes[i].depth != 0 || boxes[i].type != types[0])
            continue;
        // Counts the types matched so far, which is also the depth of the next one. end is the
        // limit of the box last entered; moving it inward at each match keeps a box of another
        // parent from counting.
        size_t level = 1;
        uint64_t end = boxes[i].offset + boxes[i].size;
        for (size_t j = i + 1; j < boxes.size() && level < types.size() && boxes[j].offset < end; j++) {
            if (boxes[j].depth == level && boxes[j].type == types[level]) {
                end = boxes[j].offset + boxes[j].size;
                level++;
            }
        }
        if (level == types.size())
            return true;
    }
    return false;
}

// build changes the tree between creation and close; the flags say which boxes must be found on
// disk afterwards.
struct MetadataCase {
    const char* name;
    std::function<void(MP4File&)> build;
    bool udtaStays;
    bool metaStays;
    bool nameStays;
};

class EmptyMetadataTest : public ::testing::TestWithParam<MetadataCase> {};

TEST_P(EmptyMetadataTest, EmptyBoxesAreDroppedAtTheFinish)
{
    const MetadataCase& c = GetParam();
    TempDir dir;
    std::string path = dir.file("new.mp4");
    {
        MP4File file;
        file.CreateWithDefaults(path.c_str());
        c.build(file);
        file.Close();
    }
    EXPECT_EQ(hasPath(path, {"moov", "udta"}), c.udtaStays);
    EXPECT_EQ(hasPath(path, {"moov", "udta", "meta"}), c.metaStays);
    EXPECT_EQ(hasPath(path, {"moov", "udta", "name"}), c.nameStays);
    // Dropping boxes changes the sizes of their parents, so the file is also given to a decoder.
    // The check looks for this one text and lets other messages pass.
    EXPECT_EQ(decodeErrors(path).find("Invalid data"), std::string::npos);
}

// Sets the property directly, so an empty name really stays in the tree as a box with no bytes and
// it is left to the finish to drop it.
void setMovieName(MP4File& file, const std::string& name)
{
    file.AddDescendantAtoms(file.FindAtom(nullptr), "moov.udta.name");
    file.SetBytesProperty("moov.udta.name.value", reinterpret_cast<const uint8_t*>(name.data()),
                          uint32_t(name.size()));
}

// The user data box stays as long as something with content remains inside: an item, a one-byte
// name or another box. In "\xA9nam" the hex escape ends before the n, which is not a hex digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmptyMetadataTest,
    ::testing::Values(
        MetadataCase{"HandlerAndEmptyItemList",
                     [](MP4File& f) { f.AddDescendantAtoms(f.FindAtom(nullptr), "moov.udta.meta.ilst"); }, false,
                     false, false},
        MetadataCase{"ItemListWithAnItem",
                     [](MP4File& f) { f.AddDescendantAtoms(f.FindAtom(nullptr), "moov.udta.meta.ilst.\xA9nam"); },
                     true, true, false},
        MetadataCase{"EmptyMovieName", [](MP4File& f) { setMovieName(f, ""); }, false, false, false},
        MetadataCase{"OneByteMovieName", [](MP4File& f) { setMovieName(f, "x"); }, true, false, true},
        MetadataCase{"EmptyNameBesideOtherUserData",
                     [](MP4File& f) {
                         setMovieName(f, "");
                         f.AddChildAtom("moov.udta", "cprt");
                     },
                     true, false, false}),
    [](const ::testing::TestParamInfo<MetadataCase>& info) { return std::string(info.param.name); });

TEST(Close, AFileOpenForReadingIsClosedWithoutAWrite)
{
    TempDir dir;
    std::string path = dir.file("read.mp4");
    copyFile(fixture("h264_aac.mp4"), path);
    // The content alone would not reveal a rewrite with the same bytes, so the modification time
    // is compared as well, down to the nanoseconds.
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    Bytes bytes = readFile(path);
    {
        MP4File file;
        file.Read(path.c_str());
        file.Close();
        file.Close();  // a second close does nothing
    }
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST(Close, AFailureToWriteTheLastBytesIsAFailureOfTheClose)
{
    TempDir dir;
    std::string path = dir.file("new.mp4");
    // Runs in a child process so that the file size limit does not reach the other tests. The
    // answer comes back as the exit code: 12 if the close threw, 0 if it did not. With the default
    // brands, 160 bytes is where the media data box starts (24 of file type and 136 of padding).
    int code = runInChild([&] {
        // Room for the start of the file only: what the finish writes stays
        // in the stream's buffer until the close pushes it out.
        limitFileSize(160);
        LogCapture quiet(MP4_LOG_NONE);
        MP4File file;
        file.CreateWithDefaults(path.c_str());
        return thrownText([&] { file.Close(); }) == "<none>" ? 0 : 12;
    });
    EXPECT_EQ(code, 12);
}

TEST(Dump, TheTreeGoesToTheLog)
{
    TempDir dir;
    std::string path = dir.file("read.mp4");
    copyFile(fixture("h264_aac.mp4"), path);
    MP4File file;
    file.Read(path.c_str());
    // Capturing starts after the read, so the first line recorded is the heading of the dump.
    LogCapture log(MP4_LOG_VERBOSE1);
    file.Dump();
    std::vector<std::string> lines = log.texts();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "\"" + path + "\": Dumping meta-information...");
    // A dump line gives the box type and, in brackets, its path from the top.
    EXPECT_TRUE(log.contains(" type ftyp (ftyp)"));
    EXPECT_TRUE(log.contains("type mvhd (moov.mvhd)"));
    MP4File none;
    // An object that has opened nothing has no file to dump, and says so by an assertion.
    EXPECT_EQ(thrownText([&] { none.Dump(); }), "assert failure: (m_file)");
}

}  // namespace
}  // namespace vantrel::test::engine_file
