// The library's logger. A line is emitted only when its level is at most the
// verbosity; it goes to the installed handler, else to standard output with a
// line feed.
#include "src/util/log.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "src/util/exception.h"
#include "src/util/utilities.h"

namespace mp4::impl {

// Null means no handler, and lines then go to standard output. Being static, one handler serves
// every Log object, while each object keeps its own verbosity.
MP4LogHandler Log::handler_ = nullptr;

Log globalLog(MP4_LOG_WARNING);

// The checks every print makes before it looks at the level, so that a
// message of level 0 or without a format fails even while nothing prints.
#define VANTREL_CHECK_MESSAGE(level, format)                                                                       \
    do {                                                                                                           \
        if ((level) == MP4_LOG_NONE)                                                                               \
            throw new Exception("assert failure: (verbosity_ != MP4_LOG_NONE)", __FILE__, __LINE__, __FUNCTION__); \
        ASSERT(format);                                                                                            \
    } while (0)

// Members initialise in declaration order, so verbosity_ must stay declared ahead of verbosity,
// which keeps a reference to it.
Log::Log(MP4LogLevel verbosity_in) : verbosity_(verbosity_in), verbosity(verbosity_) {}

Log::~Log() = default;

void Log::setHandler(MP4LogHandler handler)
{
    handler_ = handler;
}

void Log::setVerbosity(MP4LogLevel verbosity_in)
{
    // Relaxed order is enough because the level guards no other data; a thread that is logging may
    // see the old level a little longer.
    verbosity_.store(verbosity_in, std::memory_order_relaxed);
}

// A macro because va_start must run in the variadic function itself, after its last named
// parameter. The catch makes va_end run even when vprintf throws, and passes the same exception
// on.
#define VANTREL_LOG_AT(level_)                 \
    do {                                       \
        va_list ap;                            \
        va_start(ap, format);                  \
        try {                                  \
            this->vprintf(level_, format, ap); \
        } catch (...) {                        \
            va_end(ap);                        \
            throw;                             \
        }                                      \
        va_end(ap);                            \
    } while (0)

void Log::printError(const char* format, ...) const
{
    VANTREL_LOG_AT(MP4_LOG_ERROR);
}
void Log::printWarning(const char* format, ...) const
{
    VANTREL_LOG_AT(MP4_LOG_WARNING);
}
void Log::printInfo(const char* format, ...) const
{
    VANTREL_LOG_AT(MP4_LOG_INFO);
}
void Log::printVerbose1(const char* format, ...) const
{
    VANTREL_LOG_AT(MP4_LOG_VERBOSE1);
}
void Log::printVerbose2(const char* format, ...) const
{
    VANTREL_LOG_AT(MP4_LOG_VERBOSE2);
}
void Log::printVerbose3(const char* format, ...) const
{
    VANTREL_LOG_AT(MP4_LOG_VERBOSE3);
}
void Log::printVerbose4(const char* format, ...) const
{
    VANTREL_LOG_AT(MP4_LOG_VERBOSE4);
}
void Log::printAtLevel(MP4LogLevel level, const char* format, ...) const
{
    VANTREL_LOG_AT(level);
}

#undef VANTREL_LOG_AT

void Log::vprintf(MP4LogLevel level, const char* format, va_list args) const
{
    VANTREL_CHECK_MESSAGE(level, format);
    if (level > verbosity)
        return;
    // The handler gets the raw format and arguments, without a line feed. The return also matters
    // because a va_list that has been consumed cannot be read a second time.
    if (handler_) {
        handler_(level, format, args);
        return;
    }
    std::vfprintf(stdout, format, args);
    std::fputc('\n', stdout);
}

void Log::dump(uint8_t indent, MP4LogLevel level, const char* format, ...) const
{
    va_list ap;
    va_start(ap, format);
    try {
        vdump(indent, level, format, ap);
    } catch (...) {
        va_end(ap);
        throw;
    }
    va_end(ap);
}

void Log::vdump(uint8_t indent, MP4LogLevel level, const char* format, va_list args) const
{
    VANTREL_CHECK_MESSAGE(level, format);
    // Stricter than vprintf: an empty format fails here, even when the level would print nothing.
    ASSERT(format[0] != '\0');
    if (level > verbosity)
        return;
    if (handler_) {
        if (indent == 0) {
            handler_(level, format, args);
            return;
        }
        // The arguments cannot be shifted, so the indent goes into the format; blanks are not
        // conversions, and the arguments still match. The text lives only until the handler
        // returns.
        std::string indented(indent, ' ');
        indented += format;
        handler_(level, indented.c_str(), args);
        return;
    }
    if (indent > 0)
        std::fprintf(stdout, "%*s", int(indent), "");
    std::vfprintf(stdout, format, args);
    std::fputc('\n', stdout);
}

void Log::hexDump(uint8_t indent, MP4LogLevel level, const uint8_t* pBytes, uint32_t numBytes, const char* format,
                  ...) const
{
    // Null bytes are accepted only with a zero count, in which case no line is printed.
    ASSERT(pBytes || (numBytes == 0));
    ASSERT(format);

    // The prefix of every line: the indent and at most 254 characters of the
    // caller's text.
    std::string prefix;
    if (indent > 0 || format[0] != '\0') {
        size_t bufferSize = size_t(indent) + 256;
        char* buffer = static_cast<char*>(MP4Malloc(bufferSize));
        std::memset(buffer, ' ', indent);
        va_list ap;
        va_start(ap, format);
        // At most 254 characters and a terminator are written after the indent. With indent 4 the
        // buffer has 260 bytes and the terminator falls at index 258 or before.
        std::vsnprintf(buffer + indent, 255, format, ap);
        va_end(ap);
        prefix = buffer;
        MP4ReleaseMemory(buffer);
    }

    static const char digits[] = "0123456789abcdef";
    for (uint32_t offset = 0; offset < numBytes; offset += 16) {
        // For 20 bytes the second line starts at offset 16 and holds 4.
        uint32_t n = numBytes - offset < 16 ? numBytes - offset : 16;
        char address[16];
        std::snprintf(address, sizeof address, "%08x", offset);

        std::string line = prefix;
        line += ':';
        line += address;
        line += ": ";
        for (uint32_t i = 0; i < n; i++) {
            uint8_t b = pBytes[offset + i];
            line += digits[b >> 4];
            line += digits[b & 0xF];
            line += ' ';
        }
        // Each missing byte leaves three blanks, so the character column lines up: a line of 4
        // bytes gets 36, a full one none.
        line.append(size_t(16 - n) * 3, ' ');
        for (uint32_t i = 0; i < n; i++) {
            uint8_t b = pBytes[offset + i];
            line += std::isprint(b) ? char(b) : '.';
        }
        // The line passes as an argument, since a dumped '%' would otherwise act as a conversion.
        // The level is tested only here, so a suppressed dump still builds its lines.
        printAtLevel(level, "%s", line.c_str());
    }
}

void Log::printException(const Exception& x) const
{
    // message() is virtual, so a PlatformException also shows its errno. The exception is only
    // read here; ownership stays with the caller.
    printAtLevel(MP4_LOG_ERROR, "%s", x.message().c_str());
}

}  // namespace mp4::impl
