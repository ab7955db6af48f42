// Replacement files through the C interface: a file written beside its
// destination under a name of this process, created, modified, optimized
// and read by that name, which takes the destination's place only at the
// commit; and the system's reason of a failure, read after the failed call.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "capi_test_support.h"
#include "platform/file_ops.h"
#include "platform/io.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::capi;
namespace fs = std::filesystem;
using mp4::platform::io::ReplacementFile;

const uint8_t kFrame[] = {0x00, 0x00, 0x00, 0x02, 0x65, 0x88};

void addSmallTrack(MP4FileRef file)
{
    MP4TrackId track = MP4AddH264VideoTrack(file, 25, 1, 64, 48, 66, 0xC0, 30, 3);
    ASSERT_NE(track, 0u);
    ASSERT_TRUE(MP4WriteSample(file, track, kFrame, sizeof(kFrame), 1, 0, true));
    ASSERT_TRUE(MP4WriteSample(file, track, kFrame, sizeof(kFrame), 1, 0, false));
}

std::vector<std::string> names(const std::string& folder)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class CInterfaceReplacement : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { ReplacementFile::s_allowUnnamed = !GetParam(); }
    void TearDown() override { ReplacementFile::s_allowUnnamed = true; }
};

// The whole life of a save: made, created, modified, optimized and read by
// its name while the destination keeps its bytes; in place at the commit.
TEST_P(CInterfaceReplacement, TheDestinationChangesOnlyAtTheCommit)
{
    TempDir dir;
    const std::string target = dir.file("movie.mp4");
    writeFile(target, fileBytes(fixture("h264_aac.mp4")));
    const std::vector<uint8_t> old = fileBytes(target);

    {
        // Released without a commit: nothing of it is left.
        MP4ReplacementRef abandoned = MP4CreateReplacement(target.c_str());
        ASSERT_NE(abandoned, nullptr);
        MP4FileRef file = MP4CreateEx(MP4GetReplacementName(abandoned), 0, 1, 1, nullptr, 0, nullptr, 0);
        ASSERT_NE(file, nullptr);
        addSmallTrack(file);
        ASSERT_TRUE(MP4Close(file, 0));
        MP4ReleaseReplacement(abandoned);
        EXPECT_EQ(fileBytes(target), old);
        EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"movie.mp4"}));
    }

    MP4ReplacementRef replacement = MP4CreateReplacement(target.c_str());
    ASSERT_NE(replacement, nullptr);
    const std::string name = MP4GetReplacementName(replacement);
    MP4FileRef file = MP4CreateEx(name.c_str(), 0, 1, 1, nullptr, 0, nullptr, 0);
    ASSERT_NE(file, nullptr);
    addSmallTrack(file);
    ASSERT_TRUE(MP4Close(file, 0));
    // Modified in place under that name, as a save's update does.
    file = MP4Modify(name.c_str());
    ASSERT_NE(file, nullptr);
    const MP4Tags* tags = MP4TagsAlloc();
    ASSERT_TRUE(MP4TagsFetch(tags, file));
    ASSERT_TRUE(MP4TagsSetName(tags, "Replaced"));
    ASSERT_TRUE(MP4TagsStore(tags, file));
    MP4TagsFree(tags);
    ASSERT_TRUE(MP4Close(file, 0));
    EXPECT_EQ(fileBytes(target), old);

    // Optimized into a second replacement of the same destination.
    MP4ReplacementRef optimized = MP4CreateReplacement(target.c_str());
    ASSERT_NE(optimized, nullptr);
    ASSERT_TRUE(MP4Optimize(name.c_str(), MP4GetReplacementName(optimized)));
    MP4ReleaseReplacement(replacement);
    EXPECT_EQ(fileBytes(target), old);
    ASSERT_TRUE(MP4CommitReplacement(optimized));
    EXPECT_EQ(MP4GetReplacementName(optimized), nullptr);
    MP4ReleaseReplacement(optimized);

    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"movie.mp4"}));
    EXPECT_EQ(probeFormatTag(target, "title"), "Replaced");
    std::vector<std::string> top;
    for (const WalkedBox& box : walkBoxes(target))
        if (box.depth == 0 && box.type != "free")
            top.push_back(box.type);
    EXPECT_EQ(top, (std::vector<std::string>{"ftyp", "moov", "mdat"}));
    MP4ReleaseReplacement(nullptr);
}

