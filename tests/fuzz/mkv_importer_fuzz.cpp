// Fuzz target of the Matroska importer: the bytes as a Matroska file, opened
// through the parser and listed as tracks (codec private data turned into
// codec records, bitmap and text subtitle tracks, languages, sizes), its
// title, tags and first edition's chapters taken, every track read by the
// demux thread (laced and compressed frames, decode durations and
// rendering offsets, subtitles laid end to end) and the edits of cleanUp.
#include <cstdint>

#include "framework/model/KRMetadata.h"
#include "import_and_read.h"
#include "importers/matroska/KRMkvImporter.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return vantrel::fuzz::QuietMovieImporterTarget();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return vantrel::fuzz::ImportBytes<KRMkvImporter>("mkv", data, size, [](KRMkvImporter& importer) {
        if (const std::shared_ptr<KRMetadata> metadata = importer.metadata())
            (void)metadata->tagsDict().size();
    });
}
