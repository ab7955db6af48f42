// The content-rating table on the ratings resource we ship: its layout, the
// lists per chosen country and the lookups the providers and the editor use.
#include "metadata/VNRatings.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "framework/store/KRResourceLocator.h"
#include "framework/model/KRMetadata.h"
#include "capi/tags_test_support.h"
#include "metadata/VNMetadataServices.h"
#include "metadata/VNMetadataSettings.h"
#include "tests/metadata/support/qt_test_app.h"
#include "tests/support/test_support.h"

namespace {

// Read from the source tree, so the tests see the very table that is shipped and have to follow
// its changes: row counts and codes below are taken from it.
QString shippedRatings()
{
    return vantrel::test::sourceResourcesFolder() + "/Ratings.json";
}

// Reads the file anew at each call, so a test can change the country of its table without
// affecting other tests or the shared one.
std::unique_ptr<VNRatings> table(const QString& country)
{
    auto ratings = VNRatings::fromFile(shippedRatings(), country);
    EXPECT_TRUE(ratings);
    return ratings;
}

// The log lines printed while it lives.
class MessageCapture {
public:
    // Qt keeps one message handler for the whole process. The previous one is remembered here and
    // put back by the destructor, so captures have to end in the reverse order of their start.
    MessageCapture() { _previous = qInstallMessageHandler(&MessageCapture::handler); }
    ~MessageCapture() { qInstallMessageHandler(_previous); }
    // The handler is a plain function without an object, so the lines live in a static list. That
    // list outlasts the capture, and a test has to clear it before it counts.
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& text) { lines().append(text); }
    QtMessageHandler _previous = nullptr;
};

// Checks the raw JSON without the table class, so a mistake in the resource shows up here by
// country and key, not as a wrong index in some lookup.
TEST(RatingsResource, HasTheLayoutTheTableReads)
{
    QFile file(shippedRatings());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    ASSERT_TRUE(document.isArray());
    const QJsonArray countries = document.array();
    ASSERT_GT(countries.size(), 2);
    // The order matters: the unknown row has to be row 0, and the USA comes directly after it, as
    // the tests of the lists expect.
    EXPECT_EQ(countries[0].toObject().value("country").toString(), "Unknown");
    EXPECT_EQ(countries[1].toObject().value("country").toString(), "USA");

    QStringList names;
    for (const QJsonValue& country : countries) {
        const QJsonObject record = country.toObject();
        const QString name = record.value("country").toString();
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(name.isEmpty());
        EXPECT_FALSE(names.contains(name));
        names.append(name);
        const QJsonArray ratings = record.value("ratings").toArray();
        // Stops at a country without rows; an absent or misspelt "ratings" key also gives an empty
        // array and ends here.
        ASSERT_FALSE(ratings.isEmpty());
        QStringList codes;
        int unrated = 0;
        for (const QJsonValue& value : ratings) {
            const QJsonObject rating = value.toObject();
            for (const char* key : {"media", "description", "prefix", "itunes-code", "itunes-value"})
                EXPECT_TRUE(rating.value(key).isString()) << key;
            EXPECT_TRUE(QStringList({"movie", "TV", "movie & TV"}).contains(rating.value("media").toString()));
            // Put together in the form of a stored code, for example "mpaa|PG-13|300|" with the
            // closing bar. A code must be unique within its country, or a lookup by code could
            // never reach the second row.
            const QString code = rating.value("prefix").toString() + "|" + rating.value("itunes-code").toString()
                                 + "|" + rating.value("itunes-value").toString() + "|";
            EXPECT_FALSE(codes.contains(code)) << code.toStdString();
            codes.append(code);
            unrated += rating.value("itunes-value").toString() == "???" ? 1 : 0;
        }
        if (name != "Unknown")
            EXPECT_GE(unrated, 1);  // each country has its row for unrated titles
    }
}

