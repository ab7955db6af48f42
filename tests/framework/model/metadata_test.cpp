// The metadata model: how each key takes its value, the genre and people
// lists, merging and copying, the seam to the metadata XML reader, and the
// archive (a preset file).
#include <gtest/gtest.h>

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QFile>

#include "framework/store/KRKeyedArchiver.h"
#include "framework/model/KRMetadata.h"
#include "framework/model/KRMetadataServices.h"
#include "support/test_support.h"

namespace {

using vantrel::test::fixture;

// Decoding is explicitly UTF-8, so the Cyrillic and accented texts below reach the model as the
// characters written here.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// The values are ints so that bytes above 127 can be listed without a narrowing error, and zero
// bytes are kept as data because the array carries its own length.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Pins the defaults that the later tests build on: with both edit marks clear at the start, a mark
// seen after a call is the work of that call.
TEST(Metadata, NewSetIsEmptyAndUnmarked)
{
    KRMetadata m;
    EXPECT_EQ(m.presetName(), "Unnamed Set");
    EXPECT_TRUE(m.tagsDict().isEmpty());
    EXPECT_TRUE(m.artworks().empty());
    EXPECT_FALSE(m.isEdited());
    EXPECT_FALSE(m.isArtworkEdited());
    // The count and the two ends pin the key list together, so adding, removing or reordering keys
    // at either end has to be matched here.
    EXPECT_EQ(KRMetadata::availableMetadata().size(), 69);
    EXPECT_EQ(KRMetadata::availableMetadata().first(), "Name");
    EXPECT_EQ(KRMetadata::availableMetadata().last(), "Sort TV Show");
    EXPECT_EQ(KRMetadata::writableMetadata(), KRMetadata::availableMetadata());
}

// One setTag call on a fresh set and what it leaves.
struct SetTagCase {
    // Shown in the failure trace, as the rows otherwise differ only in their values.
    const char* what;
    const char* key;
    QVariant value;
    bool result;
    bool edited;
    QVariant stored;  // the dictionary's value under the key afterwards (invalid: none)
    // The four coded keys keep their value in an integer field and leave the dictionary without an
    // entry, so a row expects either a stored value or a field, not both.
    int field;        // the coded field the key sets, -1 when none
};

// Maps a key to the getter of its integer field. The answer -1 for other keys lets the table check
// them in the same line; "Rating" falls there too, because its value stays in the dictionary.
int fieldFor(const KRMetadata& m, const QString& key)
{
    if (key == "HD Video")
        return m.hdVideo();
    if (key == "Gapless")
        return m.gapless();
    if (key == "Media Kind")
        return m.mediaKind();
    if (key == "Content Rating")
        return m.contentRating();
    return -1;
}

// Runs the table row by row through setTag and compares the return value, the edit mark, the
// dictionary and the coded field, so a value that lands in the wrong place fails as well as a
// wrong value.
TEST(Metadata, SetTagTakesEachKeysValueForms)
{
    // Byte values are big-endian pairs: {0, 18} is genre 18, "Rock", and {0, 0, 0, 5, 0, 12} has 5
    // in its second pair and 12 in its third, giving "5/12". Genre bytes that are too short store
    // nothing and leave the set unmarked, while track bytes that are too short also store nothing
    // but do mark it. "Yesterday" gives gapless 1 because the yes word is looked for inside the
    // text.
    const std::vector<SetTagCase> cases = {
        {"text", "Name", s("Title"), true, true, s("Title"), -1},
        {"genre number", "Genre", 18, true, true, s("Rock"), -1},
        {"genre 255", "Genre", 255, true, true, s("none"), -1},
        {"genre 0 has no name", "Genre", 0, true, true, QVariant(), -1},
        {"genre 200 has no name", "Genre", 200, true, true, QVariant(), -1},
        {"genre bytes", "Genre", bytes({0, 18}), true, true, s("Rock"), -1},
        {"genre bytes too short", "Genre", bytes({18}), true, false, QVariant(), -1},
        {"genre text", "Genre", s("Drama"), true, true, s("Drama"), -1},
        {"track bytes", "Track #", bytes({0, 0, 0, 5, 0, 12}), true, true, s("5/12"), -1},
        {"track bytes too short", "Track #", bytes({0, 0, 0, 5}), true, true, QVariant(), -1},
        {"track text", "Disk #", s("1/2"), true, true, s("1/2"), -1},
        {"media kind by name", "Media Kind", s("TV Show"), true, true, QVariant(), 10},
        {"media kind unknown name", "Media Kind", s("Sitcom"), true, true, QVariant(), 0},
        {"media kind number", "Media Kind", 9, true, true, QVariant(), 9},
        {"content rating by name", "Content Rating", s("Explicit"), true, true, QVariant(), 4},
        {"gapless word inside a text", "Gapless", s("Yesterday"), true, true, QVariant(), 1},
        {"gapless other text", "Gapless", s("no"), true, true, QVariant(), 0},
        {"gapless number", "Gapless", 1, true, true, QVariant(), 1},
        {"HD number 2", "HD Video", 2, true, true, QVariant(), 2},
        {"HD text 2", "HD Video", s("2"), true, true, QVariant(), 2},
        {"HD text 1", "HD Video", s("1"), true, true, QVariant(), 1},
        {"HD yes word", "HD Video", s("YES"), true, true, QVariant(), 1},
        {"HD other text", "HD Video", s("no"), true, true, QVariant(), 0},
        {"rating text stays text", "Rating", s("PG-13"), true, true, s("PG-13"), -1},
    };
    for (const SetTagCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh set for each row, so neither the edit mark nor a value of an earlier row can
        // make a later one pass.
        KRMetadata m;
        const QString key = QString::fromUtf8(c.key);
        EXPECT_EQ(m.setTag(c.value, key), c.result);
        EXPECT_EQ(m.isEdited(), c.edited);
        // A missing key gives an invalid QVariant here, which equals the QVariant() of the rows
        // that expect nothing to be stored.
        EXPECT_EQ(m.tagsDict().value(key), c.stored);
        EXPECT_EQ(fieldFor(m, key), c.field);
    }
}

// The return value tells a caller whether anything changed, so repeating a value must give false
// and must not mark the set as needing to be saved.
TEST(Metadata, SettingTheSameValueAgainChangesNothing)
{
    KRMetadata m;
    ASSERT_TRUE(m.setTag(s("Title"), QStringLiteral("Name")));
    // The first setTag marked the set; without clearing that, the last check could not tell an old
    // mark from a new one.
    m.setIsEdited(false);
    EXPECT_FALSE(m.setTag(s("Title"), QStringLiteral("Name")));
    EXPECT_FALSE(m.isEdited());
}

// Two kinds of empty value both remove a key and both return true, but they differ in the edit
// mark, so a caller must choose the one it means.
TEST(Metadata, NullPlaceholderRemovesWithoutMarkingAndNoValueRemovesAsAChange)
{
    KRMetadata m;
    m.setTag(s("Title"), QStringLiteral("Name"));
    m.setTag(s("Album"), QStringLiteral("Album"));
    m.setIsEdited(false);
    // A QVariant made from nullptr is valid and holds a null pointer, unlike the default
    // QVariant() used below, which is invalid; setTag tells the two apart.
    EXPECT_TRUE(m.setTag(QVariant::fromValue(nullptr), QStringLiteral("Name")));
    EXPECT_FALSE(m.tagsDict().contains(QStringLiteral("Name")));
    EXPECT_FALSE(m.isEdited());
    // The mark was still clear after the first removal, so the mark checked below can come only
    // from this call.
    EXPECT_TRUE(m.setTag(QVariant(), QStringLiteral("Album")));
    EXPECT_FALSE(m.tagsDict().contains(QStringLiteral("Album")));
    EXPECT_TRUE(m.isEdited());
}

// Names and numbers are matched in both directions, counting from 1, so that 0 is free to mean
// that no genre was found.
TEST(Metadata, GenreNamesAndNumbersFollowTheGenreList)
{
    EXPECT_EQ(KRMetadata::genreIndexFromString(s("Rock")), 18);
    // The lookup is case-sensitive: a lower-case spelling is not found and gives 0.
    EXPECT_EQ(KRMetadata::genreIndexFromString(s("rock")), 0);
    // "none" has the list number 127 when looked up by name, although setTag also takes 255 for
    // it.
    EXPECT_EQ(KRMetadata::genreIndexFromString(s("none")), 127);
    EXPECT_EQ(KRMetadata::genreIndexFromString(s("Blues")), 1);
    EXPECT_EQ(KRMetadata::genreIndexFromString(s("Dance Hall")), 126);
    EXPECT_EQ(KRMetadata::genreFromIndex(126), "Dance Hall");
    EXPECT_EQ(KRMetadata::genreFromIndex(127), "none");
    // The first number past the end and a negative one both give a null string instead of reading
    // outside the list.
    EXPECT_TRUE(KRMetadata::genreFromIndex(128).isNull());
    EXPECT_TRUE(KRMetadata::genreFromIndex(-1).isNull());
    // The genres on offer are a list of their own, far shorter than the numbered names above, so a
    // position in it is not a genre number.
    EXPECT_EQ(KRMetadata::availableGenres().size(), 10);
}

// A person is a map with a "name" entry, the form in which the lists are passed about; the two
// functions turn it from and to the text form.
TEST(Metadata, PeopleListsSplitAtCommasAndJoinWithOneBlank)
{
    // The text has two blanks after the first comma and none after the second, so this checks that
    // the blanks around a name are trimmed off.
    const QVariantList people = KRMetadata::dictArrayFromString(s("Anna Karina,  Jean-Paul Belmondo,Sami Frey"));
    ASSERT_EQ(people.size(), 3);
    EXPECT_EQ(people[0].toMap().value(QStringLiteral("name")), "Anna Karina");
    EXPECT_EQ(people[1].toMap().value(QStringLiteral("name")), "Jean-Paul Belmondo");
    EXPECT_EQ(people[2].toMap().value(QStringLiteral("name")), "Sami Frey");
    // Joining puts one comma and one blank between names whatever the input had, so a text that
    // goes through both functions can come back with different spacing.
    EXPECT_EQ(KRMetadata::stringFromArray(people), "Anna Karina, Jean-Paul Belmondo, Sami Frey");
    // An empty list gives an empty text, without a stray separator.
    EXPECT_EQ(KRMetadata::stringFromArray({}), "");
}

// The decoders are tried in order, and the last resort is an empty text rather than replacement
// characters.
TEST(Metadata, ItemTextsDecodeAsUtf8ElseAsUtf16ElseEmpty)
{
    // The two bytes C3 A9 are one character in UTF-8, so the first decoder accepts the text and
    // UTF-16 is not tried.
    EXPECT_EQ(KRMetadata::stringFromMetadata("Caf\xc3\xa9"), s("Café"));
    // Invalid UTF-8 of even length that is valid UTF-16 (big-endian "Ѐ‚").
    EXPECT_EQ(KRMetadata::stringFromMetadata("\x04\x80\x20\x1a"), QString::fromUtf16(u"\u0480\u201a"));
    // A single FF byte is not UTF-8, and one byte cannot fill a 16-bit unit, so both decoders
    // refuse it.
    EXPECT_EQ(KRMetadata::stringFromMetadata("\xff"), "");
    EXPECT_EQ(KRMetadata::stringFromMetadata(nullptr), "");
}

// The "Artwork" key and setArtworkFromFilePath lead to the same artwork list, and the test goes
// through both.
TEST(Metadata, ArtworkFromAFileAppendsItsPictureAndAnEmptyPathEmptiesTheList)
{
    KRMetadata m;
    // A file that cannot be loaded gives false and must leave the set unmarked, or a failed drop
    // of a picture would look like a change.
    EXPECT_FALSE(m.setArtworkFromFilePath(QStringLiteral("/nonexistent/cover.jpg")));
    EXPECT_FALSE(m.isEdited());
    ASSERT_TRUE(m.setTag(QString::fromStdString(fixture("src_cover.png")), QStringLiteral("Artwork")));
    ASSERT_EQ(m.artworks().size(), 1u);
    // The picture is held decoded, without the bytes of the file, so its type is 0 and whoever
    // needs encoded data has to produce it from the image.
    EXPECT_FALSE(m.artworks()[0]->hasData());
    EXPECT_EQ(m.artworks()[0]->type(), 0);
    EXPECT_EQ(m.artworks()[0]->image().size(), QSize(48, 32));
    EXPECT_TRUE(m.isEdited());
    EXPECT_TRUE(m.isArtworkEdited());
    // An empty path is a request to clear the list and so counts as success, unlike the path above
    // that names no file.
    EXPECT_TRUE(m.setArtworkFromFilePath(QString()));
    EXPECT_TRUE(m.artworks().empty());
}

// A merge takes over what the other set holds, but tags and codes follow different rules: a tag
// missing there leaves ours alone, while a code is copied even when it is 0.
TEST(Metadata, MergeTakesPresentTagsArtworkAndCodesButNotThePodcastFlag)
{
    KRMetadata mine;
    mine.setTag(s("My Album"), QStringLiteral("Album"));
    mine.setTag(s("Mine"), QStringLiteral("Name"));
    mine.setMediaKind(10);
    mine.setPodcast(1);
    // Cleared so that the edit marks checked after the merge are known to come from the merge.
    mine.setIsEdited(false);

    // The media kind is left at its default on purpose, to show what a code that was not set does
    // to the 10 in the first set.
    KRMetadata other;
    other.setTag(s("Theirs"), QStringLiteral("Name"));
    other.setTag(s("2012-03-04"), QStringLiteral("Purchase Date"));  // read and written, never merged
    other.setGapless(1);
    other.setPodcast(0);
    auto art = std::make_shared<KRImage>(QByteArray("jpeg"), KRImageTypeJPEG);
    other.artworks().push_back(art);

    EXPECT_TRUE(mine.mergeMetadata(&other));
    EXPECT_EQ(mine.tagsDict().value(QStringLiteral("Name")), "Theirs");
    EXPECT_EQ(mine.tagsDict().value(QStringLiteral("Album")), "My Album");
    EXPECT_FALSE(mine.tagsDict().contains(QStringLiteral("Purchase Date")));
    EXPECT_EQ(mine.mediaKind(), 0);  // the other's 0 overwrites
    EXPECT_EQ(mine.gapless(), 1);
    // The other set has 0 here, so the 1 that remains shows that the podcast flag is passed over,
    // unlike the media kind above.
    EXPECT_EQ(mine.podcast(), 1);
    ASSERT_EQ(mine.artworks().size(), 1u);
    EXPECT_EQ(mine.artworks()[0], art);  // shared, not copied
    EXPECT_TRUE(mine.isEdited());
    EXPECT_TRUE(mine.isArtworkEdited());

    mine.setHdVideo(1);
    // Merging null acts like merging an empty set: the HD and gapless codes fall from 1 to 0, and
    // the tags stay because there are none to take over.
    mine.mergeMetadata(nullptr);
    EXPECT_EQ(mine.hdVideo(), 0);
    EXPECT_EQ(mine.gapless(), 0);
    EXPECT_EQ(mine.tagsDict().value(QStringLiteral("Name")), "Theirs");
}

// A copy is a new set that has not been saved, so it is marked as edited even when its source is
// not.
TEST(Metadata, CopyIsAnEditedSetWithTheSameTagsAndCodes)
{
    KRMetadata m;
    m.setPresetName(QStringLiteral("TV set"));
    m.setTag(s("Show"), QStringLiteral("TV Show"));
    m.setPodcast(1);
    m.setContentRating(2);
    // With the source unmarked, the mark on the copy cannot have been copied over.
    m.setIsEdited(false);
    auto copy = m.copy();
    EXPECT_EQ(copy->presetName(), "TV set");
    EXPECT_EQ(copy->tagsDict(), m.tagsDict());
    EXPECT_EQ(copy->podcast(), 1);
    EXPECT_EQ(copy->contentRating(), 2);
    EXPECT_TRUE(copy->isEdited());
    // The artwork mark is separate and is not raised by copying.
    EXPECT_FALSE(copy->isArtworkEdited());
}

// A rating the ratings list cannot name is written back by its stored
// code; merging or copying the set must not drop that code.
TEST(Metadata, MergeAndCopyKeepTheStoredRatingCode)
{
    KRMetadata source;
    // Row 0 is the unknown rating, so the tag alone says nothing about the rating and the code on
    // the next line is what carries it.
    source.setTag(0, QStringLiteral("Rating"));
    source.setRatingiTunesCode(QStringLiteral("de-movie|FSK 16|400|"));
    KRMetadata target;
    target.mergeMetadata(&source);
    EXPECT_EQ(target.ratingiTunesCode(), "de-movie|FSK 16|400|");
    EXPECT_EQ(source.copy()->ratingiTunesCode(), "de-movie|FSK 16|400|");

    // This set has a name but no rating; merging it must leave the code taken over before, or an
    // unrelated merge would wipe the rating.
    KRMetadata unrated;
    unrated.setTag(s("Other"), QStringLiteral("Name"));
    target.mergeMetadata(&unrated);
    EXPECT_EQ(target.ratingiTunesCode(), "de-movie|FSK 16|400|");
}

// The rating index and the stored code have to agree, as both describe one rating; choosing a
// known row therefore replaces the code as well.
TEST(Metadata, ChoosingARatingStoresTheCodeOfItsRow)
{
    const auto ratings = KRContentRatings::defaultManager();
    const QStringList codes = ratings->iTunesCodes();
    const qint64 pg13 = ratings->ratingIndexForStringCode(QStringLiteral("PG-13"));
    // Index 0 is the answer for a rating that is not found, so a positive index is needed for the
    // checks below to mean anything.
    ASSERT_GT(pg13, 0);
    KRMetadata m;
    // Starts from a code of another row, so the check shows that the old code is replaced and not
    // merely filled in when empty.
    m.setRatingiTunesCode(QStringLiteral("de-movie|FSK 16|400|"));
    EXPECT_TRUE(m.setTag(int(pg13), QStringLiteral("Rating")));
    EXPECT_EQ(m.ratingiTunesCode(), codes[pg13]);
    // A value that names no row keeps the code it had.
    EXPECT_TRUE(m.setTag(int(ratings->unknownIndex()), QStringLiteral("Rating")));
    EXPECT_EQ(m.ratingiTunesCode(), codes[pg13]);
}

// A metadata reader registered the way the metadata services register
// theirs; the framework calls it through the seam.
class FakeReader : public KRMetadataFileReader {
public:
    std::shared_ptr<KRMetadata> metadataFromFile(const QUrl& url) const override
    {
        // A null answer stands for a file this reader does not handle.
        if (!url.toLocalFile().endsWith(QLatin1String(".xml")))
            return nullptr;
        auto m = std::make_shared<KRMetadata>();
        m->setTag(s("From XML"), QStringLiteral("Name"));
        m->setTag(s("PG-13"), QStringLiteral("Rating"));
        m->setMediaKind(9);
        return m;
    }
};

// The file is read while the set is being constructed, so a reader has to be registered before the
// set is made.
TEST(Metadata, MetadataFileIsReadThroughTheRegisteredReader)
{
    const QUrl xml = QUrl::fromLocalFile(QStringLiteral("/tmp/movie.xml"));
    {
        KRMetadata none(xml);  // no reader registered: nothing read
        EXPECT_TRUE(none.tagsDict().isEmpty());
        EXPECT_EQ(none.sourceURL(), xml);
    }
    KRMetadataFileReader::registerShared(std::make_shared<FakeReader>());
    KRMetadata m(xml);
    // The registration is shared by the whole process, so it is taken back at once; the set has
    // its values by now, and later tests must not meet this reader.
    KRMetadataFileReader::registerShared(nullptr);
    EXPECT_EQ(m.tagsDict().value(QStringLiteral("Name")), "From XML");
    EXPECT_EQ(m.tagsDict().value(QStringLiteral("Rating")), "PG-13");
    EXPECT_EQ(m.mediaKind(), 9);
    // Values read from a metadata file are new to the set, so it starts out edited.
    EXPECT_TRUE(m.isEdited());
    // The preset name stays at its default: neither the file name nor the "Name" tag feeds it.
    EXPECT_EQ(m.presetName(), "Unnamed Set");
}

// Both lookups answer with an index into iTunesCodes(), so a result can be used directly to fetch
// the code.
TEST(Metadata, BuiltInRatingsAnswerCodesAndCertifications)
{
    const auto ratings = KRContentRatings::defaultManager();
    const QStringList codes = ratings->iTunesCodes();
    ASSERT_GT(codes.size(), 4);
    // The unknown row is index 0, which is why the failed lookups at the end expect 0 instead of a
    // negative number.
    EXPECT_EQ(ratings->unknownIndex(), 0);
    const qint64 pg13 = ratings->ratingIndexForiTunesCode(QStringLiteral("mpaa|PG-13|300|"));
    ASSERT_GT(pg13, 0);
    EXPECT_EQ(codes[pg13], "mpaa|PG-13|300|");
    // Certifications are compared without regard to case, unlike the genre names.
    EXPECT_EQ(ratings->ratingIndexForStringCode(QStringLiteral("pg-13")), pg13);
    EXPECT_EQ(codes[ratings->ratingIndexForStringCode(QStringLiteral("tv-ma"))], "us-tv|TV-MA|600|");
    EXPECT_EQ(ratings->ratingIndexForiTunesCode(QStringLiteral("xx|9|9|")), 0);
    EXPECT_EQ(ratings->ratingIndexForiTunesCode(QString()), 0);
    EXPECT_EQ(ratings->ratingIndexForStringCode(QStringLiteral("Unheard of")), 0);
}

// ---- archive -------------------------------------------------------------------------

std::shared_ptr<KRMetadata> roundTrip(const KRMetadata& m, KRError* error = nullptr)
{
    // Goes through the archive bytes and not a file; when the reading is refused, the result is
    // null and the error, if given, tells why.
    return KRKeyedUnarchiver::unarchivedObject<KRMetadata>(KRKeyedArchiver::archivedDataWithRootObject(m), error);
}

// Gives every archived field a value other than its default, so a field that is lost on the way
// cannot pass by accident.
TEST(Metadata, ArchiveGivesBackEveryArchivedField)
{
    KRMetadata m;
    m.setPresetName(QStringLiteral("Movies"));
    m.setTag(s("Титул"), QStringLiteral("Name"));
    m.setTag(3, QStringLiteral("Rating"));
    m.setTag(s("3/10"), QStringLiteral("Track #"));
    // Numbers past 32 bits, as read from a file and as a service gives them.
    m.setTag(s("3000000000"), QStringLiteral("contentID"));
    // 8589934597 is 2 to the power 33 plus 5, so a value cut to 32 bits would come back as 5.
    m.setTag(qlonglong(8589934597), QStringLiteral("artistID"));
    QFile jpeg(QString::fromStdString(fixture("src_cover.jpg")));
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    // The first picture carries its encoded bytes and the second only pixels; the archive has to
    // keep the two forms apart, which is why one is compared by data and type and the other by
    // image.
    m.artworks().push_back(std::make_shared<KRImage>(jpeg.readAll(), KRImageTypeJPEG));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(qRgb(9, 8, 7));
    m.artworks().push_back(std::make_shared<KRImage>(picture));
    m.setIsArtworkEdited(true);
    m.setMediaKind(9);
    m.setContentRating(4);
    m.setHdVideo(2);
    m.setGapless(1);
    m.setPodcast(1);
    m.setRatingiTunesCode(QStringLiteral("mpaa|R|400|"));  // not archived

    KRError error;
    auto back = roundTrip(m, &error);
    ASSERT_TRUE(back) << error.localizedRecoverySuggestion().toStdString();
    EXPECT_EQ(back->presetName(), m.presetName());
    EXPECT_EQ(back->tagsDict(), m.tagsDict());
    EXPECT_EQ(back->tagsDict().value(QStringLiteral("artistID")).toLongLong(), 8589934597);
    ASSERT_EQ(back->artworks().size(), 2u);
    EXPECT_EQ(back->artworks()[0]->data(), m.artworks()[0]->data());
    EXPECT_EQ(back->artworks()[0]->type(), KRImageTypeJPEG);
    // The decoder may choose another pixel format, so the picture is brought back to the format of
    // the original before the comparison; the pixels themselves must match exactly.
    EXPECT_EQ(back->artworks()[1]->image().convertToFormat(QImage::Format_RGB32), picture);
    EXPECT_TRUE(back->isArtworkEdited());
    EXPECT_TRUE(back->isEdited());
    EXPECT_EQ(back->mediaKind(), 9);
    EXPECT_EQ(back->contentRating(), 4);
    EXPECT_EQ(back->hdVideo(), 2);
    EXPECT_EQ(back->gapless(), 1);
    EXPECT_EQ(back->podcast(), 1);
    EXPECT_TRUE(back->ratingiTunesCode().isNull());
}

// The archive of a set with one key's value replaced.
QByteArray archiveWith(const QString& key, const QCborValue& value)
{
    // Starts from a real archive and changes one entry, so a refusal can be traced to that entry
    // and not to a badly formed archive.
    KRMetadata m;
    m.setTag(s("Title"), QStringLiteral("Name"));
    QCborMap top = QCborValue::fromCbor(KRKeyedArchiver::archivedDataWithRootObject(m)).toMap();
    QCborMap root = top.value(QStringLiteral("root")).toMap();
    // An undefined value, which is what {} gives, asks for the key to be taken out instead of
    // replaced.
    if (value.isUndefined())
        root.remove(key);
    else
        root.insert(key, value);
    // The root map is a copy, so the change is lost unless the map is put back before encoding.
    top.insert(QStringLiteral("root"), root);
    return QCborValue(top).toCbor();
}

TEST(Metadata, VersionOneArchiveHoldsOnePlainPicture)
{
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(qRgb(200, 0, 0));
    // What a version-1 writer leaves: the picture itself under "KRArtwork".
    KRKeyedArchiver pictureArchive;
    // A separate archiver is used only to get the picture in the form the reader expects; the
    // encoded value is then lifted out and placed in a set's archive.
    pictureArchive.encodeImage(QStringLiteral("KRArtwork"), picture);
    const QCborValue encodedPicture =
        QCborValue::fromCbor(pictureArchive.encodedData()).toMap().value(QStringLiteral("KRArtwork"));
    QCborMap top = QCborValue::fromCbor(archiveWith(QStringLiteral("KRArtwork"), encodedPicture)).toMap();
    QCborMap root = top.value(QStringLiteral("root")).toMap();
    // The version decides how the artwork entry is read: with 1 it is a single picture, while a
    // current archive holds a list there.
    root.insert(QStringLiteral("KRTagEncodeVersion"), 1);
    top.insert(QStringLiteral("root"), root);

    auto back = KRKeyedUnarchiver::unarchivedObject<KRMetadata>(QCborValue(top).toCbor());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->artworks().size(), 1u);
    EXPECT_FALSE(back->artworks()[0]->hasData());
    EXPECT_EQ(back->artworks()[0]->image().convertToFormat(QImage::Format_RGB32), picture);
    EXPECT_EQ(back->tagsDict().value(QStringLiteral("Name")), "Title");
}

