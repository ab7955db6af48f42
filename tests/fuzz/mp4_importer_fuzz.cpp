// Fuzz target of the MP4 importer: the bytes as an MP4 file, read by the
// framework's file object (its tracks by kind, their formats, languages,
// sizes and flags, the tags and chapters), the importer's codec records
// (avcC, the VobSub palette, audio configurations), every track copied by
// the demux thread and the source's edit lists written by cleanUp.
#include <cstdint>

#include "import_and_read.h"
#include "importers/mp4/KRMp4Importer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return vantrel::fuzz::QuietMovieImporterTarget();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return vantrel::fuzz::ImportBytes<KRMp4Importer>("mp4", data, size);
}
