// The library's failures and log: exception texts, assertion and warning
// checks, handler versus standard output, dumps and hex dumps, and the
// allocation wrappers.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mp4/mp4.h"
#include "src/util/array.h"
#include "src/util/exception.h"
#include "src/util/log.h"
#include "src/util/utilities.h"
#include "tests/src/box/tree_support.h"

// Huge allocations must come back as null here so that the wrappers can turn
// them into exceptions; the sanitizer would stop the process otherwise.
extern "C" const char* __asan_default_options()
{
    // AddressSanitizer looks this function up by name at start-up, which is why it has C linkage.
    // In a build without the sanitizer nothing calls it.
    return "allocator_may_return_null=1";
}

using namespace mp4::impl;
using vantrel::test::tree::thrown;

// The assertion cases hand the logger a null format on purpose.
#pragma GCC diagnostic ignored "-Wformat-security"

namespace {

// One handler call. The format is kept beside the finished text so that a test can tell what the
// logger passed on from what it printed. Both strings are copies and stay valid after the handler
// returns.
struct Captured {
    MP4LogLevel level;
    std::string format;
    std::string text;
};

// Filled by captureHandler, which as a plain function has no object to keep state in. Tests check
// its exact size, so it has to be emptied before each count.
std::vector<Captured> g_captured;

void captureHandler(MP4LogLevel level, const char* format, va_list args)
{
    // The argument list can be walked only once, so the text is made in a single call. Anything
    // beyond 4095 characters would be cut here and not by the logger.
    char buffer[4096];
    vsnprintf(buffer, sizeof buffer, format, args);
    g_captured.push_back({level, format, buffer});
}

// The `what` of the exception `f` throws, or "(nothing thrown)".
template <typename F>
std::string thrownText(F&& f)
{
    // The exception arrives as an owned pointer, null when `f` returned normally. Its text has to
    // be copied before the delete.
    Exception* x = thrown(f);
    if (!x)
        return "(nothing thrown)";
    std::string text = x->what;
    delete x;
    return text;
}

// The verbosity of globalLog and the handler belong to the whole process, so every test here
// starts without a handler and puts the old verbosity back. Tests that change either should use
// this fixture.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = globalLog.verbosity;
        g_captured.clear();
        Log::setHandler(nullptr);
    }
    void TearDown() override
    {
        // Runs even when an ASSERT_ macro ended the test early, so no later test logs into
        // g_captured by accident.
        Log::setHandler(nullptr);
        globalLog.setVerbosity(saved_);
    }

    // Standard output of `f`, with the handler removed.
    template <typename F>
    std::string stdoutOf(F&& f)
    {
        // The handler is not put back afterwards: a test that wants one after this call has to
        // install it again.
        Log::setHandler(nullptr);
        testing::internal::CaptureStdout();
        f();
        // Text still sitting in the stdio buffer has to reach the redirected descriptor before the
        // capture is read.
        fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    MP4LogLevel saved_ = MP4_LOG_WARNING;
};

}  // namespace

// ---- Exceptions ---------------------------------------------------------------

TEST(ExceptionTest, MessagesNameFunctionTextFileAndLine)
{
    // The layout is function, text, then file and line in brackets. PlatformException puts its
    // error number between the text and the brackets.
    Exception e("something broke", "src/x.cpp", 42, "DoIt");
    EXPECT_EQ(e.message(), "DoIt: something broke (src/x.cpp,42)");

    PlatformException p("read failed", 5, "src/y.cpp", 7, "ReadBytes");
    EXPECT_EQ(p.message(), "ReadBytes: read failed: errno: 5 (src/y.cpp,7)");

    // The override is reached through the base.
    const Exception& asBase = p;
    EXPECT_EQ(asBase.message(), "ReadBytes: read failed: errno: 5 (src/y.cpp,7)");
}

TEST(ExceptionTest, NullLocationIsAnAssertionFailureOfTheConstructor)
{
    // With both pointers null the failure names file_, which pins the order of the two checks.
    struct Case {
        const char* file;
        const char* function;
        const char* text;
    } cases[] = {
        {nullptr, "f", "assert failure: (file_)"},
        {"a.cpp", nullptr, "assert failure: (function_)"},
        {nullptr, nullptr, "assert failure: (file_)"},
    };
    for (const Case& c : cases) {
        // The constructor is expected to throw, so the delete is reached only if it does not, and
        // then frees the object.
        Exception* x = thrown([&] { delete new Exception("w", c.file, 1, c.function); });
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->what, c.text);
        EXPECT_EQ(x->function, "Exception");
        delete x;
    }
}

