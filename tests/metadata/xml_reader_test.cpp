// The metadata file reader on both layouts it knows, the certification as a
// rating the writer understands, files it must refuse, and a metadata file
// carried into an MP4 file as mutagen reads it back.
#include "metadata/KRXMLReader.h"

#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>

#include "framework/model/KRMetadata.h"
#include "framework/store/KRResourceLocator.h"
#include "capi/tags_test_support.h"
#include "metadata/VNMetadataServices.h"
#include "metadata/VNMetadataSettings.h"
#include "metadata/VNRatings.h"
#include "metadata/VNXMLDocument.h"
#include "tests/metadata/support/fake_http_server.h"
#include "tests/metadata/support/qt_test_app.h"
#include "tests/support/test_support.h"

namespace {

using vantrel::test::TempDir;

// The reader finds its rating table through a shared registration, so each test registers one
// first and removes it afterwards.
class XMLReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shipped table with every country, so that the rows named
        // below exist whatever the settings hold.
        std::unique_ptr<VNRatings> table =
            VNRatings::fromFile(vantrel::test::sourceResourcesFolder() + "/Ratings.json", VNAllCountries);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
        // null table.
        ASSERT_TRUE(table);
        // Ownership moves from the unique pointer into a shared one, held by the fixture and
        // passed to the registration. The rows that row() looks up therefore come from the same
        // table that is registered for the reader.
        _ratings = std::shared_ptr<VNRatings>(table.release());
        KRContentRatings::registerShared(_ratings);
    }

    // The registration outlives the fixture object, so without this the next test in the process
    // would still find this table.
    void TearDown() override { KRContentRatings::registerShared(nullptr); }

    // The conversion goes by length and not by a terminator, so the zero bytes of the UTF-16 case
    // reach the file intact.
    std::string write(const QByteArray& bytes, const std::string& name = "metadata.nfo")
    {
        const std::string path = _dir.file(name);
        vantrel::test::writeFile(path, bytes.toStdString());
        return path;
    }

    // The reader is a temporary and is gone when this returns; the shared pointer keeps the
    // metadata alive. A null result means that the file was refused, which differs from a set
    // without tags.
    std::shared_ptr<KRMetadata> read(const QByteArray& xml, const std::string& name = "metadata.nfo")
    {
        return KRXMLReader(QUrl::fromLocalFile(QString::fromStdString(write(xml, name)))).mMetadata();
    }

    // The index of a display row of the table ("USA movie: R").
    int row(const QString& display) const
    {
        const qsizetype index = _ratings->ratings().indexOf(display);
        // An unknown row gives -1 from indexOf. The check cannot be a fatal assertion, because
        // those only work in functions that return void.
        EXPECT_GT(index, 0) << display.toStdString();
        return int(index);
    }

    TempDir _dir;
    std::shared_ptr<VNRatings> _ratings;
};

// The document mixes ordinary fields with awkward ones: a second genre, an empty director, a CDATA
// studio holding angle brackets, an actor without the attribute, two cast blocks and a "name" that
// belongs to the other layout.
const QByteArray kMovie = R"(<?xml version="1.0" encoding="UTF-8"?>
<movie>
  <title>  The Matrix  </title>
  <year>1999</year>
  <outline>A hacker learns the truth.</outline>
  <plot>
    Thomas Anderson &amp; friends
    fight the machines.
  </plot>
  <certification>R</certification>
  <genre>Action</genre>
  <genre>Science Fiction</genre>
  <credits>Lilly Wachowski</credits>
  <director/>
  <studio><![CDATA[Warner Bros. <Village Roadshow>]]></studio>
  <cast>
    <actor name="Keanu Reeves"><role>Neo</role></actor>
    <actor name=" Carrie-Anne Moss "/>
    <actor><name>Has no name attribute</name></actor>
  </cast>
  <cast><actor name="Hugo Weaving"/></cast>
  <name>not of this layout</name>
</movie>
)";

