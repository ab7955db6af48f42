/*
 * Turns loosely typed tag values into bounded integers. A number in a QVariant is converted
 * according to its own type, anything else through its text. The text parsers share one digit
 * reader that saturates instead of wrapping round. Only parseIndexAndTotal reports unreadable
 * input; integerValueOf and integerValueOfText answer 0 for it.
 */
#include "framework/model/KRTagValues.h"

#include <algorithm>
#include <limits>

bool isNumberValue(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The digits from `at` on, saturating at `limit`; `at` moves past them.
quint64 readDigits(const QString& text, qsizetype& at, quint64 limit)
{
    quint64 value = 0;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        const quint64 digit = quint64(text[at].unicode() - '0');
        // The test comes before the multiplication, so nothing overflows. With limit 65535 and
        // 6553 read so far, a 5 still fits, since (65535 - 5) / 10 is 6553, and gives 65535; a 6
        // lowers the quotient to 6552 and the limit is taken. Later digits are still consumed.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    return value;
}

}  // namespace

qint64 integerValueOfText(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    constexpr quint64 max = quint64(std::numeric_limits<qint64>::max());
    // The limit is max + 1 because the negative range reaches one further. That magnitude becomes
    // min directly, as negating it as a qint64 would overflow.
    const quint64 magnitude = readDigits(text, i, max + 1);
    if (negative)
        return magnitude > max ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return qint64(std::min(magnitude, max));
}

qint64 integerValueOf(const QVariant& value)
{
    if (isNumberValue(value)) {
        if (value.metaType().id() == QMetaType::ULongLong || value.metaType().id() == QMetaType::ULong)
            return qint64(std::min<quint64>(value.toULongLong(), quint64(std::numeric_limits<qint64>::max())));
        if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float) {
            const double d = value.toDouble();
            // Only NaN differs from itself. The clamp would let it through, and casting it to an
            // integer is undefined.
            if (!(d == d))
                return 0;
            // The bounds lie just inside the 64-bit range, so the cast is defined for infinities
            // too.
            return qint64(std::clamp(d, -9.2e18, 9.2e18));
        }
        return value.toLongLong();
    }
    return integerValueOfText(value.toString());
}

int32_t clampToInt32(qint64 value)
{
    return int32_t(std::clamp<qint64>(value, std::numeric_limits<int32_t>::min(),
                                      std::numeric_limits<int32_t>::max()));
}

bool parseIndexAndTotal(const QString& text, uint16_t* index, uint16_t* total)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    if (i == text.size() || !isDigit(text[i]))
        return false;
    *index = uint16_t(readDigits(text, i, 65535));
    *total = 0;
    const qsizetype runStart = i;
    while (i < text.size() && (text[i] == QLatin1Char('/') || text[i] == QLatin1Char('-') || text[i] == QLatin1Char(' ')))
        ++i;
    if (i == runStart)
        return true;
    while (i < text.size() && text[i].isSpace())
        ++i;
    // "3/x" is accepted with total 0.
    if (i < text.size() && isDigit(text[i]))
        *total = uint16_t(readDigits(text, i, 65535));
    return true;
}
