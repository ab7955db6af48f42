// The library's log captured through the public log handler: every line
// printed while a LogCapture lives, with its level and its arguments filled
// in. The handler and the verbosity before it come back afterwards.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "mp4/mp4.h"

namespace vantrel::test {

// One printed log line: its level and its text.
struct LogLine {
    MP4LogLevel level;
    std::string text;
};

class LogCapture {
public:
    explicit LogCapture(MP4LogLevel verbosity = MP4_LOG_VERBOSE1) : previous_(MP4GetLogVerbosity())
    {
        current() = this;
        MP4SetLogHandler(&LogCapture::handler);
        MP4SetLogVerbosity(verbosity);
    }
    ~LogCapture()
    {
        MP4SetLogHandler(nullptr);
        MP4SetLogVerbosity(previous_);
        current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogLine>& lines() const { return lines_; }
    void clear() { lines_.clear(); }

    // The lines at level 1 (errors), in order.
    std::vector<std::string> errors() const
    {
        std::vector<std::string> out;
        for (const LogLine& line : lines_)
            if (line.level == MP4_LOG_ERROR)
                out.push_back(line.text);
        return out;
    }

    // True when a line holds `text`.
    bool contains(const std::string& text) const
    {
        for (const LogLine& line : lines_)
            if (line.text.find(text) != std::string::npos)
                return true;
        return false;
    }

    // True when an error line holds `text`.
    bool containsError(const std::string& text) const
    {
        for (const LogLine& line : lines_)
            if (line.level == MP4_LOG_ERROR && line.text.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Every line, one per row with its level, for failure messages.
    std::string all() const
    {
        std::string out;
        for (const LogLine& line : lines_)
            out += std::to_string(int(line.level)) + ": " + line.text + "\n";
        return out;
    }

private:
    static LogCapture*& current()
    {
        static LogCapture* capture = nullptr;
        return capture;
    }

    static void handler(MP4LogLevel level, const char* format, va_list args)
    {
        if (!current())
            return;
        va_list copy;
        va_copy(copy, args);
        int size = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        std::string text(size > 0 ? size_t(size) : 0, '\0');
        if (size > 0)
            std::vsnprintf(text.data(), text.size() + 1, format, args);
        current()->lines_.push_back({level, text});
    }

    std::vector<LogLine> lines_;
    MP4LogLevel previous_;
};

}  // namespace vantrel::test
