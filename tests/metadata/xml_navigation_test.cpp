// Service answers in XML as nested maps, walked by dotted paths: the shapes
// of the TV database's answers with one and with several elements, the
// path rules at their edges, and answers that are not XML at all.
#include "metadata/XMLReaderNavigation.h"

#include <QVariantList>
#include <gtest/gtest.h>

#include "metadata/VNXMLDocument.h"

namespace {

// There is a single Series element here, so "Series" holds a map directly, where repeated elements
// would give a list.
const QByteArray kOneSeries = R"(<?xml version="1.0" encoding="UTF-8" ?>
<Data>
  <Series>
    <seriesid>80348</seriesid>
    <SeriesName>Chuck</SeriesName>
    <Overview>   </Overview>
  </Series>
</Data>)";

// Repeated and single elements stand side by side under one parent: Series becomes a list while
// Language stays a plain map.
const QByteArray kThreeSeries = R"(<?xml version="1.0" encoding="UTF-8" ?>
<Data>
  <Series><seriesid>1</seriesid><SeriesName>Doctor Who (2005)</SeriesName></Series>
  <Series><seriesid>2</seriesid><SeriesName>Doctor Who</SeriesName></Series>
  <Series><seriesid>3</seriesid><SeriesName>Doctor Who &amp; Co</SeriesName></Series>
  <Language>en</Language>
</Data>)";

// A failed parse is recorded as a test failure, and the caller goes on with an empty map instead
// of reading an empty optional.
QVariantMap dictionary(const QByteArray& xml)
{
    const auto map = dictionaryForXMLData(xml);
    EXPECT_TRUE(map);
    return map.value_or(QVariantMap());
}

TEST(XMLDictionary, ElementsTextAndRepeatedChildren)
{
    const QVariantMap one = dictionary(kOneSeries);
    const QVariantMap series = one.value("Data").toMap().value("Series").toMap();
    // Even an element with nothing but text becomes a map, with the text under the key "text".
    // That is why the paths below end in ".text".
    EXPECT_EQ(series.value("seriesid").toMap(), (QVariantMap{{"text", "80348"}}));
    // White space only is no text.
    EXPECT_EQ(series.value("Overview").toMap(), QVariantMap());

    const QVariantMap three = dictionary(kThreeSeries);
    const QVariant list = three.value("Data").toMap().value("Series");
    // The type and size are checked with fatal assertions because the next line indexes the third
    // entry directly.
    ASSERT_EQ(list.metaType().id(), QMetaType::QVariantList);
    ASSERT_EQ(list.toList().size(), 3);
    EXPECT_EQ(list.toList()[2].toMap().value("SeriesName").toMap().value("text"), "Doctor Who & Co");
    EXPECT_EQ(three.value("Data").toMap().value("Language").toMap().value("text"), "en");
}

TEST(XMLReaderNavigation, PathsThroughOneOrManyElements)
{
    const QVariantMap one = dictionary(kOneSeries);
    const QVariantMap three = dictionary(kThreeSeries);
    struct Case {
        const QVariantMap* answer;
        const char* path;
        QVariant value;  // invalid: nothing
    };
    for (const Case& c : {
             // With three series the valid indexes are 0 to 2 and "last" stands for 2. The number
             // 99999999999 does not fit in 32 bits, so it must give nothing instead of wrapping
             // round to some valid index.
             Case{&one, "Data.Series.seriesid.text", "80348"},
             Case{&one, "Data.Series.0.seriesid.text", {}},  // a single element is no list
             Case{&three, "Data.Series.0.seriesid.text", "1"},
             Case{&three, "Data.Series.2.seriesid.text", "3"},
             Case{&three, "Data.Series.last.seriesid.text", "3"},
             Case{&three, "Data.Series.3.seriesid.text", {}},  // the element count itself
             Case{&three, "Data.Series.-1.seriesid.text", {}},
             Case{&three, "Data.Series.99999999999.seriesid.text", {}},
             // A key where a list stands reads as index 0; "text" is then a
             // key of the first series, which has none.
             Case{&three, "Data.Series.seriesid.text", {}},
             Case{&three, "Data.Series.seriesid.seriesid.text", "1"},
             Case{&three, "Data.Series.0.seriesid.text.more", {}},  // past a text
             Case{&three, "Data.Episode.0.text", {}},
             Case{&three, "Nothing", {}},
             Case{&three, "", {}},
         }) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(XMLReaderNavigation::retrieveForPath(*c.answer, c.path), c.value);
    }
}

TEST(XMLReaderNavigation, ArrayPathsReadOneElementAsAListOfOne)
{
    const QVariantMap one = dictionary(kOneSeries);
    const QVariantMap three = dictionary(kThreeSeries);
    // A lone element is wrapped in a list, so a caller can loop over the result without asking
    // whether the service sent one series or several.
    const QVariant single = XMLReaderNavigation::retrieveArrayForPath(one, "Data.Series");
    ASSERT_EQ(single.metaType().id(), QMetaType::QVariantList);
    ASSERT_EQ(single.toList().size(), 1);
    EXPECT_EQ(single.toList()[0], XMLReaderNavigation::retrieveForPath(one, "Data.Series"));
    EXPECT_EQ(XMLReaderNavigation::retrieveArrayForPath(three, "Data.Series").toList().size(), 3);
    // Only elements are wrapped: a path that ends at a text returns the plain text, not a list of
    // one.
    EXPECT_EQ(XMLReaderNavigation::retrieveArrayForPath(three, "Data.Series.1.seriesid.text"), "2");
    // A path that leads nowhere gives an invalid value and not an empty list.
    EXPECT_FALSE(XMLReaderNavigation::retrieveArrayForPath(three, "Data.Episode").isValid());
}

TEST(XMLDictionary, AnswersThatAreNotXMLGiveNothing)
{
    QByteArray deep;
    for (int i = 0; i <= VNXMLElement::kMaxDepth; ++i)
        deep += "<a>";
    // The HTML page fails because its "p" is never closed, and the plain sentence because it has
    // no root element. The document with an entity is otherwise well formed and is refused for its
    // declaration.
    for (const QByteArray& answer : QList<QByteArray>{
             "",
             "Not Found",
             "<html><body><p>Service unavailable</body></html>",
             R"(<?xml version="1.0"?><Data><Series><seriesid>1</seriesid>)",  // cut short
             R"(<!DOCTYPE Data [<!ENTITY x "y">]><Data>&x;</Data>)",
             deep,
         }) {
        // The trace is cut to 60 bytes, since the deeply nested input would flood the log.
        SCOPED_TRACE(answer.left(60).toStdString());
        EXPECT_FALSE(dictionaryForXMLData(answer));
    }
}

}  // namespace
