// The language table and its lookups, checked against Debian's iso-codes data.
#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "framework/base/KRLanguages.h"

namespace {

// Checks the language table from three sides: its own consistency, its agreement with the
// installed iso-codes data, and the lookups that lead into it. Lookups return a row in every case,
// and a miss gives the "Unknown" row, so results can be compared by name without a null check.
// This helper turns a row's UTF-8 name into a QString for those comparisons. The last tests cover
// VNLanguages, which offers the names in an order of its own and maps a name to its two-letter
// code.
QString name(const KRLanguage& row)
{
    return QString::fromUtf8(row.englishName);
}

// Gives an empty array when the file cannot be opened, does not parse or lacks the key, because
// Qt's JSON accessors fall back to empty values. The caller needs just one check for all of these.
QJsonArray isoCodes(const char* file, const char* key)
{
    QFile f(QStringLiteral("/usr/share/iso-codes/json/") + QLatin1String(file));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object().value(QLatin1String(key)).toArray();
}

TEST(LanguageTable, HasItsRowsWithUniqueNamesAndCodes)
{
    ASSERT_EQ(languageTableCount(), 482u);
    EXPECT_EQ(name(languageAt(0)), "Unknown");
    EXPECT_STREQ(languageAt(0).iso6392, "und");
    EXPECT_EQ(languageAt(0).quickTimeCode, 32767);
    // Sets drop duplicates, so their sizes match the row count only if no name or code occurs
    // twice.
    QSet<QString> names, codes;
    int iso1 = 0, bibliographic = 0, quickTime = 0;
    for (size_t i = 0; i < languageTableCount(); ++i) {
        const KRLanguage& row = languageAt(i);
        names.insert(name(row));
        codes.insert(QLatin1String(row.iso6392));
        // Each comparison adds 0 or 1; an empty string marks a row without that code.
        iso1 += row.iso6391[0] != '\0';
        bibliographic += row.iso6392B[0] != '\0';
        quickTime += row.quickTimeCode != KRNoQuickTimeCode;
        // Row 0, "Unknown", stands outside the alphabetical order, so the first pair compared is
        // rows 1 and 2. The strict comparison of lower-cased names also refuses two that differ
        // only in case.
        if (i > 1) {
            EXPECT_LT(name(languageAt(i - 1)).toLower(), name(row).toLower()) << i;
        }
    }
    EXPECT_EQ(names.size(), 482);
    EXPECT_EQ(codes.size(), 482);
    EXPECT_EQ(iso1, 184);
    EXPECT_EQ(bibliographic, 20);
    EXPECT_EQ(quickTime, 108);
}

TEST(LanguageTable, AgreesWithIsoCodes)
{
    const QJsonArray part2 = isoCodes("iso_639-2.json", "639-2");
    const QJsonArray part3 = isoCodes("iso_639-3.json", "639-3");
    if (part2.isEmpty() || part3.isEmpty())
        GTEST_SKIP() << "Debian's iso-codes data is not installed";
    QHash<QString, QJsonObject> byCode2, byCode3;
    for (const auto& v : part2)
        byCode2.insert(v.toObject().value("alpha_3").toString(), v.toObject());
    for (const auto& v : part3)
        byCode3.insert(v.toObject().value("alpha_3").toString(), v.toObject());

    int checked = 0;
    for (size_t i = 0; i < languageTableCount(); ++i) {
        const KRLanguage& row = languageAt(i);
        const QString code = QLatin1String(row.iso6392);
        if (byCode2.contains(code)) {
            const QJsonObject iso = byCode2.value(code);
            // A field missing from the JSON reads as an empty string, which must match an empty
            // code in the row. A code that the table has but the standard lacks therefore fails
            // too.
            EXPECT_EQ(iso.value("alpha_2").toString(), QLatin1String(row.iso6391)) << name(row).toStdString();
            EXPECT_EQ(iso.value("bibliographic").toString(), QLatin1String(row.iso6392B))
                << name(row).toStdString();
            ++checked;
        }
        // ISO 639-3 shares the individual languages' codes and two-letter codes.
        if (byCode3.contains(code)) {
            EXPECT_EQ(byCode3.value(code).value("alpha_2").toString(), QLatin1String(row.iso6391))
                << name(row).toStdString();
        }
    }
    // Rows whose code is not in ISO 639-2 are passed over silently above, so this count proves
    // that nearly all of the 482 were really compared.
    EXPECT_GT(checked, 470);
    // Every two-letter code of ISO 639-2 has its row.
    for (const auto& v : part2) {
        const QString alpha2 = v.toObject().value("alpha_2").toString();
        if (!alpha2.isEmpty()) {
            EXPECT_STREQ(languageByIso6391(alpha2.toLatin1().constData()).iso6392,
                         v.toObject().value("alpha_3").toString().toLatin1().constData());
        }
    }
}

// The row is filled in by calling the lookup while the table is built, so all lookups have run
// before the first comparison.
struct LookupCase {
    const char* what;
    const KRLanguage& row;
    const char* expected;
};

// The three-letter lookup accepts both code variants, ignores case and compares three characters,
// so "engXX" finds English but "en" finds nothing. Names, in contrast, must match exactly. The
// packed form holds the first letter in the high byte: 'd' and 'e' give 0x6465. 65535, marked as
// no code, must not match one of the rows that have no QuickTime code.
TEST(LanguageTable, Lookups)
{
    const LookupCase cases[] = {
        {"639-2 ger", languageByIso6392("ger"), "German"},
        {"639-2 deu", languageByIso6392("deu"), "German"},
        {"639-2/B fre", languageByIso6392("fre"), "French"},
        {"639-2 FRA upper case", languageByIso6392("FRA"), "French"},
        {"639-2 und", languageByIso6392("und"), "Unknown"},
        {"639-2 xyz", languageByIso6392("xyz"), "Unknown"},
        {"639-2 longer text, three compared", languageByIso6392("engXX"), "English"},
        {"639-2 short", languageByIso6392("en"), "Unknown"},
        {"639-2 null", languageByIso6392(nullptr), "Unknown"},
        {"639-1 EN", languageByIso6391("EN"), "English"},
        {"639-1 two compared", languageByIso6391("frx"), "French"},
        {"639-1 empty", languageByIso6391(""), "Unknown"},
        {"639-1 unknown", languageByIso6391("qq"), "Unknown"},
        {"639-1 null", languageByIso6391(nullptr), "Unknown"},
        {"packed 639-1", languageByPackedIso6391(('d' << 8) | 'e'), "German"},
        {"QuickTime 0", languageByQuickTimeCode(0), "English"},
        {"QuickTime 32767", languageByQuickTimeCode(32767), "Unknown"},
        {"QuickTime 28 (none)", languageByQuickTimeCode(28), "Unknown"},
        {"QuickTime 65535 (no code)", languageByQuickTimeCode(65535), "Unknown"},
        {"QuickTime 147", languageByQuickTimeCode(147), "Tonga (Tonga Islands)"},
        {"name", languageByEnglishName("Māori"), "Māori"},
        {"name, lower case", languageByEnglishName("english"), "Unknown"},
        {"name, unknown", languageByEnglishName("Klingonese"), "Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(name(c.row), QString::fromUtf8(c.expected)) << c.what;
    EXPECT_STREQ(languageByEnglishName("Modern Greek").iso6392B, "gre");
    EXPECT_STREQ(languageByEnglishName("Sinhalese, Sinhala").iso6391, "si");
}

TEST(VNLanguages, ListsCommonLanguagesFirst)
{
    const QStringList list = VNLanguages::defaultManager().languages();
    ASSERT_EQ(list.size(), 482);
    EXPECT_EQ(list.mid(0, 3), (QStringList{"Unknown", "English", "French"}));
    // The common languages fill indexes 0 to 41, and the alphabetical rest starts at 42 with
    // Abkhazian. The set below shows that they are not repeated in that rest.
    const qsizetype slovenian = list.indexOf("Slovenian");
    EXPECT_EQ(slovenian, 41);
    EXPECT_EQ(list.value(42), "Abkhazian");
    EXPECT_EQ(QSet<QString>(list.begin(), list.end()).size(), 482);
    // Equal addresses show that both calls return the same shared object.
    EXPECT_EQ(&VNLanguages::defaultManager(), &VNLanguages::defaultManager());
}

TEST(VNLanguages, Iso6391CodeOfAName)
{
    EXPECT_EQ(VNLanguages::iso6391CodeFor("English"), "en");
    const QString none = VNLanguages::iso6391CodeFor("Acoli");
    EXPECT_TRUE(none.isEmpty());
    // Empty and null mean different things here: a known language without a two-letter code gives
    // an empty string, an unknown name a null one. isEmpty() is true for both, so isNull() has to
    // tell them apart.
    EXPECT_FALSE(none.isNull());
    EXPECT_TRUE(VNLanguages::iso6391CodeFor("Elvish").isNull());
}

}  // namespace