TEST(ExceptionTest, AssertMacroCarriesTheConditionText)
{
    // The variable's name is part of the test: the macro turns its condition into text, so
    // renaming it changes the expected message below.
    int* pProperty = nullptr;
    Exception* x = thrown([&] { ASSERT(pProperty); });
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->what, "assert failure: (pProperty)");
    EXPECT_NE(x->file.find("log_test.cpp"), std::string::npos);
    EXPECT_GT(x->line, 0);
    delete x;

    // A holding condition throws nothing.
    EXPECT_EQ(thrown([] { ASSERT(1 + 1 == 2); }), nullptr);
}

TEST_F(LogTest, WarningCheckLogsOneLineAtLevelOneAndGoesOn)
{
    globalLog.setVerbosity(MP4_LOG_ERROR);
    Log::setHandler(captureHandler);
    int numProperties = 0;
    // The next line must hold the WARNING that is expected to log. Anything put between the two,
    // even a comment, makes the expected number wrong.
    unsigned line = __LINE__ + 1;
    WARNING(numProperties == 0);
    WARNING(numProperties != 0);  // does not hold: nothing
    ASSERT_EQ(g_captured.size(), 1u);
    EXPECT_EQ(g_captured[0].level, MP4_LOG_ERROR);
    EXPECT_EQ(g_captured[0].format, "Warning (%s) in %s at line %u");
    // The path is compared in full, so this file has to be compiled under exactly this relative
    // name.
    EXPECT_EQ(g_captured[0].text, "Warning (numProperties == 0) in tests/src/util/log_test.cpp at line " + std::to_string(line));
}

// ---- Log levels and outputs ---------------------------------------------------------

TEST_F(LogTest, LevelsPrintUpToTheVerbosity)
{
    using Print = void (Log::*)(const char*, ...) const;
    // Pointers to members let one loop drive all the print methods. Each is paired with the level
    // its lines must carry.
    const struct {
        Print print;
        MP4LogLevel level;
    } prints[] = {
        {&Log::printError, MP4_LOG_ERROR},       {&Log::printWarning, MP4_LOG_WARNING},
        {&Log::printInfo, MP4_LOG_INFO},         {&Log::printVerbose1, MP4_LOG_VERBOSE1},
        {&Log::printVerbose2, MP4_LOG_VERBOSE2}, {&Log::printVerbose3, MP4_LOG_VERBOSE3},
        {&Log::printVerbose4, MP4_LOG_VERBOSE4},
    };
    Log::setHandler(captureHandler);
    // Every verbosity meets every method. At verbosity 3, for example, the error, warning and info
    // calls each give one line and the four verbose calls give none.
    for (int verbosity = 0; verbosity <= 7; verbosity++) {
        MP4SetLogVerbosity(MP4LogLevel(verbosity));
        for (const auto& p : prints) {
            g_captured.clear();
            (globalLog.*p.print)("n=%d", 5);
            if (p.level <= verbosity) {
                ASSERT_EQ(g_captured.size(), 1u) << "level " << p.level << " verbosity " << verbosity;
                EXPECT_EQ(g_captured[0].level, p.level);
                EXPECT_EQ(g_captured[0].text, "n=5");
            } else {
                EXPECT_TRUE(g_captured.empty()) << "level " << p.level << " verbosity " << verbosity;
            }
        }
    }
}

TEST_F(LogTest, VerbosityIsStoredAsGiven)
{
    // 9 and -3 lie outside the levels and must come back unchanged, not clamped. The getter and
    // the field have to agree.
    for (int v : {0, 1, 2, 7, 9, -3}) {
        MP4SetLogVerbosity(MP4LogLevel(v));
        EXPECT_EQ(int(MP4GetLogVerbosity()), v);
        EXPECT_EQ(int(globalLog.verbosity), v);
    }
    // A separate logger keeps its own verbosity; the handler is shared.
    Log other(MP4_LOG_VERBOSE4);
    // globalLog was left at -3 by the loop, so the line below can appear only if `other` goes by
    // its own level.
    EXPECT_EQ(other.verbosity, MP4_LOG_VERBOSE4);
    MP4SetLogHandler(captureHandler);
    other.printVerbose4("x");
    ASSERT_EQ(g_captured.size(), 1u);
}

