/*
 * Turns the MP4 library's log calls into lines and writes them if debug output was switched on at
 * installation. The switch and the output stream are atomics, so logging threads read them without
 * a lock.
 */
#include "app/application/VNLogHandler.h"

#include <atomic>
#include <vector>

#include "framework/store/KRSettings.h"

namespace {

std::atomic<bool> debugOutput{false};
std::atomic<FILE*> logOutput{nullptr};

}  // namespace

const char* logLevelName(int32_t level)
{
    static const char* const names[] = {"None",     "Error",    "Warning",  "Info",
                                        "Verbose1", "Verbose2", "Verbose3", "Verbose4"};
    if (level < 0 || level > 7)
        return "Unknown";
    return names[level];
}

std::string formatLogLine(int32_t level, const char* format, va_list args)
{
    std::string line = logLevelName(level);
    line += ": ";
    va_list measure;
    // vsnprintf uses up the argument list it is given, so the measuring pass works on a copy.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // An empty text or a formatting error still yields a line with just the level, such as "Error:
    // ".
    if (length > 0) {
        // One byte more for the terminating zero, which is not appended to the line.
        std::vector<char> text(size_t(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        line.append(text.data(), size_t(length));
    }
    line += '\n';
    return line;
}

void libraryLogCallback(MP4LogLevel level, const char* format, va_list args)
{
    if (!debugOutput.load(std::memory_order_relaxed) || !format)
        return;
    const std::string line = formatLogLine(int32_t(level), format, args);
    FILE* out = logOutput.load();
    if (!out)
        out = stdout;
    // One write per line, so lines from several threads do not mix.
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
}

void installLibraryLogCallback(bool debug)
{
    debugOutput.store(debug);
    MP4SetLogHandler(&libraryLogCallback);
    MP4SetLogVerbosity(MP4_LOG_ERROR);
}

bool debugSettingPresent()
{
    return KRSettings::standard().hasStoredValue(QStringLiteral("Debug"));
}

void setLogOutput(FILE* output)
{
    logOutput.store(output);
}
