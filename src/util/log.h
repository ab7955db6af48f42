// The library's one logger: eight levels, a verbosity, and an optional
// process-wide handler that the application installs. Without a handler,
// lines go to standard output with a line feed.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "mp4/mp4.h"

namespace mp4::impl {

class Exception;

class Log {
    // Made before the public view of it below.
    std::atomic<MP4LogLevel> verbosity_;

public:
    explicit Log(MP4LogLevel verbosity = MP4_LOG_WARNING);
    virtual ~Log();

    // Shared by every Log object.
    static void setHandler(MP4LogHandler handler);

    void setVerbosity(MP4LogLevel verbosity);

    void printError(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void printWarning(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void printInfo(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void printVerbose1(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void printVerbose2(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void printVerbose3(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void printVerbose4(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void printAtLevel(MP4LogLevel level, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    void vprintf(MP4LogLevel level, const char* format, va_list args) const;

    // An indented message: `indent` blanks before the text.
    void dump(uint8_t indent, MP4LogLevel level, const char* format, ...) const __attribute__((format(printf, 4, 5)));
    void vdump(uint8_t indent, MP4LogLevel level, const char* format, va_list args) const;

    // Bytes, 16 to a line: "<prefix>:<offset>: <hex groups><characters>".
    void hexDump(uint8_t indent, MP4LogLevel level, const uint8_t* pBytes, uint32_t numBytes, const char* format,
                 ...) const __attribute__((format(printf, 6, 7)));

    void printException(const Exception& x) const;

    // The level as the library reads it. It is atomic: an application may
    // change it (MP4SetLogVerbosity) while another thread logs.
    class Level {
    public:
        explicit Level(const std::atomic<MP4LogLevel>& level) : level_(level) {}
        operator MP4LogLevel() const { return level_.load(std::memory_order_relaxed); }

    private:
        const std::atomic<MP4LogLevel>& level_;
    };

    // Read directly by the library; changed only through setVerbosity.
    const Level verbosity;

private:
    static MP4LogHandler handler_;
};

// The library's logger, made with verbosity MP4_LOG_WARNING before any library code runs.
extern Log globalLog;

}  // namespace mp4::impl
