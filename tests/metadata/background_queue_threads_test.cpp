// The background queue stops: with a task running, it asks that task to end
// through its cancel function and waits for its end; the tasks still
// waiting are dropped unrun, and nothing is taken afterwards. The shared
// queue, stopped as the program stops it, cancels a provider's request
// that would otherwise hang until the fetch's own limit.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "metadata/MetadataImporter.h"
#include "metadata/TheTVDB.h"
#include "metadata/VNBackgroundQueue.h"
#include "metadata/VNMetadataSettings.h"
#include "tests/metadata/support/provider_test.h"

using namespace std::chrono_literals;
using vantrel::test::FakeResponse;

namespace {

// A task that works until it is told to stop, then takes a while to end.
struct StoppableWork {
    std::mutex lock;
    std::condition_variable changed;
    bool started = false;
    bool stopRequested = false;
    std::atomic<int> cancels{0};
    std::atomic<bool> ended{false};

    void run()
    {
        {
            std::unique_lock guard(lock);
            started = true;
            changed.notify_all();
            changed.wait(guard, [this] { return stopRequested; });
        }
        std::this_thread::sleep_for(50ms);  // what is left of it after the cancel
        ended = true;
    }
    void cancel()
    {
        ++cancels;
        std::lock_guard guard(lock);
        stopRequested = true;
        changed.notify_all();
    }
    void waitUntilStarted()
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [this] { return started; });
    }
};

TEST(BackgroundQueue, StoppingCancelsTheRunningTaskWaitsForItAndDropsTheRest)
{
    VNBackgroundQueue queue(1);
    auto work = std::make_shared<StoppableWork>();
    ASSERT_TRUE(queue.dispatch([work] { work->run(); }, [work] { work->cancel(); }));
    work->waitUntilStarted();
    // Behind it, on the queue's only thread: never started.
    std::atomic<bool> waitingRan{false};
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> heldByWaiting = held;
    ASSERT_TRUE(queue.dispatch([&waitingRan, held] { waitingRan = true; }));
    held.reset();

    queue.stop();
    EXPECT_TRUE(work->ended);
    EXPECT_EQ(work->cancels.load(), 1);
    EXPECT_FALSE(waitingRan);
    EXPECT_TRUE(heldByWaiting.expired());
    EXPECT_TRUE(queue.isStopped());
    EXPECT_TRUE(queue.waitUntilIdle(0ms));

    std::atomic<bool> lateRan{false};
    EXPECT_FALSE(queue.dispatch([&lateRan] { lateRan = true; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(lateRan);
    queue.stop();  // a second stop is nothing
}

// A task without a cancel function is waited for to its end; idle threads
// and a queue that never had any stop at once.
TEST(BackgroundQueue, StoppingWaitsForTasksThatCannotBeCancelled)
{
    VNBackgroundQueue queue(3);
    std::atomic<bool> ended{false};
    std::atomic<bool> started{false};
    ASSERT_TRUE(queue.dispatch([&] {
        started = true;
        std::this_thread::sleep_for(100ms);
        ended = true;
    }));
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(queue.dispatch([] {}));
    while (!started)
        std::this_thread::yield();
    queue.stop();
    EXPECT_TRUE(ended);

    VNBackgroundQueue unused;
    unused.stop();
    EXPECT_FALSE(unused.dispatch([] {}));
}

class SharedQueueStop : public vantrel::test::ProviderTest {};

TEST_F(SharedQueueStop, TheProgramsStopCancelsAHangingProviderRequest)
{
    FakeResponse hang;
    hang.hang = true;
    server.routePath("/api/GetSeries.php", hang);
    vantrel::test::setSetting(serviceAddressSettingKey(VNMetadataService::TheTVDB), server.baseUrl().toString());
    struct Answers : MetadataImporterCallback {
        void searchForResultsDone(const std::optional<MetadataResults>&) override { ++count; }
        int count = 0;
    };
    auto provider = std::make_shared<TheTVDB>();
    auto answers = std::make_shared<Answers>();
    provider->searchTVSeries("Show", "English", std::nullopt, std::nullopt, answers);
    ASSERT_TRUE(vantrel::test::spinUntil([&] { return server.totalHits() == 1; }));

    const auto before = std::chrono::steady_clock::now();
    stopBackgroundWork();
    // Long before the fetch's own limit of 30 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_TRUE(provider->isCancelled());
    EXPECT_TRUE(waitForBackgroundWork(0ms));
    EXPECT_FALSE(dispatchToBackground([] {}));
    vantrel::test::spinFor(50ms);
    EXPECT_EQ(answers->count, 0);
}

}  // namespace
