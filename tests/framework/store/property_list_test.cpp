// XML property lists of the credits item: every value type comes back as
// written, and documents that are no property list, or that declare
// entities, are refused without expanding anything.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QVariantList>
#include <QVariantMap>

#include "framework/store/KRPropertyList.h"

namespace {

// Covers strings, integers, reals, both booleans, bytes, dates, arrays and dictionaries in one
// map, so a value that changes on the way through writer and reader shows up in the single
// comparison at the end.
TEST(PropertyList, EveryValueTypeComesBackAsWritten)
{
    // The name under "cast" has non-ASCII letters and the characters & < >, which break the XML
    // unless the writer escapes them. The blob gives its length, 3, because its first byte is zero
    // and would otherwise end the literal at once.
    const QVariantMap in = {
        {QStringLiteral("cast"), QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("Анна & <Ко>")}}}},
        {QStringLiteral("count"), qlonglong(-42)},
        {QStringLiteral("ratio"), 0.25},
        {QStringLiteral("yes"), true},
        {QStringLiteral("no"), false},
        {QStringLiteral("blob"), QByteArray("\x00\x01\xfe", 3)},
        {QStringLiteral("when"), QDateTime(QDate(2012, 3, 4), QTime(5, 6, 7), Qt::UTC)},
        {QStringLiteral("empty"), QVariantList{}},
        {QStringLiteral("nothing"), QVariantMap{}},
        {QStringLiteral("studio"), QString()},
    };
    const QByteArray xml = writePropertyList(in);
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(xml.contains("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\""));
    // Starts as false, so a reader that never reports success fails the test.
    bool ok = false;
    const QVariant out = readPropertyList(xml, &ok);
    ASSERT_TRUE(ok) << xml.toStdString();
    // Written out, a null string can't be told from an empty one, so "studio" is expected back as
    // an empty string. The other nine entries must match unchanged.
    QVariantMap expected = in;
    expected.insert(QStringLiteral("studio"), QStringLiteral(""));
    EXPECT_EQ(out.toMap(), expected);
}

TEST(PropertyList, ReadsTheFormOtherWritersUse)
{
    // An XML declaration is only allowed at the very start of a document, so it follows the
    // opening of the raw string without a line break. The tabs, the comment and the base64 split
    // over two lines are there for the reader to skip.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<!-- a comment -->
<dict>
	<key>directors</key>
	<array>
		<dict>
			<key>name</key>
			<string>Jean-Luc Godard</string>
		</dict>
	</array>
	<key>data</key>
	<data>
	AAEC
	/w==
	</data>
	<key>big</key>
	<integer>18446744073709551615</integer>
</dict>
</plist>
)";
    bool ok = false;
    const QVariantMap map = readPropertyList(xml, &ok).toMap();
    ASSERT_TRUE(ok);
    EXPECT_EQ(map.value(QStringLiteral("directors")).toList().value(0).toMap().value(QStringLiteral("name")),
              "Jean-Luc Godard");
    // "AAEC" decodes to 00 01 02 and "/w==" to ff, four bytes in all; the line break and tabs
    // between the two groups must not count as data.
    EXPECT_EQ(map.value(QStringLiteral("data")).toByteArray(), QByteArray("\x00\x01\x02\xff", 4));
    // This is 2^64 - 1, beyond the signed 64-bit range, so the reader has to keep large integers
    // unsigned.
    EXPECT_EQ(map.value(QStringLiteral("big")).toULongLong(), 18446744073709551615ULL);
}

// Wraps nothing in the given number of arrays: a depth of 2 gives plist, array, array and their
// end tags. The innermost array is empty, so depth is the one thing that varies.
QByteArray nested(int depth)
{
    QByteArray xml = "<plist version=\"1.0\">";
    for (int i = 0; i < depth; ++i)
        xml += "<array>";
    for (int i = 0; i < depth; ++i)
        xml += "</array>";
    return xml + "</plist>";
}

TEST(PropertyList, RefusesWhatIsNoPropertyList)
{
    // The rows go from broken XML, through sound XML of the wrong shape, to bad values and
    // entities. "12abc" starts with digits, so a number parser that stops at the first letter
    // would wrongly accept it.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty", ""},
        {"not XML", "mpaa|PG-13|300|"},
        {"cut short", "<plist><dict><key>studio</key><string>A</string>"},
        {"another root", "<dict><key>a</key><string>b</string></dict>"},
        {"two values", "<plist><string>a</string><string>b</string></plist>"},
        {"no value", "<plist></plist>"},
        {"a key without value", "<plist><dict><key>a</key></dict></plist>"},
        {"a value without key", "<plist><dict><string>a</string></dict></plist>"},
        {"an unknown element", "<plist><dict><key>a</key><script>b</script></dict></plist>"},
        {"text between values", "<plist><array>loose<string>a</string></array></plist>"},
        {"not an integer", "<plist><integer>12abc</integer></plist>"},
        {"bad base64", "<plist><data>@@@@</data></plist>"},
        {"bad date", "<plist><date>yesterday</date></plist>"},
        {"an undeclared entity", "<plist><string>&nowhere;</string></plist>"},
        {"an external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<plist><string>&x;</string></plist>"},
        {"too deep", nested(200)},
    };
    for (const auto& [what, xml] : cases) {
        // Starts as true here, so the reader must clear it itself for a refusal to count.
        bool ok = true;
        EXPECT_FALSE(readPropertyList(xml, &ok).isValid()) << what;
        EXPECT_FALSE(ok) << what;
    }
    // The counterpart to the "too deep" row: 20 levels are still read, so the 200 levels above are
    // refused for their depth and not for the form that nested() builds.
    bool ok = false;
    EXPECT_TRUE(readPropertyList(nested(20), &ok).isValid());
    EXPECT_TRUE(ok);
}

TEST(PropertyList, RefusesAnEntityBombWithoutExpandingIt)
{
    // Each entity refers ten times to the one before. lol9 therefore stands for 10^9 copies of
    // "lol", about three billion characters from a document of well under a thousand bytes of
    // references.
    QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n<!ENTITY lol0 \"lol\">\n";
    for (int i = 1; i < 10; ++i) {
        xml += "<!ENTITY lol" + QByteArray::number(i) + " \"";
        for (int j = 0; j < 10; ++j)
            xml += "&lol" + QByteArray::number(i - 1) + ";";
        xml += "\">\n";
    }
    xml += "]>\n<plist version=\"1.0\"><dict><key>studio</key><string>&lol9;</string></dict></plist>";
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    EXPECT_FALSE(readPropertyList(xml, &ok).isValid());
    EXPECT_FALSE(ok);
    // A reader that expanded the text first and refused it afterwards would pass the two checks
    // above, so the limit of one second is what tells them apart.
    EXPECT_LT(timer.elapsed(), 1000);
}

}  // namespace
