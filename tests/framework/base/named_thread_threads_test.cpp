// Named threads: the system keeps 15 bytes of a name, the object all of it;
// a thread may outlive its object only when it destroyed the object itself.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "framework/base/KRThread.h"

namespace {

struct Seen {
    QString full;
    std::string system;
};

Seen runNamed(const QString& name)
{
    Seen seen;
    {
        KRThread thread(name, [&seen] {
            seen.full = KRThread::currentName();
            char buffer[32] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
            seen.system = buffer;
        });
        EXPECT_EQ(thread.name(), name);
    }  // waits for the thread
    return seen;
}

TEST(NamedThread, TheThreadKnowsItsWholeNameAndTheSystemAShortenedOne)
{
    struct Case {
        const char* name;
        const char* system;
    };
    const Case cases[] = {
        {"MP4 Demuxer", "MP4 Demuxer"},
        {"Closed Caption Demuxer", "Closed Caption "},
        // Cut before a character that would not fit whole (the arrow is
        // three bytes, from byte 15 on).
        {"Décodeur PGS → texte", "Décodeur PGS "},
    };
    for (const Case& c : cases) {
        const Seen seen = runNamed(QString::fromUtf8(c.name));
        EXPECT_EQ(seen.full, QString::fromUtf8(c.name));
        EXPECT_EQ(seen.system, c.system) << c.name;
    }
    EXPECT_TRUE(KRThread::currentName().isEmpty());
}

// The object may go while its thread runs, when the thread itself lets go
// of the object's last owner: the thread runs on to its end and still
// knows its name, which it no longer takes from the object.
TEST(NamedThread, AThreadThatDestroysItsOwnObjectRunsOnWithItsName)
{
    struct Shared {
        std::mutex lock;
        std::unique_ptr<KRThread> thread;
        QString nameAfter;
        std::atomic<bool> ended{false};
    };
    auto shared = std::make_shared<Shared>();
    {
        std::lock_guard guard(shared->lock);
        shared->thread = std::make_unique<KRThread>(QStringLiteral("Self Ending"), [shared] {
            std::unique_ptr<KRThread> self;
            {
                std::lock_guard guard(shared->lock);  // the object is stored by now
                self = std::move(shared->thread);
            }
            self.reset();
            shared->nameAfter = KRThread::currentName();
            shared->ended = true;
        });
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!shared->ended && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(shared->ended);
    EXPECT_EQ(shared->nameAfter, QStringLiteral("Self Ending"));
}

}  // namespace
