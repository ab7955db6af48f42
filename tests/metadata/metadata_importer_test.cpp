// The provider base: the registry and the defaults of the settings, the
// base operations, query encoding and the checks for values that go into
// request paths.
#include "metadata/MetadataImporter.h"

#include <gtest/gtest.h>
#include <stdexcept>

#include "framework/model/KRMetadata.h"
#include "metadata/VNMetadataSettings.h"
#include "tests/metadata/support/qt_test_app.h"

namespace {

// A provider that only tells what it was asked.
class RecordingProvider : public MetadataImporter {
public:
    using MetadataImporter::searchTVSeries;

    // Static, because the registry and the base create providers the test never holds. The values
    // outlive a test, so a test that counts sets this to 0 first.
    static inline int made = 0;
    static inline QString lastName;
    static inline QString lastLanguage;

    RecordingProvider() { ++made; }

    QStringList languages() override { return {"English", "Russian"}; }

    // Overrides the two-argument search alone. The suffix marks the answer as coming from here:
    // "Lost" becomes "Lost (series)".
    std::optional<QStringList> searchTVSeries(const QString& partialName, const QString& language) override
    {
        lastName = partialName;
        lastLanguage = language;
        return QStringList{partialName + " (series)"};
    }
};

// A provider that implements nothing.
class BareProvider : public MetadataImporter {};

// Stands in for a provider name for one test.
class ProviderStandIn {
public:
    // Registering hands back the factory that was there before, which is kept for the destructor.
    // A null factory is accepted too and makes the name count as not available.
    ProviderStandIn(const QString& name, MetadataImporter::Factory factory)
        : _name(name), _previous(MetadataImporter::registerProvider(name, std::move(factory)))
    {
    }
    // The registry is shared by all tests in the process, so the former factory goes back even
    // when a failed ASSERT leaves the test early.
    ~ProviderStandIn() { MetadataImporter::registerProvider(_name, _previous); }

private:
    QString _name;
    MetadataImporter::Factory _previous;
};

// Gives a factory, not a provider: each call of the result makes a new object and so raises the
// count by one.
MetadataImporter::Factory recording()
{
    return [] { return std::make_shared<RecordingProvider>(); };
}

class MetadataImporterBase : public ::testing::Test {
protected:
    // Settings outlive a test, and several tests here first check what holds with nothing stored.
    // This also runs after a failed ASSERT.
    void TearDown() override { vantrel::test::clearSettings(); }
};

TEST_F(MetadataImporterBase, TheRegistryMakesANewProviderPerName)
{
    ProviderStandIn standIn("TestMovies", recording());
    RecordingProvider::made = 0;
    const auto first = MetadataImporter::importerForProvider("TestMovies");
    const auto second = MetadataImporter::importerForProvider("TestMovies");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    // Read before the lookups below, so the two calls above alone account for the 2.
    EXPECT_EQ(RecordingProvider::made, 2);
    EXPECT_TRUE(MetadataImporter::providerNames().contains("TestMovies"));

    EXPECT_EQ(MetadataImporter::importerForProvider("testmovies"), nullptr);  // case counts
    EXPECT_EQ(MetadataImporter::importerForProvider("TestMovies "), nullptr);
    EXPECT_EQ(MetadataImporter::importerForProvider(""), nullptr);
    EXPECT_EQ(MetadataImporter::languagesForProvider("TestMovies"), QStringList({"English", "Russian"}));
    // An unknown name gives no value at all, which a caller can tell apart from a provider with an
    // empty list.
    EXPECT_FALSE(MetadataImporter::languagesForProvider("Nobody").has_value());
}

TEST_F(MetadataImporterBase, DefaultsComeFromTheSettings)
{
    ProviderStandIn movies("TestMovies", recording());
    // With no provider chosen there is no language either: a null string, not a guess.
    EXPECT_EQ(MetadataImporter::defaultMovieProvider(), nullptr);
    EXPECT_TRUE(MetadataImporter::defaultMovieLanguage().isNull());

    vantrel::test::setSetting(VNMetadataPreferenceMovie, "TestMovies");
    vantrel::test::setSetting(VNMetadataPreferenceTV, "TestMovies");
    EXPECT_NE(std::dynamic_pointer_cast<RecordingProvider>(MetadataImporter::defaultMovieProvider()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<RecordingProvider>(MetadataImporter::defaultTVProvider()), nullptr);
    EXPECT_TRUE(MetadataImporter::defaultMovieLanguage().isNull());  // none stored for it yet

    // The key carries both the kind and the provider's name, so one provider can hold "German" for
    // movies and "USA (English)" for TV at the same time.
    vantrel::test::setSetting("VNMetadataPreference|Movie|TestMovies|Language", "German");
    vantrel::test::setSetting("VNMetadataPreference|TV|TestMovies|Language", "USA (English)");
    EXPECT_EQ(MetadataImporter::defaultMovieLanguage(), "German");
    EXPECT_EQ(MetadataImporter::defaultTVLanguage(), "USA (English)");

    // A stored name that nobody registered gives no provider. "German" is still stored, but under
    // TestMovies, so it must not show up for "Gone".
    vantrel::test::setSetting(VNMetadataPreferenceMovie, "Gone");
    EXPECT_EQ(MetadataImporter::defaultMovieProvider(), nullptr);
    EXPECT_TRUE(MetadataImporter::defaultMovieLanguage().isNull());
}

TEST_F(MetadataImporterBase, TheBaseOperationsAreProgrammingErrors)
{
    BareProvider bare;
    auto result = std::make_shared<KRMetadata>();
    // The operation is the exact text expected between "You must override " and " in a subclass",
    // colons included. The calls capture the locals above by reference, which is fine as they run
    // within this test.
    struct Case {
        const char* operation;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"languages", [&] { bare.languages(); }},
        {"searchMovie:language:", [&] { bare.searchMovie("Title", "English"); }},
        {"loadMovieMetadata:language:", [&] { bare.loadMovieMetadata(result, "English"); }},
        {"searchTVSeries:language:seasonNum:episodeNum:",
         [&] { bare.searchTVSeries("Show", "English", QString("1"), QString("2")); }},
        {"loadTVMetadata:language:", [&] { bare.loadTVMetadata(result, "English"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        try {
            c.call();
            // Reached only when the call returned normally; the failure is recorded and the loop
            // goes on with the next operation.
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error& error) {
            EXPECT_EQ(std::string(error.what()), std::string("You must override ") + c.operation + " in a subclass");
        }
    }
}

TEST_F(MetadataImporterBase, SeriesNamesAlwaysComeFromTheTVDatabase)
{
    ProviderStandIn database("TheTVDB", recording());
    // The base looks up "TheTVDB" by name and takes the language stored for it, so the "Ignored
    // (XX)" passed below must not reach the provider. No preferred TV provider is set, which shows
    // that the lookup does not depend on one.
    vantrel::test::setSetting("VNMetadataPreference|TV|TheTVDB|Language", "Russian");
    BareProvider other;
    EXPECT_EQ(other.searchTVSeries("Lost", "Ignored (XX)"), QStringList{"Lost (series)"});
    EXPECT_EQ(RecordingProvider::lastName, "Lost");
    EXPECT_EQ(RecordingProvider::lastLanguage, "Russian");
}

TEST_F(MetadataImporterBase, WithoutTheTVDatabaseThereAreNoSeriesNames)
{
    // The null factory takes the name out of service for this test, whatever was registered
    // before. The search then has to end with no value instead of using a missing provider.
    ProviderStandIn database("TheTVDB", nullptr);
    BareProvider other;
    EXPECT_FALSE(other.searchTVSeries("Lost", "English").has_value());
}

TEST_F(MetadataImporterBase, ServiceAddressesAndKeysAreSettings)
{
    EXPECT_EQ(serviceAddress(VNMetadataService::TheMovieDB), QUrl("https://api.themoviedb.org/"));
    EXPECT_TRUE(serviceKey(VNMetadataService::TheMovieDB).isEmpty());  // no key is built in
    for (const VNMetadataService service : {VNMetadataService::TheTVDB, VNMetadataService::TheMovieDB,
                                            VNMetadataService::iTunesStore, VNMetadataService::iTunesStoreSearch,
                                            VNMetadataService::Tolvane}) {
        EXPECT_EQ(serviceAddress(service).scheme(), "https");
        EXPECT_TRUE(serviceKey(service).isEmpty());
    }

    vantrel::test::setSetting("VNTheMovieDBAddress", "http://127.0.0.1:8080/tmdb");
    vantrel::test::setSetting("VNTheMovieDBKey", "0123456789abcdef0123456789abcdef");
    // The missing slash at the end is added. Without it, resolving "3/configuration" would replace
    // the last path piece and give /3/configuration instead of /tmdb/3/configuration.
    EXPECT_EQ(serviceAddress(VNMetadataService::TheMovieDB), QUrl("http://127.0.0.1:8080/tmdb/"));
    EXPECT_EQ(serviceAddress(VNMetadataService::TheMovieDB).resolved(QUrl("3/configuration")),
              QUrl("http://127.0.0.1:8080/tmdb/3/configuration"));
    EXPECT_EQ(serviceKey(VNMetadataService::TheMovieDB), "0123456789abcdef0123456789abcdef");
    // An address that cannot be fetched leaves the service's own.
    for (const char* address : {"file:///tmp/answers/", "ftp://mirror/", "not an address"}) {
        vantrel::test::setSetting("VNTheMovieDBAddress", address);
        EXPECT_EQ(serviceAddress(VNMetadataService::TheMovieDB), QUrl("https://api.themoviedb.org/")) << address;
    }
    // The names of the key settings do not follow one pattern across services, so code should ask
    // this function instead of building them.
    EXPECT_EQ(serviceKeySettingKey(VNMetadataService::Tolvane), "TLVKey");
    EXPECT_EQ(serviceKeySettingKey(VNMetadataService::TheTVDB), "VNTheTVDBKey");
}

TEST(MetadataImporterHelpers, UrlEncodedEscapesOneQueryValue)
{
    struct Case {
        const char* text;
        const char* encoded;
    };
    // Letters, digits and - . _ ~ stay as they are; other characters become the escaped bytes of
    // their UTF-8 form, so é turns into %C3%A9. A space becomes %20, not +, and an & becomes %26,
    // as it would otherwise start a new query parameter.
    for (const Case& c : {
             Case{"Show Name", "Show%20Name"},
             Case{"Café & Bar", "Caf%C3%A9%20%26%20Bar"},
             Case{"\"Quoted\" 'single'", "%22Quoted%22%20%27single%27"},
             Case{"!*'\"();:@&=+$,/?%#[] ", "%21%2A%27%22%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20"},
             Case{"AZaz09-._~", "AZaz09-._~"},
             Case{"Ёлки", "%D0%81%D0%BB%D0%BA%D0%B8"},
             Case{"a\nb<c>{d}|e\\f^g`h", "a%0Ab%3Cc%3E%7Bd%7D%7Ce%5Cf%5Eg%60h"},
             Case{"", ""},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MetadataImporter::urlEncoded(QString::fromUtf8(c.text)), c.encoded);
    }
}

TEST(MetadataImporterHelpers, ValuesForRequestPaths)
{
    // Between 1 and 20 ASCII digits pass. The last value here has 20 and is accepted; the same
    // with one digit more is refused below.
    for (const char* id : {"1", "73739", "01234567890123456789"})
        EXPECT_TRUE(MetadataImporter::isSafeId(id)) << id;
    // The Arabic digits are digits to Unicode but are refused as well, so a check built on
    // QChar::isDigit would not do.
    for (const char* id : {"", "12a", "-1", "1.5", " 12", "12/../x", "١٢", "012345678901234567890"})
        EXPECT_FALSE(MetadataImporter::isSafeId(QString::fromUtf8(id))) << id;

    EXPECT_EQ(MetadataImporter::encodedPathPiece("en"), "en");
    // The slashes are escaped, so the text stays one path piece and its ".." cannot step up a
    // folder.
    EXPECT_EQ(MetadataImporter::encodedPathPiece("a/../b"), "a%2F..%2Fb");
    EXPECT_EQ(MetadataImporter::encodedPathPiece("..."), "...");
    // Escaping leaves dots alone, so "." and ".." would still act as path steps and an empty piece
    // would vanish; these give no value. Three dots, as above, are an ordinary name.
    for (const char* piece : {"", ".", ".."})
        EXPECT_FALSE(MetadataImporter::encodedPathPiece(piece).has_value()) << piece;

    const QUrl base("https://images.example/banners/");
    struct Case {
        const char* path;
        const char* url;  // "" when refused
    };
    // Accepted paths stay below the base, with ? and # escaped so that they do not begin a query
    // or fragment. Refused are a scheme, a leading slash, a backslash, and pieces that are empty,
    // "." or "..": "posters/../../x" would end at /x, outside /banners/.
    for (const Case& c : {
             Case{"posters/73739-1.jpg", "https://images.example/banners/posters/73739-1.jpg"},
             Case{"episodes/1/2 3.jpg", "https://images.example/banners/episodes/1/2%203.jpg"},
             Case{"a?b#c.jpg", "https://images.example/banners/a%3Fb%23c.jpg"},
             Case{"../secret", ""},
             Case{"posters/../../x", ""},
             Case{"./x", ""},
             Case{"/etc/passwd", ""},
             Case{"//evil.example/x.jpg", ""},
             Case{"http://evil.example/x.jpg", ""},
             Case{"file:x", ""},
             Case{"a//b", ""},
             Case{"a\\..\\b", ""},
             Case{"", ""},
         }) {
        SCOPED_TRACE(c.path);
        const QUrl url = MetadataImporter::resolvedRelativePath(base, QString::fromUtf8(c.path));
        // An invalid QUrl prints as an empty string, which is how a refusal matches "". The fully
        // encoded form is needed because the default one would show %20 as a space.
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), c.url);
    }
}

TEST(MetadataImporterHelpers, ParseFilenameAndMd5AreTheSharedOnes)
{
    const auto info = MetadataImporter::parseFilename("[Group] Show Name - 05.mkv");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->value("seriesName"), "Show Name");
    EXPECT_EQ(MetadataImporter::md5String("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