TEST_F(XMLReaderTest, TheMovieLayout)
{
    const auto metadata = read(kMovie);
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->mediaKind(), 9);
    // Blanks are trimmed only at the ends of a text. The plot loses its outer line breaks but
    // keeps the inner one with its four spaces of indentation. The actor whose name is a child
    // element adds nothing to "Cast", not even a comma.
    const QVariantMap expected{
        {"Name", "The Matrix"},
        {"Release Date", "1999"},
        {"Description", "A hacker learns the truth."},
        {"Long Description", "Thomas Anderson & friends\n    fight the machines."},
        {"Rating", row("USA movie: R")},
        {"Genre", "Action"},  // only the first of two
        {"Artist", "Lilly Wachowski"},
        {"Director", ""},  // an empty element is written as it is
        {"Studio", "Warner Bros. <Village Roadshow>"},
        {"Cast", "Keanu Reeves, Carrie-Anne Moss, Hugo Weaving"},
    };
    EXPECT_EQ(metadata->tagsDict(), expected);
    // The "Rating" tag holds only a row index; the code is found from it. Here the certification
    // "R" leads to the row "USA movie: R" and from there to this text.
    EXPECT_EQ(metadata->ratingiTunesCode(), "mpaa|R|400|");
}

TEST_F(XMLReaderTest, TheVideoLayout)
{
    // The root element is "video" here, and with it other element names apply: the name comes from
    // "name" while "title" is ignored.
    const auto metadata = read(R"(<?xml version="1.0" encoding="UTF-8"?>
<video>
  <content_id>1234567</content_id>
  <genre>Drama</genre>
  <name>Le Voyage</name>
  <release_date>2011-05-04</release_date>
  <copyright></copyright>
  <producers>
    <producer_name>Ann One</producer_name>
    <producer_name>Bob Two</producer_name>
    <producer_name>Cid Three</producer_name>
  </producers>
  <directors><director_name>Dee Four</director_name><director_name>Eve Five</director_name></directors>
  <casts><cast>Fay Six</cast><cast>Gus Seven</cast></casts>
  <studio>Studio Eight</studio>
  <description>Short.</description>
  <long_description>Long.</long_description>
  <categories><category>Foreign</category></categories>
  <title>not of this layout</title>
  <certification>PG</certification>
</video>
)",
                               "metadata.xml");
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->mediaKind(), 9);
    // The directors are written twice, as "Director" and as "Artist". There is no "Rating",
    // because this layout does not read the certification. Lists are joined with a comma and a
    // blank.
    const QVariantMap expected{
        {"contentID", "1234567"},
        {"Genre", "Drama"},
        {"Name", "Le Voyage"},
        {"Release Date", "2011-05-04"},
        {"Copyright", ""},  // empty, and written; the absent encoding_tool is not
        {"Producers", "Ann One, Bob Two, Cid Three"},
        {"Director", "Dee Four, Eve Five"},
        {"Artist", "Dee Four, Eve Five"},
        {"Cast", "Fay Six, Gus Seven"},
        {"Studio", "Studio Eight"},
        {"Description", "Short."},
        {"Long Description", "Long."},
        {"Category", "Foreign"},
    };
    EXPECT_EQ(metadata->tagsDict(), expected);
}

TEST_F(XMLReaderTest, ACertificationBecomesTheIndexOfItsRating)
{
    struct Case {
        const char* certification;
        const char* display;  // the row it names, or null for no rating at all
        const char* code;
    };
    for (const Case& c : {
             // The rows come from different countries' tables, so the certification alone has to
             // find its row. " tv-ma " matches "TV-MA" once it is trimmed and compared without
             // regard to case.
             Case{"PG-13", "USA movie: PG-13", "mpaa|PG-13|300|"},
             Case{" tv-ma ", "USA TV: TV-MA", "us-tv|TV-MA|600|"},  // case and blanks do not matter
             Case{"FSK 16", "Germany movie & TV: FSK 16", "de-movie|FSK 16|400|"},
             Case{"", nullptr, ""},
             Case{"Rated by nobody", nullptr, ""},  // a text the table does not know
         }) {
        SCOPED_TRACE(c.certification);
        const auto metadata =
            read(QByteArray("<movie><certification>") + c.certification + "</certification></movie>");
        ASSERT_TRUE(metadata);
        if (c.display) {
            EXPECT_EQ(metadata->tagsDict().value("Rating"), QVariant(row(c.display)));
            EXPECT_EQ(metadata->ratingiTunesCode(), c.code);
        } else {
            // An unknown certification leaves the tag out altogether, so it cannot be mistaken for
            // a row of the table.
            EXPECT_FALSE(metadata->tagsDict().contains("Rating"));
            EXPECT_TRUE(metadata->ratingiTunesCode().isEmpty());
        }
    }
}