TEST_F(LogTest, WithoutHandlerLinesGoToStandardOutput)
{
    // Level one is the lowest that prints anything: the error line shows and the warning gives an
    // empty string. The logger adds the newline itself, and an indent of 3 becomes three blanks.
    globalLog.setVerbosity(MP4_LOG_ERROR);
    EXPECT_EQ(stdoutOf([] { globalLog.printError("%s %u", "err", 3u); }), "err 3\n");
    EXPECT_EQ(stdoutOf([] { globalLog.printWarning("hidden"); }), "");
    EXPECT_EQ(stdoutOf([] { globalLog.dump(3, MP4_LOG_ERROR, "a=%d", 1); }), "   a=1\n");
    EXPECT_EQ(stdoutOf([] { globalLog.dump(0, MP4_LOG_ERROR, "b"); }), "b\n");

    // Once a handler is installed standard output stays silent; removing it
    // restores the lines.
    MP4SetLogHandler(captureHandler);
    // stdoutOf cannot be used here because it would remove the handler under test.
    testing::internal::CaptureStdout();
    globalLog.printError("to the handler");
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(g_captured.size(), 1u);
    EXPECT_EQ(g_captured[0].text, "to the handler");
    EXPECT_EQ(stdoutOf([] { globalLog.printError("back"); }), "back\n");
}

TEST_F(LogTest, HandlerGetsTheFormatUnchangedOrIndented)
{
    globalLog.setVerbosity(MP4_LOG_VERBOSE4);
    Log::setHandler(captureHandler);
    globalLog.printAtLevel(MP4_LOG_INFO, "%s-%d", "x", 9);
    // Indent 0 hands the format on as it is. The next call, with indent 4, must put its blanks
    // into the format itself, so the handler sees them there as well as in the text.
    globalLog.dump(0, MP4_LOG_VERBOSE2, "row %u", 4u);
    globalLog.dump(4, MP4_LOG_VERBOSE1, "box %s", "moov");
    ASSERT_EQ(g_captured.size(), 3u);
    EXPECT_EQ(g_captured[0].level, MP4_LOG_INFO);
    EXPECT_EQ(g_captured[0].format, "%s-%d");
    EXPECT_EQ(g_captured[0].text, "x-9");
    EXPECT_EQ(g_captured[1].level, MP4_LOG_VERBOSE2);
    EXPECT_EQ(g_captured[1].format, "row %u");
    EXPECT_EQ(g_captured[2].level, MP4_LOG_VERBOSE1);
    EXPECT_EQ(g_captured[2].format, "    box %s");
    EXPECT_EQ(g_captured[2].text, "    box moov");
}

TEST_F(LogTest, AssertionsFireBeforeTheLevelTest)
{
    globalLog.setVerbosity(MP4_LOG_NONE);  // nothing would print
    Log::setHandler(captureHandler);
    const char* none = nullptr;
    // Each call breaks a precondition, and the expected text names the check that fired. Where
    // level and format are both wrong, the level has to be the one reported.
    struct Case {
        std::string name;
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {"printAtLevel 0", [] { globalLog.printAtLevel(MP4_LOG_NONE, "x"); },
         "assert failure: (verbosity_ != MP4_LOG_NONE)"},
        {"vprintf null format", [&] { globalLog.printAtLevel(MP4_LOG_ERROR, none); }, "assert failure: (format)"},
        {"level checked before format", [&] { globalLog.printAtLevel(MP4_LOG_NONE, none); },
         "assert failure: (verbosity_ != MP4_LOG_NONE)"},
        {"dump level 0", [] { globalLog.dump(2, MP4_LOG_NONE, "x"); },
         "assert failure: (verbosity_ != MP4_LOG_NONE)"},
        {"dump null format", [&] { globalLog.dump(2, MP4_LOG_ERROR, none); }, "assert failure: (format)"},
        {"hexDump null bytes", [] { globalLog.hexDump(0, MP4_LOG_ERROR, nullptr, 3, "x"); },
         "assert failure: (pBytes || (numBytes == 0))"},
        {"hexDump null format",
         [&] {
             // A real byte with a count of 1 passes the bytes check, which leaves the null format
             // as the only thing wrong.
             uint8_t b = 0;
             globalLog.hexDump(0, MP4_LOG_ERROR, &b, 1, none);
         },
         "assert failure: (format)"},
    };
    for (auto& c : cases)
        EXPECT_EQ(thrownText(c.call), c.text) << c.name;
    // The empty-format check looks at the format itself, not at the text it makes.
    EXPECT_EQ(thrownText([] { globalLog.dump(0, MP4_LOG_ERROR, ""); }), "assert failure: (format[0] != '\\0')");
    // The format is "%s" and so not empty, although the text it makes is.
    EXPECT_EQ(thrown([] { globalLog.dump(0, MP4_LOG_ERROR, "%s", ""); }), nullptr);
    EXPECT_TRUE(g_captured.empty());
    // Null bytes with a count of 0 are fine and print nothing.
    EXPECT_EQ(thrown([] { globalLog.hexDump(0, MP4_LOG_ERROR, nullptr, 0, "x"); }), nullptr);
}

