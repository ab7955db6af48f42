// The platform File on real files (modes, sizes, positions, sticky stream
// failures, 64-bit seeks in a sparse file) and over a caller's callbacks;
// the operations of whole-file rewrites on names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "platform/io.h"
#include "support/test_support.h"

using namespace mp4::platform::io;
using vantrel::test::readFile;
using vantrel::test::folderEntries;
using vantrel::test::TempDir;
using vantrel::test::writeFile;

namespace {

std::string readAll(File& f, uint64_t n)
{
    std::string s(n, '\0');
    uint64_t got = 99;
    EXPECT_FALSE(f.read(s.data(), n, got));
    EXPECT_EQ(got, n);
    return s;
}

void writeAll(File& f, const std::string& s)
{
    uint64_t put = 99;
    EXPECT_FALSE(f.write(s.data(), s.size(), put));
    EXPECT_EQ(put, s.size());
}

}  // namespace

TEST(StandardFileTest, ModesOnMissingAndExistingFiles)
{
    TempDir dir;
    std::string missing = dir.file("missing.mp4");
    for (FileMode mode : {MODE_READ, MODE_MODIFY, MODE_UNDEFINED}) {
        File f(missing, mode);
        EXPECT_TRUE(f.open()) << "mode " << mode;
        EXPECT_FALSE(f.isOpen());
    }
    EXPECT_FALSE(pathExists(missing));

    // Create makes it, empty.
    {
        File f(missing, MODE_CREATE);
        ASSERT_FALSE(f.open());
        EXPECT_TRUE(f.isOpen());
        EXPECT_EQ(f.size(), 0u);
        EXPECT_EQ(f.mode(), MODE_CREATE);
        EXPECT_EQ(f.name(), missing);
    }
    EXPECT_TRUE(pathIsFile(missing));

    // Create truncates an existing file.
    writeFile(missing, std::string("0123456789"));
    {
        File f(missing, MODE_CREATE);
        ASSERT_FALSE(f.open());
        EXPECT_EQ(f.size(), 0u);
    }
    EXPECT_TRUE(readFile(missing).empty());
}

