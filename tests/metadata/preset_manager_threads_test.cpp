// The shared preset manager is made once even when its first users race,
// and it belongs to the main thread whichever thread made it, so that its
// announcements reach the interface.
#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>

#include "framework/store/KRResourceLocator.h"
#include "metadata/VNPresetManager.h"
#include "tests/metadata/support/qt_test_app.h"
#include "tests/support/test_support.h"

namespace {

TEST(PresetManagerThreads, ConcurrentFirstCallsMakeOneMainThreadManager)
{
    vantrel::test::TempDir dir;
    KRResourceLocator::setApplicationDataFolder(QString::fromStdString(dir.file("Vantrel")));

    std::atomic<bool> go{false};
    std::vector<VNPresetManager*> seen(6, nullptr);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            seen[t] = VNPresetManager::sharedManager();
        });
    }
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();

    ASSERT_NE(seen[0], nullptr);
    for (VNPresetManager* manager : seen)
        EXPECT_EQ(manager, seen[0]);
    EXPECT_EQ(seen[0]->thread(), QCoreApplication::instance()->thread());
    EXPECT_EQ(VNPresetManager::sharedManager(), seen[0]);
    KRResourceLocator::setApplicationDataFolder(QString());
}

}  // namespace
