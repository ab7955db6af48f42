// Fuzz target of the transport-stream importer over libavformat: the bytes
// as a stream file, listed by the asset (streams, first frames, parameter
// sets, late streams), turned into tracks with their codec records (avcC
// from the parameter sets, AudioSpecificConfig from ADTS, the AC-3 record
// from a sync frame), every track read by the demux thread (PES pieces
// joined, access units, audio frames split, times unwrapped and jumps
// carried on), and the edits written by cleanUp.
#include <cstdint>

#include "import_and_read.h"
#include "importers/mpegts/KRAVFImporter.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return vantrel::fuzz::QuietMovieImporterTarget();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return vantrel::fuzz::ImportBytes<KRAVFImporter>("mpegts", data, size);
}
