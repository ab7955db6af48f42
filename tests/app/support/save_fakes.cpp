/*
 * Replaces the muxer factory with one whose muxer stays busy until cancelled, so a test can act in
 * the middle of a save. The installer object shares its working flag with each muxer made, and
 * must outlive them all.
 */
#include "tests/app/support/save_fakes.h"

#include <thread>

#include "framework/model/KRAudioTrack.h"
#include "framework/mux/KRMP4Muxer.h"

namespace vantrel::apptest {

namespace {

class WaitingMuxer : public KRMuxer {
public:
    WaitingMuxer(KRMuxerDelegate* delegate, std::atomic<bool>& working, std::chrono::milliseconds linger)
        : _delegate(delegate)
        , _working(working)
        , _linger(linger)
    {
    }

    void addTrack(const std::shared_ptr<KRTrack>&) override {}
    bool setup(MP4FileRef, KRError*) override { return true; }
    void work() override
    {
        _working = true;
        while (!isCancelled()) {
            _delegate->progressStatus(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The flag stays true during the linger, so a test can observe a save that is cancelled
        // but not yet finished.
        std::this_thread::sleep_for(_linger);
        _working = false;
    }
    // Only raises the flag; work() sees it at its next check, about 2 ms apart. It is atomic
    // because the loop may run on another thread.
    void cancel() override { _cancelled = true; }
    bool isCancelled() const override { return _cancelled.load(); }

private:
    KRMuxerDelegate* _delegate;
    std::atomic<bool>& _working;
    std::chrono::milliseconds _linger;
    std::atomic<bool> _cancelled{false};
};

}  // namespace

WaitingMuxerInstalled::WaitingMuxerInstalled()
{
    KRMuxer::setFactory([this](KRMuxerDelegate* delegate) {
        // The linger is copied here, so changing it later does not affect a muxer already made.
        return std::make_unique<WaitingMuxer>(delegate, working, lingerAfterCancel);
    });
}

WaitingMuxerInstalled::~WaitingMuxerInstalled()
{
    KRMP4Muxer::install();
}

std::shared_ptr<KRTrack> newTrackFedBy(const std::shared_ptr<KRFileImporter>& importer)
{
    auto track = std::make_shared<KRAudioTrack>();
    track->setFormat(QStringLiteral("AAC"));
    track->setDuration(1000);
    track->muxerHelper()->importer = importer;
    return track;
}

}  // namespace vantrel::apptest