TEST(Ratings, TheListsOfAllCountries)
{
    const auto ratings = table(VNAllCountries);
    const QStringList display = ratings->ratings();
    // With all countries chosen the three lists run in parallel: one index names the same rating
    // in each of them. The checks on the PG-13 row below depend on it.
    ASSERT_EQ(display.size(), ratings->ratingsTLV().size());
    ASSERT_EQ(display.size(), ratings->iTunesCodes().size());
    EXPECT_EQ(display[0], "Unknown movie & TV: Unknown");
    EXPECT_EQ(ratings->ratingsTLV()[0], "movie & TV: Unknown");
    EXPECT_EQ(ratings->iTunesCodes()[0], "|||");
    const qsizetype pg13 = display.indexOf("USA movie: PG-13");
    // indexOf() gives -1 for a missing text and 0 is the unknown row, so "greater than 0" rules
    // out both before the index is used.
    ASSERT_GT(pg13, 0);
    EXPECT_EQ(ratings->ratingsTLV()[pg13], "movie: PG-13");
    EXPECT_EQ(ratings->iTunesCodes()[pg13], "mpaa|PG-13|300|");
    EXPECT_EQ(ratings->ratingsCountries().first(), VNAllCountries);
    // The choice begins with the entry for all countries and goes on with the USA; the "Unknown"
    // record of the resource is not offered between them.
    EXPECT_EQ(ratings->ratingsCountries().mid(1, 2), QStringList({"USA", "UK"}));
}

TEST(Ratings, OneCountryChosenOffersItAndThenTheUSA)
{
    const auto all = table(VNAllCountries);
    const auto germany = table("Germany");
    const QStringList display = germany->ratings();
    const QStringList tlv = germany->ratingsTLV();
    EXPECT_EQ(display[0], "Unknown movie & TV: Unknown");
    EXPECT_EQ(display[1], "Germany movie & TV: FSK 0");
    // Counts from the shipped resource. They give 1 + 6 + 14 = 21 display rows: the unknown row at
    // 0, Germany at 1 to 6 and the USA from 7 to 20.
    const int germanRows = 6;
    const int usaRows = 14;
    ASSERT_EQ(display.size(), 1 + germanRows + usaRows);
    EXPECT_EQ(germany->iTunesCodes().size(), display.size());
    // Here the lists are no longer of equal length: 7 rows without a country against 21 for
    // display. An index from 7 on is valid in the display list and the codes, but not in this one.
    EXPECT_EQ(tlv.size(), 1 + germanRows);  // the USA rows have no country-less form
    EXPECT_EQ(display[1 + germanRows], "USA movie: Not Rated");
    EXPECT_EQ(display.last(), "USA TV: Unrated");

    // The USA rows are found by country, never without it.
    const qint64 pg13 = germany->ratingIndexForiTunesCountry("USA", "movie", "PG-13");
    EXPECT_EQ(display[qsizetype(pg13)], "USA movie: PG-13");
    // The lookup by text alone searches the rows without a country, and with Germany chosen these
    // hold no American rating.
    EXPECT_EQ(germany->ratingIndexForStringCode("PG-13"), VNRatings::kUnknownIndex);
    // "XX" is no known country, so the search falls back to the same rows and ends at the unknown
    // one.
    EXPECT_EQ(germany->ratingIndexForiTunesCountry("XX", "movie", "PG-13"), VNRatings::kUnknownIndex);
    // Chosen USA: no second copy.
    EXPECT_EQ(table("USA")->ratings().size(), 1 + usaRows);
    EXPECT_EQ(table("USA")->ratingsTLV().size(), 1 + usaRows);
}