TEST_F(XMLReaderTest, TextInOtherEncodings)
{
    QByteArray utf16;
    {
        // The stream buffers what it is given and writes it out at the latest when it is
        // destroyed. The inner block ends its life before the bytes are used.
        QTextStream out(&utf16);
        out.setEncoding(QStringConverter::Utf16LE);
        // The declaration says only "UTF-16", so the byte order mark is what tells the parser that
        // the low byte comes first.
        out.setGenerateByteOrderMark(true);
        out << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><movie><title>Amélie</title></movie>");
    }
    // A hex escape takes in every hex digit that follows. Here it stops after "e9" because "l" is
    // not one, which leaves the single Latin-1 byte for "é".
    const QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><movie><title>Am\xe9lie</title></movie>";
    for (const QByteArray& file : {utf16, latin1}) {
        const auto metadata = read(file);
        ASSERT_TRUE(metadata);
        EXPECT_EQ(metadata->tagsDict().value("Name").toString(), QStringLiteral("Amélie"));
    }
}

TEST_F(XMLReaderTest, OtherRootsGiveAnEmptySet)
{
    // These files are well-formed XML, so the result is an empty set with media kind 0 and not
    // null. The root must be exactly "movie": "Movie" does not match, and neither does a "movie"
    // inside another element. The comment and processing instruction before the last root are no
    // error in themselves.
    for (const QByteArray& file : QList<QByteArray>{
             "<tvshow><title>Not a movie</title></tvshow>",
             "<package><movie><title>One level too deep</title></movie></package>",
             "<!-- a note --><?pi data?><Movie><title>Names are exact</title></Movie>",
         }) {
        SCOPED_TRACE(file.toStdString());
        const auto metadata = read(file);
        ASSERT_TRUE(metadata);
        EXPECT_TRUE(metadata->tagsDict().isEmpty());
        EXPECT_EQ(metadata->mediaKind(), 0);
    }
}

TEST_F(XMLReaderTest, AFileThatIsNotWholeXMLGivesNoMetadata)
{
    // The filler alone is as long as the limit and the markup around it takes the file past it.
    // The document is well formed otherwise, so its size is the only reason to refuse it.
    QByteArray oversized = "<movie><title>Big</title><!-- ";
    oversized += QByteArray(VNXMLElement::kMaxBytes, 'x');
    oversized += " --></movie>";
    // XML allows exactly one root element and no text after it. Two movies in a row and a movie
    // followed by an address line are therefore refused as a whole, although each begins with a
    // complete element.
    for (const QByteArray& file : QList<QByteArray>{
             "",
             "Title: The Matrix\nYear: 1999\n",
             "<movie><title>The Matrix</title>",  // cut short
             "<movie><title>The Matrix</movie>",
             "<movie/><movie/>",
             "<movie/>\nhttps://www.example.com/title/tt0133093/\n",
             oversized,
         }) {
        SCOPED_TRACE(file.left(60).toStdString());
        EXPECT_EQ(read(file), nullptr);
    }
    // This name was never written to the directory, so a file that cannot be opened ends in null
    // as well.
    EXPECT_EQ(KRXMLReader(QUrl::fromLocalFile(QString::fromStdString(_dir.file("missing.nfo")))).mMetadata(),
              nullptr);
}