TEST(Metadata, DamagedOrHostileArchivesAreRefused)
{
    // Names a class that the archive knows but that is not a picture, so the refusal has to come
    // from checking the class of the artwork.
    QCborMap notAnImage;
    notAnImage.insert(QStringLiteral("$class"), QStringLiteral("KRMetadata"));
    // Each row spoils one entry by its range or its type. The media kind 300 is above 255, the
    // most 8 bits hold, and has to be refused rather than cut down to 44.
    const std::vector<std::tuple<const char*, QString, QCborValue>> cases = {
        {"a media kind beyond 8 bits", QStringLiteral("KRMediaKind"), QCborValue(300)},
        {"a negative podcast flag", QStringLiteral("KRPodcast"), QCborValue(-1)},
        {"tags as a list", QStringLiteral("KRTagsDict"), QCborArray{QStringLiteral("Name")}},
        {"a set name as a number", QStringLiteral("KRSetName"), QCborValue(5)},
        {"artwork of another class", QStringLiteral("KRArtwork"), QCborArray{notAnImage}},
        {"artwork as one object, not a list", QStringLiteral("KRArtwork"), QCborValue(notAnImage)},
        {"a flag as text", QStringLiteral("KREdited"), QCborValue(QStringLiteral("YES"))},
    };
    for (const auto& [what, key, value] : cases) {
        KRError error;
        EXPECT_FALSE(KRKeyedUnarchiver::unarchivedObject<KRMetadata>(archiveWith(key, value), &error)) << what;
        EXPECT_EQ(error.code(), KRErrorArchiveRead) << what;
    }
    // A missing podcast flag is accepted, unlike a malformed one, so archives without that key can
    // still be read.
    EXPECT_TRUE(KRKeyedUnarchiver::unarchivedObject<KRMetadata>(archiveWith(QStringLiteral("KRPodcast"), {})));
}

}  // namespace