TEST(Ratings, AServiceRatingByCountryMediaAndText)
{
    const auto ratings = table(VNAllCountries);
    const QStringList display = ratings->ratings();
    // Each case names the display row instead of its number, so the cases survive rows being added
    // to the resource.
    struct Case {
        const char* country;
        const char* media;
        const char* text;
        const char* row;  // the display row found
    };
    for (const Case& c : {
             Case{"USA", "movie", "PG-13", "USA movie: PG-13"},
             Case{"USA", "movie", "pg-13", "USA movie: PG-13"},       // case does not matter
             Case{"USA", "TV", "TV-MA", "USA TV: TV-MA"},
             Case{"UK", "movie", "PG", "UK movie: PG"},                // not the USA's PG
             Case{"Germany", "movie", "FSK 12", "Germany movie & TV: FSK 12"},  // through "movie & TV"
             Case{"Germany", "TV", "FSK 16", "Germany movie & TV: FSK 16"},
             // A country code, no country name: the country-less rows decide.
             Case{"RU", "movie", "16+", "Russia movie & TV: 16+"},
             Case{"", "movie", "R", "USA movie: R"},
             // Unknown texts: the country's unrated row, else the unknown one.
             Case{"USA", "movie", "XYZ", "USA movie: Unrated"},
             Case{"UK", "TV", "nonsense", "UK movie: Unrated"},  // the first "???" row of the country
             Case{"Nowhere", "movie", "XYZ", "Unknown movie & TV: Unknown"},
         }) {
        SCOPED_TRACE(std::string(c.country) + " " + c.media + " " + c.text);
        const qint64 index = ratings->ratingIndexForiTunesCountry(c.country, c.media, c.text);
        // The bounds are asserted first because the next check uses the index on the list, and an
        // invalid one would end the whole program rather than this test.
        ASSERT_GE(index, 0);
        ASSERT_LT(index, display.size());
        EXPECT_EQ(display[qsizetype(index)], c.row);
    }
}

TEST(Ratings, AnUnknownTextIsLoggedOnce)
{
    // Made before the capture starts, so that nothing logged while the table loads is counted.
    const auto ratings = table(VNAllCountries);
    MessageCapture capture;
    MessageCapture::lines().clear();
    // Only the message matters here; the row that such a text leads to is checked in the test
    // above.
    ratings->ratingIndexForiTunesCountry("USA", "movie", "XYZ");
    EXPECT_EQ(MessageCapture::lines(), QStringList{"Unknown rating information: USA movie: XYZ"});
    MessageCapture::lines().clear();
    // No text at all: nothing to report, the unrated row all the same.
    const qint64 index = ratings->ratingIndexForiTunesCountry("USA", "movie", QString());
    EXPECT_EQ(ratings->ratings()[qsizetype(index)], "USA movie: Unrated");
    ratings->ratingIndexForiTunesCountry("USA", "movie", "PG");
    EXPECT_TRUE(MessageCapture::lines().isEmpty());
}

TEST(Ratings, ByStoredCodeAndByText)
{
    const auto ratings = table(VNAllCountries);
    const QStringList display = ratings->ratings();
    // A stored code has to match exactly. Below, capital letters in the prefix or a missing
    // closing bar are enough to give the unknown index.
    EXPECT_EQ(display[qsizetype(ratings->ratingIndexForiTunesCode("mpaa|PG-13|300|"))], "USA movie: PG-13");
    EXPECT_EQ(display[qsizetype(ratings->ratingIndexForiTunesCode("de-movie|FSK 18|500|"))],
              "Germany movie & TV: FSK 18");
    EXPECT_EQ(ratings->ratingIndexForiTunesCode("MPAA|PG-13|300|"), VNRatings::kUnknownIndex);
    EXPECT_EQ(ratings->ratingIndexForiTunesCode("mpaa|PG-13|300"), VNRatings::kUnknownIndex);

    // Text ignores case, unlike the code. Britain has a "PG" as well, but without a country the
    // first match in the list wins, and the USA comes first.
    EXPECT_EQ(display[qsizetype(ratings->ratingIndexForStringCode("pg"))], "USA movie: PG");
    EXPECT_EQ(display[qsizetype(ratings->ratingIndexForStringCode("tv-pg"))], "USA TV: TV-PG");
    EXPECT_EQ(display[qsizetype(ratings->ratingIndexForStringCode("fsk 6"))], "Germany movie & TV: FSK 6");
    EXPECT_EQ(ratings->ratingIndexForStringCode("no such rating"), VNRatings::kUnknownIndex);
    // Only TV rows carry "P" in Australia: "TV: P" is found.
    EXPECT_EQ(display[qsizetype(ratings->ratingIndexForStringCode("p"))], "Australia TV: P");
}

