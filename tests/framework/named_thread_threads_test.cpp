// Named threads: the system keeps 15 bytes of a name, the object all of it.
#include <gtest/gtest.h>

#include <pthread.h>

#include "framework/KRThread.h"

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

}  // namespace
