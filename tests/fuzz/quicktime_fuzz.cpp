// Fuzz target of the QuickTime importer: the bytes as a movie file, opened
// by the movie layer (its own reader of the movie box: sample
// descriptions with their extension boxes, sound descriptions, channel
// layouts, clean apertures, user data; the library's tables and edits;
// libavformat's metadata keys), listed as tracks with their formats,
// languages, sizes, codec records and stream descriptions, every track
// read by the demux thread, and the source's edits written by cleanUp.
#include <QUrl>
#include <cstdint>

#include "fuzz_support.h"
#include "import_and_read.h"
#include "importers/quicktime/KRQTImporter.h"

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!vantrel::fuzz::QuietStandardOutput())
        return 1;
    MP4SetLogHandler(vantrel::fuzz::FormatAndDrop);
    qInstallMessageHandler(vantrel::fuzz::DropQtMessage);
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string input = vantrel::fuzz::ProcessFilePath("quicktime");
    static const std::string scratch = vantrel::fuzz::ProcessFilePath("quicktime-out");
    if (!vantrel::fuzz::WriteInput(input, data, size))
        return 0;
    KRError error;
    const std::shared_ptr<KRFileImporterBase> importer =
        createImporter<KRQTImporter>(QUrl::fromLocalFile(QString::fromStdString(input)), &error);
    if (importer)
        vantrel::fuzz::ImportAndRead(*importer, scratch);
    std::remove(input.c_str());
    return 0;
}
