// The demux threads of the QuickTime and transport-stream importers: every
// sample of every active track reaches its queue while the muxer's side
// drains them, and a cancel ends a thread blocked on a full queue, and an
// importer let go while its thread runs stops it first.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "framework/mux/KRFifo.h"
#include "importers/mpegts/KRAVFImporter.h"
#include "importers/quicktime/KRQTImporter.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
using vantrel::test::fixture;

template <typename Work>
void finishesWithin(std::chrono::seconds limit, Work work)
{
    auto finished = std::async(std::launch::async, work);
    if (finished.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "a demux thread hung\n");
        std::abort();
    }
    finished.get();
}

struct Source {
    const char* fixture;
    bool transportStream;
    std::vector<uint32_t> sampleCounts;  // of the first tracks, made active
};

const Source sources[] = {
    {"qtimp_full.mov", false, {144, 283, 188}},  // H.264, AAC, AC-3
    {"tsimp_192.m2ts", true, {125, 157, 236}},   // H.264, AC-3 (1536), AAC (1024)
};

std::shared_ptr<KRFileImporterBase> open(const Source& source)
{
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(fixture(source.fixture)));
    std::shared_ptr<KRFileImporterBase> importer;
    if (source.transportStream)
        importer = createImporter<KRAVFImporter>(url, nullptr);
    else
        importer = createImporter<KRQTImporter>(url, nullptr);
    EXPECT_TRUE(importer) << source.fixture;
    if (!importer)
        return nullptr;
    for (size_t i = 0; i < source.sampleCounts.size(); ++i) {
        const KRTrackRef& track = importer->tracks()[i];
        track->setSourceId(track->Id());
        importer->setActiveTrack(track);
    }
    return importer;
}

TEST(MovieAndStreamImporterThreads, EverySampleReachesItsQueue)
{
    for (const Source& source : sources) {
        SCOPED_TRACE(source.fixture);
        auto importer = open(source);
        ASSERT_TRUE(importer);
        importer->startReading();
        std::vector<uint32_t> counts(source.sampleCounts.size(), 0);
        finishesWithin(60s, [&] {
            for (;;) {
                const bool done = importer->done();
                bool any = false;
                for (size_t i = 0; i < counts.size(); ++i) {
                    const auto& fifo = importer->outputTracks()[i]->muxerHelper()->sampleQueue;
                    while (KRSampleRef sample = fifo->deque()) {
                        any = true;
                        EXPECT_EQ(sample->trackId, importer->outputTracks()[i]->sourceId());
                        EXPECT_GT(sample->size(), 0u);
                        counts[i]++;
                    }
                }
                if (done && !any)
                    return;
                if (!any)
                    std::this_thread::sleep_for(1ms);
            }
        });
        EXPECT_EQ(counts, source.sampleCounts);
        EXPECT_NEAR(importer->progress(), 100.0f, 0.01f);
    }
}

TEST(MovieAndStreamImporterThreads, CancellingEndsAThreadWaitingForRoom)
{
    for (const Source& source : sources) {
        SCOPED_TRACE(source.fixture);
        auto importer = open(source);
        ASSERT_TRUE(importer);
        importer->startReading();
        // Nobody drains the queues: the thread fills one and waits.
        std::this_thread::sleep_for(50ms);
        finishesWithin(30s, [&] { importer->cancelReading(); });
        EXPECT_TRUE(importer->done());
        // A second cancel answers at once.
        finishesWithin(5s, [&] { importer->cancelReading(); });
    }
}

TEST(MovieAndStreamImporterThreads, AnImporterLetGoWhileReadingStopsItsThread)
{
    for (const Source& source : sources) {
        SCOPED_TRACE(source.fixture);
        auto importer = open(source);
        ASSERT_TRUE(importer);
        importer->startReading();
        std::this_thread::sleep_for(10ms);
        finishesWithin(30s, [&] { importer.reset(); });
    }
}

}  // namespace