int g_syncs = 0;
int countSyncs(const char* operation)
{
    g_syncs += std::string(operation) == "sync";
    return 0;
}

// Tags changed in place, counting the syncs: an edit of an open file orders
// its steps on storage; one of a replacement file, which no other program
// can open until it is whole and in place, leaves that to the commit.
TEST_P(CInterfaceReplacement, AnEditOfAReplacementLeavesTheSyncToTheCommit)
{
    TempDir dir;
    const std::string target = dir.file("movie.mp4");
    writeFile(target, fileBytes(fixture("h264_aac.mp4")));
    auto retitle = [](const std::string& path, const char* title) {
        g_syncs = 0;
        mp4::platform::io::testFaultHook = countSyncs;
        MP4FileRef file = MP4Modify(path.c_str());
        EXPECT_NE(file, nullptr);
        const MP4Tags* tags = MP4TagsAlloc();
        EXPECT_TRUE(MP4TagsFetch(tags, file) && MP4TagsSetName(tags, title) && MP4TagsStore(tags, file));
        MP4TagsFree(tags);
        EXPECT_TRUE(MP4Close(file, 0));
        mp4::platform::io::testFaultHook = nullptr;
        return g_syncs;
    };
    EXPECT_GE(retitle(target, "In place"), 2);

    MP4ReplacementRef replacement = MP4CreateReplacement(target.c_str());
    ASSERT_NE(replacement, nullptr);
    const std::string name = MP4GetReplacementName(replacement);
    writeFile(name, fileBytes(target));
    EXPECT_EQ(retitle(name, "Through a replacement"), 0);
    EXPECT_EQ(probeFormatTag(target, "title"), "In place");
    ASSERT_TRUE(MP4CommitReplacement(replacement));
    MP4ReleaseReplacement(replacement);
    EXPECT_EQ(probeFormatTag(target, "title"), "Through a replacement");
    EXPECT_EQ(frameSums(target), frameSums(fixture("h264_aac.mp4")));
}

INSTANTIATE_TEST_SUITE_P(Kinds, CInterfaceReplacement, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Named" : "Unnamed");
                         });

// A named replacement keeps its mark of a live writer while the library
// edits it: another process's next replacement of the destination leaves
// it alone.
TEST(CInterfaceNamedReplacement, ALiveReplacementIsNotTakenForALeftOver)
{
    ReplacementFile::s_allowUnnamed = false;
    TempDir dir;
    const std::string target = dir.file("movie.mp4");
    writeFile(target, fileBytes(fixture("h264_aac.mp4")));
    MP4ReplacementRef replacement = MP4CreateReplacement(target.c_str());
    ASSERT_NE(replacement, nullptr);
    const std::string name = MP4GetReplacementName(replacement);
    MP4FileRef file = MP4CreateEx(name.c_str(), 0, 1, 1, nullptr, 0, nullptr, 0);
    ASSERT_NE(file, nullptr);
    addSmallTrack(file);
    ASSERT_TRUE(MP4Close(file, 0));
    file = MP4Modify(name.c_str());
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(MP4Close(file, 0));

    const pid_t child = fork();
    if (child == 0) {
        ReplacementFile other;
        const bool failed = other.create(target);
        other.abandon();
        _exit(failed ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(fs::exists(name));
    ASSERT_TRUE(MP4CommitReplacement(replacement));
    MP4ReleaseReplacement(replacement);
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"movie.mp4"}));
    ReplacementFile::s_allowUnnamed = true;
}