TEST(Ratings, AKeptRatingSurvivesAChangeOfCountry)
{
    const auto ratings = table(VNAllCountries);
    // An index into the list of all countries, where the German rows lie behind those of other
    // countries; it means something only as long as that choice lasts.
    const qint64 fsk12 = ratings->ratingIndexForiTunesCode("de-movie|FSK 12|300|");
    const VNStoredRating kept = ratings->storedRating(fsk12);
    // What is kept is the index together with its code. The code is the part that still holds when
    // the lists change.
    EXPECT_EQ(kept, (VNStoredRating{fsk12, "de-movie|FSK 12|300|"}));

    // Changes the lists of this same table, so an index taken before may now point to another row
    // or past the end. value() is used below because it allows for that.
    ratings->setRatingsCountry("Germany");
    // The bare index now names another row; the kept code finds its own.
    EXPECT_NE(ratings->ratings().value(qsizetype(fsk12)), "Germany movie & TV: FSK 12");
    // Found again through the code "de-movie|FSK 12|300|", at the position it has in the shorter
    // list.
    const qint64 now = ratings->currentIndex(kept);
    EXPECT_EQ(ratings->ratings()[qsizetype(now)], "Germany movie & TV: FSK 12");

    // A country that no longer offers the code: unknown, never a neighbour.
    ratings->setRatingsCountry("France");
    // With France chosen the list holds the unknown row, France and the USA. The German code is
    // not among them, and the old index must not be used in its place.
    EXPECT_EQ(ratings->currentIndex(kept), VNRatings::kUnknownIndex);
    // The USA rows stay offered at the end for any country.
    const VNStoredRating pg13 = ratings->storedRating(ratings->ratingIndexForiTunesCountry("USA", "movie", "PG-13"));
    ratings->setRatingsCountry(VNAllCountries);
    EXPECT_EQ(ratings->ratings()[qsizetype(ratings->currentIndex(pg13))], "USA movie: PG-13");

    // Outside the lists there is nothing to keep.
    EXPECT_EQ(ratings->storedRating(100000), (VNStoredRating{0, ""}));
    // Without a code only the index could help, and 100000 lies outside the list, so the unknown
    // index comes back instead of the number itself.
    EXPECT_EQ(ratings->currentIndex(VNStoredRating{100000, ""}), VNRatings::kUnknownIndex);
}

TEST(Ratings, TheSharedTableFollowsTheSetting)
{
    // Both the folder and the country have to be set before the first defaultManager() call of
    // this test, because the shared table takes its rows from them.
    KRResourceLocator::setResourcesFolder(vantrel::test::sourceResourcesFolder());
    vantrel::test::setSetting(VNRatingsCountry, "UK");
    VNRatings* shared = VNRatings::defaultManager();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared, VNRatings::defaultManager());
    // Row 0 is the unknown one, so row 1 shows which country is listed first: Britain for "UK",
    // and the USA once all countries are chosen.
    EXPECT_EQ(shared->ratings()[1], "UK movie: Exempt");
    vantrel::test::setSetting(VNRatingsCountry, VNAllCountries);
    // The shared table already exists, so it is told here to read the setting again; the pointer
    // obtained before stays in use.
    shared->updateRatingsCountry();
    EXPECT_EQ(shared->ratings()[1], "USA movie: Not Rated");
    KRResourceLocator::setResourcesFolder(QString());
}

