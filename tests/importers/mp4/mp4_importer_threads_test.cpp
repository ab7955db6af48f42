// The MP4 importer's demux thread: the order in which it hands samples
// over, its end when reading is cancelled, and sources whose times it
// cannot measure by (a track without a time scale, a movie of no duration).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

#include "framework/model/KRAudioTrack.h"
#include "importers/mp4/KRMp4Importer.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
using vantrel::test::copyFixture;
using vantrel::test::fixture;
using vantrel::test::TempDir;

template <typename Work>
void finishesWithin(std::chrono::seconds limit, Work work)
{
    auto finished = std::async(std::launch::async, work);
    if (finished.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "the MP4 importer hung\n");
        std::abort();
    }
    finished.get();
}

// Notes, in the order the demux thread hands them over, every sample's
// track and start time in seconds.
struct Arrivals {
    std::mutex lock;
    std::vector<std::pair<uint32_t, double>> order;
};

class RecordingConverter : public KRConverterProtocol {
public:
    RecordingConverter(Arrivals& arrivals, double timeScale) : _arrivals(arrivals), _timeScale(timeScale) {}
    void addSample(KRSampleRef sample) override
    {
        std::lock_guard guard(_arrivals.lock);
        _arrivals.order.emplace_back(sample->trackId, double(sample->timestamp) / _timeScale);
    }
    KRSampleRef copyEncodedSample() override { return nullptr; }
    void cancel() override {}
    bool encoderDone() override { return true; }
    void setInputDone() override {}

private:
    Arrivals& _arrivals;
    double _timeScale;
};

std::shared_ptr<KRMp4Importer> open(const std::string& path)
{
    auto importer = std::dynamic_pointer_cast<KRMp4Importer>(
        createImporter<KRMp4Importer>(QUrl::fromLocalFile(QString::fromStdString(path)), nullptr));
    EXPECT_TRUE(importer) << path;
    // As the file object does when it takes the tracks.
    for (const auto& track : importer->tracks())
        track->setSourceId(track->Id());
    return importer;
}

void waitUntilDone(KRFileImporterBase& importer)
{
    finishesWithin(30s, [&] {
        while (!importer.done())
            std::this_thread::sleep_for(1ms);
    });
}

TEST(Mp4ImporterThreads, TracksAdvanceTogetherInStepsOfThreeSeconds)
{
    auto importer = open(fixture("importers_av_10s.mp4"));
    Arrivals arrivals;
    for (const auto& track : importer->tracks()) {
        importer->magicCookieForTrack(*track);  // opens the source, as the muxer's setup does
        track->muxerHelper()->converter =
            std::make_shared<RecordingConverter>(arrivals, importer->timescaleForTrack(*track));
        importer->setActiveTrack(track);
    }
    importer->startReading();
    waitUntilDone(*importer);

    // Each track reads up to the end of the window (1 s, then 4, 7, 10...)
    // and one sample past it, then the other track has its turn.
    std::vector<std::pair<uint32_t, double>> runs;  // track, latest start time of each run
    for (const auto& [track, time] : arrivals.order) {
        if (runs.empty() || runs.back().first != track)
            runs.emplace_back(track, time);
        runs.back().second = std::max(runs.back().second, time);
    }
    ASSERT_GE(runs.size(), 6u);
    for (size_t i = 0; i + 1 < runs.size(); ++i) {
        const double windowEnd = 1.0 + 3.0 * double(i / 2);
        EXPECT_GE(runs[i].second, windowEnd - 0.05) << "run " << i;
        EXPECT_LT(runs[i].second, windowEnd + 0.05) << "run " << i;
    }
    size_t counted[3] = {};
    for (const auto& arrival : arrivals.order)
        counted[arrival.first]++;
    EXPECT_EQ(counted[1], 250u);
    EXPECT_GT(counted[2], 460u);
    EXPECT_FLOAT_EQ(importer->progress(), 100.0f);
}

TEST(Mp4ImporterThreads, CancellingTheCopyEndsTheThread)
{
    auto importer = open(fixture("importers_av_10s.mp4"));
    for (const auto& track : importer->tracks())
        importer->setActiveTrack(track);
    importer->startReading();
    // Nobody takes the samples: the sound queue (470 samples) fills and
    // the thread waits.
    const auto& queue = importer->outputTracks()[1]->muxerHelper()->sampleQueue;
    finishesWithin(30s, [&] {
        while (!queue->isFull())
            std::this_thread::sleep_for(1ms);
    });
    finishesWithin(10s, [&] { importer->cancelReading(); });
    EXPECT_TRUE(importer->done());
}

// A source track with no time scale has no place in the windows: it is
// passed over, and the other track is still copied whole.
TEST(Mp4ImporterThreads, ATrackWithoutATimeScaleDoesNotHoldUpTheCopy)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "importers_av_10s.mp4", "no_scale.mp4");
    {
        MP4FileRef file = MP4Modify(path.c_str());
        ASSERT_TRUE(MP4SetTrackIntegerProperty(file, 1, "mdia.mdhd.timeScale", 0));
        ASSERT_TRUE(MP4Close(file, 0));
    }
    auto importer = open(path);
    for (const auto& track : importer->tracks())
        importer->setActiveTrack(track);
    importer->startReading();
    size_t audio = 0;
    finishesWithin(30s, [&] {
        const auto& queue = importer->outputTracks()[1]->muxerHelper()->sampleQueue;
        for (;;) {
            const bool done = importer->done();
            while (queue->deque())
                ++audio;
            if (done)
                break;
            std::this_thread::sleep_for(1ms);
        }
    });
    EXPECT_EQ(importer->outputTracks()[0]->muxerHelper()->sampleQueue->count(), 0);
    EXPECT_GT(audio, 460u);
}

TEST(Mp4ImporterThreads, AMovieOfNoDurationStillReportsAProgress)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "importers_bframes_noedit.mp4", "no_duration.mp4");
    {
        MP4FileRef file = MP4Modify(path.c_str());
        ASSERT_TRUE(MP4SetIntegerProperty(file, "moov.mvhd.duration", 0));
        ASSERT_TRUE(MP4Close(file, 0));
    }
    {
        MP4FileRef file = MP4Read(path.c_str());
        ASSERT_EQ(MP4GetDuration(file), 0u) << "the fixture lost its point";
        MP4Close(file, 0);
    }
    auto importer = open(path);
    for (const auto& track : importer->tracks())
        importer->setActiveTrack(track);
    importer->startReading();
    waitUntilDone(*importer);
    EXPECT_FLOAT_EQ(importer->progress(), 100.0f);
}

}  // namespace
