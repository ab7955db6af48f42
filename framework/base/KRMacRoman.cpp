/*
 * Converts text to and from Mac OS Roman with one table for the upper 128 bytes, read by index
 * when decoding and searched by value when encoding. Track names build on both directions: writing
 * tries Mac OS Roman and falls back to UTF-8, and reading tries UTF-8 and falls back to Mac OS
 * Roman. The reading order matters, because every byte string decodes as Mac OS Roman, so that
 * attempt could never signal a failure.
 */
#include "framework/base/KRMacRoman.h"

#include <QStringDecoder>
#include <array>

namespace {

// Unicode of the bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 0x80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 0x88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 0x90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 0x98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // 0xA0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // 0xA8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // 0xB0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,  // 0xB8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // 0xC0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // 0xC8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // 0xD0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,  // 0xD8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // 0xE0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // 0xE8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // 0xF0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // 0xF8
};

// The cast is needed because char may be signed, in which case no value would compare as 0x80 or
// more.
bool hasByteAbove127(const QByteArray& bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

}  // namespace

QString macRomanToString(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text.append(byte < 0x80 ? QChar(byte) : QChar(kHighHalf[byte - 0x80]));
    }
    return text;
}

std::optional<QByteArray> stringToMacRoman(const QString& text)
{
    // Composing first lets an accented letter match a single table entry: 'e' followed by U+0301
    // becomes U+00E9, found at index 14 and stored as 0x8E.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    QByteArray bytes;
    bytes.reserve(composed.size());
    for (QChar ch : composed) {
        const char16_t unit = ch.unicode();
        if (unit < 0x80) {
            bytes.append(char(unit));
            continue;
        }
        int found = -1;
        for (size_t i = 0; i < kHighHalf.size(); i++) {
            if (kHighHalf[i] == unit) {
                found = int(i);
                break;
            }
        }
        // One character without a match rejects the whole text, so a caller never gets a partly
        // converted name. Empty text is a success with no bytes.
        if (found < 0)
            return std::nullopt;  // surrogate halves land here too
        bytes.append(char(0x80 + found));
    }
    return bytes;
}

QByteArray encodeTrackName(const QString& name)
{
    if (std::optional<QByteArray> roman = stringToMacRoman(name))
        return *roman;
    return name.toUtf8();
}

QString decodeTrackName(const QByteArray& bytes)
{
    if (hasByteAbove127(bytes)) {
        // Stateless makes a sequence cut off at the end count as an error instead of being held
        // for a later call.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // Storing into a QString runs the conversion here, which must happen before hasError is
        // asked. A lone 0x8E is not valid UTF-8, so it goes on to Mac OS Roman and reads as
        // U+00E9.
        QString text = utf8.decode(bytes);
        if (!utf8.hasError())
            return text;
    }
    return macRomanToString(bytes);
}