TEST(CInterfaceReplacementFailures, EachFailureGivesItsReason)
{
    TempDir dir;
    LogCapture log;
    EXPECT_EQ(MP4CreateReplacement(dir.file("missing/movie.mp4").c_str()), nullptr);
    EXPECT_EQ(MP4GetLastErrorCode(), ENOENT);
    EXPECT_EQ(log.errors().size(), 1u);
    EXPECT_EQ(MP4CreateReplacement(nullptr), nullptr);
    EXPECT_FALSE(MP4CommitReplacement(nullptr));

    // A destination that became a folder is not replaced.
    const std::string target = dir.file("movie.mp4");
    MP4ReplacementRef replacement = MP4CreateReplacement(target.c_str());
    ASSERT_NE(replacement, nullptr);
    fs::create_directory(target);
    writeFile(target + "/inside", std::string("kept"));
    EXPECT_FALSE(MP4CommitReplacement(replacement));
    EXPECT_TRUE(MP4GetLastErrorCode() == EISDIR || MP4GetLastErrorCode() == ENOTEMPTY) << MP4GetLastErrorCode();
    MP4ReleaseReplacement(replacement);
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"movie.mp4"}));
    EXPECT_TRUE(fs::is_directory(target));
}

// The system's reason of a failed write is the caller's to read; a failure
// that is not the system's gives 0.
TEST(CInterfaceLastErrorCode, TheSystemsReasonOfTheLastFailure)
{
    TempDir dir;
    LogCapture log;
    MP4FileRef file = createOrFail(dir.file("limited.mp4"));
    ASSERT_NE(file, nullptr);
    addSmallTrack(file);
    struct rlimit saved = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*savedHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 200;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool closed = MP4Close(file, 0);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    EXPECT_FALSE(closed);
    EXPECT_EQ(MP4GetLastErrorCode(), EFBIG);

    file = readOrFail(fixture("h264_aac.mp4"));
    ASSERT_NE(file, nullptr);
    // A refusal of the library's own, not the system's.
    EXPECT_EQ(MP4GetTrackNumberOfSamples(file, 99), 0u);
    EXPECT_EQ(MP4GetLastErrorCode(), 0);
    MP4Close(file, 0);
}

// Media data past 4 GB that a 32-bit chunk offset table cannot reach is
// EOVERFLOW, told apart from every reason of the system.
TEST(CInterfaceLastErrorCode, MediaPastThirtyTwoBitOffsetsIsAnOverflow)
{
    TempDir dir;
    const std::string path = dir.file("big.mp4");
    MP4FileRef file = createOrFail(path);
    ASSERT_NE(file, nullptr);
    addSmallTrack(file);
    ASSERT_TRUE(MP4Close(file, 0));
    {
        // Two free boxes of 2.1 GB each (sparse, nothing written) and a
        // small box of another kind after them, so that the new media data
        // that an edit adds at the end lies past 4 GB.
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const off_t end = ::lseek(fd, 0, SEEK_END);
        const off_t freeSize = 0x80000000;
        const uint8_t freeHeader[8] = {0x80, 0x00, 0x00, 0x00, 'f', 'r', 'e', 'e'};
        const uint8_t tail[8] = {0x00, 0x00, 0x00, 0x08, 'z', 'z', 'z', 'z'};
        ASSERT_EQ(::pwrite(fd, freeHeader, 8, end), 8);
        ASSERT_EQ(::pwrite(fd, freeHeader, 8, end + freeSize), 8);
        ASSERT_EQ(::pwrite(fd, tail, 8, end + 2 * freeSize), 8);
        ::close(fd);
    }
    file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    MP4TrackId track = MP4AddH264VideoTrack(file, 25, 1, 64, 48, 66, 0xC0, 30, 3);
    ASSERT_NE(track, 0u);
    ASSERT_TRUE(MP4WriteSample(file, track, kFrame, sizeof(kFrame), 1, 0, true));
    LogCapture log;
    EXPECT_FALSE(MP4Close(file, 0));
    EXPECT_EQ(MP4GetLastErrorCode(), EOVERFLOW);
    // The file keeps what it had.
    file = readOrFail(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(MP4GetNumberOfTracks(file, nullptr, 0), 1u);
    MP4Close(file, 0);
}

}  // namespace
