// Fuzz target of the Matroska importer: the bytes as a Matroska file, opened
// through the parser and listed as tracks (codec private data turned into
// codec records, bitmap and text subtitle tracks, languages, sizes), its
// title, tags and first edition's chapters taken, every track read by the
// demux thread (laced and compressed frames, decode durations and
// rendering offsets, subtitles laid end to end) and the edits of cleanUp.
#include <QUrl>
#include <cstdint>

#include "framework/model/KRMetadata.h"
#include "fuzz_support.h"
#include "import_and_read.h"
#include "importers/matroska/KRMkvImporter.h"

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
    static const std::string input = vantrel::fuzz::ProcessFilePath("mkv");
    static const std::string scratch = vantrel::fuzz::ProcessFilePath("mkv-out");
    if (!vantrel::fuzz::WriteInput(input, data, size))
        return 0;
    KRError error;
    const std::shared_ptr<KRMkvImporter> importer =
        createImporter<KRMkvImporter>(QUrl::fromLocalFile(QString::fromStdString(input)), &error);
    if (importer) {
        if (const std::shared_ptr<KRMetadata> metadata = importer->metadata())
            (void)metadata->tagsDict().size();
        vantrel::fuzz::ImportAndRead(*importer, scratch);
    }
    std::remove(input.c_str());
    return 0;
}
