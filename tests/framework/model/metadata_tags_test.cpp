// The metadata model read from and written to MP4 files, checked against
// mutagen, AtomicParsley and Python's plistlib; a save keeps the items the
// model does not hold and every stream's packets.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstring>
#include <functional>

#include "framework/model/KRMetadata.h"
#include "framework/model/KRMetadataServices.h"
#include "capi/tags_test_support.h"
#include "support/test_support.h"

namespace {

using namespace vantrel::test;
using namespace vantrel::test::tags;

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The tags of a file, read as the file object reads them.
std::shared_ptr<KRMetadata> readTags(const std::string& path)
{
    // The handle is closed before the model is returned, so the tests see what the constructor
    // took from the file. A failed open is a non-fatal EXPECT because gtest's ASSERT macros can't
    // be used in a function that returns a value.
    MP4FileRef file = MP4Read(path.c_str());
    EXPECT_TRUE(file) << path;
    auto m = std::make_shared<KRMetadata>(QUrl::fromLocalFile(q(path)), file);
    MP4Close(file, 0);
    return m;
}

// Reads the file's tags, lets the edit change them, writes them and closes
// the file, as a save in place does.
void editTags(const std::string& path, const std::function<void(KRMetadata&)>& edit)
{
    // One handle serves the reading and the writing, and the edit runs between them. The changes
    // can be read back by path only after MP4Close has finished the file, so callers look at it
    // after this returns.
    MP4FileRef file = MP4Modify(path.c_str());
    ASSERT_TRUE(file) << path;
    KRMetadata m(QUrl::fromLocalFile(q(path)), file);
    edit(m);
    // Not fatal, so that the file is still closed when the write fails.
    EXPECT_TRUE(m.writeMetadataWithFileHandle(file));
    ASSERT_TRUE(MP4Close(file, 0));
}

std::string one(const Readings& r, const std::string& key)
{
    auto it = r.find(key);
    return it == r.end() || it->second.empty() ? "<none>" : it->second.front();
}

// A free-form value of mutagen's readings ("dataformat:hex") as its text.
std::string freeFormText(const Readings& r, const std::string& key)
{
    const std::string value = one(r, key);
    const size_t colon = value.find(':');
    if (colon == std::string::npos)
        return value;
    const std::vector<uint8_t> bytes = unhex(value.substr(colon + 1));
    return std::string(bytes.begin(), bytes.end());
}

// The credits item as Python's plistlib reads it, as compact JSON; "" when
// the file has none.
std::string creditsByPlistlib(const std::string& path)
{
    // The script prints one line for each value of the item. Sorted keys make the text independent
    // of the order in the plist, so it can be compared with a literal; a file without tags or
    // without the item prints nothing.
    static const char* const script = R"PY(
import json, plistlib, sys
from mutagen.mp4 import MP4
f = MP4(sys.argv[1])
values = (f.tags or {}).get('----:com.apple.iTunes:iTunMOVI', [])
for v in values:
    print(json.dumps(plistlib.loads(bytes(v)), sort_keys=True, ensure_ascii=False))
)PY";
    CommandResult r = run({"/usr/bin/python3", "-c", script, path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Drops the newline of the last print only; a second value would still show as a second line.
    if (!r.out.empty() && r.out.back() == '\n')
        r.out.pop_back();
    return r.out;
}

// A missing tag reads as "" here, just like an empty one. Tests that care about the difference ask
// tagsDict().contains() instead.
QString tag(const KRMetadata& m, const char* key)
{
    return m.tagsDict().value(QString::fromUtf8(key)).toString();
}

qint64 ratingIndex(const char* code)
{
    return KRContentRatings::defaultManager()->ratingIndexForiTunesCode(QString::fromLatin1(code));
}

TEST(MetadataTags, ReadsWhatMutagenReads)
{
    const std::string path = fixture("meta_rich.m4v");
    const Readings mutagen = mutagenTags(path);
    auto m = readTags(path);
    EXPECT_FALSE(m->isEdited());
    EXPECT_FALSE(m->isArtworkEdited());
    EXPECT_TRUE(m->presetName().isNull());

    const std::vector<std::pair<const char*, const char*>> texts = {
        {"Name", "©nam"},          {"Artist", "©ART"},           {"Genre", "©gen"},
        {"Track #", "trkn"},       {"Disk #", "disk"},           {"Tempo", "tmpo"},
        {"TV Show", "tvsh"},       {"TV Season", "tvsn"},        {"TV Episode #", "tves"},
        {"TV Network", "tvnn"},    {"TV Episode ID", "tven"},    {"Description", "desc"},
        {"Long Description", "ldes"}, {"iTunes Account", "apID"}, {"iTunes Account Type", "akID"},
        {"Sort Name", "sonm"},     {"Purchase Date", "purd"},    {"Encoding Tool", "©too"},
        {"contentID", "cnID"},     {"playlistID", "plID"},       {"iTunes Country", "sfID"},
        {"XID", "xid "},
    };
    for (const auto& [key, code] : texts)
        EXPECT_EQ(tag(*m, key).toStdString(), one(mutagen, code)) << key;
    // This value is above 2147483647, so reading it through a signed 32-bit number would turn it
    // negative.
    EXPECT_EQ(tag(*m, "playlistID"), "3000000000");
    EXPECT_EQ(m->mediaKind(), std::stoi(one(mutagen, "stik")));
    EXPECT_EQ(m->hdVideo(), std::stoi(one(mutagen, "hdvd")));
    EXPECT_EQ(m->gapless(), std::stoi(one(mutagen, "pgap")));

    // The rating item gives an index into the table and the annotation.
    EXPECT_EQ(freeFormText(mutagen, "----:com.apple.iTunes:iTunEXTC"), "mpaa|PG-13|300|Annotated");
    // The stored text is cut after its third bar: "mpaa|PG-13|300|" is looked up in the table and
    // gives the index, and "Annotated" is left over as the annotation.
    EXPECT_EQ(m->tagsDict().value(QStringLiteral("Rating")).toLongLong(), ratingIndex("mpaa|PG-13|300|"));
    EXPECT_EQ(tag(*m, "Rating Annotation"), "Annotated");
    EXPECT_EQ(m->ratingiTunesCode(), "mpaa|PG-13|300|");
    // The credits item gives the people lists and the studio.
    EXPECT_EQ(tag(*m, "Cast"), "Anna Karina, Jean-Paul Belmondo");
    EXPECT_EQ(tag(*m, "Director"), "Jean-Luc Godard");
    EXPECT_EQ(tag(*m, "Studio"), "Rome Paris Films");

    // Every cover with its bytes and kind (mutagen: 13 JPEG, 14 PNG).
    const std::vector<std::string>& covers = mutagen.at("covr");
    ASSERT_EQ(m->artworks().size(), covers.size());
    // Rebuilds mutagen's form of a cover, the kind number, a colon and the bytes in hex, so that
    // one comparison covers kind, content and order.
    for (size_t i = 0; i < covers.size(); ++i) {
        const QByteArray bytes = m->artworks()[i]->data();
        EXPECT_EQ(std::to_string(m->artworks()[i]->type() == KRImageTypeJPEG ? 13 : 14) + ":" +
                      hex(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())),
                  covers[i]);
    }
    EXPECT_EQ(m->artworks()[0]->image().size(), QSize(64, 64));
}

TEST(MetadataTags, GenreNumberAloneReadsAsItsName)
{
    auto m = readTags(fixture("tags_atomicparsley.m4v"));
    // Confirms that the fixture really has the numeric item. mutagen would not show this, since it
    // reports a gnre number as a ©gen text.
    EXPECT_EQ(atomicParsleyTags(fixture("tags_atomicparsley.m4v")).count("gnre"), 1u);
    EXPECT_EQ(tag(*m, "Genre"), "Rock");
    EXPECT_EQ(tag(*m, "Track #"), "3/12");
}

TEST(MetadataTags, FileWithoutTagsReadsAsAnEmptySet)
{
    auto m = readTags(fixture("tags_bare.m4a"));
    EXPECT_TRUE(m->tagsDict().isEmpty());
    EXPECT_TRUE(m->artworks().empty());
    EXPECT_EQ(m->mediaKind(), 0);
    KRMetadata none;
    // Writing to a null handle is refused with false, even when the model holds nothing to write.
    EXPECT_FALSE(none.writeMetadataWithFileHandle(nullptr));
}

TEST(MetadataTags, SaveWritesTheEditsAndKeepsWhatTheModelDoesNotHold)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "meta_rich.m4v");
    // The covers are attached pictures to ffmpeg: only the movie's own streams.
    const std::string packetsBefore = packetSumLines(path, {"0:v:0", "0:a"});
    // Taken before the edit, as the reference for the items that must survive and for the order of
    // the covers.
    const Readings before = mutagenTags(path);

    editTags(path, [](KRMetadata& m) {
        m.setTag(QStringLiteral("Новое имя"), QStringLiteral("Name"));
        m.removeTagForKey(QStringLiteral("Artist"));
        m.setTag(QStringLiteral("Rock"), QStringLiteral("Genre"));
        // The spaces around the slash are accepted and dropped: "4 / 9" is stored as 4/9. The disk
        // number below has no total, which is stored as 0 and reads back as "2/0".
        m.setTag(QStringLiteral("4 / 9"), QStringLiteral("Track #"));
        m.setTag(QStringLiteral("2"), QStringLiteral("Disk #"));
        m.setTag(QStringLiteral("Юра Гагарин"), QStringLiteral("Composer"));
        // An empty text is a value: the item is written with no content. To take an item out of
        // the file, its tag has to be removed, as for Artist above.
        m.setTag(QStringLiteral(""), QStringLiteral("Comments"));
        m.setMediaKind(23);
        // Zero is treated differently from field to field: gapless 0 removes the pgap item, while
        // content rating 0 is written out as rtng 0.
        m.setGapless(0);
        m.setContentRating(0);
        m.removeTagForKey(QStringLiteral("Cast"));
        // The list is split at the commas, here without a space after them, into one credits entry
        // per name.
        m.setTag(QStringLiteral("Producer One,Producer Two"), QStringLiteral("Producers"));
        // artworks() hands out the model's own list, so reversing it goes unnoticed by the model.
        // Without the mark on the next line the save would leave the covers as they were.
        std::reverse(m.artworks().begin(), m.artworks().end());
        m.setIsArtworkEdited(true);
    });

    EXPECT_EQ(decodeErrors(path), "");
    // The tags were rewritten within the same file, so matching packet sums show that the video
    // and audio data were not disturbed by it.
    EXPECT_EQ(packetSumLines(path, {"0:v:0", "0:a"}), packetsBefore);

    const Readings after = mutagenTags(path);
    EXPECT_EQ(one(after, "©nam"), "Новое имя");
    EXPECT_EQ(after.count("©ART"), 0u);
    EXPECT_EQ(one(after, "©wrt"), "Юра Гагарин");
    EXPECT_EQ(one(after, "©cmt"), "");  // an empty text is an empty item
    EXPECT_EQ(one(after, "trkn"), "4/9");
    EXPECT_EQ(one(after, "disk"), "2/0");
    EXPECT_EQ(one(after, "stik"), "23");
    EXPECT_EQ(after.count("pgap"), 0u);
    EXPECT_EQ(one(after, "rtng"), "0");  // written even when 0
    EXPECT_EQ(after.count("pcst"), 0u);
    // A genre of the list is stored as its number only.
    const Readings parsley = atomicParsleyTags(path);
    // mutagen would show the genre as ©gen in either form, so AtomicParsley's reading is used to
    // see which item is stored.
    EXPECT_EQ(parsley.count("©gen"), 0u);
    EXPECT_EQ(one(parsley, "gnre"), "Rock");
    const std::vector<std::string> items = itemListTypes(path);
    EXPECT_NE(std::find(items.begin(), items.end(), "itnu"), items.end());

    // Items the model does not hold, or holds without writing, are as they were.
    for (const char* kept : {"cpil", "akID", "----:org.example:EVAL", "cnID", "plID", "sfID", "tmpo", "xid ",
                             "purd", "apID", "hdvd", "tvsn", "tves", "©too", "----:com.apple.iTunes:iTunEXTC"})
        EXPECT_EQ(after.count(kept) ? after.at(kept) : std::vector<std::string>{},
                  before.count(kept) ? before.at(kept) : std::vector<std::string>{})
            << kept;

    // The credits: cast removed, producers added, the rest as found.
    EXPECT_EQ(creditsByPlistlib(path),
              R"({"copy-warning": "kept as found", "directors": [{"name": "Jean-Luc Godard"}], )"
              R"("producers": [{"name": "Producer One"}, {"name": "Producer Two"}], "studio": "Rome Paris Films"})");

    // The covers in their new order.
    ASSERT_EQ(after.at("covr").size(), 2u);
    // The fixture's two covers differ in content, so the swap is seen in the values themselves.
    EXPECT_EQ(after.at("covr")[0], before.at("covr")[1]);
    EXPECT_EQ(after.at("covr")[1], before.at("covr")[0]);

    // And our own reading agrees.
    auto back = readTags(path);
    EXPECT_EQ(tag(*back, "Name"), "Новое имя");
    EXPECT_EQ(tag(*back, "Genre"), "Rock");
    EXPECT_EQ(tag(*back, "Disk #"), "2/0");
    EXPECT_EQ(back->mediaKind(), 23);
    EXPECT_FALSE(back->tagsDict().contains(QStringLiteral("Cast")));
}

