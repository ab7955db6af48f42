// A save that takes as long as the test wants: a muxer whose sample loop
// runs (reporting progress) until it is cancelled, and the importer of the
// new track it "reads". While a WaitingMuxerInstalled lives, saves that mux
// use the waiting muxer; afterwards the program's muxer is back.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "framework/mux/KRFileImporter.h"
#include "framework/mux/KRMuxer.h"
#include "framework/model/KRTrack.h"

namespace vantrel::apptest {

class IdleImporter : public KRFileImporter {
public:
    void setActiveTrack(const std::shared_ptr<KRTrack>&) override {}
    void startReading() override {}
    bool done() const override { return false; }
    float progress() const override { return 10; }
    void cancelReading() override {}
};

class WaitingMuxerInstalled {
public:
    WaitingMuxerInstalled();
    ~WaitingMuxerInstalled();
    WaitingMuxerInstalled(const WaitingMuxerInstalled&) = delete;
    WaitingMuxerInstalled& operator=(const WaitingMuxerInstalled&) = delete;

    // The loop is running.
    std::atomic<bool> working{false};
    // How long the loop takes to end once cancelled (set before the save).
    std::chrono::milliseconds lingerAfterCancel{0};
};

// A new sound track fed by `importer` (which the caller keeps alive).
std::shared_ptr<KRTrack> newTrackFedBy(const std::shared_ptr<KRFileImporter>& importer);

}  // namespace vantrel::apptest
