// One editor at a time: a file opened with MP4Modify is held against every
// other MP4Modify of it (another process, or another handle in this one)
// until MP4Close, which is refused at once with errno EBUSY; readers go on
// reading while it is held. Two processes that update one file over and
// over never both succeed with one update lost, a reader meanwhile meets
// the old movie or the new one (also one that waited for a commit to end),
// and the lock of a killed editor is gone
// with it, so that the next edit repairs what it left and goes on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/capi/capi_test_support.h"

namespace vantrel::test::capi {
namespace {

std::string title(MP4FileRef file)
{
    const MP4Tags* tags = MP4TagsAlloc();
    std::string name = tags && MP4TagsFetch(tags, file) && tags->name ? tags->name : "";
    MP4TagsFree(tags);
    return name;
}

bool setTitle(MP4FileRef file, const std::string& name)
{
    const MP4Tags* tags = MP4TagsAlloc();
    bool ok = tags && MP4TagsFetch(tags, file) && MP4TagsSetName(tags, name.c_str()) && MP4TagsStore(tags, file);
    MP4TagsFree(tags);
    return ok;
}

// Adds a track of `samples` samples (its first byte numbers them) and
// titles the movie; false when a step failed.
bool addTrackAndTitle(MP4FileRef file, const std::string& name, int samples = 30)
{
    MP4TrackId track = MP4AddULawAudioTrack(file, 8000);
    std::vector<uint8_t> bytes(160, 0x7F);
    for (int i = 0; i < samples && track; i++) {
        bytes[0] = uint8_t(i);
        if (!MP4WriteSample(file, track, bytes.data(), 160, MP4_INVALID_DURATION, 0, true))
            return false;
    }
    return track != MP4_INVALID_TRACK_ID && setTitle(file, name);
}

uint32_t trackCount(const std::string& path)
{
    MP4FileRef file = MP4Read(path.c_str());
    if (!file)
        return 0;
    uint32_t count = MP4GetNumberOfTracks(file, nullptr, 0);
    MP4Close(file, 0);
    return count;
}

// The exit codes of an editor child.
enum EditOutcome { kEdited = 0, kFailed = 1, kBusy = 2 };

// In a child process: after `delayMicroseconds`, one edit that adds a track
// and titles the movie.
pid_t startEditor(const std::string& path, const std::string& name, useconds_t delayMicroseconds)
{
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        MP4SetLogVerbosity(MP4_LOG_NONE);
        usleep(delayMicroseconds);
        errno = 0;
        MP4FileRef file = MP4Modify(path.c_str());
        if (!file)
            _exit(errno == EBUSY ? kBusy : kFailed);
        bool ok = addTrackAndTitle(file, name);
        ok = MP4Close(file, 0) && ok;
        _exit(ok ? kEdited : kFailed);
    }
    return pid;
}

// Whether this process has `path` open on a descriptor other than `except`.
bool openElsewhere(const std::string& path, int except)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::string name = entry.path().filename().string();
        if (name == std::to_string(except))
            continue;
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable).string() == path)
            return true;
    }
    return false;
}

