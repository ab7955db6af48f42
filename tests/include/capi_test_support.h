// Helpers of the C interface tests: the library log captured through the
// public log handler, and ffmpeg/ffprobe as oracles over whole files.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mp4/mp4.h"
#include "support/test_support.h"

namespace vantrel::test::capi {

// One printed log line: its level and its text with the arguments filled in.
struct LogLine {
    MP4LogLevel level;
    std::string text;
};

// Collects every line the library prints while it lives, at the given
// verbosity; the handler and verbosity before it come back afterwards.
class LogCapture {
public:
    explicit LogCapture(MP4LogLevel verbosity = MP4_LOG_VERBOSE1);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogLine>& lines() const { return lines_; }
    void clear() { lines_.clear(); }
    // The lines at level 1 (errors), in order.
    std::vector<std::string> errors() const;
    // Every line, one per row, for failure messages.
    std::string all() const;

private:
    static void handler(MP4LogLevel level, const char* format, va_list args);
    std::vector<LogLine> lines_;
    MP4LogLevel previous_;
};

// Fails the test (and returns null) when the file cannot be opened or created.
MP4FileRef readOrFail(const std::string& path);
MP4FileRef createOrFail(const std::string& path, uint32_t flags = 0);

// ffmpeg's frame sums of every stream, copied as stored (header lines too).
// With ignoreEditList the demuxer reads the tables without edit lists.
std::string frameSums(const std::string& path, bool ignoreEditList = false);
// What ffmpeg reports at error level while decoding the whole file.
std::string decodeErrors(const std::string& path);
// One format tag as ffprobe reports it ("major_brand", "compatible_brands").
std::string probeFormatTag(const std::string& path, const std::string& tag);

// The codec configuration ffprobe reads for one stream ("v:0", "a:0").
std::vector<uint8_t> probeExtradata(const std::string& path, const std::string& stream);
// One stream field as ffprobe reports it ("width", "profile", "nb_frames").
std::string probeStreamField(const std::string& path, const std::string& stream, const std::string& field);

// The bytes of a whole file, for checks that a call changed nothing.
std::vector<uint8_t> fileBytes(const std::string& path);

}  // namespace vantrel::test::capi
