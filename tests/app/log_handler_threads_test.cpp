// The library's log lines reach standard output as "<level>: <message>"
// only when the Debug setting held a value at start-up, whatever value it
// held; the flag is read once, so lines logged from other threads never
// read the settings.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "app/application/VNLogHandler.h"
#include "tests/app/support/app_test_env.h"

using namespace vantrel::apptest;

namespace {

std::string formatted(int32_t level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string line = formatLogLine(level, format, args);
    va_end(args);
    return line;
}

// What the library prints while the file is its output.
class CapturedLog {
public:
    CapturedLog() : _file(std::tmpfile()) { setLogOutput(_file); }
    ~CapturedLog()
    {
        setLogOutput(nullptr);
        std::fclose(_file);
        MP4SetLogHandler(nullptr);
    }
    std::string text()
    {
        std::fflush(_file);
        std::rewind(_file);
        std::string all;
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, _file)) > 0)
            all.append(buffer, n);
        return all;
    }

private:
    FILE* _file;
};

// A failing open makes the library log an error line.
void logAnError()
{
    MP4Close(MP4Read("/nonexistent/vantrel/missing.mp4"), 0);
}

}  // namespace

TEST(LogHandler, LevelNamesAndTheLine)
{
    const std::pair<int32_t, const char*> names[] = {{0, "None"},     {1, "Error"},    {2, "Warning"},
                                                     {3, "Info"},     {4, "Verbose1"}, {5, "Verbose2"},
                                                     {6, "Verbose3"}, {7, "Verbose4"}, {8, "Unknown"},
                                                     {255, "Unknown"}, {-1, "Unknown"}};
    for (const auto& [level, name] : names)
        EXPECT_STREQ(logLevelName(level), name) << level;
    EXPECT_EQ(formatted(8, "%s: %d", "odd", 42), "Unknown: odd: 42\n");
    EXPECT_EQ(formatted(1, "%s", ""), "Error: \n");
}

TEST(LogHandler, AnyDebugValueTurnsTheOutputOnEvenNo)
{
    for (const char* value : {"NO", "0", "YES"}) {
        setSetting(QStringLiteral("Debug"), QString::fromLatin1(value));
        EXPECT_TRUE(debugSettingPresent()) << value;
    }
    setSetting(QStringLiteral("Debug"), QVariant());
    EXPECT_FALSE(debugSettingPresent());
}

TEST(LogHandler, LinesFromAnyThreadFollowTheFlagReadAtStart)
{
    {
        CapturedLog log;
        setSetting(QStringLiteral("Debug"), QStringLiteral("NO"));
        installLibraryLogCallback(debugSettingPresent());
        EXPECT_EQ(MP4GetLogVerbosity(), MP4_LOG_ERROR);
        // A later change of the setting does not reach the handler.
        setSetting(QStringLiteral("Debug"), QVariant());
        std::thread worker(logAnError);
        worker.join();
        const std::string text = log.text();
        EXPECT_EQ(text.rfind("Error: ", 0), 0u) << text;
        EXPECT_NE(text.find("missing.mp4"), std::string::npos) << text;
        EXPECT_EQ(text.back(), '\n');
    }
    {
        CapturedLog log;
        installLibraryLogCallback(debugSettingPresent());
        std::thread worker(logAnError);
        worker.join();
        EXPECT_EQ(log.text(), "");
    }
}