TEST(MetadataTags, CreditsAndArtworkGoWhenTheirListsAreEmptied)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "meta_rich.m4v");
    editTags(path, [](KRMetadata& m) {
        // These three keys are the ones the model fills from the credits item of this fixture.
        // With them gone nothing of its own is left to write there.
        for (const char* key : {"Cast", "Director", "Studio"})
            m.removeTagForKey(QString::fromLatin1(key));
        // An empty path clears the artwork. No separate mark is needed here, unlike after a direct
        // change of the artworks() list: the covers are gone after the save.
        m.setArtworkFromFilePath(QString());
    });
    const Readings after = mutagenTags(path);
    // Only "copy-warning" is left, so the credits item stays with it.
    EXPECT_EQ(creditsByPlistlib(path), R"({"copy-warning": "kept as found"})");
    EXPECT_EQ(after.count("covr"), 0u);

    const std::string plain = copyFixture(dir, "tags_mutagen.m4a");
    // The other direction: setting one credits key creates an item with that key alone, and
    // removing the key again takes the whole item away instead of leaving an empty plist.
    editTags(plain, [](KRMetadata& m) {
        m.setTag(QStringLiteral("Studio A"), QStringLiteral("Studio"));
    });
    EXPECT_EQ(creditsByPlistlib(plain), R"({"studio": "Studio A"})");
    editTags(plain, [](KRMetadata& m) { m.removeTagForKey(QStringLiteral("Studio")); });
    EXPECT_EQ(creditsByPlistlib(plain), "");
}

