/*
 * Reads digits by hand in one pass: the 64-bit reader walks over blanks, sign and digits and stops
 * at the ends of its range instead of wrapping, and the 32-bit reader narrows that result.
 */
#include "app/common/VNTextValues.h"

#include <limits>

int64_t longLongValueOfText(const QString& text)
{
    qsizetype at = 0;
    while (at < text.size() && text[at].isSpace())
        at++;
    bool negative = false;
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) {
        negative = text[at] == u'-';
        at++;
    }
    // Accumulated as a negative number, which holds the 64-bit minimum too.
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    bool clamped = false;
    for (; at < text.size(); at++) {
        const char16_t c = text[at].unicode();
        if (c < u'0' || c > u'9')
            break;
        const int digit = int(c - u'0');
        // Both tests come before the step, so nothing overflows: with -922337203685477580 held, a
        // digit 8 still gives the minimum exactly, while a 9 clamps.
        if (!clamped && (value < kMin / 10 || value * 10 < kMin + digit))
            clamped = true;
        if (!clamped)
            value = value * 10 - digit;
    }
    if (clamped)
        return negative ? kMin : std::numeric_limits<int64_t>::max();
    if (negative)
        return value;
    // Without a minus sign, 9223372036854775808 is held as the minimum, which has no positive
    // counterpart to negate to.
    return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

int32_t intValueOfText(const QString& text)
{
    const int64_t value = longLongValueOfText(text);
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}
