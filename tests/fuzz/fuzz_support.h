// Helpers of the fuzz targets: a log handler that formats every message as
// an application's would and drops it, a file name of the fuzzing process's
// own for bytes that must lie in a file, and a quiet standard output.
#pragma once

#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "mp4/mp4.h"

namespace vantrel::fuzz {

inline void FormatAndDrop(MP4LogLevel, const char* format, va_list args)
{
    char line[1024];
    std::vsnprintf(line, sizeof(line), format, args);
}

// "/tmp/vantrel-fuzz-<target>-<pid>.mp4": workers running side by side do
// not share it.
inline std::string ProcessFilePath(const char* target)
{
    return "/tmp/vantrel-fuzz-" + std::string(target) + "-" + std::to_string(getpid()) + ".mp4";
}

// The input written to `path`; false when the file could not be made.
inline bool WriteInput(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    return true;
}

// Reading prints a notice of its own on standard output; keep the run quiet.
inline bool QuietStandardOutput()
{
    return std::freopen("/dev/null", "w", stdout) != nullptr;
}

}  // namespace vantrel::fuzz
