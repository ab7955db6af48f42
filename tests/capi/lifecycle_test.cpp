// Handles and their files through the C interface: the file-type box and the
// layout of a new file (checked by ffprobe and the independent box walker),
// the 64-bit create flags, reading through the caller's file access,
// modifying in place, closing, optimizing, the file name and the dump.
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "capi_test_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::capi;

// A four-byte length of 2 and then two bytes, to suit the 4-byte length size addSmallTrack asks
// for. CreateFlagsGiveLargeOffsetsAndVersionOneHeaders searches for these exact bytes in the file.
const uint8_t kFrame[] = {0x00, 0x00, 0x00, 0x02, 0x65, 0x88};

// The boxes of a file that lie directly below the box at `parent` (the top
// level for null).
std::vector<std::string> childTypes(const std::vector<WalkedBox>& boxes, const WalkedBox* parent)
{
    // A child is one level deeper than its parent and lies within its bytes. Depth alone would
    // also take the children of the parent's siblings. Below moov, for example, trak counts but
    // the mdia inside it does not. File order is kept.
    std::vector<std::string> types;
    for (const WalkedBox& box : boxes) {
        if (!parent && box.depth == 0)
            types.push_back(box.type);
        else if (parent && box.depth == parent->depth + 1 && box.offset >= parent->offset &&
                 box.offset + box.size <= parent->offset + parent->size)
            types.push_back(box.type);
    }
    return types;
}

const WalkedBox* findBox(const std::vector<WalkedBox>& boxes, const std::string& type)
{
    // Gives the first box of the type at any depth. The pointer leads into the caller's vector,
    // which has to outlive it and stay unchanged.
    for (const WalkedBox& box : boxes)
        if (box.type == type)
            return &box;
    return nullptr;
}

// One H.264 track of two samples, so that the file has chunks and headers.
void addSmallTrack(MP4FileRef file)
{
    // The time scale is 25 and each sample lasts one tick. The second sample is not a sync sample,
    // so the two differ in more than their position.
    MP4TrackId track = MP4AddH264VideoTrack(file, 25, 1, 64, 48, 66, 0xC0, 30, 3);
    ASSERT_NE(track, 0u);
    ASSERT_TRUE(MP4WriteSample(file, track, kFrame, sizeof(kFrame), 1, 0, true));
    ASSERT_TRUE(MP4WriteSample(file, track, kFrame, sizeof(kFrame), 1, 0, false));
}

// ---- The file-type box -------------------------------------------------------------------------------

struct BrandCase {
    // Serves as file extension and as test name, so it has to be unique and made of letters,
    // digits or underscores.
    const char* name;
    const char* majorBrand;  // null: the default brands
    uint32_t minorVersion;
    // Passed on as a pointer and a count; it may be empty.
    std::vector<const char*> compatible;
    std::string expectedMajor;
    std::string expectedCompatible;  // as ffprobe joins them
};

// Each BrandCase runs as a test of its own, with its own folder and file.
class CInterfaceBrands : public ::testing::TestWithParam<BrandCase> {};

TEST_P(CInterfaceBrands, FileTypeBoxHoldsTheBrandsAsGiven)
{
    const BrandCase& c = GetParam();
    TempDir dir;
    std::string path = dir.file(std::string("brands.") + c.name);
    // The vector's data goes in with its length, so the "none" case passes a count of 0 along with
    // a real major brand.
    MP4FileRef file = MP4CreateEx(path.c_str(), 0, 1, 1, c.majorBrand, c.minorVersion, c.compatible.data(),
                                  uint32_t(c.compatible.size()));
    ASSERT_NE(file, nullptr);
    addSmallTrack(file);
    ASSERT_TRUE(MP4Close(file, 0));

    // ffprobe leaves out the blank that ends a brand like "M4V ".
    std::string major = c.expectedMajor;
    // Only the expected text is shortened, "M4V " to "M4V"; the stored brand is compared in full
    // further down.
    while (!major.empty() && major.back() == ' ')
        major.pop_back();
    EXPECT_EQ(probeFormatTag(path, "major_brand"), major);
    // Without a major brand the minor version is ignored as well: the "default" case passes 7 and
    // expects 0.
    EXPECT_EQ(probeFormatTag(path, "minor_version"), c.majorBrand ? std::to_string(c.minorVersion) : "0");
    EXPECT_EQ(probeFormatTag(path, "compatible_brands"), c.expectedCompatible);
    file = readOrFail(path);
    const char* stored = nullptr;
    EXPECT_TRUE(MP4GetStringProperty(file, "ftyp.majorBrand", &stored));
    // The interface returns all four characters, so here the blank at the end has to be present.
    EXPECT_EQ(std::string(stored ? stored : ""), c.expectedMajor);
    EXPECT_TRUE(MP4Close(file, 0));
    std::vector<WalkedBox> boxes = walkBoxes(path);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].type, "ftyp");
    // 8 bytes of box header, 4 of major brand and 4 of minor version make 16, and each compatible
    // brand adds 4. That is 32 for "m4v", 16 for "none" and 24 for "default", which gets two
    // brands of the library's own.
    EXPECT_EQ(boxes[0].size, 16 + 4 * (c.majorBrand ? c.compatible.size() : 2));
}