TEST(StandardFileTest, ReadModifyAndCreate)
{
    TempDir dir;
    std::string path = dir.file("a.bin");
    writeFile(path, std::string("abcdefghij"));

    // Read: size from the file system, position moves with each read.
    {
        File f(path, MODE_READ);
        ASSERT_FALSE(f.open());
        EXPECT_EQ(f.size(), 10u);
        EXPECT_EQ(f.position(), 0u);
        EXPECT_EQ(readAll(f, 3), "abc");
        EXPECT_EQ(f.position(), 3u);
        ASSERT_FALSE(f.seek(7));
        EXPECT_EQ(readAll(f, 3), "hij");
        EXPECT_FALSE(f.close());
        EXPECT_FALSE(f.isOpen());
    }
    // A read-only stream refuses writes and goes on reading.
    {
        File f(path, MODE_READ);
        ASSERT_FALSE(f.open());
        uint64_t put = 5;
        errno = 0;
        EXPECT_TRUE(f.write("x", 1, put));
        EXPECT_EQ(errno, EBADF);
        EXPECT_EQ(put, 0u);
        EXPECT_EQ(readAll(f, 2), "ab");
        EXPECT_FALSE(f.close());
    }

    // Modify: overwrite in the middle, append at the end, read back.
    {
        File f(path, MODE_MODIFY);
        ASSERT_FALSE(f.open());
        ASSERT_FALSE(f.seek(2));
        writeAll(f, "XY");
        EXPECT_EQ(f.position(), 4u);
        EXPECT_EQ(f.size(), 10u);
        ASSERT_FALSE(f.seek(8));
        writeAll(f, "1234");  // past the end: the size follows
        EXPECT_EQ(f.size(), 12u);
        ASSERT_FALSE(f.seek(0));
        EXPECT_EQ(readAll(f, 12), "abXYefgh1234");
        EXPECT_EQ(f.size(), 12u);  // reading never lowers it
        ASSERT_FALSE(f.seek(1));
        EXPECT_EQ(readAll(f, 2), "bX");
        EXPECT_EQ(f.size(), 12u);
        // Writing right after reading, then reading right after writing.
        writeAll(f, "--");
        EXPECT_EQ(readAll(f, 2), "fg");
    }
    auto bytes = readFile(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abX--fgh1234");

    // Create: write, seek back, read what was written through the same stream.
    std::string fresh = dir.file("new.bin");
    {
        File f(fresh, MODE_CREATE);
        ASSERT_FALSE(f.open());
        writeAll(f, "hello world");
        EXPECT_EQ(f.size(), 11u);
        ASSERT_FALSE(f.seek(6));
        EXPECT_EQ(readAll(f, 5), "world");
    }
    uint64_t size = 0;
    EXPECT_FALSE(fileSizeOf(fresh, size));
    EXPECT_EQ(size, 11u);
}

TEST(StandardFileTest, AFailedReadLeavesTheStreamUsable)
{
    TempDir dir;
    std::string path = dir.file("short.bin");
    std::string text;
    for (int i = 0; i < 300000; i++)
        text += char('a' + i % 26);
    writeFile(path, text);
    File f(path, MODE_READ);
    ASSERT_FALSE(f.open());
    std::string buf(16, '\0');
    uint64_t got = 77;
    ASSERT_FALSE(f.seek(text.size() - 8));
    errno = EINTR;
    EXPECT_TRUE(f.read(buf.data(), 16, got));  // fewer bytes remain: a failure, not a short count
    EXPECT_EQ(errno, 0);                       // the end of the file, not a failure of the system
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(f.position(), text.size() - 8);
    EXPECT_EQ(readAll(f, 8), text.substr(text.size() - 8));  // the same stream reads on

    // A file that shrinks while it is open: what lies beyond the new end
    // fails, what lies before it still reads.
    ASSERT_EQ(::truncate(path.c_str(), 100000), 0);
    ASSERT_FALSE(f.seek(200000));
    EXPECT_TRUE(f.read(buf.data(), 3, got));
    ASSERT_FALSE(f.seek(1000));
    EXPECT_EQ(readAll(f, 5), text.substr(1000, 5));
    EXPECT_FALSE(f.close());
}

TEST(StandardFileTest, OpenTwiceEmptyNamesAndReopening)
{
    TempDir dir;
    std::string a = dir.file("a.bin"), b = dir.file("b.bin");
    writeFile(a, std::string("aaaa"));
    writeFile(b, std::string("bbbbbbbb"));

    File f(a, MODE_READ);
    EXPECT_FALSE(f.close());  // closing a closed file succeeds
    ASSERT_FALSE(f.open("", MODE_UNDEFINED));  // the constructor's name and mode
    EXPECT_EQ(f.name(), a);
    EXPECT_EQ(f.mode(), MODE_READ);
    EXPECT_TRUE(f.open(b, MODE_READ));  // already open: refused, nothing changes
    EXPECT_EQ(f.name(), a);
    EXPECT_TRUE(f.isOpen());
    EXPECT_EQ(readAll(f, 2), "aa");
    ASSERT_FALSE(f.close());

    // Size and position survive the close; opening again re-reads the size
    // and keeps the position until the next seek.
    EXPECT_EQ(f.size(), 4u);
    EXPECT_EQ(f.position(), 2u);
    ASSERT_FALSE(f.open(b, MODE_UNDEFINED));
    EXPECT_EQ(f.name(), b);
    EXPECT_EQ(f.mode(), MODE_READ);
    EXPECT_EQ(f.size(), 8u);
    EXPECT_EQ(f.position(), 2u);

    // setName and setMode only store.
    f.setName("elsewhere");
    f.setMode(MODE_MODIFY);
    EXPECT_EQ(f.name(), "elsewhere");
    EXPECT_EQ(f.mode(), MODE_MODIFY);
    EXPECT_TRUE(f.isOpen());
}

TEST(StandardFileTest, ClosedFileRefusesEverything)
{
    File f("/nonexistent/x", MODE_READ);
    char buf[1];
    uint64_t n = 3;
    EXPECT_TRUE(f.seek(0));
    EXPECT_TRUE(f.read(buf, 1, n));
    EXPECT_EQ(n, 0u);
    n = 3;
    EXPECT_TRUE(f.write(buf, 1, n));
    EXPECT_EQ(n, 0u);
}

// Positions past 4 GiB in a sparse file: seeks, reads and writes keep all 64 bits.
TEST(StandardFileTest, SeeksPastFourGibibytes)
{
    TempDir dir;
    std::string path = dir.file("sparse.bin");
    const uint64_t size = 5ull << 30;
    const uint64_t at = (4ull << 30) + 12345;
    {
        int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
        ASSERT_EQ(::pwrite(fd, "MARK", 4, off_t(at)), 4);
        ::close(fd);
    }
    uint64_t statSize = 0;
    ASSERT_FALSE(fileSizeOf(path, statSize));
    EXPECT_EQ(statSize, size);

    {
        File f(path, MODE_MODIFY);
        ASSERT_FALSE(f.open());
        EXPECT_EQ(f.size(), size);
        ASSERT_FALSE(f.seek(at));
        EXPECT_EQ(f.position(), at);
        EXPECT_EQ(readAll(f, 4), "MARK");
        EXPECT_EQ(f.position(), at + 4);
        ASSERT_FALSE(f.seek(size - 2));
        writeAll(f, "END!");
        EXPECT_EQ(f.size(), size + 2);
        ASSERT_FALSE(f.seek(at - 4));
        EXPECT_EQ(readAll(f, 8), std::string("\0\0\0\0MARK", 8));
    }
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char tail[4];
    ASSERT_EQ(::pread(fd, tail, 4, off_t(size - 2)), 4);
    ::close(fd);
    EXPECT_EQ(std::string(tail, 4), "END!");
}

// What cannot be read at any position is refused at once in every mode, and
// without blocking: a FIFO with no writer held a blocking open forever. Each
// open runs in a child that an alarm ends, so a hang fails instead of
// holding the run.
TEST(StandardFileTest, OnlyRegularFilesAndBlockDevicesOpen)
{
    TempDir dir;
    std::string fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        int error;
    };
    for (const Case& c : {Case{fifo, ESPIPE}, Case{dir.path(), EISDIR}, Case{"/dev/null", ESPIPE}}) {
        for (FileMode mode : {MODE_READ, MODE_MODIFY, MODE_CREATE}) {
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                alarm(10);
                File f(c.path, mode);
                bool failed = f.open();
                _exit(failed && !f.isOpen() ? errno : 200);
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status)) << c.path << " mode " << mode << ": status " << status;
            EXPECT_EQ(WEXITSTATUS(status), c.error) << c.path << " mode " << mode;
        }
    }
}