TEST(MetadataTags, ArtworkIsRewrittenOnlyWhenMarkedAndAPictureGoesInAsPng)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "meta_rich.m4v");
    const Readings before = mutagenTags(path);
    // The list is emptied behind the model's back, so the save must not touch the covers in the
    // file.
    editTags(path, [](KRMetadata& m) { m.artworks().clear(); });  // not marked
    EXPECT_EQ(mutagenTags(path).at("covr"), before.at("covr"));

    editTags(path, [&](KRMetadata& m) {
        m.artworks().clear();
        // Setting artwork from a file also marks it as edited. The remote image is added to the
        // list afterwards and is passed over by the save, so one cover is expected and not two.
        ASSERT_TRUE(m.setArtworkFromFilePath(q(fixture("src_cover.jpg"))));
        // A remote image that was never downloaded has nothing to write.
        m.artworks().push_back(std::make_shared<KRImage>(QUrl(QStringLiteral("http://192.0.2.1/a.jpg")), 3));
    });
    const std::vector<std::string> covers = mutagenTags(path).at("covr");
    ASSERT_EQ(covers.size(), 1u);
    // Kind 14 is PNG although the source is a JPEG file: artwork set from a path is held as a
    // picture and encoded on saving, not copied byte for byte.
    EXPECT_EQ(covers[0].substr(0, 3), "14:");
    auto back = readTags(path);
    ASSERT_EQ(back->artworks().size(), 1u);
    EXPECT_EQ(back->artworks()[0]->image().size(), QSize(64, 64));
}