// The lambda on the last line names each test after its row, so a failure shows the case and not
// just an index.
INSTANTIATE_TEST_SUITE_P(
    Extensions, CInterfaceBrands,
    ::testing::Values(BrandCase{"m4v", "M4V ", 0, {"M4V ", "M4A ", "mp42", "isom"}, "M4V ", "M4V M4A mp42isom"},
                      BrandCase{"m4a", "M4A ", 0, {"M4A ", "mp42", "isom"}, "M4A ", "M4A mp42isom"},
                      BrandCase{"mp4", "mp42", 0, {"mp42", "isom"}, "mp42", "mp42isom"},
                      // Without a major brand the other brand arguments are not used.
                      BrandCase{"default", nullptr, 7, {"abcd"}, "mp42", "mp42isom"},
                      // A major brand with no compatible brands gives an empty list.
                      BrandCase{"none", "M4V ", 3, {}, "M4V ", ""}),
    [](const ::testing::TestParamInfo<BrandCase>& info) { return std::string(info.param.name); });

// ---- Layout switches and 64-bit flags -------------------------------------------------------------------------

TEST(CInterfaceCreate, FileTypeAndObjectDescriptorSwitchesShapeTheTree)
{
    // The two switches as passed to MP4CreateEx, with the top-level boxes they should lead to.
    struct Row {
        int addFtyp;
        int addIods;
        std::vector<std::string> top;  // free space left out
    };
    // All four combinations. The object descriptor switch leaves the top level alone, as its box
    // lies inside moov; that is checked separately below.
    const std::vector<Row> rows = {
        {1, 1, {"ftyp", "mdat", "moov"}},
        {0, 1, {"mdat", "moov"}},
        {1, 0, {"ftyp", "mdat", "moov"}},
        {0, 0, {"mdat", "moov"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("ftyp " + std::to_string(row.addFtyp) + " iods " + std::to_string(row.addIods));
        TempDir dir;
        std::string path = dir.file("layout.mp4");
        MP4FileRef file = MP4CreateEx(path.c_str(), 0, row.addFtyp, row.addIods, nullptr, 0, nullptr, 0);
        ASSERT_NE(file, nullptr);
        // Asked on the open handle, so the boxes have to be in the tree already, before closing
        // writes the file.
        EXPECT_EQ(MP4HaveAtom(file, "moov.iods"), row.addIods != 0);
        EXPECT_EQ(MP4HaveAtom(file, "ftyp"), row.addFtyp != 0);
        ASSERT_TRUE(MP4Close(file, 0));

        std::vector<WalkedBox> boxes = walkBoxes(path);
        std::vector<std::string> top = childTypes(boxes, nullptr);
        // Free space may appear between the boxes, so it is taken out before comparing; the order
        // of the others is not disturbed.
        top.erase(std::remove(top.begin(), top.end(), "free"), top.end());
        EXPECT_EQ(top, row.top);
        // The initial object descriptor ends the new movie box.
        const WalkedBox* moov = findBox(boxes, "moov");
        ASSERT_NE(moov, nullptr);
        std::vector<std::string> inMoov = childTypes(boxes, moov);
        // No track was added, so the movie box holds its header and at most the descriptor.
        std::vector<std::string> expected = {"mvhd"};
        if (row.addIods)
            expected.push_back("iods");
        EXPECT_EQ(inMoov, expected);
        // Even without a file-type box or any track, ffprobe has to open the file without a
        // message.
        CommandResult probe = run({"ffprobe", "-v", "error", path});
        EXPECT_EQ(probe.exitCode, 0) << probe.err;
        EXPECT_EQ(probe.err, "");
    }
}

// Shows that the two flag bits work apart from each other: 1 changes the chunk offsets and the
// media data box, 2 changes the version of the time headers.
TEST(CInterfaceCreate, CreateFlagsGiveLargeOffsetsAndVersionOneHeaders)
{
    struct Row {
        uint32_t flags;
        bool co64;
        uint8_t headerVersion;
    };
    // Flags 0 to 3 cover both bits alone, together and unset, so an effect of one bit on the
    // other's field would be seen.
    const std::vector<Row> rows = {{0, false, 0}, {1, true, 0}, {2, false, 1}, {3, true, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE("flags " + std::to_string(row.flags));
        TempDir dir;
        std::string path = dir.file("flags.mp4");
        MP4FileRef file = MP4CreateWithDefaults(path.c_str(), row.flags);
        ASSERT_NE(file, nullptr);
        addSmallTrack(file);
        ASSERT_TRUE(MP4Close(file, 0));

        std::vector<uint8_t> bytes = fileBytes(path);
        std::vector<WalkedBox> boxes = walkBoxes(path);
        EXPECT_EQ(findBox(boxes, "co64") != nullptr, row.co64);
        // One kind of offset table excludes the other; a file holding both would fail here.
        EXPECT_EQ(findBox(boxes, "stco") != nullptr, !row.co64);
        const WalkedBox* mdat = findBox(boxes, "mdat");
        ASSERT_NE(mdat, nullptr);
        // A 64-bit media data box has the size 1 in its 32-bit field.
        uint32_t size32 = uint32_t(bytes[mdat->offset]) << 24 | uint32_t(bytes[mdat->offset + 1]) << 16 |
                          uint32_t(bytes[mdat->offset + 2]) << 8 | bytes[mdat->offset + 3];
        // The offset table and the media data box have to switch to 64 bits together, as the same
        // flag governs both.
        EXPECT_EQ(size32 == 1, row.co64);
        for (const char* header : {"mvhd", "tkhd", "mdhd"}) {
            const WalkedBox* box = findBox(boxes, header);
            ASSERT_NE(box, nullptr) << header;
            // The version is the first byte after the 8 bytes of size and type.
            EXPECT_EQ(bytes[box->offset + 8], row.headerVersion) << header;
        }
        // ffprobe reads the sample where the offsets say it is.
        CommandResult r = run({"ffprobe", "-v", "error", "-show_entries", "packet=pos,size", "-of", "csv=p=0", path});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Only the first packet is looked at. ffprobe prints fields in its own order, size before
        // pos, whatever order was asked for, so a line such as "6,48" gives position 48.
        std::string firstLine = r.out.substr(0, r.out.find('\n'));
        ASSERT_NE(firstLine.find(','), std::string::npos) << r.out;
        uint64_t pos = std::stoull(firstLine.substr(firstLine.find(',') + 1));
        // Keeps the comparison below from reading past the end if the position is wrong.
        ASSERT_LE(pos + sizeof(kFrame), bytes.size());
        // The length field and the unit must both be there, unchanged, exactly where the offset
        // table points.
        EXPECT_TRUE(std::equal(kFrame, kFrame + sizeof(kFrame), bytes.begin() + pos));
    }
}

// ---- Reading through the caller's file access ---------------------------------------------------------------------

struct ProviderLog {
    // What the callbacks below have been asked to do, counted so that the test can tell whether
    // the library went through them.
    int opens = 0;
    // -1 until the open callback runs, so a mode that was never passed cannot look like a valid
    // one.
    int lastMode = -1;
    int reads = 0;
    int closes = 0;
};
// Global because the callbacks are plain functions with no argument for a caller's own data. A
// test that uses it has to reset it first.
ProviderLog g_provider;

// The FILE pointer returned here is the handle that the other callbacks get back. The mode is only
// noted; the file is opened for reading whatever it says. A failed fopen gives null.
void* providerOpen(const char* name, int mode)
{
    g_provider.opens++;
    g_provider.lastMode = mode;
    return std::fopen(name, "rb");
}

// Like the read and close callbacks, returns 0 for success and nonzero for failure.
int providerSeek(void* handle, uint64_t position)
{
    return fseeko(static_cast<FILE*>(handle), off_t(position), SEEK_SET) != 0;
}

// A short read counts as a failure, though the number of bytes obtained is still reported. With 60
// bytes left, a request for 100 sets transferred to 60 and returns 1.
int providerRead(void* handle, void* buffer, uint64_t size, uint64_t* transferred, uint64_t)
{
    g_provider.reads++;
    *transferred = std::fread(buffer, 1, size, static_cast<FILE*>(handle));
    return *transferred != size;
}

// Fails on every call, so a read that depended on writing could not succeed.
int providerWrite(void*, const void*, uint64_t, uint64_t*, uint64_t)
{
    return 1;
}

// Closes the FILE that providerOpen made, so each successful open needs exactly one close.
int providerClose(void* handle)
{
    g_provider.closes++;
    return std::fclose(static_cast<FILE*>(handle)) != 0;
}

TEST(CInterfaceRead, ProviderCallbacksCarryTheWholeRead)
{
    g_provider = {};
    // The order has to match the struct's fields: open, seek, read, write, close.
    MP4ProviderCallbacks callbacks = {providerOpen, providerSeek, providerRead, providerWrite, providerClose};
    std::string path = fixture("h264_aac.mp4");
    MP4FileRef file = MP4ReadProvider(path.c_str(), &callbacks);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(g_provider.opens, 1);
    EXPECT_EQ(g_provider.lastMode, 1);
    EXPECT_GT(g_provider.reads, 0);
    EXPECT_EQ(MP4GetNumberOfTracks(file, nullptr, 0), 2u);
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    // Noted after the open has done its own reading. A higher count afterwards shows that the
    // sample's bytes are fetched through the callbacks when asked for.
    int readsBefore = g_provider.reads;
    ASSERT_TRUE(MP4ReadSample(file, 1, 1, &bytes, &size, nullptr, nullptr, nullptr, nullptr));
    EXPECT_GT(g_provider.reads, readsBefore);
    MP4ReleaseMemory(bytes);
    EXPECT_TRUE(MP4Close(file, 0));
    // Checked after MP4Close, which has to close the caller's file once and no more.
    EXPECT_EQ(g_provider.closes, 1);

    // Without callbacks the standard file access reads the same file.
    file = MP4ReadProvider(path.c_str(), nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(MP4GetNumberOfTracks(file, nullptr, 0), 2u);
    EXPECT_TRUE(MP4Close(file, 0));
}

// A failed open has to give a null handle and exactly one error, whether the file is absent or
// lacks a movie box.
TEST(CInterfaceRead, FailedOpenLeavesNoHandleAndOneLine)
{
    TempDir dir;
    struct Row {
        const char* what;
        std::string path;
        std::vector<uint8_t> bytes;  // written to path first when not empty
    };
    // A file of boxes without a movie box, and a name that does not exist.
    std::vector<uint8_t> noMoov = unhex("00000010 66747970 69736f6d 00000200 00000008 6d646174");
    const std::vector<Row> rows = {
        {"missing file", dir.file("missing.mp4"), {}},
        {"no movie box", dir.file("nomoov.mp4"), noMoov},
    };
    for (const Row& row : rows) {
        // An empty vector stands for the missing file, which is therefore never created.
        if (!row.bytes.empty())
            writeFile(row.path, row.bytes);
        // A new capture for each row, started after the file is written, so the count covers this
        // one open.
        LogCapture log;
        EXPECT_EQ(MP4Read(row.path.c_str()), nullptr) << row.what;
        EXPECT_EQ(log.errors().size(), 1u) << row.what << ":\n" << log.all();
    }
}

// ---- Modifying, closing ----------------------------------------------------------------------------------------

TEST(CInterfaceModify, FileWithoutMovieBoxIsRefusedWithOneWarning)
{
    TempDir dir;
    std::string path = dir.file("nomoov.mp4");
    std::vector<uint8_t> noMoov = unhex("00000010 66747970 69736f6d 00000200 00000008 6d646174");
    writeFile(path, noMoov);
    // Captures warnings too, since the refusal is expected at that level and not as an error.
    LogCapture log(MP4_LOG_WARNING);
    EXPECT_EQ(MP4Modify(path.c_str()), nullptr);
    // The tree reader may warn about the missing box first; the refusal is
    // the last line, and nothing is logged as an error.
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back().level, MP4_LOG_WARNING);
    EXPECT_EQ(log.lines().back().text, "Modify: \"" + path + "\": no moov atom, can't modify");
    EXPECT_TRUE(log.errors().empty()) << log.all();
    // A refused modification must not have written anything to the file.
    EXPECT_EQ(fileBytes(path), noMoov);
}

TEST(CInterfaceModify, ModifiedFileKeepsEveryFrame)
{
    TempDir dir;
    std::string path = dir.file("modify.mp4");
    // Works on a copy, because closing a handle from MP4Modify writes to the file and the fixture
    // is shared with other tests.
    writeFile(path, fileBytes(fixture("h264_aac.mp4")));
    std::string before = frameSums(path);

    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::string(MP4GetFilename(file)), path);
    // A small change to a track header, so that there is something to find after reopening, while
    // the frames should stay as they were.
    EXPECT_TRUE(MP4SetTrackIntegerProperty(file, 2, "tkhd.alternate_group", 1));
    EXPECT_TRUE(MP4Close(file, 0));

    // The frames are compared by their sums, so the boxes around them are free to move or change
    // size.
    EXPECT_EQ(frameSums(path), before);
    EXPECT_EQ(decodeErrors(path), "");
    file = readOrFail(path);
    uint64_t group = 0;
    EXPECT_TRUE(MP4GetTrackIntegerProperty(file, 2, "tkhd.alternate_group", &group));
    EXPECT_EQ(group, 1u);
    EXPECT_TRUE(MP4Close(file, 0));
}

TEST(CInterfaceClose, ReadModeHandleLeavesTheBytesAsTheyWere)
{
    // Opens the fixture itself and not a copy: a handle from MP4Read must not write, even on
    // closing with a flag.
    std::string path = fixture("h264_aac.mp4");
    std::vector<uint8_t> before = fileBytes(path);
    MP4FileRef file = readOrFail(path);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(MP4Close(file, MP4_CLOSE_DO_NOT_COMPUTE_BITRATE));
    EXPECT_EQ(fileBytes(path), before);
}

TEST(CInterfaceClose, FailingFinishIsReportedAndTheHandleStillEnds)
{
    // A file-size limit lets the media data in but not the movie box that
    // finishing writes after it: writes past it fail (EFBIG) instead of
    // raising SIGXFSZ.
    TempDir dir;
    std::string path = dir.file("limited.mp4");
    MP4FileRef file = createOrFail(path);
    ASSERT_NE(file, nullptr);
    // The samples have to go in before the limit is set, so that the failure falls into MP4Close
    // and not into these calls.
    addSmallTrack(file);

    // The limit and the signal handler belong to the whole process, so both are saved here and put
    // back before the test ends.
    struct rlimit saved = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*savedHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Only the soft limit is lowered. With the hard limit left alone, the old value can be
    // restored without special rights.
    limited.rlim_cur = 200;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // Starts as true so that only a false returned by MP4Close satisfies the check below.
    bool closed = true;
    std::vector<std::string> errors;
    {
        LogCapture log;
        closed = MP4Close(file, 0);
        // Copied out because the capture ends with this block, while the checks wait until the
        // limit is lifted.
        errors = log.errors();
    }
    // The limit is lifted first, while SIGXFSZ is still ignored, and then the handler comes back.
    // Both precede the checks, since the limit would also apply to test output that goes to a
    // file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    EXPECT_FALSE(closed);
    EXPECT_FALSE(errors.empty());
}

// ---- Optimizing -------------------------------------------------------------------------------------------------

TEST(CInterfaceOptimize, MovieBoxComesFirstInPlaceOrInTheNewFile)
{
    TempDir dir;
    std::string path = dir.file("opt.mp4");
    writeFile(path, fileBytes(fixture("h264_aac.mp4")));
    std::string sums = frameSums(path);
    // Kept in full to show that optimizing into another file leaves the source alone.
    std::vector<uint8_t> source = fileBytes(path);

    auto topTypes = [](const std::string& p) {
        std::vector<std::string> types = childTypes(walkBoxes(p), nullptr);
        types.erase(std::remove(types.begin(), types.end(), "free"), types.end());
        return types;
    };
    // The source has to have its movie box last; otherwise finding it first afterwards would prove
    // nothing.
    ASSERT_EQ(topTypes(path), (std::vector<std::string>{"ftyp", "mdat", "moov"}));

    // Into a new file: the source stays as it was.
    std::string other = dir.file("opt-new.mp4");
    ASSERT_TRUE(MP4Optimize(path.c_str(), other.c_str()));
    EXPECT_EQ(fileBytes(path), source);
    EXPECT_EQ(topTypes(other), (std::vector<std::string>{"ftyp", "moov", "mdat"}));
    // Moving the movie box forward shifts the media data, so equal sums also show that the chunk
    // offsets were adjusted.
    EXPECT_EQ(frameSums(other), sums);

    // In place: the result carries the source's own name, and nothing else
    // is left in the folder.
    ASSERT_TRUE(MP4Optimize(path.c_str(), nullptr));
    EXPECT_EQ(topTypes(path), (std::vector<std::string>{"ftyp", "moov", "mdat"}));
    EXPECT_EQ(frameSums(path), sums);
    size_t entries = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(dir.path()))
        entries++;
    // The two are opt.mp4 and opt-new.mp4; a leftover temporary file would make it three.
    EXPECT_EQ(entries, 2u);
}

TEST(CInterfaceOptimize, UnreadableSourceGivesFalse)
{
    TempDir dir;
    LogCapture log;
    EXPECT_FALSE(MP4Optimize(dir.file("missing.mp4").c_str(), dir.file("out.mp4").c_str()));
    EXPECT_FALSE(log.errors().empty());
    // A failure must not leave an empty or partial file under the new name.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.mp4")));
}

TEST(CInterfaceOptimize, TheSourceAsDestinationGivesFalseAndLeavesItAlone)
{
    TempDir dir;
    std::string path = dir.file("opt.mp4");
    writeFile(path, fileBytes(fixture("h264_aac.mp4")));
    std::vector<uint8_t> source = fileBytes(path);
    LogCapture log;
    // The added "/./" spells the same file differently, so comparing the two paths as text would
    // not notice that they are one.
    EXPECT_FALSE(MP4Optimize(path.c_str(), (dir.path() + "/./opt.mp4").c_str()));
    EXPECT_FALSE(log.errors().empty());
    EXPECT_EQ(fileBytes(path), source);
    size_t entries = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(dir.path()))
        entries++;
    // Only the source is there; the refused call left no temporary file.
    EXPECT_EQ(entries, 1u);
}

// ---- File name and dump -------------------------------------------------------------------------------------------

TEST(CInterfaceDump, DumpWritesTheTreeToTheLog)
{
    std::string path = fixture("h264_aac.mp4");
    MP4FileRef file = readOrFail(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::string(MP4GetFilename(file)), path);
    {
        // The dump is written at a verbose level, so the capture has to be opened that far or it
        // would see no tree.
        LogCapture log(MP4_LOG_VERBOSE1);
        EXPECT_TRUE(MP4Dump(file, false));
        ASSERT_FALSE(log.lines().empty());
        EXPECT_EQ(log.lines()[0].text, "\"" + path + "\": Dumping meta-information...");
        std::string all = log.all();
        // Boxes from the movie header down to the codec settings inside the sample entries, which
        // shows that the dump goes through the nested levels.
        for (const char* type : {"moov", "mvhd", "trak", "avcC", "esds"})
            EXPECT_NE(all.find(type), std::string::npos) << type;
        EXPECT_TRUE(log.errors().empty());
    }
    EXPECT_TRUE(MP4Close(file, 0));
}

}  // namespace