// Whatever a document declares, the reader reaches no further than its
// bytes: no entity is expanded, no file read and no address fetched.
TEST_F(XMLReaderTest, DeclarationsAndEntitiesAreRefused)
{
    // The server really offers the DTD, so a fetch would succeed and be counted instead of failing
    // unnoticed.
    vantrel::test::FakeHttpServer server;
    server.routePath("/movie.dtd", vantrel::test::FakeResponse::ok("<!ENTITY title \"fetched\">"));
    // The file exists and can be read, so an external entity that was followed would find its
    // text.
    const std::string secret = write("secret words", "secret.txt");
    const QByteArray dtdAddress = server.url("movie.dtd").toEncoded();

    // The second document grows tenfold at each level: "a" is 10 characters, "b" 100, "c" 1,000
    // and "d" 10,000, so its title would expand to 100,000. The others try a plain internal
    // entity, a local file, a fetched address, parameter entities, an external DTD and a name that
    // nothing declares.
    const QByteArray refused[] = {
        "<!DOCTYPE movie [<!ENTITY t \"Inner\">]><movie><title>&t;</title></movie>",
        "<!DOCTYPE movie [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
        "<movie><title>&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;</title></movie>",
        "<!DOCTYPE movie [<!ENTITY s SYSTEM \"file://" + QByteArray::fromStdString(secret) +
            "\">]><movie><title>&s;</title></movie>",
        "<!DOCTYPE movie [<!ENTITY s SYSTEM \"" + dtdAddress + "\">]><movie><title>&s;</title></movie>",
        "<!DOCTYPE movie [<!ENTITY % p SYSTEM \"" + dtdAddress + "\"> %p;]><movie><title>&title;</title></movie>",
        "<!DOCTYPE movie [<!ENTITY % p \"<!ENTITY t 'Inner'>\"> %p;]><movie><title>&t;</title></movie>",
        "<!DOCTYPE movie SYSTEM \"" + dtdAddress + "\"><movie><title>&title;</title></movie>",
        "<movie><title>&undeclared;</title></movie>",
    };
    for (const QByteArray& file : refused) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(read(file), nullptr);
    }
    // A document type that declares nothing is read, its DTD never fetched.
    const auto plain = read("<!DOCTYPE movie SYSTEM \"" + dtdAddress + "\"><movie><title>Plain &amp; &#233;</title></movie>");
    ASSERT_TRUE(plain);
    // XML itself defines "&amp;", and "&#233;" is a character reference, so both are decoded
    // without any declaration.
    EXPECT_EQ(plain->tagsDict().value("Name").toString(), QStringLiteral("Plain & é"));
    // The short wait comes before the count, so a request that was started without waiting for its
    // answer would still show up.
    vantrel::test::spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(server.totalHits(), 0);
}

TEST_F(XMLReaderTest, NestingIsBounded)
{
    // The "movie" element is the first level and the loop adds depth - 1 more, which makes
    // kMaxDepth + 1 levels in all, one too many. With a bound of 4 that would be "movie" and four
    // "a" elements. All tags are closed, so only the depth can be at fault.
    const int depth = VNXMLElement::kMaxDepth + 1;
    QByteArray file = "<movie><title>Deep</title>";
    for (int i = 1; i < depth; ++i)
        file += "<a>";
    for (int i = 1; i < depth; ++i)
        file += "</a>";
    file += "</movie>";
    EXPECT_EQ(read(file), nullptr);

    // Just within the bound it reads.
    file = "<movie><title>Deep</title>";
    // One element fewer gives exactly kMaxDepth levels, which shows that the bound itself is still
    // allowed.
    for (int i = 1; i < depth - 1; ++i)
        file += "<a>";
    for (int i = 1; i < depth - 1; ++i)
        file += "</a>";
    file += "</movie>";
    const auto metadata = read(file);
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->tagsDict().value("Name"), "Deep");
}

TEST_F(XMLReaderTest, NodesJoinsWhatAPathSelects)
{
    // The root is parsed directly, without a file or the reader, since nodes() needs only an
    // element to start from.
    const auto root = VNXMLElement::parse(kMovie);
    ASSERT_TRUE(root);
    EXPECT_EQ(KRXMLReader::nodes(*root, "./genre", ", "), "Action, Science Fiction");
    EXPECT_EQ(KRXMLReader::nodes(*root, "./cast/actor/role", " | "), "Neo");
    // Values are gathered across both cast blocks in document order. Each name is trimmed, and the
    // actor without the attribute leaves no gap between the separators.
    EXPECT_EQ(KRXMLReader::nodes(*root, "./cast/actor/@name", "; "), "Keanu Reeves; Carrie-Anne Moss; Hugo Weaving");
    // The result is a null string and not just an empty one. That difference matters: an element
    // that is present but empty is written as an empty tag, while an absent one gives no tag.
    EXPECT_TRUE(KRXMLReader::nodes(*root, "./tagline", ", ").isNull());
    EXPECT_TRUE(KRXMLReader::nodes(*root, "./cast/@name", ", ").isNull());
}

