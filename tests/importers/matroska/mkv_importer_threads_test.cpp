// The Matroska importer as the factory makes it and a save drives it: the
// extensions it takes, the error for a file it cannot read, the demux
// thread filling the queues of every output track (two of them reading one
// source track), and a cancel while the thread waits on full queues.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <typeinfo>

#include "framework/model/KRAudioTrack.h"
#include "importers/KRImporterFactory.h"
#include "importers/matroska/KRMkvImporter.h"
#include "mkv_import_support.h"
#include "support/test_support.h"

using vantrel::test::fixture;
using namespace vantrel::test::mkvimport;

namespace {

class MkvImporterTest : public testing::Test {
protected:
    void SetUp() override { KRMkvImporter::registerWithFactory(); }
};

// As the file object takes a track: its id becomes its source id.
KRTrackRef taken(const KRTrackRef& track)
{
    track->setSourceId(track->Id());
    track->setId(100 + track->Id());
    return track;
}

TEST_F(MkvImporterTest, FactoryMakesItForTheMatroskaExtensions)
{
    vantrel::test::TempDir dir;
    for (const char* name : {"Movie.MKV", "movie.Mka", "subs.mks"}) {
        const std::string path = vantrel::test::copyFixture(dir, "mkv_full.mkv", name);
        KRError error;
        auto importer = KRImporterFactory::importerForURL(QUrl::fromLocalFile(QString::fromStdString(path)), &error);
        ASSERT_TRUE(importer) << name;
        const KRFileImporterBase& made = *importer;
        EXPECT_EQ(typeid(made), typeid(KRMkvImporter)) << name;
        ASSERT_EQ(importer->tracks().size(), 5u);
        for (const auto& track : importer->tracks())
            EXPECT_EQ(track->muxerHelper()->importer.lock(), importer) << name;
        EXPECT_TRUE(importer->metadata());
    }
}

TEST_F(MkvImporterTest, AFileThatIsNotMatroskaIsAnErrorWithItsReason)
{
    vantrel::test::TempDir dir;
    const std::string path = vantrel::test::copyFixture(dir, "mkv_src_video.mp4", "video.mkv");
    KRError error;
    EXPECT_FALSE(KRImporterFactory::importerForURL(QUrl::fromLocalFile(QString::fromStdString(path)), &error));
    EXPECT_EQ(error.domain(), KRErrorDomain);
    EXPECT_EQ(error.code(), 100);
    EXPECT_EQ(error.localizedDescription(), "The movie could not be opened.");
    EXPECT_EQ(error.localizedRecoverySuggestion(), "The file is not a matroska file.");
}

TEST_F(MkvImporterTest, DemuxThreadFillsEveryOutputQueue)
{
    const std::string path = fixture("mkv_full.mkv");
    auto importer = createImporter<KRMkvImporter>(QUrl::fromLocalFile(QString::fromStdString(path)), nullptr);
    ASSERT_TRUE(importer);
    auto& tracks = importer->tracks();
    std::vector<KRTrackRef> outputs;
    for (size_t i = 0; i < 4; ++i)
        outputs.push_back(taken(tracks[i]));
    // A second output of the AC-3 track, as when it is kept beside its
    // conversion.
    auto copy = tracks[2]->copy();
    copy->setSourceId(2);
    outputs.push_back(copy);
    for (const auto& track : outputs)
        importer->setActiveTrack(track);
    EXPECT_EQ(importer->timescaleForTrack(*outputs[0]), 100000u);
    EXPECT_EQ(importer->sizeForTrack(*outputs[0]).width, 320.0f);
    EXPECT_EQ(importer->magicCookieForTrack(*outputs[2]).size(), 48);

    importer->startReading();
    std::vector<std::vector<KRSampleRef>> received(outputs.size());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool empty = false;
    while (!(importer->done() && empty) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        empty = importer->done();
        for (size_t i = 0; i < outputs.size(); ++i) {
            while (KRSampleRef s = outputs[i]->copyNextSample()) {
                received[i].push_back(s);
                empty = false;
            }
        }
    }
    ASSERT_TRUE(importer->done());
    EXPECT_EQ(received[0].size(), probePackets(path, "v:0").size());
    EXPECT_EQ(received[1].size(), probePackets(path, "a:0").size());
    EXPECT_EQ(received[2].size(), probePackets(path, "a:1").size());
    EXPECT_EQ(received[3].size(), 6u) << "three cues and the gaps before them";
    ASSERT_EQ(received[4].size(), received[2].size());
    for (size_t i = 0; i < received[2].size(); ++i)
        EXPECT_EQ(received[4][i], received[2][i]) << "both outputs share each sample";
    EXPECT_GE(importer->progress(), 95.0f);
    ASSERT_TRUE(importer->demuxHelper(0));
    EXPECT_EQ(importer->demuxHelper(0)->samplesWritten, received[0].size());
    EXPECT_FALSE(importer->demuxHelper(4)) << "no reading state for a track not read";
}

TEST_F(MkvImporterTest, CancelReleasesAThreadWaitingOnFullQueues)
{
    auto importer =
        createImporter<KRMkvImporter>(QUrl::fromLocalFile(QString::fromStdString(fixture("mkvimp_long.mka"))), nullptr);
    ASSERT_TRUE(importer);
    importer->setActiveTrack(taken(importer->tracks()[0]));
    importer->startReading();
    // Nobody takes samples: the queue fills up and the thread waits.
    const auto& queue = importer->outputTracks()[0]->muxerHelper()->sampleQueue;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!queue->isFull() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(queue->isFull());
    EXPECT_FALSE(importer->done());
    importer->cancelReading();
    EXPECT_TRUE(importer->done());
    importer->cancelReading();  // at once, the thread has ended
}

}  // namespace
