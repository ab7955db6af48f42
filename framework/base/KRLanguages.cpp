/*
 * Looks up rows of the generated language table by code or name, and builds the name list for the
 * interface. Each search is a linear scan from row 0 that stops at the first match, so table order
 * decides between rows that share a code. The lookups that return a reference fall back to row 0,
 * while the internal row search answers null, which lets a caller tell a missing name from a found
 * one.
 */
#include "framework/base/KRLanguages.h"

#include <QByteArray>
#include <QSet>
#include <cstring>
#include <string>

#include "framework/base/KRGeneratedTables.h"

namespace {

// Changes ASCII letters only, so the result does not depend on the process locale as tolower
// would.
char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The first `length` characters of `code`, lower-cased; shorter when the
// code ends earlier.
std::string lowered(const char* code, size_t length)
{
    // A null code gives an empty key, and the loop stops at the terminator, so a short code is not
    // read past its end. With length 2, "EN-us" becomes "en".
    std::string out;
    for (size_t i = 0; code && i < length && code[i] != '\0'; ++i)
        out.push_back(lowerAscii(code[i]));
    return out;
}

// The first row that matches, or null.
template <typename Match>
const KRLanguage* findRow(Match match)
{
    // The bound leaves out the end row, whose null name would otherwise reach strcmp in rowNamed.
    for (size_t i = 0; i < krtables::languageCount; ++i) {
        if (match(krtables::languages[i]))
            return &krtables::languages[i];
    }
    return nullptr;
}

template <typename Match>
const KRLanguage& firstRow(Match match)
{
    const KRLanguage* row = findRow(match);
    return row ? *row : krtables::languages[0];
}

const KRLanguage* rowNamed(const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    return findRow([&](const KRLanguage& row) { return std::strcmp(row.englishName, utf8.constData()) == 0; });
}

}  // namespace

size_t languageTableCount()
{
    return krtables::languageCount;
}

const KRLanguage& languageAt(size_t index)
{
    return index < krtables::languageCount ? krtables::languages[index] : krtables::languages[0];
}

const KRLanguage& languageByIso6391(const char* code)
{
    const std::string key = lowered(code, 2);
    return firstRow([&](const KRLanguage& row) { return key == row.iso6391; });
}

const KRLanguage& languageByPackedIso6391(int32_t code)
{
    // The upper 16 bits are ignored: 0x656E gives 'e' (0x65) and 'n' (0x6E). The third char
    // terminates the string for the lookup.
    const char chars[3] = {static_cast<char>((code >> 8) & 0xFF), static_cast<char>(code & 0xFF), 0};
    return languageByIso6391(chars);
}

const KRLanguage& languageByIso6392(const char* code)
{
    const std::string key = lowered(code, 3);
    return firstRow([&](const KRLanguage& row) {
        // The check for an empty bibliographic code keeps an empty key from matching a row merely
        // because it has no such code.
        return key == row.iso6392 || (row.iso6392B[0] != '\0' && key == row.iso6392B);
    });
}

const KRLanguage& languageByQuickTimeCode(uint16_t code)
{
    if (code == KRNoQuickTimeCode)
        return krtables::languages[0];
    return firstRow([&](const KRLanguage& row) { return row.quickTimeCode == code; });
}

const KRLanguage& languageByEnglishName(const QString& name)
{
    const KRLanguage* row = rowNamed(name);
    return row ? *row : krtables::languages[0];
}

uint16_t readBigEndian16(const QByteArray& bytes)
{
    if (bytes.size() < 2)
        return 0;
    // The casts to unsigned stop sign extension: bytes 0x01 0x80 give 0x0180, where a signed 0x80
    // would set all the upper bits.
    return static_cast<uint16_t>((static_cast<uint8_t>(bytes[0]) << 8) | static_cast<uint8_t>(bytes[1]));
}

VNLanguages& VNLanguages::defaultManager()
{
    // A function-local static is created once, safely across threads.
    static VNLanguages shared;
    return shared;
}

QStringList VNLanguages::languages() const
{
    QStringList names;
    // Remembers the names already listed, so that the pass over the whole table does not add them
    // twice.
    QSet<QString> common;
    for (size_t i = 0; i < krtables::commonLanguageCount; ++i) {
        const QString name = QString::fromUtf8(krtables::commonLanguages[i]);
        names.append(name);
        common.insert(name);
    }
    for (size_t i = 0; i < krtables::languageCount; ++i) {
        const QString name = QString::fromUtf8(krtables::languages[i].englishName);
        if (!common.contains(name))
            names.append(name);
    }
    return names;
}

QString VNLanguages::iso6391CodeFor(const QString& name)
{
    const KRLanguage* row = rowNamed(name);
    if (!row)
        return QString();
    return QString::fromLatin1(row->iso6391);
}
