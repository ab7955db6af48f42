// What a save goes past reaches its caller from the threads that met it:
// the Matroska demux thread's read error of a file cut short, and the
// audio decoder thread's count of the frames it skipped, both read by the
// saving thread once the save has ended.
#include <gtest/gtest.h>

#include "framework/convert/KRConverters.h"
#include "framework/model/KRFile.h"
#include "framework/mux/KRMP4Muxer.h"
#include "importers/KRImporterFactory.h"
#include "support/test_support.h"

namespace {

using namespace vantrel::test;

TEST(SaveWarnings, TheDemuxAndDecoderThreadsWarningsReachTheSave)
{
    KRImporterFactory::install();
    KRMP4Muxer::install();
    KRConverters::install();
    struct Case {
        const char* fixture;
        bool convert;
        const char* warning;
    };
    const Case cases[] = {
        {"mkvimp_cut.mkv", false, "\"mkvimp_cut.mkv\" could not be read whole: it ends early"},
        {"conv_mp3_badframe.mkv", true, "1 audio frame of the MP3 track"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        auto importer = KRImporterFactory::importerForURL(QUrl::fromLocalFile(QString::fromStdString(fixture(c.fixture))),
                                                          nullptr);
        ASSERT_TRUE(importer) << c.fixture;
        KRFile file;
        for (const auto& track : importer->tracks()) {
            track->setNeedConversion(c.convert);
            file.addTrack(track);
        }
        KRError error;
        ASSERT_TRUE(file.writeToUrl(QUrl::fromLocalFile(QString::fromStdString(dir.file("out.m4v"))), {}, &error))
            << c.fixture << ": " << error.localizedDescription().toStdString();
        ASSERT_EQ(file.warnings().size(), 1) << c.fixture;
        EXPECT_TRUE(file.warnings()[0].startsWith(c.warning)) << file.warnings()[0].toStdString();
    }
}

}  // namespace
