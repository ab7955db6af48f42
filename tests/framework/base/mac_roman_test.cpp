// The Mac OS Roman codec, checked against Python's codec, and the track-name
// rule built on it.
#include <gtest/gtest.h>

#include "framework/base/KRMacRoman.h"
#include "support/test_support.h"

namespace {

using vantrel::test::CommandResult;
using vantrel::test::run;

TEST(MacRoman, EveryByteDecodesAsPythonsCodecAndRoundTrips)
{
    const CommandResult python = run(
        {"python3", "-c", "import sys; sys.stdout.buffer.write(bytes(range(256)).decode('mac_roman').encode('utf-8'))"});
    ASSERT_EQ(python.exitCode, 0) << python.err;
    QByteArray all;
    for (int i = 0; i < 256; i++)
        all.append(char(i));
    const QString decoded = macRomanToString(all);
    EXPECT_EQ(decoded, QString::fromUtf8(python.out.data(), qsizetype(python.out.size())));
    EXPECT_EQ(stringToMacRoman(decoded), std::optional<QByteArray>(all));
}

TEST(MacRoman, TextWithoutAMacRomanFormIsRefused)
{
    EXPECT_EQ(stringToMacRoman(QString::fromUtf8("Звук")), std::nullopt);
    EXPECT_EQ(stringToMacRoman(QString::fromUtf8("音")), std::nullopt);
    EXPECT_EQ(stringToMacRoman(QString::fromUtf8("🎵")), std::nullopt);  // a surrogate pair
    // A decomposed accent is composed first.
    EXPECT_EQ(stringToMacRoman(QString::fromUtf8("Cafe\xCC\x81")), std::optional<QByteArray>("Caf\x8E"));
}

TEST(MacRoman, TrackNamesKeepTheirText)
{
    struct Case {
        const char* name;   // UTF-8
        QByteArray stored;  // what goes into "udta.name"
    };
    const Case cases[] = {
        {"Director's cut", "Director's cut"},
        {"Café crème", "Caf\x8E cr\x8Fme"},
        {"Звуковая дорожка", "\xD0\x97\xD0\xB2\xD1\x83\xD0\xBA\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x8F "
                             "\xD0\xB4\xD0\xBE\xD1\x80\xD0\xBE\xD0\xB6\xD0\xBA\xD0\xB0"},
        {"Mixed é and я", "Mixed \xC3\xA9 and \xD1\x8F"},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(encodeTrackName(name), c.stored) << c.name;
        EXPECT_EQ(decodeTrackName(c.stored), name) << c.name;
    }
    // Bytes that are not UTF-8 are Mac OS Roman.
    EXPECT_EQ(decodeTrackName("\xA5 \xC9"), QString::fromUtf8("• …"));
}

}  // namespace