TEST(StandardFileTest, TruncateSyncAndLocks)
{
    TempDir dir;
    std::string path = dir.file("t.bin");
    writeFile(path, std::string("0123456789"));
    File f(path, MODE_MODIFY);
    ASSERT_FALSE(f.open());
    ASSERT_FALSE(f.seek(10));
    writeAll(f, "abc");  // still in the buffer: truncation writes it out first
    ASSERT_FALSE(f.truncate(12));
    EXPECT_EQ(f.size(), 12u);
    EXPECT_EQ(f.position(), 13u);
    EXPECT_FALSE(f.sync());
    auto bytes = readFile(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789ab");
    char buf[4];
    uint64_t got = 0;
    ASSERT_FALSE(f.seek(10));
    EXPECT_TRUE(f.read(buf, 4, got));

    // Shared locks go together, an exclusive one stands alone.
    File other(path, MODE_READ);
    ASSERT_FALSE(other.open());
    ASSERT_FALSE(f.tryLock(false));
    EXPECT_FALSE(other.tryLock(false));
    EXPECT_FALSE(other.unlock());
    ASSERT_FALSE(f.unlock());
    ASSERT_FALSE(f.tryLock(true));
    errno = 0;
    EXPECT_TRUE(other.tryLock(false));
    EXPECT_EQ(errno, EWOULDBLOCK);
    ASSERT_FALSE(f.unlock());
    EXPECT_FALSE(other.tryLock(true));

    // A file opened for reading cannot be cut; syncing it has nothing to do.
    errno = 0;
    EXPECT_TRUE(other.truncate(2));
    EXPECT_EQ(errno, EBADF);
    EXPECT_FALSE(other.sync());
}

// The editors' lock: one open file holds it, a second open of the same
// file (here in the same process) is refused at once, the shared and the
// exclusive advisory locks go on beside it, and it ends with the file's
// close or with the process that held it.
TEST(StandardFileTest, TheEditorsLockHasOneHolder)
{
    TempDir dir;
    std::string path = dir.file("e.bin");
    writeFile(path, std::string("0123456789"));
    File first(path, MODE_MODIFY);
    File second(path, MODE_MODIFY);
    File reader(path, MODE_READ);
    ASSERT_FALSE(first.open());
    ASSERT_FALSE(second.open());
    ASSERT_FALSE(reader.open());
    ASSERT_FALSE(first.tryLockForEditing());
    EXPECT_FALSE(first.tryLockForEditing());  // held already, by this file
    errno = 0;
    EXPECT_TRUE(second.tryLockForEditing());
    EXPECT_EQ(errno, EWOULDBLOCK);

    // A reader's step and an editor's step still take their own lock.
    EXPECT_FALSE(reader.tryLock(false));
    EXPECT_FALSE(reader.unlock());
    EXPECT_FALSE(first.tryLock(true));
    EXPECT_FALSE(first.unlock());

    ASSERT_FALSE(first.close());
    EXPECT_FALSE(second.tryLockForEditing());
    ASSERT_FALSE(second.close());

    // Held by a process that dies without closing anything.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        File held(path, MODE_MODIFY);
        char ok = !held.open() && !held.tryLockForEditing() ? 1 : 0;
        (void)!write(ready[1], &ok, 1);
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    File after(path, MODE_MODIFY);
    ASSERT_FALSE(after.open());
    EXPECT_TRUE(after.tryLockForEditing());
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_FALSE(after.tryLockForEditing());
    close(ready[0]);
    close(ready[1]);
}

TEST(StandardFileTest, AFailedWriteIsReportedAndWritingGoesOn)
{
    TempDir dir;
    std::string path = dir.file("limited.bin");
    writeFile(path, std::string());
    // In a child that may not grow a file past 100 bytes: the buffered bytes
    // beyond fail when they go out, and that failure reaches the caller.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit r{100, 100};
        setrlimit(RLIMIT_FSIZE, &r);
        File f(path, MODE_MODIFY);
        if (f.open())
            _exit(1);
        std::string bytes(150, 'x');
        uint64_t put = 0;
        if (f.write(bytes.data(), bytes.size(), put))
            _exit(2);  // gathered, not yet written
        errno = 0;
        if (!f.sync() || errno != EFBIG)
            _exit(3);
        // Writing within the limit works on the same stream.
        if (f.seek(0) || f.write("yy", 2, put) || f.sync())
            _exit(4);
        _exit(f.close() ? 5 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    auto bytes = readFile(path);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 2), "yy");
}