// Through the framework: KRMetadata(fileURL) reaches the registered reader,
// the set merges into a file's tags, and the save writes them, the rating
// as the stored code of its row.
TEST(XMLReaderInFramework, AMetadataFileEndsInTheMP4File)
{
    // The folder and the country are set before the services are registered. With all countries
    // chosen, the American row whose code is checked at the end is part of the table.
    KRResourceLocator::setResourcesFolder(vantrel::test::sourceResourcesFolder());
    vantrel::test::setSetting(VNRatingsCountry, VNAllCountries);
    registerMetadataServices();

    TempDir dir;
    const std::string nfo = dir.file("The Matrix.nfo");
    vantrel::test::writeFile(nfo, kMovie.toStdString());
    const KRMetadata fromFile(QUrl::fromLocalFile(QString::fromStdString(nfo)));
    // A set read from a metadata file counts as edited straight away, without any tag having been
    // changed by hand.
    EXPECT_TRUE(fromFile.isEdited());
    EXPECT_EQ(fromFile.mediaKind(), 9);

    const std::string path = vantrel::test::copyFixture(dir, "tags_plain.m4v");
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_TRUE(file);
    {
        // The inner block destroys the metadata object, which was given the open handle, before
        // that handle is closed.
        KRMetadata metadata(QUrl::fromLocalFile(QString::fromStdString(path)), file);
        metadata.mergeMetadata(&fromFile);
        EXPECT_TRUE(metadata.writeMetadataWithFileHandle(file));
    }
    // The file has to be closed before the tags are read back, since MP4Close completes what is
    // written to it.
    ASSERT_TRUE(MP4Close(file, 0));

    using Values = std::vector<std::string>;
    const auto tags = vantrel::test::tags::mutagenTags(path);
    // An absent key gives an empty list, so the comparison fails with a readable message where
    // at() would throw.
    auto value = [&](const std::string& key) { return tags.count(key) ? tags.at(key) : Values{}; };
    EXPECT_EQ(value("\xC2\xA9nam"), Values{"The Matrix"});
    // The literal is split because "d" is a hex digit and would be drawn into the escape before
    // it. The names starting with "n" and "g" need no split.
    EXPECT_EQ(value("\xC2\xA9" "day"), Values{"1999"});
    EXPECT_EQ(value("\xC2\xA9gen"), Values{"Action"});
    EXPECT_EQ(value("desc"), Values{"A hacker learns the truth."});
    EXPECT_EQ(value("stik"), Values{"9"});
    // Exactly one value is expected; none or several give an empty string, in which the searches
    // below find nothing.
    auto freeForm = [&](const std::string& key) {
        const Values values = value(key);
        return values.size() == 1 ? values[0] : std::string();
    };
    // The free-form values are compared as hex text, so the words searched for are turned into the
    // same form first.
    auto hexOf = [](const std::string& text) {
        return vantrel::test::hex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    };
    EXPECT_NE(freeForm("----:com.apple.iTunes:iTunEXTC").find(hexOf("mpaa|R|400|")), std::string::npos);
    const std::string credits = freeForm("----:com.apple.iTunes:iTunMOVI");
    EXPECT_NE(credits.find(hexOf("Keanu Reeves")), std::string::npos);
    EXPECT_NE(credits.find(hexOf("Hugo Weaving")), std::string::npos);

    // This test has no fixture to tidy up after it, so the reader, the rating table and the
    // resources folder are reset by hand. Otherwise later tests in the same process would find
    // them still set.
    KRMetadataFileReader::registerShared(nullptr);
    KRContentRatings::registerShared(nullptr);
    KRResourceLocator::setResourcesFolder(QString());
}

}  // namespace
