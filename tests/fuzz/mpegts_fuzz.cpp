// Fuzz target of the transport-stream importer over libavformat: the bytes
// as a stream file, listed by the asset (streams, first frames, parameter
// sets, late streams), turned into tracks with their codec records (avcC
// from the parameter sets, AudioSpecificConfig from ADTS, the AC-3 record
// from a sync frame), every track read by the demux thread (PES pieces
// joined, access units, audio frames split, times unwrapped and jumps
// carried on), and the edits written by cleanUp.
#include <QUrl>
#include <cstdint>

#include "fuzz_support.h"
#include "import_and_read.h"
#include "importers/mpegts/KRAVFImporter.h"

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
    static const std::string input = vantrel::fuzz::ProcessFilePath("mpegts");
    static const std::string scratch = vantrel::fuzz::ProcessFilePath("mpegts-out");
    if (!vantrel::fuzz::WriteInput(input, data, size))
        return 0;
    KRError error;
    const std::shared_ptr<KRFileImporterBase> importer =
        createImporter<KRAVFImporter>(QUrl::fromLocalFile(QString::fromStdString(input)), &error);
    if (importer)
        vantrel::fuzz::ImportAndRead(*importer, scratch);
    std::remove(input.c_str());
    return 0;
}
