// Fuzz target of the QuickTime importer: the bytes as a movie file, opened
// by the movie layer (its own reader of the movie box: sample
// descriptions with their extension boxes, sound descriptions, channel
// layouts, clean apertures, user data; the library's tables and edits;
// libavformat's metadata keys), listed as tracks with their formats,
// languages, sizes, codec records and stream descriptions, every track
// read by the demux thread, and the source's edits written by cleanUp.
#include <cstdint>

#include "import_and_read.h"
#include "importers/quicktime/KRQTImporter.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return vantrel::fuzz::QuietMovieImporterTarget();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return vantrel::fuzz::ImportBytes<KRQTImporter>("quicktime", data, size);
}