int waitFor(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(EditorsLock, ASecondEditorIsRefusedAtOnceAndReadersGoOn)
{
    TempDir dir;
    std::string path = dir.file("movie.mp4");
    writeFile(path, readFile(fixture("h264_aac.mp4")));
    std::vector<uint8_t> before = fileBytes(path);

    MP4FileRef editor = MP4Modify(path.c_str());
    ASSERT_NE(editor, nullptr);
    {
        LogCapture log(MP4_LOG_ERROR);
        errno = 0;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(MP4Modify(path.c_str()), nullptr);
        EXPECT_EQ(errno, EBUSY);
        EXPECT_TRUE(log.contains("\"" + path + "\" is being changed by another program")) << ::testing::PrintToString(log.errors());
        // Whole-file rewrites of the library open the file the same way.
        EXPECT_FALSE(MP4MakeIsmaCompliant(path.c_str(), false));
        // Refused, not kept waiting (the bound only catches a wait of seconds).
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    EXPECT_EQ(fileBytes(path), before);

    // A reader is not kept out, and sees the movie as it stands.
    MP4FileRef reader = MP4Read(path.c_str());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(MP4GetNumberOfTracks(reader, nullptr, 0), 2u);
    MP4Close(reader, 0);

    ASSERT_TRUE(addTrackAndTitle(editor, "The first editor's"));
    ASSERT_TRUE(MP4Close(editor, 0));

    // Closed: the next editor goes ahead.
    MP4FileRef next = MP4Modify(path.c_str());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(title(next), "The first editor's");
    ASSERT_TRUE(setTitle(next, "The second editor's"));
    ASSERT_TRUE(MP4Close(next, 0));
    EXPECT_EQ(probeFormatTag(path, "title"), "The second editor's");
    EXPECT_EQ(trackCount(path), 3u);
}

// A reader that opens the file while another program's edit holds a step
// (here the commit of an edit that added a track and moved the movie box
// past the file's old end) waits for the step and reads the movie that the
// edit made, not the file cut at the size it had when it was opened.
TEST(EditorsLock, AReaderThatOpensDuringACommitReadsTheMovieItMade)
{
    TempDir dir;
    std::string path = dir.file("movie.mp4");
    writeFile(path, readFile(fixture("h264_aac.mp4")));
    std::string edited = dir.file("edited.mp4");
    writeFile(edited, readFile(fixture("h264_aac.mp4")));
    {
        MP4FileRef file = MP4Modify(edited.c_str());
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(addTrackAndTitle(file, "Committed", 200));
        ASSERT_TRUE(MP4Close(file, 0));
    }
    std::vector<uint8_t> after = fileBytes(edited);
    ASSERT_GT(after.size(), fileBytes(path).size());

    // The other program's step: the file's step lock, held exclusively.
    int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    MP4FileRef reader = nullptr;
    std::thread reading([&] { reader = MP4Read(path.c_str()); });
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!openElsewhere(path, fd) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(openElsewhere(path, fd)) << "the reader never opened the file";
    // The commit, while the reader waits: the file becomes the edited movie.
    EXPECT_EQ(::pwrite(fd, after.data(), after.size(), 0), ssize_t(after.size()));
    EXPECT_EQ(::ftruncate(fd, off_t(after.size())), 0);
    ASSERT_EQ(::flock(fd, LOCK_UN), 0);
    reading.join();
    ::close(fd);

    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(MP4GetNumberOfTracks(reader, nullptr, 0), 3u);
    EXPECT_EQ(title(reader), "Committed");
    MP4Close(reader, 0);
}

// Readers opening the file over and over while another process makes edit
// after edit, each adding a track and retitling the movie: every read
// succeeds and meets one whole movie, the one before an edit or after it,
// its title and its tracks from the same edit.
TEST(EditorsLock, ReadersDuringManyEditsEachMeetOneWholeMovie)
{
    TempDir dir;
    LogCapture quiet(MP4_LOG_NONE);
    std::string path = dir.file("movie.mp4");
    writeFile(path, readFile(fixture("h264_aac.mp4")));
    {
        MP4FileRef file = MP4Modify(path.c_str());
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(setTitle(file, "Edit 0"));
        ASSERT_TRUE(MP4Close(file, 0));
    }
    const int edits = 40;
    std::fflush(nullptr);
    pid_t editor = fork();
    if (editor == 0) {
        MP4SetLogVerbosity(MP4_LOG_NONE);
        for (int k = 1; k <= edits; k++) {
            MP4FileRef file = MP4Modify(path.c_str());
            if (!file)
                _exit(kFailed);
            bool ok = addTrackAndTitle(file, "Edit " + std::to_string(k), 50);
            if (!MP4Close(file, 0) || !ok)
                _exit(kFailed);
        }
        _exit(kEdited);
    }
    int reads = 0;
    int lastSeen = 0;
    int status = 0;
    std::vector<std::string> wrong;
    for (;;) {
        bool editing = waitpid(editor, &status, WNOHANG) == 0;
        MP4FileRef file = MP4Read(path.c_str());
        if (!file) {
            wrong.push_back("read " + std::to_string(reads) + " failed");
        } else {
            std::string name = title(file);
            uint32_t tracks = MP4GetNumberOfTracks(file, nullptr, 0);
            MP4Close(file, 0);
            int k = name.rfind("Edit ", 0) == 0 ? std::atoi(name.c_str() + 5) : -1;
            if (k < lastSeen || tracks != uint32_t(2 + k))
                wrong.push_back("read " + std::to_string(reads) + ": \"" + name + "\" with " + std::to_string(tracks) +
                                " tracks");
            lastSeen = std::max(lastSeen, k);
        }
        reads++;
        if (!editing)
            break;
    }
    // The last read began after the editor had ended.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kEdited);
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
    EXPECT_EQ(lastSeen, edits);
    EXPECT_EQ(trackCount(path), uint32_t(2 + edits));
    EXPECT_EQ(decodeErrors(path), "");
}

// An editor killed with its edit half done (new samples written, nothing
// closed): while it lives the file is refused; once it is gone the next
// edit takes the file, repairs what was left and finishes.
TEST(EditorsLock, AKilledEditorLeavesNoLockBehind)
{
    TempDir dir;
    std::string path = dir.file("movie.mp4");
    writeFile(path, readFile(fixture("h264_aac.mp4")));
    std::string frames = streamSums(path, "0");

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        MP4SetLogVerbosity(MP4_LOG_NONE);
        MP4FileRef file = MP4Modify(path.c_str());
        // Enough samples that some of them reach the file before the kill.
        char ok = file && addTrackAndTitle(file, "Never closed", 2000) ? 1 : 0;
        (void)!write(ready[1], &ok, 1);
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    {
        LogCapture quiet(MP4_LOG_NONE);
        errno = 0;
        EXPECT_EQ(MP4Modify(path.c_str()), nullptr);
        EXPECT_EQ(errno, EBUSY);
    }
    kill(pid, SIGKILL);
    EXPECT_EQ(waitFor(pid), 128 + SIGKILL);
    close(ready[0]);
    close(ready[1]);

    LogCapture log(MP4_LOG_WARNING);
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(log.contains("left by an interrupted edit, are cut off"));
    ASSERT_TRUE(setTitle(file, "After the kill"));
    ASSERT_TRUE(MP4Close(file, 0));
    EXPECT_EQ(trackCount(path), 2u);
    EXPECT_EQ(streamSums(path, "0"), frames);
    EXPECT_EQ(probeFormatTag(path, "title"), "After the kill");
}

// Pairs of editors started a little apart, while a reader reads the file
// over and over: in every pair each editor either adds its track or is
// refused as busy (none fails otherwise), the file then holds exactly one
// new track per edit that succeeded, and it stays whole for ffmpeg; the
// reader never meets a movie without its tracks or its title.
TEST(EditorsLock, TwoProcessesUpdatingOneFileNeverLoseAnUpdate)
{
    TempDir dir;
    LogCapture quiet(MP4_LOG_NONE);
    std::string path = dir.file("movie.mp4");
    writeFile(path, readFile(fixture("h264_aac.mp4")));
    std::string frames = streamSums(path, "0:0") + streamSums(path, "0:1");
    {
        MP4FileRef file = MP4Modify(path.c_str());
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(setTitle(file, "Pair 0"));
        ASSERT_TRUE(MP4Close(file, 0));
    }

    int report[2];
    ASSERT_EQ(pipe(report), 0);
    std::string done = path + ".done";
    std::fflush(nullptr);
    pid_t reader = fork();
    if (reader == 0) {
        close(report[0]);
        MP4SetLogVerbosity(MP4_LOG_NONE);
        int counts[3] = {0, 0, 0};  // good, failed, wrong
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until && access(done.c_str(), F_OK) != 0) {
            MP4FileRef file = MP4Read(path.c_str());
            if (!file) {
                counts[1]++;
                continue;
            }
            bool whole = MP4GetNumberOfTracks(file, nullptr, 0) >= 2 && title(file).rfind("Pair ", 0) == 0;
            counts[whole ? 0 : 2]++;
            MP4Close(file, 0);
        }
        (void)!write(report[1], counts, sizeof counts);
        _exit(0);
    }
    close(report[1]);

    const useconds_t offsets[] = {0, 0, 500, 1000, 2000, 4000, 8000, 15000, 30000, 60000};
    uint32_t tracks = 2;
    for (size_t pair = 0; pair < std::size(offsets); pair++) {
        SCOPED_TRACE("pair " + std::to_string(pair + 1) + ", second editor " + std::to_string(offsets[pair]) +
                     " us later");
        std::string name = "Pair " + std::to_string(pair + 1);
        pid_t first = startEditor(path, name + " a", 0);
        pid_t second = startEditor(path, name + " b", offsets[pair]);
        int a = waitFor(first);
        int b = waitFor(second);
        ASSERT_TRUE(a == kEdited || a == kBusy) << a;
        ASSERT_TRUE(b == kEdited || b == kBusy) << b;
        EXPECT_TRUE(a == kEdited || b == kEdited) << "both refused";
        tracks += (a == kEdited) + (b == kEdited);
        ASSERT_EQ(trackCount(path), tracks);
    }
    writeFile(done, std::string());
    int counts[3] = {0, 0, 0};
    EXPECT_EQ(read(report[0], counts, sizeof counts), ssize_t(sizeof counts));
    close(report[0]);
    EXPECT_EQ(waitFor(reader), 0);
    EXPECT_GT(counts[0], 0) << "good reads";
    EXPECT_EQ(counts[2], 0) << "reads of a movie without its tracks or title; " << counts[1] << " failed";
    // Whole: every stream reads through, the first two with their frames,
    // each added track with its 30 samples.
    EXPECT_EQ(streamSums(path, "0:0") + streamSums(path, "0:1"), frames);
    EXPECT_EQ(decodeErrors(path), "");
    for (uint32_t t = 2; t < tracks; t++)
        EXPECT_EQ(probeStreamField(path, std::to_string(t), "nb_frames"), "30") << "stream " << t;
}

}  // namespace
}  // namespace vantrel::test::capi