// A descriptor handed in is the one written: a name swapped for a symbolic
// link after the file was made exclusively changes nothing.
TEST(StandardFileTest, AHandedInDescriptorIsWrittenWhateverTheName)
{
    TempDir dir;
    std::string name = dir.file("temp.mp4"), victim = dir.file("victim");
    writeFile(victim, std::string("keep"));
    int fd = -1;
    ASSERT_FALSE(createExclusive(name, fd));
    ASSERT_EQ(rename(name.c_str(), dir.file("moved").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0);
    {
        File f(name, MODE_CREATE, new StandardFileProvider(fd, true));
        ASSERT_FALSE(f.open());
        EXPECT_EQ(f.size(), 0u);
        writeAll(f, "written");
        ASSERT_FALSE(f.close());
    }
    auto kept = readFile(victim), written = readFile(dir.file("moved"));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep");
    EXPECT_EQ(std::string(written.begin(), written.end()), "written");
}

// ---- The caller's five callbacks --------------------------------------------------

namespace {

// A store of named byte strings that the callbacks work on, with a record of
// every call.
struct FakeStore {
    std::map<std::string, std::string> files;
    std::vector<std::string> calls;
    bool failOpen = false, failSeek = false, failRead = false, failWrite = false, failClose = false;
    uint64_t shortRead = 0;  // when set, reads deliver at most this many bytes
};

FakeStore* g_store = nullptr;

struct Handle {
    std::string name;
    uint64_t pos = 0;
};

void* fakeOpen(const char* name, int mode)
{
    g_store->calls.push_back("open " + std::string(name) + " " + std::to_string(mode));
    if (g_store->failOpen)
        return nullptr;
    if (mode == 3)
        g_store->files[name].clear();
    return new Handle{name, 0};
}

int fakeSeek(void* h, uint64_t position)
{
    g_store->calls.push_back("seek " + std::to_string(position));
    static_cast<Handle*>(h)->pos = position;
    return g_store->failSeek ? 1 : 0;
}

int fakeRead(void* h, void* buffer, uint64_t size, uint64_t* transferred, uint64_t chunkLimit)
{
    g_store->calls.push_back("read " + std::to_string(size) + " " + std::to_string(chunkLimit));
    if (g_store->failRead)
        return -1;
    auto* handle = static_cast<Handle*>(h);
    const std::string& data = g_store->files[handle->name];
    uint64_t n = handle->pos < data.size() ? std::min<uint64_t>(size, data.size() - handle->pos) : 0;
    if (g_store->shortRead)
        n = std::min(n, g_store->shortRead);
    std::memcpy(buffer, data.data() + handle->pos, n);
    handle->pos += n;
    *transferred = n;
    return 0;
}

int fakeWrite(void* h, const void* buffer, uint64_t size, uint64_t* transferred, uint64_t chunkLimit)
{
    g_store->calls.push_back("write " + std::to_string(size) + " " + std::to_string(chunkLimit));
    if (g_store->failWrite)
        return 2;
    auto* handle = static_cast<Handle*>(h);
    std::string& data = g_store->files[handle->name];
    if (data.size() < handle->pos + size)
        data.resize(handle->pos + size);
    data.replace(handle->pos, size, static_cast<const char*>(buffer), size);
    handle->pos += size;
    *transferred = size;
    return 0;
}

int fakeClose(void* h)
{
    g_store->calls.push_back("close");
    if (g_store->failClose)
        return 1;
    delete static_cast<Handle*>(h);
    return 0;
}

class CustomFileTest : public ::testing::Test {
protected:
    void SetUp() override { g_store = &store; }
    void TearDown() override { g_store = nullptr; }

    // A provider made from a record that goes out of scope at once: the
    // provider keeps its own copy.
    static FileProvider* provider()
    {
        MP4ProviderCallbacks record = {fakeOpen, fakeSeek, fakeRead, fakeWrite, fakeClose};
        FileProvider* p = new CustomFileProvider(record);
        std::memset(&record, 0, sizeof record);
        return p;
    }

    FakeStore store;
};

}  // namespace

TEST_F(CustomFileTest, CallbacksCarryTheOperations)
{
    store.files["movie"] = "0123456789";
    {
        File f("movie", MODE_MODIFY, provider());
        ASSERT_FALSE(f.open());
        EXPECT_EQ(f.size(), 0u);  // not a path of the file system
        ASSERT_FALSE(f.seek(4));
        EXPECT_EQ(f.position(), 4u);
        char buf[3];
        uint64_t got = 0;
        ASSERT_FALSE(f.read(buf, 3, got, 77));
        EXPECT_EQ(std::string(buf, 3), "456");
        EXPECT_EQ(f.position(), 7u);
        EXPECT_EQ(f.size(), 7u);  // raised to the position
        uint64_t put = 0;
        ASSERT_FALSE(f.write("abcdef", 6, put));
        EXPECT_EQ(put, 6u);
        EXPECT_EQ(f.size(), 13u);
        ASSERT_FALSE(f.close());
    }
    EXPECT_EQ(store.files["movie"], "0123456abcdef");
    EXPECT_EQ(store.calls, (std::vector<std::string>{"open movie 2", "seek 4", "read 3 77", "write 6 0", "close"}));
}

TEST_F(CustomFileTest, ModesOutsideOneToThreeArriveAsZero)
{
    const struct {
        FileMode mode;
        int passed;
    } cases[] = {{MODE_UNDEFINED, 0}, {MODE_READ, 1}, {MODE_MODIFY, 2}, {MODE_CREATE, 3}, {FileMode(7), 0}, {FileMode(-1), 0}};
    for (const auto& c : cases) {
        store.calls.clear();
        File f("n", c.mode, provider());
        ASSERT_FALSE(f.open());
        ASSERT_FALSE(store.calls.empty());
        EXPECT_EQ(store.calls[0], "open n " + std::to_string(c.passed));
    }
}

TEST_F(CustomFileTest, FailuresOfEachCallback)
{
    store.files["m"] = "abcdef";

    store.failOpen = true;
    {
        File f("m", MODE_READ, provider());
        EXPECT_TRUE(f.open());
        EXPECT_FALSE(f.isOpen());
    }
    store.failOpen = false;

    File f("m", MODE_READ, provider());
    ASSERT_FALSE(f.open());
    char buf[4];
    uint64_t n = 9;

    store.failSeek = true;
    EXPECT_TRUE(f.seek(3));
    EXPECT_EQ(f.position(), 0u);
    store.failSeek = false;

    store.failRead = true;
    EXPECT_TRUE(f.read(buf, 2, n));
    EXPECT_EQ(f.position(), 0u);
    store.failRead = false;

    store.failWrite = true;
    EXPECT_TRUE(f.write(buf, 2, n));
    store.failWrite = false;

    // A short read is no failure here: the count goes up as it came.
    store.shortRead = 1;
    ASSERT_FALSE(f.read(buf, 4, n));
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(f.position(), 1u);
    store.shortRead = 0;

    store.failClose = true;
    EXPECT_TRUE(f.close());
    EXPECT_TRUE(f.isOpen());
    store.failClose = false;
    ASSERT_FALSE(f.close());
}

TEST_F(CustomFileTest, DestructorClosesAnOpenFileOnce)
{
    {
        File f("m", MODE_CREATE, provider());
        ASSERT_FALSE(f.open());
    }
    EXPECT_EQ(store.calls, (std::vector<std::string>{"open m 3", "close"}));

    // A closed file is not closed again, and the provider alone never closes.
    store.calls.clear();
    {
        File f("m", MODE_READ, provider());
        ASSERT_FALSE(f.open());
        ASSERT_FALSE(f.close());
    }
    EXPECT_EQ(store.calls, (std::vector<std::string>{"open m 1", "close"}));

    store.calls.clear();
    delete provider();
    EXPECT_TRUE(store.calls.empty());
}

// Ranges copied between two files go inside the kernel; from a caller's
// provider, through a buffer. Either way the positions move past the bytes,
// and a source that ends early is a failure.
TEST_F(CustomFileTest, CopyingRangesBetweenFiles)
{
    TempDir dir;
    std::string sourceText;
    for (int i = 0; i < 100000; i++)
        sourceText += char('a' + i % 26);
    writeFile(dir.file("source"), sourceText);
    store.files["virtual"] = sourceText;

    File disk(dir.file("source"), MODE_READ);
    ASSERT_FALSE(disk.open());
    File virtualSource("virtual", MODE_READ, provider());
    ASSERT_FALSE(virtualSource.open());
    for (File* source : {&disk, &virtualSource}) {
        SCOPED_TRACE(source->name());
        std::string target = dir.file("target");
        File out(target, MODE_CREATE);
        ASSERT_FALSE(out.open());
        writeAll(out, "head:");  // still gathered when the copy starts
        uint64_t n = 0;
        ASSERT_FALSE(out.copyFrom(*source, 10, 70000, n));
        EXPECT_EQ(n, 70000u);
        EXPECT_EQ(out.position(), 70005u);
        EXPECT_EQ(source->position(), 70010u);
        writeAll(out, ":tail");
        ASSERT_FALSE(out.seek(0));
        EXPECT_EQ(readAll(out, 8), "head:klm");
        ASSERT_FALSE(out.seek(70010));
        errno = EINTR;
        EXPECT_TRUE(out.copyFrom(*source, 99990, 20, n));  // 10 bytes are there
        EXPECT_EQ(errno, 0);
        ASSERT_FALSE(out.close());
        auto bytes = readFile(target);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 70010),
                  "head:" + sourceText.substr(10, 70000) + ":tail");
    }
}

