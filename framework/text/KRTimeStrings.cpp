/*
 * Converts between counts of time units and clock text. Both formatters let splitTime divide a
 * time into clock fields and a remainder, and differ only in how they scale that remainder. The
 * parser goes the other way, reading up to four fields through readNumber and adding up whatever
 * it got.
 */
#include "framework/text/KRTimeStrings.h"

#include <algorithm>

namespace {

struct ClockParts {
    long long hours = 0;
    long long minutes = 0;
    long long seconds = 0;
    int64_t remainder = 0;  // below one second, in the time scale
};

// A time scale of 0 or less has no seconds to count; such a time shows as 0.
ClockParts splitTime(int64_t time, int32_t timeScale)
{
    ClockParts parts;
    if (timeScale <= 0)
        return parts;
    // With a scale of 1000, time 5025500 gives 5025 seconds and remainder 500, hence 1 hour, 23
    // minutes (83 % 60) and 45 seconds.
    const int64_t seconds = time / timeScale;
    parts.remainder = time % timeScale;
    parts.hours = seconds / 3600;
    parts.minutes = (seconds / 60) % 60;
    parts.seconds = seconds % 60;
    return parts;
}

// Reads up to `maxDigits` decimal digits at `pos`; false when there is none.
bool readNumber(const QString& text, qsizetype& pos, int maxDigits, uint64_t& value)
{
    value = 0;
    int digits = 0;
    while (pos < text.size() && digits < maxDigits && text[pos] >= u'0' && text[pos] <= u'9') {
        // Capping at UINT32_MAX on each digit keeps the next value * 10 and the caller's hours *
        // 3600 within 64 bits; 9999999999 reads as 4294967295.
        value = std::min<uint64_t>(value * 10 + (text[pos].unicode() - u'0'), UINT32_MAX);
        ++pos;
        ++digits;
    }
    return digits > 0;
}

}  // namespace

QString subtitleTimestampString(int64_t time, int32_t timeScale, char separator)
{
    const ClockParts parts = splitTime(time, timeScale);
    int milliseconds = 0;
    if (timeScale > 0) {
        const float perMillisecond = static_cast<float>(timeScale) / 1000.0f;
        // Single-precision rounding must not push the last remainder to 1000.
        milliseconds = std::min(999, static_cast<int>(static_cast<float>(parts.remainder) / perMillisecond));
    }
    return QString::asprintf("%02lld:%02lld:%02lld%c%03d", parts.hours, parts.minutes,
                             parts.seconds, separator, milliseconds);
}

QString clockTimeString(int64_t time, int32_t timeScale)
{
    const ClockParts parts = splitTime(time, timeScale);
    // The remainder is below the scale, so the result stays under 100, and it is cut, not rounded:
    // 999 of 1000 shows as 99.
    const long long hundredths = timeScale > 0 ? parts.remainder * 100 / timeScale : 0;
    return QString::asprintf("%lld:%02lld:%02lld:%02lld", parts.hours, parts.minutes,
                             parts.seconds, hundredths);
}

uint64_t parseClockTime(const QString& text, uint64_t timeScale)
{
    uint64_t fields[4] = {0, 0, 0, 0};
    qsizetype pos = 0;
    while (pos < text.size() && text[pos].isSpace())
        ++pos;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != u':')
                break;
            ++pos;
        }
        // Digits beyond the limit stay unread and end the parse at the next colon check: "1:234"
        // gives 1 hour and 23 minutes.
        if (!readNumber(text, pos, i == 0 ? 10 : 2, fields[i]))
            break;
    }
    const uint64_t wholeSeconds = fields[0] * 3600 + fields[1] * 60 + fields[2];
    // Hundredths are multiplied before dividing, as 50 / 100 alone would be 0. At scale 600,
    // "1:02:03:50" gives 3723 * 600 + 300 = 2234100.
    return timeScale * wholeSeconds + fields[3] * timeScale / 100;
}
