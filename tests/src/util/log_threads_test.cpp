// The log level changed by one thread while others log: the application sets
// it from its interface thread while the library logs on worker threads.
// Run under ThreadSanitizer, an unsynchronised level is a reported race.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <thread>
#include <vector>

#include "mp4/mp4.h"
#include "src/util/exception.h"
#include "src/util/log.h"

using namespace mp4::impl;

namespace {

std::atomic<int> g_lines{0};

void countingHandler(MP4LogLevel, const char*, va_list)
{
    g_lines.fetch_add(1, std::memory_order_relaxed);
}

TEST(LogThreads, TheLevelChangesWhileOtherThreadsLog)
{
    MP4LogLevel saved = MP4GetLogVerbosity();
    Log::setHandler(countingHandler);
    std::atomic<bool> stop{false};
    std::vector<std::thread> loggers;
    for (int t = 0; t < 3; t++) {
        loggers.emplace_back([&stop] {
            while (!stop.load())
                globalLog.printWarning("worker line %d", 1);
        });
    }
    for (int i = 0; i < 20000 || g_lines.load() < 1000; i++)
        MP4SetLogVerbosity(i % 2 ? MP4_LOG_WARNING : MP4_LOG_ERROR);
    stop = true;
    for (std::thread& t : loggers)
        t.join();
    Log::setHandler(nullptr);
    MP4SetLogVerbosity(saved);
    EXPECT_GT(g_lines.load(), 0);
}

}  // namespace