// ---- Names of whole-file rewrites -------------------------------------------------------------

TEST(FileOpsTest, AnExclusiveCreationNeverTakesANameInUse)
{
    TempDir dir;
    writeFile(dir.file("file"), std::string("kept"));
    ASSERT_EQ(symlink(dir.file("file").c_str(), dir.file("link").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("nowhere").c_str(), dir.file("dangling").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    for (const char* name : {"file", "link", "dangling", "folder"}) {
        errno = 0;
        EXPECT_TRUE(createExclusive(dir.file(name))) << name;
        EXPECT_EQ(errno, EEXIST) << name;
    }
    EXPECT_EQ(readFile(dir.file("file")), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
    EXPECT_FALSE(pathExists(dir.file("nowhere")));

    ASSERT_FALSE(createExclusive(dir.file("new")));
    EXPECT_TRUE(pathIsFile(dir.file("new")));
    EXPECT_TRUE(readFile(dir.file("new")).empty());
    EXPECT_TRUE(createExclusive(dir.file("new")));
    EXPECT_EQ(errno, EEXIST);
}

TEST(FileOpsTest, SamePathGoesByDeviceAndInode)
{
    TempDir dir;
    std::string file = dir.file("file");
    writeFile(file, std::string("x"));
    writeFile(dir.file("other"), std::string("x"));
    ASSERT_EQ(link(file.c_str(), dir.file("hard").c_str()), 0);
    ASSERT_EQ(symlink("file", dir.file("soft").c_str()), 0);
    struct Case {
        std::string name;
        bool same;
    };
    for (const Case& c : {Case{file, true}, Case{dir.path() + "/./file", true}, Case{dir.path() + "//file", true},
                          Case{dir.file("hard"), true}, Case{dir.file("soft"), true}, Case{dir.file("other"), false},
                          Case{dir.file("missing"), false}, Case{dir.path(), false}})
        EXPECT_EQ(samePath(file, c.name), c.same) << c.name;
    EXPECT_FALSE(samePath(dir.file("missing"), dir.file("missing")));
}

TEST(FileOpsTest, CopyPermissionsCarriesTheModeBits)
{
    TempDir dir;
    writeFile(dir.file("from"), std::string("x"));
    writeFile(dir.file("to"), std::string("y"));
    for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0755), mode_t(0444)}) {
        ASSERT_EQ(chmod(dir.file("from").c_str(), mode), 0);
        ASSERT_FALSE(copyPermissions(dir.file("from"), dir.file("to")));
        struct stat st;
        ASSERT_EQ(stat(dir.file("to").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
    EXPECT_TRUE(copyPermissions(dir.file("missing"), dir.file("to")));
}

namespace {

unsigned modeOf(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
}

void writeThrough(ReplacementFile& r, const std::string& text)
{
    int fd = r.writerDescriptor();
    ASSERT_GE(fd, 0);
    File f("replacement", MODE_CREATE, new StandardFileProvider(fd, true));
    ASSERT_FALSE(f.open());
    writeAll(f, text);
    ASSERT_FALSE(f.close());
}

}  // namespace

class ReplacementFileTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { ReplacementFile::s_allowUnnamed = GetParam(); }
    void TearDown() override { ReplacementFile::s_allowUnnamed = true; }
};

TEST_P(ReplacementFileTest, ATargetIsReplacedOnlyByACommit)
{
    TempDir dir;
    std::string target = dir.file("movie.mp4");
    writeFile(target, std::string("old"));
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);

    {
        ReplacementFile r;
        ASSERT_FALSE(r.create(target));
        EXPECT_EQ(r.temporaryName().empty(), GetParam());
        writeThrough(r, "abandoned");
    }  // not committed: nothing is left
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"movie.mp4"}));
    auto old = readFile(target);
    EXPECT_EQ(std::string(old.begin(), old.end()), "old");

    ReplacementFile r;
    ASSERT_FALSE(r.create(target));
    writeThrough(r, "new");
    ASSERT_FALSE(r.commit());
    auto now = readFile(target);
    EXPECT_EQ(std::string(now.begin(), now.end()), "new");
    EXPECT_EQ(modeOf(target), 0640u);  // the target's mode bits
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"movie.mp4"}));

    // A new name gets the bits of a new file; a symbolic link stays a link
    // and what it names is replaced.
    ReplacementFile fresh;
    ASSERT_FALSE(fresh.create(dir.file("fresh.mp4")));
    writeThrough(fresh, "fresh");
    ASSERT_FALSE(fresh.commit());
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(modeOf(dir.file("fresh.mp4")), 0666u & ~unsigned(mask));
    ASSERT_EQ(symlink("movie.mp4", dir.file("link.mp4").c_str()), 0);
    ReplacementFile viaLink;
    ASSERT_FALSE(viaLink.create(dir.file("link.mp4")));
    writeThrough(viaLink, "linked");
    ASSERT_FALSE(viaLink.commit());
    char linkText[64] = {};
    EXPECT_EQ(readlink(dir.file("link.mp4").c_str(), linkText, sizeof linkText - 1), 9);
    auto linked = readFile(target);
    EXPECT_EQ(std::string(linked.begin(), linked.end()), "linked");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReplacementFileTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Unnamed" : "Named");
                         });

