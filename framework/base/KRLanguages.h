// The language table: English language names with their ISO 639-1, ISO 639-2
// (terminology and bibliographic) and QuickTime codes. Tracks store the
// English name. Every lookup answers a row, row 0 ("Unknown", "und",
// QuickTime 32767) when nothing matches.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

struct KRLanguage {
    const char* englishName;  // UTF-8, unique
    const char* iso6391;      // two letters, or empty
    const char* iso6392;      // the terminology code, unique
    const char* iso6392B;     // the bibliographic code where it differs, else empty
    uint16_t quickTimeCode;   // 65535 where there is none
};

inline constexpr uint16_t KRNoQuickTimeCode = 65535;

// The number of rows (without the end row) and the row at an index; an index
// outside the table gives row 0.
size_t languageTableCount();
const KRLanguage& languageAt(size_t index);

// The first row whose ISO 639-1 code equals the first two characters of the
// code, lower-cased.
const KRLanguage& languageByIso6391(const char* code);
// The same, with the two characters in the low 16 bits (first character in
// the high byte of them).
const KRLanguage& languageByPackedIso6391(int32_t code);
// The first row whose ISO 639-2 code, or else whose bibliographic code,
// equals the first three characters of the code, lower-cased.
const KRLanguage& languageByIso6392(const char* code);
// The first row with that QuickTime code. 65535 (no code) gives row 0.
const KRLanguage& languageByQuickTimeCode(uint16_t code);
// The first row with exactly that English name (case-sensitive).
const KRLanguage& languageByEnglishName(const QString& name);

// A big-endian 16-bit value at the start of the bytes; 0 when fewer than two.
uint16_t readBigEndian16(const QByteArray& bytes);

// The shared list of language names for the interface.
class VNLanguages {
public:
    static VNLanguages& defaultManager();

    // All English names: the common languages first ("Unknown", "English",
    // "French", ...), then the others in table order. Built afresh each call.
    QStringList languages() const;

    // The ISO 639-1 code of the row with exactly that name, an empty string for
    // a row without one, and a null string for a name not in the table.
    static QString iso6391CodeFor(const QString& name);

private:
    VNLanguages() = default;
};