// The rating item a save writes for a "Rating" value, from a file whose
// rating is "mpaa|PG-13|300|Annotated".
TEST(MetadataTags, RatingIsWrittenFromItsIndexCertificationOrTheCodeRead)
{
    const auto ratings = KRContentRatings::defaultManager();
    const qint64 r = ratings->ratingIndexForiTunesCode(QStringLiteral("mpaa|R|400|"));
    // One row of the table: a label for the trace, the value given to the "Rating" tag, and the
    // text expected in the file afterwards.
    struct Case {
        const char* what;
        QVariant rating;
        const char* stored;  // "" for no item
    };
    // An invalid QVariant means that the tag is not set at all, while a QVariant holding nullptr
    // is valid, is set, and removes the item. A value that names no known rating, such as 999, -3,
    // 0 or "X-Rated", falls back to the code read from the file. "Annotated" stays in every row
    // that keeps an item, because the annotation is a tag of its own.
    const std::vector<Case> cases = {
        {"the index read", QVariant(), "mpaa|PG-13|300|Annotated"},
        {"another index", QVariant(int(r)), "mpaa|R|400|Annotated"},
        {"an index as decimal text", QString::number(r), "mpaa|R|400|Annotated"},
        {"a certification", QStringLiteral("r"), "mpaa|R|400|Annotated"},
        {"a TV certification", QStringLiteral("TV-MA"), "us-tv|TV-MA|600|Annotated"},
        {"a stored code", QStringLiteral("mpaa|G|100|"), "mpaa|G|100|Annotated"},
        {"an unknown certification", QStringLiteral("X-Rated"), "mpaa|PG-13|300|Annotated"},
        {"an index past the table", QVariant(999), "mpaa|PG-13|300|Annotated"},
        {"a negative index", QVariant(-3), "mpaa|PG-13|300|Annotated"},
        {"the unknown index", QVariant(0), "mpaa|PG-13|300|Annotated"},
        {"no rating", QVariant::fromValue(nullptr), ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh copy with the original rating, since the fallback rows
        // depend on it. The copies share one name, which is why the file is removed at the end of
        // the round.
        const std::string path = copyFixture(dir, "meta_rich.m4v", "rating.m4v");
        editTags(path, [&](KRMetadata& m) {
            if (c.rating.isValid())
                m.setTag(c.rating, QStringLiteral("Rating"));
        });
        const Readings after = mutagenTags(path);
        const std::string key = "----:com.apple.iTunes:iTunEXTC";
        if (*c.stored)
            EXPECT_EQ(freeFormText(after, key), c.stored);
        else
            EXPECT_EQ(after.count(key), 0u);
        ASSERT_TRUE(QFile::remove(q(path)));
    }
}

TEST(MetadataTags, UnknownCodeReadFromAFileIsWrittenBackUnchanged)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "tags_mutagen.m4a");
    // Puts a rating into the file whose code the model's table does not have. mutagen writes it,
    // so the model's own writer plays no part in the setup.
    CommandResult r = run({"/usr/bin/python3", "-c",
                           "import sys\nfrom mutagen.mp4 import MP4, MP4FreeForm\nf = MP4(sys.argv[1])\n"
                           "f.tags['----:com.apple.iTunes:iTunEXTC'] = [MP4FreeForm(b'de|FSK 16|500|')]\nf.save()\n",
                           path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto m = readTags(path);
    // An unknown code reads as index 0, which says nothing about the original text. The save
    // therefore has to keep the code as read, or this edit of the name alone would lose the
    // rating.
    EXPECT_EQ(m->tagsDict().value(QStringLiteral("Rating")).toLongLong(), 0);
    EXPECT_EQ(tag(*m, "Rating Annotation"), "");  // what follows the code's last bar
    editTags(path, [](KRMetadata& m) { m.setTag(QStringLiteral("New"), QStringLiteral("Name")); });
    EXPECT_EQ(freeFormText(mutagenTags(path), "----:com.apple.iTunes:iTunEXTC"), "de|FSK 16|500|");
}

// A number beyond the width the item usually has is written wider, as
// mutagen writes it, not cut or held at a limit.
TEST(MetadataTags, NumberItemsKeepTheirValuesAcrossASave)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "meta_rich.m4v");
    editTags(path, [](KRMetadata& m) {
        // Values on both sides of the 32-bit limit. -1294967296 fits a signed 32-bit number and
        // takes 4 bytes; 4294967295 does not and takes 8; the tempo 70000 is too large for 16 bits
        // and takes 4. Text that is no number, "abc", is stored as 0.
        m.setTag(QStringLiteral("-1294967296"), QStringLiteral("genreID"));
        m.setTag(QStringLiteral("4294967295"), QStringLiteral("artistID"));
        m.setTag(QStringLiteral("99999999999"), QStringLiteral("composerID"));
        // Given as a number and not as text, to cover the other kind of value a tag may hold.
        m.setTag(qlonglong(3000000000), QStringLiteral("contentID"));
        m.setTag(QStringLiteral("70000"), QStringLiteral("Tempo"));
        m.setTag(QStringLiteral("abc"), QStringLiteral("TV Season"));
    });
    const Readings after = mutagenTags(path);
    EXPECT_EQ(one(after, "geID"), "-1294967296");
    EXPECT_EQ(one(after, "atID"), "4294967295");
    EXPECT_EQ(one(after, "cmID"), "99999999999");
    EXPECT_EQ(one(after, "cnID"), "3000000000");
    EXPECT_EQ(one(after, "tmpo"), "70000");
    EXPECT_EQ(one(after, "tvsn"), "0");
    EXPECT_EQ(one(after, "sfID"), "143441");
    EXPECT_EQ(one(after, "plID"), "3000000000");

    // mutagen's readings show the numbers but not how many bytes they take, so the widths are read
    // from the stored items.
    MP4FileRef file = MP4Read(path.c_str());
    ASSERT_TRUE(file);
    for (const auto& [code, width] : std::vector<std::pair<const char*, size_t>>{
             {"geID", 4}, {"atID", 8}, {"cmID", 8}, {"cnID", 8}, {"tmpo", 4}, {"tvsn", 4}, {"plID", 8}})
        EXPECT_EQ(storedValue(file, code).bytes.size(), width) << code;
    MP4Close(file, 0);

    auto back = readTags(path);
    EXPECT_EQ(tag(*back, "artistID"), "4294967295");
    EXPECT_EQ(tag(*back, "contentID"), "3000000000");
}

