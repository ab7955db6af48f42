// Stop while the worker writes: the converter of this program never
// finishes, so the write lasts until Stop reaches it from the interface
// thread. Runs under ThreadSanitizer too.
#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <gtest/gtest.h>

#include "app/prefs/VNPrefsController.h"
#include "app/queue/VNQueueController.h"
#include "framework/mux/KRMP4Muxer.h"
#include "tests/app/support/app_test_env.h"
#include "tests/app/support/queue_test_support.h"

using namespace vantrel::apptest;

namespace {

// Takes every sample and gives nothing back until it is cancelled.
class EndlessConverter : public KRConverterProtocol {
public:
    void addSample(KRSampleRef) override { samples.fetch_add(1); }
    KRSampleRef copyEncodedSample() override { return nullptr; }
    void cancel() override { cancelled = true; }
    bool encoderDone() override { return cancelled.load(); }
    void setInputDone() override {}

    static inline std::atomic<int> samples{0};
    std::atomic<bool> cancelled{false};
};

}  // namespace

TEST(QueueStop, StopDuringAWriteCancelsTheItemAndLeavesNoOutput)
{
    clearSettings();
    VNPrefsController::registerUserDefaults();
    setSetting("chaptersPreviewTrack", "NO");
    KRMP4Muxer::setConverterMaker(
        [](KRTrack&, KRError*) -> std::shared_ptr<KRConverterProtocol> { return std::make_shared<EndlessConverter>(); });

    QueueFolders folders;
    const QUrl film = folders.source("queue_film.mkv", "Film.mkv");
    const QUrl plain = folders.source("queue_plain.mkv", "Plain.mkv");
    auto queue = makeQueue(folders);
    queue->addItems({VNQueueItem::itemWithURL(film), VNQueueItem::itemWithURL(plain)}, {0, 1});
    queue->start();
    EXPECT_EQ(queue->startTitle(), "Stop");
    // Starting again while it works changes nothing.
    queue->start();
    ASSERT_TRUE(spinUntil([&] { return EndlessConverter::samples.load() > 0; }));
    // The new file is written beside its destination, which it becomes
    // only once complete.
    ASSERT_FALSE(QFileInfo::exists(folders.out() + "/Film.mp4"));
    queue->toggleStartStop();
    ASSERT_TRUE(spinUntil([&] { return queue->status() != VNQueueWorking && !queue->isWorkerBusy(); }));

    EXPECT_EQ(queue->countLabel(), "Cancelled.");
    EXPECT_EQ(queue->status(), VNQueueCancelled);
    EXPECT_EQ(queue->items()[0]->status(), VNQueueItemCancelled);
    // The run ended after that item.
    EXPECT_EQ(queue->items()[1]->status(), VNQueueItemNew);
    EXPECT_TRUE(QDir(folders.out()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // The application's quit waits for the same end without blocking.
    bool stopped = false;
    queue->stopWriting([&] { stopped = true; });
    EXPECT_TRUE(spinUntil([&] { return stopped; }));

    KRMP4Muxer::setConverterMaker(nullptr);
    clearSettings();
}
