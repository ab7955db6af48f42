// Fuzz target of the MP4 importer: the bytes as an MP4 file, read by the
// framework's file object (its tracks by kind, their formats, languages,
// sizes and flags, the tags and chapters), the importer's codec records
// (avcC, the VobSub palette, audio configurations), every track copied by
// the demux thread and the source's edit lists written by cleanUp.
#include <QUrl>
#include <cstdint>

#include "framework/model/KRMetadata.h"
#include "fuzz_support.h"
#include "import_and_read.h"
#include "importers/mp4/KRMp4Importer.h"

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
    static const std::string input = vantrel::fuzz::ProcessFilePath("mp4");
    static const std::string scratch = vantrel::fuzz::ProcessFilePath("mp4-out");
    if (!vantrel::fuzz::WriteInput(input, data, size))
        return 0;
    KRError error;
    const std::shared_ptr<KRFileImporterBase> importer =
        createImporter<KRMp4Importer>(QUrl::fromLocalFile(QString::fromStdString(input)), &error);
    if (importer) {
        if (const std::shared_ptr<KRMetadata> metadata = importer->metadata())
            (void)metadata->tagsDict().size();
        vantrel::fuzz::ImportAndRead(*importer, scratch);
    }
    std::remove(input.c_str());
    return 0;
}
