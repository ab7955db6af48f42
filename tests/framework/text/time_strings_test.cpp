// Subtitle timestamps and clock strings, formatted and parsed.
#include <gtest/gtest.h>

#include "framework/text/KRTimeStrings.h"

namespace {

// Checks the conversions between media time, a count of ticks in a given time scale, and two text
// forms: subtitle timestamps with milliseconds and clock strings with hundredths. Times in the
// scale 1000 are built with ms(), so 1:02:03.456 becomes 3723456. The last test feeds formatted
// clock strings back to the parser.
constexpr int64_t ms(int64_t h, int64_t m, int64_t s, int64_t milli)
{
    return ((h * 60 + m) * 60 + s) * 1000 + milli;
}

TEST(TimeStrings, SubtitleTimestamps)
{
    struct Case {
        int64_t time;
        int32_t scale;
        char separator;
        const char* text;
    } const cases[] = {
        {ms(1, 2, 3, 456), 1000, '.', "01:02:03.456"},
        {ms(1, 2, 3, 456), 1000, ',', "01:02:03,456"},
        {0, 1000, ',', "00:00:00,000"},
        {ms(25, 1, 1, 1), 1000, ',', "25:01:01,001"},    // hours run on past 24
        {ms(123, 0, 0, 0), 1000, ',', "123:00:00,000"},
        {90000 * 61 + 40500, 90000, ',', "00:01:01,450"},  // 90 kHz
        {48000 * 2 + 47999, 48000, '.', "00:00:02.999"},
        {600 * 5 + 599, 600, '.', "00:00:05.998"},         // 599/0.6 in single precision
        {12345, 0, ',', "00:00:00,000"},                   // no time scale: no time
    };
    // Fractions are cut, not rounded: 47999 of 48000 ticks are 999.98 ms and must print as 999,
    // where rounding would carry into the next second.
    for (const auto& c : cases)
        EXPECT_EQ(subtitleTimestampString(c.time, c.scale, c.separator), c.text) << c.time << "/" << c.scale;
}

TEST(TimeStrings, ClockStrings)
{
    struct Case {
        int64_t time;
        int32_t scale;
        const char* text;
    } const cases[] = {
        {ms(1, 2, 3, 450), 1000, "1:02:03:45"},
        {ms(0, 0, 59, 999), 1000, "0:00:59:99"},
        {ms(30, 0, 0, 0), 1000, "30:00:00:00"},  // no wrap at 24
        {600 * 3661 + 300, 600, "1:01:01:50"},   // hundredths in any time scale
        {5, 0, "0:00:00:00"},
    };
    // The hundredths are cut as well, so 59.999 s stays 59:99 and does not become a full minute.
    for (const auto& c : cases)
        EXPECT_EQ(clockTimeString(c.time, c.scale), c.text) << c.time << "/" << c.scale;
}

TEST(TimeStrings, ParsesClockStrings)
{
    // The scale turns hundredths into ticks: 45 hundredths at 600 are 45 * 600 / 100 = 270. In
    // "0:123:00:00" the minutes take "12", and the "3" found where a colon is due ends the
    // reading.
    struct Case {
        const char* text;
        uint64_t scale;
        uint64_t time;
    } const cases[] = {
        {"1:02:03:45", 1000, ms(1, 2, 3, 450)},
        {"30:00:00:00", 1000, ms(30, 0, 0, 0)},
        {"1:02:03:45", 600, 600 * 3723 + 270},
        {"1:02", 1000, ms(1, 2, 0, 0)},             // missing fields count as 0
        {"1:xx:03:45", 1000, ms(1, 0, 0, 0)},       // reading stops at the first bad field
        {"0:123:00:00", 1000, ms(0, 12, 0, 0)},     // two digits at most
        {"", 1000, 0},
        {"garbage", 1000, 0},
        {" 2:00:00:00", 1000, ms(2, 0, 0, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseClockTime(QString::fromLatin1(c.text), c.scale), c.time) << c.text;
}

TEST(TimeStrings, ClockStringsRoundTrip)
{
    // The text keeps hundredths only, so these times are multiples of 10 ms; 456 ms would come
    // back as 450.
    for (int64_t t : {int64_t(0), ms(0, 0, 1, 10), ms(1, 2, 3, 450), ms(99, 59, 59, 990)})
        EXPECT_EQ(parseClockTime(clockTimeString(t, 1000), 1000), static_cast<uint64_t>(t));
}

}  // namespace