TEST_F(LogTest, VerbosityZeroSilencesDumpsToo)
{
    // All three calls below have valid arguments, so only the level can keep them quiet. The
    // output is read from standard output, where lines go without a handler.
    globalLog.setVerbosity(MP4_LOG_NONE);
    uint8_t bytes[4] = {1, 2, 3, 4};
    std::string out = stdoutOf([&] {
        globalLog.printError("e");
        globalLog.dump(1, MP4_LOG_ERROR, "d");
        globalLog.hexDump(0, MP4_LOG_ERROR, bytes, 4, "h");
    });
    EXPECT_EQ(out, "");
}

TEST_F(LogTest, PrintExceptionLogsItsMessageAtLevelOne)
{
    globalLog.setVerbosity(MP4_LOG_ERROR);
    Log::setHandler(captureHandler);
    PlatformException x("illegal array index: 5 of 3", 34, "src/util/array.h", 60, "operator[]");
    globalLog.printException(x);
    ASSERT_EQ(g_captured.size(), 1u);
    EXPECT_EQ(g_captured[0].level, MP4_LOG_ERROR);
    // The message travels as an argument and not as the format, so a percent sign inside it could
    // not be taken for a conversion.
    EXPECT_EQ(g_captured[0].format, "%s");
    EXPECT_EQ(g_captured[0].text, "operator[]: illegal array index: 5 of 3: errno: 34 (src/util/array.h,60)");
}

// ---- Hex dumps -------------------------------------------------------------------

namespace {

// The lines of one hex dump at level 5, made by `dump`.
template <typename Dump>
std::vector<std::string> dumpLines(Dump&& dump)
{
    // Starts from an empty list, so one test can dump several times. The handler and the verbosity
    // stay set afterwards, and the fixture's TearDown resets them.
    g_captured.clear();
    Log::setHandler(captureHandler);
    globalLog.setVerbosity(MP4_LOG_VERBOSE4);
    dump();
    std::vector<std::string> lines;
    // Each handler call counts as one line of the dump, and each must arrive at the level asked
    // for with "%s" as its format.
    for (const auto& c : g_captured) {
        EXPECT_EQ(c.level, MP4_LOG_VERBOSE2);
        EXPECT_EQ(c.format, "%s");
        lines.push_back(c.text);
    }
    return lines;
}

// The text goes in as a "%s" argument, so its characters are never read as conversions. An empty
// vector gives a count of 0, for which the logger accepts even a null pointer.
std::vector<std::string> hexLines(uint8_t indent, const std::vector<uint8_t>& bytes, const std::string& text)
{
    return dumpLines([&] {
        globalLog.hexDump(indent, MP4_LOG_VERBOSE2, bytes.data(), uint32_t(bytes.size()), "%s", text.c_str());
    });
}

// Values wrap after 0xFF because of the cast to one byte.
std::vector<uint8_t> sequence(size_t n, uint8_t first)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = uint8_t(first + i);
    return v;
}

}  // namespace

TEST_F(LogTest, HexDumpLayout)
{
    // 20 bytes "ABCDEFGHIJKLMNOPQRST": a full line, then four bytes padded out.
    auto lines = hexLines(0, sequence(20, 'A'), "tag");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "tag:00000000: 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 ABCDEFGHIJKLMNOP");
    // A byte takes three columns, two digits and a blank. Twelve bytes are missing from this line,
    // so 12 * 3 = 36 blanks keep the text column in place.
    EXPECT_EQ(lines[1], "tag:00000010: 51 52 53 54 " + std::string(36, ' ') + "QRST");

    // 16 bytes: one line. 17 bytes: the second line has one group and 15 pads.
    EXPECT_EQ(hexLines(0, sequence(16, 0), "p").size(), 1u);
    lines = hexLines(0, sequence(17, 0x30), "p");
    ASSERT_EQ(lines.size(), 2u);
    // The 17th byte is 0x30 + 16 = 0x40, which is "@". Fifteen missing bytes make 45 blanks.
    EXPECT_EQ(lines[1], "p:00000010: 40 " + std::string(45, ' ') + "@");

    // Bytes that are not printable show as dots; upper nibbles in lower case.
    lines = hexLines(0, {0x00, 0x7f, 0xff, 0x0a, 'z'}, "x");
    ASSERT_EQ(lines.size(), 1u);
    // Eleven missing bytes make 33 blanks. 0x7f is a control character and shows as a dot like the
    // others; only "z" is printable.
    EXPECT_EQ(lines[0], "x:00000000: 00 7f ff 0a 7a " + std::string(33, ' ') + "....z");

    // No bytes, no lines.
    EXPECT_TRUE(hexLines(0, {}, "tag").empty());
}

