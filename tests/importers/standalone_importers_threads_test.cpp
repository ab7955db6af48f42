// The demux threads of the stand-alone importers against the threads that
// read and stop them: a save through the file object (the muxer's loop on
// this thread, the demux thread beside it, then the clean-up that reads what
// the demux thread left), and a cancel while the demux thread waits on a
// full sample queue. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sstream>

#include "standalone_test_support.h"
#include "support/test_support.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;

TEST(StandaloneImportersThreads, SavesThroughTheFileObject)
{
    for (const char* name : {"h264_main_bframes.h264", "es_ac3_48k_21.ac3", "es_aac_44k_stereo_crc.aac"}) {
        TempDir dir;
        std::string why;
        EXPECT_TRUE(saveThroughFileObject(fixture(name), dir.file("out.mp4"), &why)) << name << ": " << why;
        EXPECT_EQ(decodeErrors(dir.file("out.mp4")), "") << name;
    }
}

// Files of far more samples than a sample queue holds.
std::string manyCues(const TempDir& dir, const std::string& kind)
{
    std::ostringstream text;
    char line[128];
    if (kind == "srt") {
        for (int i = 0; i < 2000; ++i) {
            std::snprintf(line, sizeof line, "%d\n00:%02d:%02d,000 --> 00:%02d:%02d,500\nCue %d\n\n", i + 1, i / 60 % 60,
                          i % 60, i / 60 % 60, i % 60, i);
            text << line;
        }
    } else {
        text << "Scenarist_SCC V1.0\n\n";
        for (int i = 0; i < 2000; ++i) {
            std::snprintf(line, sizeof line, "00:%02d:%02d:%02d\t9420 9420 942c\n\n", i / 1800, i / 30 % 60, i % 30);
            text << line;
        }
    }
    const std::string path = dir.file("many." + kind);
    writeFile(path, text.str());
    return path;
}

TEST(StandaloneImportersThreads, CancelLetsGoADemuxThreadWaitingOnAFullQueue)
{
    for (const std::string kind : {"srt", "scc"}) {
        TempDir dir;
        const auto importer = importerFor(manyCues(dir, kind));
        ASSERT_TRUE(importer) << kind;
        for (const KRTrackRef& track : importer->tracks()) {
            track->setSourceId(track->Id());
            importer->setActiveTrack(track);
        }
        importer->startReading();
        const auto& queue = importer->outputTracks().front()->muxerHelper()->sampleQueue;
        while (!queue->isFull())
            std::this_thread::sleep_for(1ms);
        auto cancelled = std::async(std::launch::async, [&] { importer->cancelReading(); });
        ASSERT_EQ(cancelled.wait_for(20s), std::future_status::ready) << kind;
        EXPECT_TRUE(importer->done()) << kind;
        EXPECT_TRUE(queue->isEmpty()) << kind;
    }
}

}  // namespace
}  // namespace vantrel::test
