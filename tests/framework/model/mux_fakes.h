// Stand-ins for the importer and the muxer in the file object's tests: the
// importer reads the tracks of an MP4 file, and the muxer copies their
// samples into the file being saved through the library. Knobs make the
// setup fail, a sample write fail, or the loop wait to be cancelled.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/mux/KRFileImporter.h"
#include "framework/mux/KRMuxer.h"
#include "framework/model/KRTrack.h"

namespace vantrel::test::file {

class CopyingImporter : public KRFileImporter {
public:
    explicit CopyingImporter(const std::string& sourcePath);
    ~CopyingImporter() override;

    void setActiveTrack(const std::shared_ptr<KRTrack>& track) override;
    void startReading() override { started++; }
    bool done() const override { return true; }
    float progress() const override { return 50; }
    void cancelReading() override { cancelledReading++; }
    bool cleanUp(MP4FileRef) override
    {
        cleanedUp++;
        return false;
    }

    MP4FileRef source = nullptr;
    std::vector<std::shared_ptr<KRTrack>> active;
    int started = 0;
    int cancelledReading = 0;
    int cleanedUp = 0;
};

struct MuxerKnobs {
    bool failSetup = false;          // after creating the tracks, with code 130
    int failWriteAtSample = 0;       // 1-based sample whose write fails (0: none)
    bool waitForCancel = false;      // loop on progress reports until cancelled
    std::function<void()> duringWork;  // called once inside the loop
    int muxers = 0;                  // made so far
    int samplesWritten = 0;
};

class CopyingMuxer : public KRMuxer {
public:
    CopyingMuxer(KRMuxerDelegate* delegate, MuxerKnobs& knobs) : _delegate(delegate), _knobs(knobs) {}

    void addTrack(const std::shared_ptr<KRTrack>& track) override;
    bool setup(MP4FileRef fileHandle, KRError* error) override;
    void work() override;
    void cancel() override { _cancelled.fetch_add(1); }
    bool isCancelled() const override { return _cancelled.load() != 0; }

private:
    KRMuxerDelegate* _delegate;
    MuxerKnobs& _knobs;
    MP4FileRef _file = nullptr;
    std::vector<std::shared_ptr<KRTrack>> _tracks;
    std::atomic<int> _cancelled{0};
};

// Registers the copying muxer for the life of the object.
class CopyingMuxerInstalled {
public:
    CopyingMuxerInstalled();
    ~CopyingMuxerInstalled();
    MuxerKnobs knobs;
};

}  // namespace vantrel::test::file