TEST_F(LogTest, HexDumpPrefix)
{
    // Indent and an empty text: only blanks before the colon.
    uint8_t ab = 0xAB;
    auto lines = dumpLines([&] { globalLog.hexDump(2, MP4_LOG_VERBOSE2, &ab, 1, ""); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "  :00000000: ab " + std::string(45, ' ') + ".");

    // Neither indent nor text: the line starts with the colon.
    lines = dumpLines([&] { globalLog.hexDump(0, MP4_LOG_VERBOSE2, &ab, 1, ""); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 10), ":00000000:");

    // Indent and text, formatted with the caller's values.
    lines = dumpLines([&] { globalLog.hexDump(3, MP4_LOG_VERBOSE2, &ab, 1, "box %s", "moov"); });
    ASSERT_EQ(lines.size(), 1u);
    // 21 characters: three blanks, the eight of "box moov", a colon, eight offset digits and
    // another colon.
    EXPECT_EQ(lines[0].substr(0, 21), "   box moov:00000000:");

    // The formatted text is cut to 254 characters.
    std::string longText(400, 'q');
    lines = hexLines(5, {1}, longText);
    ASSERT_EQ(lines.size(), 1u);
    // The indent does not count towards the limit: five blanks, then 254 letters, and the colon
    // directly after the last one.
    EXPECT_EQ(lines[0].substr(0, 5 + 254 + 1), std::string(5, ' ') + std::string(254, 'q') + ":");
}

TEST_F(LogTest, HexDumpOffsetsCountOnPastSixteenLines)
{
    auto lines = hexLines(0, std::vector<uint8_t>(16 * 17 + 1, 0x2e), "o");
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[16].substr(0, 11), "o:00000100:");
    EXPECT_EQ(lines[17].substr(0, 11), "o:00000110:");
}

// ---- Memory ---------------------------------------------------------------------------

TEST(MemoryTest, ZeroSizesGiveNullWithoutFailing)
{
    EXPECT_EQ(MP4Malloc(0), nullptr);
    EXPECT_EQ(MP4Realloc(nullptr, 0), nullptr);
    MP4ReleaseMemory(nullptr);

    void* p = MP4Malloc(10);
    ASSERT_NE(p, nullptr);
    std::memset(p, 7, 10);
    // Growing may move the block, so only the returned pointer is used from here on. Byte 9 is the
    // last one set before and must still hold 7.
    p = MP4Realloc(p, 1000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(p)[9], 7);
    MP4ReleaseMemory(p);
}

TEST(MemoryTest, FailedAllocationsThrowMallocFailed)
{
    // Half the address range is more than the allocator can supply, so the request fails without
    // using up memory.
    size_t huge = SIZE_MAX / 2;
    Exception* x = thrown([&] { MP4Malloc(huge); });
    ASSERT_NE(x, nullptr);
    // `px` is the same object as `x` seen as its derived type, null if a plain Exception was
    // thrown. Only `x` is deleted.
    auto* px = dynamic_cast<PlatformException*>(x);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px->what, "malloc failed");
    EXPECT_EQ(px->function, "MP4Malloc");
    EXPECT_EQ(px->errnum, ENOMEM);
    delete x;

    // A failed growth leaves the old block as it was.
    char* block = static_cast<char*>(MP4Malloc(4));
    // Four bytes take in the closing zero, which the string comparison at the end relies on.
    std::memcpy(block, "abc", 4);
    x = thrown([&] { MP4Realloc(block, huge); });
    ASSERT_NE(x, nullptr);
    px = dynamic_cast<PlatformException*>(x);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px->what, "malloc failed");
    EXPECT_EQ(px->function, "MP4Realloc");
    delete x;
    // After a failed realloc the old block is still valid and still owned by the caller, so it is
    // read here and then released.
    EXPECT_STREQ(block, "abc");
    MP4ReleaseMemory(block);
}
