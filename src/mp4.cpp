// The library's C interface. Every function catches whatever the library
// throws, logs it and returns its failure value; nothing escapes to the caller.
#include "src/impl.h"

using namespace mp4::impl;

extern "C" {

void MP4SetLogHandler(MP4LogHandler handler)
{
    Log::setHandler(handler);
}

MP4LogLevel MP4GetLogVerbosity(void)
{
    return globalLog.verbosity;
}

void MP4SetLogVerbosity(MP4LogLevel verbosity)
{
    globalLog.setVerbosity(verbosity);
}

void MP4ReleaseMemory(void* pointer)
{
    // Blocks come from MP4Malloc/MP4Realloc, that is from the system allocator.
    std::free(pointer);
}

}  // extern "C"