TEST(Ratings, AProviderRatingCarriesItsCode)
{
    const auto ratings = table(VNAllCountries);
    KRMetadata metadata;
    const qint64 pg = ratings->ratingIndexForiTunesCountry("USA", "movie", "PG");
    // Sets two things that belong together: the index as the tag "Rating" and the code as a field
    // of its own. The code keeps its meaning when the country is changed later.
    ratings->applyRating(metadata, pg);
    EXPECT_EQ(metadata.tagsDict().value("Rating").toLongLong(), pg);
    EXPECT_EQ(metadata.ratingiTunesCode(), "mpaa|PG|200|");
    // The unknown rating stands without a code, so nothing is written for it.
    ratings->applyRating(metadata, VNRatings::kUnknownIndex);
    EXPECT_EQ(metadata.tagsDict().value("Rating").toLongLong(), 0);
    EXPECT_TRUE(metadata.ratingiTunesCode().isEmpty());
}

// Registered with the framework, the table decides the code a save writes,
// as mutagen reads it back.
TEST(Ratings, TheFrameworkWritesTheCodesOfTheRegisteredTable)
{
    KRResourceLocator::setResourcesFolder(vantrel::test::sourceResourcesFolder());
    vantrel::test::setSetting(VNRatingsCountry, VNAllCountries);
    // Comes after the folder and the country, since it hands the shared table to the framework.
    // The check below makes sure that the framework holds that very object and no copy.
    registerMetadataServices();
    const auto registered = KRContentRatings::defaultManager();
    ASSERT_EQ(registered.get(), VNRatings::defaultManager());

    vantrel::test::TempDir dir;
    // The save changes the file in place, so it works on a copy and leaves the fixture as it is.
    const std::string path = vantrel::test::copyFixture(dir, "tags_plain.m4v");
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_TRUE(file);
    {
        // The block ends the life of the metadata object, which was given the file handle, before
        // that handle is closed.
        KRMetadata metadata(QUrl::fromLocalFile(QString::fromStdString(path)), file);
        // A certification only our table knows, as a metadata file leaves it.
        metadata.setTag(QStringLiteral("FSK 16"), QStringLiteral("Rating"));
        EXPECT_TRUE(metadata.writeMetadataWithFileHandle(file));
    }
    ASSERT_TRUE(MP4Close(file, 0));
    const auto tags = vantrel::test::tags::mutagenTags(path);
    const auto code = tags.find("----:com.apple.iTunes:iTunEXTC");
    ASSERT_NE(code, tags.end());
    ASSERT_EQ(code->second.size(), 1u);
    // The value comes back as hex text, so the expected code is turned into hex as well. Its
    // length of 20 is 8 for "de-movie", 6 for "FSK 16", 3 for "400" and 3 bars. It is searched for
    // within the value, not compared with the whole of it.
    EXPECT_NE(code->second[0].find(vantrel::test::hex(reinterpret_cast<const uint8_t*>("de-movie|FSK 16|400|"), 20)),
              std::string::npos)
        << code->second[0];
    // The registration holds for the whole process; without this, later tests would save with this
    // table.
    KRContentRatings::registerShared(nullptr);
    KRResourceLocator::setResourcesFolder(QString());
}

TEST(Ratings, AMissingOrBrokenResourceGivesNoTable)
{
    vantrel::test::TempDir dir;
    // Breaks off in the middle of a record, so the parser itself fails. The second file is valid
    // JSON but holds an object where the table expects an array of countries.
    vantrel::test::writeFile(dir.file("broken.json"), "[{\"country\": ");
    vantrel::test::writeFile(dir.file("object.json"), "{\"country\": \"USA\"}");
    // All three cases end in a null pointer rather than an empty table, so a caller has to test
    // the result before using it.
    EXPECT_EQ(VNRatings::fromFile("/nonexistent/Ratings.json", VNAllCountries), nullptr);
    EXPECT_EQ(VNRatings::fromFile(QString::fromStdString(dir.file("broken.json")), VNAllCountries), nullptr);
    EXPECT_EQ(VNRatings::fromFile(QString::fromStdString(dir.file("object.json")), VNAllCountries), nullptr);
}

}  // namespace