// Integer items the model leaves unchanged keep their values, and an item
// the model cannot hold (of a width that is no number, or a value beyond
// its 8-bit field) stays byte for byte.
TEST(MetadataTags, UnchangedIntegerItemsStayAsTheFileHasThem)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "tags_mutagen.m4a");
    {
        MP4FileRef file = MP4Modify(path.c_str());
        ASSERT_TRUE(file);
        // Written as raw items, since the model could not produce them: a three-byte number,
        // 0x012c = 300 in a field of 8 bits, and a season of 4 spread over eight bytes.
        for (const auto& [code, bytes] : std::vector<std::pair<const char*, std::vector<uint8_t>>>{
                 {"cmID", {0x00, 0x01, 0x02}},
                 {"hdvd", {0x01, 0x2c}},
                 {"tvsn", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04}}}) {
            MP4ItmfItem* item = MP4ItmfAllocItem(code, 1);
            ASSERT_TRUE(item);
            item->dataEntries[0].typeCode = MP4_ITMF_BT_INTEGER;
            // MP4ItmfFreeItem releases the value together with the item, so the buffer must come
            // from malloc and must not be freed here as well.
            item->dataEntries[0].value = static_cast<uint8_t*>(malloc(bytes.size()));
            memcpy(item->dataEntries[0].value, bytes.data(), bytes.size());
            item->dataEntries[0].valueSize = uint32_t(bytes.size());
            EXPECT_TRUE(MP4ItmfAddItem(file, item));
            MP4ItmfFreeItem(item);
        }
        // The file has to be closed before readTags opens it by path, or the added items might not
        // be in it yet.
        ASSERT_TRUE(MP4Close(file, 0));
    }
    auto m = readTags(path);
    EXPECT_FALSE(m->tagsDict().contains(QStringLiteral("composerID")));  // three bytes: no number
    // The model shows 0 because it can't hold 300, but that 0 must not count as an edit: the save
    // below would otherwise replace or remove the item.
    EXPECT_EQ(m->hdVideo(), 0);                                          // 300 is no HD value
    EXPECT_EQ(tag(*m, "TV Season"), "4");
    editTags(path, [](KRMetadata& m) { m.setTag(QStringLiteral("New title"), QStringLiteral("Name")); });

    MP4FileRef file = MP4Read(path.c_str());
    ASSERT_TRUE(file);
    // Compared as stored bytes, because a number rewritten in another width would still read as
    // the same value.
    EXPECT_EQ(hex(storedValue(file, "cmID").bytes), "000102");
    EXPECT_EQ(hex(storedValue(file, "hdvd").bytes), "012c");
    MP4Close(file, 0);
    const Readings after = mutagenTags(path);
    EXPECT_EQ(one(after, "\xC2\xA9nam"), "New title");
    EXPECT_EQ(one(after, "stik"), "10");
    // 0x000102 is 256 + 2 = 258: mutagen does read the three bytes as a number, which the model
    // leaves out of its tags.
    EXPECT_EQ(one(after, "cmID"), "258");
    EXPECT_EQ(one(after, "tvsn"), "4");
}

TEST(MetadataTags, CreditsItemWithAnEntityBombIsNeitherExpandedNorRewritten)
{
    TempDir dir;
    const std::string path = copyFixture(dir, "meta_credits_bomb.m4a");
    // Compared in mutagen's raw form and not through plistlib, so the test itself does not parse
    // the nested entities.
    const std::string before = one(mutagenTags(path), "----:com.apple.iTunes:iTunMOVI");
    auto m = readTags(path);
    // The rest of the tags still load; the refused credits item costs only the keys it would have
    // filled.
    EXPECT_EQ(tag(*m, "Name"), "Bomb");
    EXPECT_FALSE(m->tagsDict().contains(QStringLiteral("Studio")));
    // Cast belongs to the credits item, so this edit would normally rewrite it. As its content
    // could not be read, the save leaves the item as found and the new cast is not stored in it.
    editTags(path, [](KRMetadata& m) { m.setTag(QStringLiteral("Someone"), QStringLiteral("Cast")); });
    EXPECT_EQ(one(mutagenTags(path), "----:com.apple.iTunes:iTunMOVI"), before);
}

}  // namespace
