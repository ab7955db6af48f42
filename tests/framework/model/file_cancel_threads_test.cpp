// Cancelling a save from another thread while its samples are written.
#include <gtest/gtest.h>

#include <thread>

#include "tests/framework/file_test_support.h"
#include "framework/model/KRAudioTrack.h"
#include "framework/model/KRFile.h"
#include "mux_fakes.h"
#include "support/test_support.h"

namespace {

using vantrel::test::copyFixture;
using vantrel::test::fixture;
using vantrel::test::TempDir;
using vantrel::test::file::CopyingImporter;
using vantrel::test::file::CopyingMuxerInstalled;

TEST(FileCancel, FromAnotherThreadDuringTheSampleLoop)
{
    CopyingMuxerInstalled muxer;
    TempDir dir;
    const std::string path = copyFixture(dir, "file_movie.mp4");
    const std::string source = fixture("file_movie.mp4");
    auto file = KRFile::initWithExistingFile(QUrl::fromLocalFile(QString::fromStdString(path)), nullptr);
    // The save below goes through this pointer, so a null file has to end the test here.
    ASSERT_NE(file, nullptr);
    auto importer = std::make_shared<CopyingImporter>(source);
    auto track = std::make_shared<KRAudioTrack>(QUrl::fromLocalFile(QString::fromStdString(source)), 2,
                                                importer->source);
    track->muxerHelper()->importer = importer;
    file->addTrack(track);
    // The track's helper does not own the importer, so after this the save depends on the
    // reference the file took in addTrack.
    importer.reset();

    std::thread canceller;
    muxer.knobs.waitForCancel = true;
    // The hook starts the canceller from inside the save, so cancel() cannot arrive before the
    // sample loop. The join below needs the hook to have run, because joining an empty std::thread
    // throws.
    muxer.knobs.duringWork = [&] { canceller = std::thread([&] { file->cancel(); }); };
    KRError error;
    EXPECT_FALSE(file->updateMP4FileWithAttributes({}, &error));
    canceller.join();
    EXPECT_EQ(error.code(), KRErrorSaveCancelled);
    // A cancelled save leaves the track as new as before, with no ID and not muxed.
    EXPECT_EQ(track->Id(), 0u);
    EXPECT_FALSE(track->muxed());

    // The path is opened afresh to see what is on disk: the fixture's own six tracks, where a
    // finished save would have left seven.
    auto reread = KRFile::initWithExistingFile(QUrl::fromLocalFile(QString::fromStdString(path)), nullptr);
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->tracksCount(), 6u);
}

}  // namespace
