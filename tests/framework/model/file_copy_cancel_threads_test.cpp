// Saving to another file first copies the open file beside the
// destination; a cancel from another thread ends that copy at once, and the
// destination keeps its bytes with no temporary left behind. The source is
// a named pipe fed without end, so the copy runs until it is cancelled.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "framework/model/KRFile.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
using vantrel::test::copyFixture;
using vantrel::test::TempDir;

QUrl urlOf(const std::string& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path));
}

// Writes into the pipe until stopped. It holds the pipe open for reading
// too, so the copy's open does not wait and the copy never sees its end.
class EndlessPipe {
public:
    explicit EndlessPipe(const std::string& path)
    {
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        _fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(_fd, 0);
        _feeder = std::thread([this] {
            const std::vector<char> chunk(64 * 1024, 'x');
            while (!_stop) {
                const ssize_t put = ::write(_fd, chunk.data(), chunk.size());
                if (put > 0)
                    _written += uint64_t(put);
                else
                    std::this_thread::sleep_for(1ms);  // full: the copy has not read yet
            }
        });
    }
    ~EndlessPipe()
    {
        _stop = true;
        _feeder.join();
        ::close(_fd);
    }
    uint64_t written() const { return _written; }

private:
    int _fd = -1;
    std::atomic<bool> _stop{false};
    std::atomic<uint64_t> _written{0};
    std::thread _feeder;
};

TEST(FileCopyCancel, ACancelEndsTheCopyAtOnceAndTheDestinationKeepsItsBytes)
{
    TempDir dir;
    const std::string own = copyFixture(dir, "file_movie.mp4", "own.mp4");
    const std::string target = dir.file("target.mp4");
    const std::string held = "what the destination held";
    vantrel::test::writeFile(target, held);
    auto file = KRFile::initWithExistingFile(urlOf(own), nullptr);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(::unlink(own.c_str()), 0);
    EndlessPipe pipe(own);

    std::chrono::steady_clock::time_point cancelledAt;
    std::thread canceller([&] {
        // Well into the copy: megabytes have gone through the pipe.
        while (pipe.written() < (8u << 20))
            std::this_thread::sleep_for(1ms);
        cancelledAt = std::chrono::steady_clock::now();
        file->cancel();
    });
    KRError error;
    const bool saved = file->writeToUrl(urlOf(target), {}, &error);
    const auto returnedAt = std::chrono::steady_clock::now();
    canceller.join();

    EXPECT_FALSE(saved);
    EXPECT_EQ(error.code(), KRErrorSaveCancelled);
    EXPECT_LT(returnedAt - cancelledAt, 150ms);
    EXPECT_EQ(vantrel::test::readFile(target), std::vector<uint8_t>(held.begin(), held.end()));
    // Hidden temporaries count too.
    EXPECT_EQ(vantrel::test::folderEntries(dir.path()), (std::vector<std::string>{"own.mp4", "target.mp4"}));
    EXPECT_EQ(file->URL(), urlOf(own));
}

}  // namespace
