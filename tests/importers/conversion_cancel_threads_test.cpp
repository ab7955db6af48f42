// Cancelling a save while its audio is being converted: the save answers
// NO with the cancel's error promptly, and none of the converter's threads
// is left running.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "framework/model/KRAudioTrack.h"
#include "framework/convert/KRConverters.h"
#include "framework/model/KRFile.h"
#include "framework/mux/KRMP4Muxer.h"
#include "importers/KRImporterFactory.h"
#include "support/test_support.h"

namespace {

using namespace vantrel::test;

// Linux-only: each running thread has a directory under /proc/self/task whose comm file holds its
// name. The kernel cuts these names at 15 characters, so a longer name could not be searched for
// in full; the two looked up below have 13 and 11.
std::vector<std::string> threadNames()
{
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // getline drops the newline, so names compare equal as they stand. A thread that ends
        // between listing and opening gives an empty string.
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

// Cancels the save at its first progress report.
struct CancellingDelegate : KRFileDelegate {
    KRFile* file = nullptr;
    int reports = 0;
    bool answersProgressStatus() const override { return true; }
    void progressStatus(float) override
    {
        // The counter lets only the first report cancel; later reports are still counted.
        if (reports++ == 0)
            file->cancel();
    }
};

TEST(ConversionCancel, SaveAnswersNoAndLeavesNoConverterThread)
{
    KRImporterFactory::install();
    KRMP4Muxer::install();
    KRConverters::install();
    TempDir dir;
    KRError error;
    auto importer =
        KRImporterFactory::importerForURL(QUrl::fromLocalFile(QString::fromStdString(fixture("conv_truehd51.mkv"))),
                                          &error);
    ASSERT_TRUE(importer);
    CancellingDelegate delegate;
    auto file = std::make_shared<KRFile>(&delegate);
    // Set after construction because the file takes the delegate and the delegate needs the file.
    // The pointer does not own it.
    delegate.file = file.get();
    for (const KRTrackRef& track : importer->tracks()) {
        if (!dynamic_cast<KRAudioTrack*>(track.get()))
            continue;
        track->setNeedConversion(true);
        static_cast<KRAudioTrack&>(*track).setMixdownType(QStringLiteral("VNDolbyPlIIMixdown"));
        file->addTrack(track);
    }
    const std::string out = dir.file("out.m4a");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(file->writeToUrl(QUrl::fromLocalFile(QString::fromStdString(out)), {}, &error));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(error.code(), KRErrorSaveCancelled);
    // Proves the cancel had a chance to be issued, since it is called only from a progress report.
    EXPECT_GE(delegate.reports, 1);
    // The test lets go of importer and file before listing threads, so the check covers what
    // remains after teardown.
    importer.reset();
    file.reset();
    const std::vector<std::string> names = threadNames();
    for (const char* name : {"Audio Decoder", "AAC Encoder"})
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name;
    EXPECT_FALSE(std::filesystem::exists(out)) << "a cancelled new file is removed";
}

}  // namespace
