// Memory for a sample that cannot be had ends the save with an error that
// says so, whichever thread made the sample: an importer's demux thread or
// a converter's. A save that kept the tracks as far as they were read would
// leave a short file that looks whole.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <atomic>
#include <cstdlib>

#include "framework/convert/KRConverters.h"
#include "framework/model/KRFile.h"
#include "framework/mux/KRMP4Muxer.h"
#include "framework/store/KRResourceLocator.h"
#include "framework/mux/KRSampleBuffer.h"
#include "framework/base/KRThread.h"
#include "importers/KRImporterFactory.h"
#include "support/test_support.h"

namespace {

using namespace vantrel::test;

// The thread whose sample allocations fail, once it has made this many.
QString failingThread;
// Atomic because the failing thread counts it down while the test's own thread sets and reads it.
std::atomic<int> allowed{0};

void* allocateUnlessFailing(size_t size)
{
    // The name is tested first, so allocations on other threads do not use up the count. fetch_sub
    // returns the value before the subtraction: from 1, the first call sees 1 and gets memory, the
    // second sees 0 and gets null, and so does every later one.
    if (KRThread::currentName() == failingThread && allowed.fetch_sub(1) <= 0)
        return nullptr;
    return std::malloc(size);
}

// Puts the failing allocator in place for one block and the previous one back at its end, also
// when the block is left early. The thread name and the count are set before the allocator is
// installed, because a thread may call it from that moment on; the name has no lock, so it must
// not change while such threads run.
struct AllocatorScope {
    AllocatorScope(const QString& thread, int samples)
    {
        failingThread = thread;
        allowed.store(samples);
        before = setSampleAllocator(allocateUnlessFailing);
    }
    ~AllocatorScope() { setSampleAllocator(before); }
    KRSampleAllocator before = nullptr;
};

// The system's English recognition data as the program's resources, for
// the bitmap subtitles' converter; the folders are put back afterwards.
struct RecognitionData {
    // The current folders are stored before the body replaces them. The destructor's body runs
    // before the members are destroyed, so the old folders are back in place before dir goes.
    RecognitionData()
        : resources(KRResourceLocator::resourcesFolder()), appData(KRResourceLocator::applicationDataFolder())
    {
        const QString folder = QString::fromStdString(dir.path());
        QDir().mkpath(folder + QStringLiteral("/tessdata"));
        QFile::link(QStringLiteral("/usr/share/tesseract-ocr/5/tessdata/eng.traineddata"),
                    folder + QStringLiteral("/tessdata/eng.traineddata"));
        KRResourceLocator::setResourcesFolder(folder);
        // Nothing here creates this folder, so the linked data above is what the test offers,
        // whatever the previous application data folder holds.
        KRResourceLocator::setApplicationDataFolder(folder + QStringLiteral("/none"));
    }
    ~RecognitionData()
    {
        KRResourceLocator::setResourcesFolder(resources);
        KRResourceLocator::setApplicationDataFolder(appData);
    }
    TempDir dir;
    QString resources;
    QString appData;
};

TEST(SampleMemory, AFailedAllocationEndsTheSaveWithAMessage)
{
    // Lives until the end of the test, so the folders stay replaced for every case.
    const RecognitionData recognition;
    KRImporterFactory::install();
    KRMP4Muxer::install();
    KRConverters::install();
    struct Case {
        const char* fixture;
        bool convert;
        const char* thread;
        const char* description;
        const char* suggestion;
    };
    // The thread text must equal the name the thread runs under, since the allocator compares the
    // two. The description is compared whole, the suggestion only as a part of the longer text.
    // convert applies to every track of the file and decides whether a converter's thread takes
    // part.
    const Case cases[] = {
        {"saves_short.mkv", false, "Matroska Demuxer", "Failed to read the samples of \"saves_short.mkv\".",
         "not enough memory"},
        {"qtimp_plain.mov", false, "QuickTime Demuxer", "Failed to read the samples of \"qtimp_plain.mov\".",
         "not enough memory"},
        {"tsimp_192.m2ts", false, "AVFoundation Demuxer", "Failed to read the samples of \"tsimp_192.m2ts\".",
         "not enough memory"},
        {"es_aac_48k_mono.aac", false, "AAC Demuxer", "Failed to read the samples of \"es_aac_48k_mono.aac\".",
         "not enough memory"},
        {"es_ac3_48k_stereo.ac3", false, "AC-3 Demuxer", "Failed to read the samples of \"es_ac3_48k_stereo.ac3\".",
         "not enough memory"},
        {"h264_main_bframes.h264", false, "H264 Demuxer", "Failed to read the samples of \"h264_main_bframes.h264\".",
         "not enough memory"},
        {"mkvimp_src_subs.srt", false, "Srt Demuxer", "Failed to read the samples of \"mkvimp_src_subs.srt\".",
         "not enough memory"},
        {"mkvimp_src_vobsub.idx", false, "VobSub Demuxer", "Failed to read the samples of \"mkvimp_src_vobsub.idx\".",
         "not enough memory"},
        {"src_captions.scc", false, "Closed Caption Demuxer", "Failed to read the samples of \"src_captions.scc\".",
         "not enough memory"},
        // The converters' samples: the converter's error.
        {"conv_flac51.mkv", true, "AAC Encoder", "Unknown Error.", "out of memory"},
        {"mkvimp_dts_vobsub.mkv", true, "VobSub Decoder", "Unable to convert the subtitle track.", "not enough memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        auto importer =
            KRImporterFactory::importerForURL(QUrl::fromLocalFile(QString::fromStdString(fixture(c.fixture))), nullptr);
        ASSERT_TRUE(importer);
        KRFile file;
        for (const auto& track : importer->tracks()) {
            track->setNeedConversion(c.convert);
            file.addTrack(track);
        }
        TempDir dir;
        const QUrl destination = QUrl::fromLocalFile(QString::fromStdString(dir.file("out.m4v")));
        KRError error;
        {
            // A sample goes through before the memory runs out.
            const AllocatorScope scope(QString::fromLatin1(c.thread), 1);
            EXPECT_FALSE(file.writeToUrl(destination, {}, &error)) << "the save must not pass with short tracks";
            // A name that matches no allocating thread leaves the count at its starting 1 and is
            // caught here, so a save that failed for some other reason does not pass for this one.
            // The check stands inside the block with the save it belongs to; the next case sets
            // the count anew.
            EXPECT_LE(allowed.load(), 0) << "the allocations on " << c.thread << " never failed";
        }
        EXPECT_EQ(error.localizedDescription().toStdString(), c.description);
        EXPECT_TRUE(error.localizedRecoverySuggestion().contains(QString::fromUtf8(c.suggestion)))
            << error.localizedRecoverySuggestion().toStdString();
        EXPECT_FALSE(QFileInfo::exists(destination.toLocalFile())) << "a failed new file is not left behind";
    }
}

}  // namespace