// Named replacements of processes that died are removed by the next one for
// the same target; one that a live process holds stays, and so does a file
// of the user's that only looks alike.
TEST(ReplacementFileNamedTest, StaleFilesOfDeadProcessesAreRemoved)
{
    ReplacementFile::s_allowUnnamed = false;
    TempDir dir;
    std::string target = dir.file("movie.mp4");
    writeFile(target, std::string("old"));

    auto childMakes = [&](bool dies) {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        if (pid == 0) {
            ReplacementFile r;
            if (r.create(target))
                _exit(1);
            char done = 'x';
            (void)!write(ready[1], &done, 1);
            if (dies)
                _exit(0);  // as a kill would: nothing cleans up
            pause();
            _exit(0);
        }
        char done = 0;
        EXPECT_EQ(read(ready[0], &done, 1), 1);
        close(ready[0]);
        close(ready[1]);
        if (dies) {
            int status = 0;
            waitpid(pid, &status, 0);
        }
        return pid;
    };
    writeFile(dir.file(".movie.mp4.vantrel-mine.txt"), std::string("user's"));
    childMakes(true);
    std::vector<std::string> withDead = folderEntries(dir.path());
    EXPECT_EQ(withDead.size(), 3u);
    pid_t alive = childMakes(false);
    std::vector<std::string> withLive = folderEntries(dir.path());
    EXPECT_EQ(withLive.size(), 3u);  // the dead one's went
    EXPECT_NE(withLive, withDead);
    {
        ReplacementFile r;
        ASSERT_FALSE(r.create(target));
        EXPECT_EQ(folderEntries(dir.path()).size(), 4u);  // the live one's stays
    }
    kill(alive, SIGKILL);
    int status = 0;
    waitpid(alive, &status, 0);
    {
        ReplacementFile r;
        ASSERT_FALSE(r.create(target));
    }
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{".movie.mp4.vantrel-mine.txt", "movie.mp4"}));
    ReplacementFile::s_allowUnnamed = true;
}
