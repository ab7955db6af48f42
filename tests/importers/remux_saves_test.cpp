// Saves of the remux driver to a file other than the one it reads, ended in
// every way: after each, the destination holds its old bytes or a whole new
// file that ffprobe takes, the source is untouched and no temporary file is
// left. Saves that fail say why: a full disk, the file-size limit, a track
// the muxer leaves out. A movie header without a time scale, and a stop
// before the save has begun.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "remux_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::remux;
namespace fs = std::filesystem;

std::string digest(const std::string& path)
{
    return fs::exists(path) ? md5Hex(readFile(path)) : std::string("<none>");
}

std::string textOf(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        count++;
    return count;
}

// Every name under the folder, recursively, relative to it, sorted (links
// are listed, not followed).
std::vector<std::string> namesUnder(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// The remux driver as a child of its own, with standard error in a file.
class Driver {
public:
    Driver(const std::vector<std::string>& arguments, const std::string& errorPath)
    {
        std::vector<std::string> argv = {remuxDriver()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ(posix_spawn(&_pid, args[0], &actions, nullptr, args.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Driver()
    {
        if (!_ended) {
            kill(_pid, SIGKILL);
            wait();
        }
    }

    pid_t pid() const { return _pid; }
    bool running()
    {
        if (_ended)
            return false;
        int status = 0;
        if (waitpid(_pid, &status, WNOHANG) == _pid) {
            _ended = true;
            _status = status;
        }
        return !_ended;
    }
    // Its exit status: the code, or 128 + the signal that ended it.
    int wait()
    {
        if (!_ended) {
            while (waitpid(_pid, &_status, 0) < 0 && errno == EINTR) {
            }
            _ended = true;
        }
        return WIFEXITED(_status) ? WEXITSTATUS(_status) : 128 + WTERMSIG(_status);
    }

    // The most bytes any file it has open in the folder holds, the source
    // left aside: the new file it writes (under any name, or none).
    uint64_t bytesWrittenIn(const std::string& folder, const std::string& source) const
    {
        uint64_t most = 0;
        std::error_code ignored;
        const std::string fds = "/proc/" + std::to_string(_pid) + "/fd";
        for (const auto& entry : fs::directory_iterator(fds, ignored)) {
            char target[4096] = {};
            if (readlink(entry.path().c_str(), target, sizeof target - 1) <= 0)
                continue;
            const std::string name = target;
            if (name.rfind(folder + "/", 0) != 0 || name == source)
                continue;
            struct stat st;
            if (stat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
                most = std::max(most, uint64_t(st.st_size));
        }
        return most;
    }

    // Whether it has a handler of its own for the signal.
    bool catches(int signal) const
    {
        const std::string status = textOf("/proc/" + std::to_string(_pid) + "/status");
        const size_t at = status.find("SigCgt:");
        if (at == std::string::npos)
            return false;
        const unsigned long long mask = std::strtoull(status.c_str() + at + 7, nullptr, 16);
        return (mask >> (signal - 1)) & 1;
    }

private:
    pid_t _pid = 0;
    bool _ended = false;
    int _status = 0;
};

std::string canonical(const std::string& path)
{
    return fs::canonical(path).string();
}

// One destination of the table: where the driver is told to write, where
// the bytes land, and whether a file stands there already.
struct Destination {
    const char* name;
    // Makes what the case needs in the folder; returns {argument, landing}.
    std::function<std::pair<std::string, std::string>(const std::string& folder)> prepare;
    bool exists;
};

// How a save ends.
enum class Ending { Success, Cancelled, Interrupted, Failure, Killed };
struct Outcome {
    const char* name;
    Ending ending;
};

const char kCancelText[] = "vantrel-remux: The save was cancelled. The file keeps what it had before the save.";

TEST(RemuxSaves, EveryEndingLeavesTheOldBytesOrAWholeNewFile)
{
    const std::string old = fixture("saves_old.mp4");
    const Destination destinations[] = {
        {"new path",
         [](const std::string& f) {
             return std::pair{f + "/new.mp4", f + "/new.mp4"};
         },
         false},
        {"existing file",
         [&](const std::string& f) {
             fs::copy_file(old, f + "/existing.mp4");
             return std::pair{f + "/existing.mp4", f + "/existing.mp4"};
         },
         true},
        {"through a symbolic link to its folder",
         [&](const std::string& f) {
             fs::create_directory(f + "/real");
             fs::copy_file(old, f + "/real/existing.mp4");
             fs::create_directory_symlink("real", f + "/link");
             return std::pair{f + "/link/existing.mp4", f + "/real/existing.mp4"};
         },
         true},
        {"a ./ spelling",
         [&](const std::string& f) {
             fs::copy_file(old, f + "/existing.mp4");
             return std::pair{f + "/./existing.mp4", f + "/existing.mp4"};
         },
         true},
    };
    const Outcome outcomes[] = {{"success", Ending::Success},
                                {"SIGTERM halfway", Ending::Cancelled},
                                {"SIGINT halfway", Ending::Interrupted},
                                {"a track the muxer leaves out", Ending::Failure},
                                {"SIGKILL halfway", Ending::Killed}};

    for (const Destination& d : destinations) {
        for (const Outcome& o : outcomes) {
            SCOPED_TRACE(std::string(d.name) + ", " + o.name);
            TempDir dir;
            const std::string folder = canonical(dir.path());
            const auto [argument, landing] = d.prepare(folder);
            const std::vector<std::string> before = namesUnder(folder);
            const std::string oldBytes = digest(landing);

            std::string source = fixture("saves_short.mkv");
            std::vector<std::string> arguments;
            if (o.ending == Ending::Failure)
                source = fixture("saves_empty_ac3.mkv");
            if (o.ending == Ending::Cancelled || o.ending == Ending::Interrupted || o.ending == Ending::Killed) {
                // Converting 40 seconds of 5.1 sound keeps the save busy.
                source = fixture("saves_long.mkv");
                arguments.push_back("--convert");
            }
            const std::string sourceBytes = digest(source);
            arguments.push_back(source);
            arguments.push_back(argument);

            TempDir logs;
            const std::string errorPath = logs.file("err.txt");
            Driver driver(arguments, errorPath);
            const int signal = o.ending == Ending::Cancelled     ? SIGTERM
                               : o.ending == Ending::Interrupted ? SIGINT
                               : o.ending == Ending::Killed      ? SIGKILL
                                                                 : 0;
            if (signal) {
                // Halfway: once the new file holds media, wherever it is.
                while (driver.running() && driver.bytesWrittenIn(folder, canonical(source)) < (256u << 10))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ASSERT_TRUE(driver.running()) << "the save ended before it was stopped";
                kill(driver.pid(), signal);
            }
            const int status = driver.wait();
            const std::string err = textOf(errorPath);

            EXPECT_EQ(digest(source), sourceBytes);
            if (o.ending == Ending::Success) {
                EXPECT_EQ(status, 0) << err;
                const QJsonArray found = streams(landing);
                ASSERT_EQ(found.size(), 2) << err;
                EXPECT_EQ(found.at(0).toObject().value("codec_name").toString(), QStringLiteral("h264"));
                EXPECT_EQ(found.at(1).toObject().value("codec_name").toString(), QStringLiteral("aac"));
                EXPECT_EQ(decodeErrors(landing), "");
                EXPECT_EQ(packetDataSums(landing, "0:v:0"), packetDataSums(source, "0:v:0"));
                std::vector<std::string> after = before;
                if (!d.exists)
                    after.push_back("new.mp4");
                std::sort(after.begin(), after.end());
                EXPECT_EQ(namesUnder(folder), after);
            } else {
                if (o.ending == Ending::Killed)
                    EXPECT_EQ(status, 128 + SIGKILL) << err;
                else
                    EXPECT_EQ(status, 1) << err;
                if (o.ending == Ending::Cancelled || o.ending == Ending::Interrupted)
                    EXPECT_NE(err.find(kCancelText), std::string::npos) << err;
                if (o.ending == Ending::Failure)
                    EXPECT_NE(err.find("vantrel-remux: Failed to modify track The sound track \"Surround\" (AC-3) "
                                       "from \"saves_empty_ac3.mkv\" was left out of the file: the source holds no "
                                       "AC-3 frame to read its configuration from. Untick it and save again."),
                              std::string::npos)
                        << err;
                // The destination as it was, and nothing beside it.
                EXPECT_EQ(digest(landing), oldBytes);
                EXPECT_EQ(namesUnder(folder), before);
            }
            if (fs::exists(folder + "/link"))
                EXPECT_TRUE(fs::is_symlink(folder + "/link"));
        }
    }
}

// The source as the destination, under any of its names, is refused before
// anything is written.
TEST(RemuxSaves, TheSourceAsItsOwnDestinationIsRefused)
{
    TempDir dir;
    const std::string folder = canonical(dir.path());
    const std::string source = copyFixture(dir, "saves_old.mp4", "b.mp4");
    fs::create_directory_symlink(".", folder + "/here");
    ASSERT_EQ(link(source.c_str(), (folder + "/hard.mp4").c_str()), 0);
    const std::string bytes = digest(source);
    for (const std::string& destination :
         {source, folder + "/./b.mp4", folder + "/here/b.mp4", folder + "/hard.mp4", std::string("b.mp4")}) {
        SCOPED_TRACE(destination);
        std::vector<std::string> argv = {
            "sh", "-c", "cd \"$1\" && exec \"$2\" \"$3\" \"$4\"", "sh", folder, remuxDriver(), source, destination};
        const CommandResult r = run(argv);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("vantrel-remux: The source and the destination are the same file. Choose another "
                             "destination for the new file."),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(digest(source), bytes);
        EXPECT_EQ(namesUnder(folder), (std::vector<std::string>{"b.mp4", "hard.mp4", "here"}));
    }
}

// A stop that comes before the save has begun is a cancel too.
TEST(RemuxSaves, AStopAtTheFirstMomentIsACancel)
{
    TempDir dir;
    TempDir logs;
    const std::string folder = canonical(dir.path());
    const std::string errorPath = logs.file("err.txt");
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        Driver driver({fixture("saves_long.mkv"), folder + "/new.mp4"}, errorPath);
        while (driver.running() && !driver.catches(signal))
            std::this_thread::yield();
        kill(driver.pid(), signal);
        EXPECT_EQ(driver.wait(), 1);
        const std::string err = textOf(errorPath);
        EXPECT_NE(err.find(kCancelText), std::string::npos) << err;
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

// A write the system refuses ends the save with its reason, said once.
TEST(RemuxSaves, TheFileSizeLimitAndAFullDiskAreReportedWithTheSystemsReason)
{
    TempDir dir;
    const std::string folder = canonical(dir.path());
    const std::string old = fixture("saves_old.mp4");
    const std::string source = fixture("saves_long.mkv");

    // ulimit -f counts blocks of 512 bytes: 1 MB for a file of some 6 MB.
    fs::copy_file(old, folder + "/existing.mp4");
    CommandResult r = run({"sh", "-c", "ulimit -f 2000 && exec \"$1\" \"$2\" \"$3\"", "sh", remuxDriver(), source,
                           folder + "/existing.mp4"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(occurrences(r.err, "vantrel-remux: Failed to write samples into the mp4 file File too large.\n"), 1u)
        << r.err;
    EXPECT_EQ(occurrences(r.err, "write failed"), 1u) << r.err;
    EXPECT_EQ(digest(folder + "/existing.mp4"), digest(old));
    EXPECT_EQ(namesUnder(folder), (std::vector<std::string>{"existing.mp4"}));

    // A file system of 1 MB of its own, mounted where only the child sees
    // it; what it held at the end is copied out.
    const std::string mount = folder + "/small";
    const std::string out = folder + "/out";
    fs::create_directory(mount);
    fs::create_directory(out);
    const CommandResult probe =
        run({"unshare", "-rm", "sh", "-c", "mount -t tmpfs -o size=1m tmpfs \"$1\"", "sh", mount});
    if (probe.exitCode != 0)
        GTEST_SKIP() << "no file system of a fixed size can be mounted here: " << probe.err;
    r = run({"unshare", "-rm", "sh", "-c",
             "mount -t tmpfs -o size=1m tmpfs \"$1\" && cp \"$3\" \"$1/existing.mp4\" && \"$2\" \"$4\" "
             "\"$1/existing.mp4\"; code=$?; cp -a \"$1/.\" \"$5\" && exit $code",
             "sh", mount, remuxDriver(), old, source, out});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(occurrences(r.err, "vantrel-remux: Failed to write samples into the mp4 file No space left on device.\n"),
              1u)
        << r.err;
    EXPECT_EQ(occurrences(r.err, "write failed"), 1u) << r.err;
    EXPECT_EQ(digest(out + "/existing.mp4"), digest(old));
    EXPECT_EQ(namesUnder(out), (std::vector<std::string>{"existing.mp4"}));
}

// Media data past the reach of 32-bit chunk offsets is the one failure that
// gives the 4 GB advice.
TEST(RemuxSaves, MediaPastThirtyTwoBitOffsetsGivesTheFourGigabyteError)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "saves_old.mp4", "big.mp4");
    {
        // Two free boxes of 2 GiB each (sparse: nothing is written) and a
        // small box of another kind after them: what an update adds lies
        // past 4 GB.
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
    const CommandResult r = runDriver({"--update", fixture("saves_short.mkv"), path});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("vantrel-remux: File excedes 4 GB. The file is bigger than 4 GB, but it was created with "
                         "32bit data chunk offset.\nSelect 64bit data chunk offset in the save panel."),
              std::string::npos)
        << r.err;
    // The update took its tracks out again.
    const QJsonArray found = streams(path);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.at(0).toObject().value("codec_name").toString(), QStringLiteral("h264"));
}

// A movie header whose time scale is 0 leaves the edits without a length;
// the new file gets edits ffprobe takes, and every packet.
TEST(RemuxSaves, AMovieHeaderWithoutTimeScaleGivesValidEdits)
{
    TempDir dir;
    const std::string source = fixture("saves_mvhd0.mp4");
    const std::string out = dir.file("out.mp4");
    const CommandResult r = runDriver({source, out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("division by zero"), std::string::npos) << r.err;
    EXPECT_EQ(decodeErrors(out), "");
    const QJsonArray found = streams(out);
    ASSERT_EQ(found.size(), 2);
    for (const QJsonValue& stream : found) {
        // Each track plays its second, from its first frame on.
        const double duration = stream.toObject().value("duration").toString().toDouble();
        EXPECT_NEAR(duration, 1.0, 0.05) << stream.toObject().value("codec_name").toString().toStdString();
    }
    EXPECT_EQ(packetDataSums(out, "0:v:0"), packetDataSums(source, "0:v:0"));
    EXPECT_EQ(packetDataSums(out, "0:a:0"), packetDataSums(source, "0:a:0"));
    MP4FileRef file = MP4Read(out.c_str());
    ASSERT_NE(file, nullptr);
    for (MP4TrackId id = 1; id <= 2; ++id) {
        SCOPED_TRACE(id);
        const std::vector<Edit> list = edits(file, id);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_GT(list[0].mediaStart, 0) << describe(list);
        EXPECT_NE(list[0].duration, uint64_t(UINT32_MAX)) << describe(list);
        EXPECT_NEAR(double(list[0].duration) / MP4GetTimeScale(file), 1.0, 0.05) << describe(list);
    }
    MP4Close(file, 0);
}

}  // namespace
