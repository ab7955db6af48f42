/*
 * Holds the tags, 8-bit codes and artwork of one title and carries them between an MP4 file, a
 * keyed archive and the callers that edit them. Most values sit in _tags under their display
 * names; media kind, content rating, HD, gapless and podcast are separate bytes, and a rating also
 * keeps its stored code beside it. Reading takes the tags record first and then the free-form
 * rating and credits items, and writing follows the same order. setTag() converts incoming values
 * according to the key. The edited flags record changes, and the artwork flag decides whether a
 * write touches the file's pictures.
 */
#include "framework/model/KRMetadata.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>

#include "framework/model/KRImageCodec.h"
#include "framework/store/KRKeyedArchiver.h"
#include "framework/model/KRMetadataServices.h"
#include "framework/store/KRPropertyList.h"
#include "framework/model/KRTagValues.h"

namespace {

// These names are the keys of _tags, and the list also decides what mergeMetadata(), and through
// it copy(), carries over: a key that is not listed here stays behind in the source object. The
// HD, gapless, media kind and content rating codes are not listed because they live in fields of
// their own.
const QStringList kTagNames = {
    QStringLiteral("Name"), QStringLiteral("Artist"), QStringLiteral("Album Artist"), QStringLiteral("Album"),
    QStringLiteral("Grouping"), QStringLiteral("Composer"), QStringLiteral("Comments"), QStringLiteral("Genre"),
    QStringLiteral("Release Date"), QStringLiteral("Track #"), QStringLiteral("Disk #"), QStringLiteral("Tempo"),
    QStringLiteral("TV Show"), QStringLiteral("TV Episode #"), QStringLiteral("TV Network"),
    QStringLiteral("TV Episode ID"), QStringLiteral("TV Season"), QStringLiteral("Description"),
    QStringLiteral("Long Description"), QStringLiteral("Series Description"), QStringLiteral("Rating"),
    QStringLiteral("Rating Annotation"), QStringLiteral("Studio"), QStringLiteral("Cast"), QStringLiteral("Director"),
    QStringLiteral("Codirector"), QStringLiteral("Producers"), QStringLiteral("Screenwriters"), QStringLiteral("Lyrics"),
    QStringLiteral("Copyright"), QStringLiteral("Encoding Tool"), QStringLiteral("Encoded By"),
    QStringLiteral("Keywords"), QStringLiteral("Category"), QStringLiteral("contentID"), QStringLiteral("artistID"),
    QStringLiteral("playlistID"), QStringLiteral("genreID"), QStringLiteral("composerID"), QStringLiteral("XID"),
    QStringLiteral("iTunes Account"), QStringLiteral("iTunes Account Type"), QStringLiteral("iTunes Country"),
    QStringLiteral("Track Sub-Title"), QStringLiteral("Song Description"), QStringLiteral("Art Director"),
    QStringLiteral("Arranger"), QStringLiteral("Lyricist"), QStringLiteral("Acknowledgement"),
    QStringLiteral("Conductor"), QStringLiteral("Linear Notes"), QStringLiteral("Record Company"),
    QStringLiteral("Original Artist"), QStringLiteral("Phonogram Rights"), QStringLiteral("Producer"),
    QStringLiteral("Performer"), QStringLiteral("Publisher"), QStringLiteral("Sound Engineer"),
    QStringLiteral("Soloist"), QStringLiteral("Credits"), QStringLiteral("Thanks"), QStringLiteral("Online Extras"),
    QStringLiteral("Executive Producer"), QStringLiteral("Sort Name"), QStringLiteral("Sort Artist"),
    QStringLiteral("Sort Album Artist"), QStringLiteral("Sort Album"), QStringLiteral("Sort Composer"),
    QStringLiteral("Sort TV Show"),
};

// The display names of the genre numbers 1 to 126 (the ID3v1 index plus
// one, as the "gnre" item stores it), spelled as the program has always
// shown them; 127 is "none".
const char* const kGenres[] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hop-Hop", "Jazz", "Metal", "New Age",
    "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial", "Alternative", "Ska",
    "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion",
    "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "AlternRock",
    "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic",
    "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy",
    "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave",
    "Psychedelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro",
    "Musical", "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob",
    "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progresive Rock", "Psychedelic Rock",
    "SYMPHONIC_ROCK", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humor", "Speech", "Chason",
    "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam",
    "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet",
    "Punk Rock", "Drum Solo", "A capella", "Euro-House", "Dance Hall",
};
// Genre number n sits at kGenres[n - 1], so 1 is "Blues" and 126 is "Dance Hall". The number after
// the last row means "none", so adding or dropping a row would move that number as well as the
// rows behind it; the assertion stops such a change.
constexpr int kGenreCount = int(std::size(kGenres));
static_assert(kGenreCount == 126);
const QString kNoGenre = QStringLiteral("none");

const QStringList kVideoGenres = {
    QStringLiteral("Animation"), QStringLiteral("Classic TV"), QStringLiteral("Comedy"), QStringLiteral("Drama"),
    QStringLiteral("Fitness & Workout"), QStringLiteral("Kids"), QStringLiteral("Non-Fiction"),
    QStringLiteral("Reality TV"), QStringLiteral("Sci-Fi & Fantasy"), QStringLiteral("Sports"),
};

struct NamedCode {
    const char* name;
    uint8_t value;
};
const NamedCode kMediaKinds[] = {
    {"Home Video", 0}, {"Music", 1},    {"Audiobook", 2}, {"Music Video", 6}, {"Movie", 9},
    {"TV Show", 10},   {"Booklet", 11}, {"Ringtone", 14}, {"Podcast", 21},    {"iTunes U", 23},
};
const NamedCode kContentRatings[] = {{"None", 0}, {"Clean", 2}, {"Explicit", 4}};

// Number, text and data are told apart by the type the QVariant holds, not by what it could be
// converted to, so the text "5" is not a number here and takes the text branches of setTag().
bool isNumber(const QVariant& value)
{
    return isNumberValue(value);
}

// A number's integer value, held at the 32-bit limits (a double from parsed
// JSON may be anything).
int numberOf(const QVariant& value)
{
    return clampToInt32(integerValueOf(value));
}

bool isText(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QString;
}

bool isData(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QByteArray;
}

// A variant holding nullptr is valid in Qt's sense and differs from an invalid, empty one.
// setTag() handles it ahead of the branches for single keys, whereas an invalid variant goes on
// through them.
bool isNullPlaceholder(const QVariant& value)
{
    return value.metaType().id() == QMetaType::Nullptr;
}

// The flags "HD Video" and "Gapless" take "YES", "Yes", "yes", 1 or 2
// anywhere in a text.
bool matchesYes(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("YES|Yes|yes|1|2"));
    return !text.isEmpty() && pattern.match(text).hasMatch();
}

// The caller must make sure that at + 1 is inside the array. The casts to uint8_t come before the
// shift because char may be signed, and a byte such as 0xFF would otherwise spread its sign over
// the result. The bytes 01 02 give 258.
uint16_t bigEndian16(const QByteArray& bytes, qsizetype at)
{
    return uint16_t((uint8_t(bytes[at]) << 8) | uint8_t(bytes[at + 1]));
}

}  // namespace

// ---- creation -------------------------------------------------------------------

KRMetadata::KRMetadata()
    : _presetName(QStringLiteral("Unnamed Set"))
{
}

// Does not pass through the default constructor, so the name "Unnamed Set" is not given here. Both
// flags are cleared after the read, so that what came from the file counts as unedited.
KRMetadata::KRMetadata(const QUrl& sourceURL, MP4FileRef fileHandle)
    : _sourceURL(sourceURL)
{
    readMetaDataFromFileHandle(fileHandle);
    _isEdited = false;
    _isArtworkEdited = false;
}

// Starts as an empty set and merges in what the shared reader finds. Without a reader or a result
// the merge gets a null pointer, which leaves the tags empty, sets the codes to 0 and still marks
// the object as edited. The object read may go away afterwards, as its artwork is held through
// shared pointers.
KRMetadata::KRMetadata(const QUrl& metadataFileURL)
    : KRMetadata()
{
    _sourceURL = metadataFileURL;
    std::shared_ptr<KRMetadata> read;
    if (auto reader = KRMetadataFileReader::sharedReader())
        read = reader->metadataFromFile(metadataFileURL);
    mergeMetadata(read.get());
}

// ---- vocabulary -------------------------------------------------------------------

const QStringList& KRMetadata::availableMetadata()
{
    return kTagNames;
}

const QStringList& KRMetadata::writableMetadata()
{
    return kTagNames;
}

const QStringList& KRMetadata::availableGenres()
{
    return kVideoGenres;
}

QString KRMetadata::genreFromIndex(int index)
{
    // Number 18 gives kGenres[17], "Rock"; 127 and 255 both give "none". Other numbers give a null
    // string, not an empty one, and callers test for it with isNull().
    if (index >= 1 && index <= kGenreCount)
        return QString::fromUtf8(kGenres[index - 1]);
    if (index == kGenreCount + 1 || index == 255)
        return kNoGenre;
    return {};
}

// The reverse of genreFromIndex(): an exact, case-sensitive comparison, so changing the spelling
// of a row changes which texts are written as numbers. The result 0 means that the name has no
// number, and the writer then stores it as text. "Rock" gives 18 and "none" gives 127.
int KRMetadata::genreIndexFromString(const QString& name)
{
    int found = 0;
    for (int i = 0; i < kGenreCount; ++i) {
        if (name == QLatin1String(kGenres[i]))
            found = i + 1;
    }
    if (name == kNoGenre)
        found = kGenreCount + 1;
    return found;
}

// Entries that are not maps, or whose "name" is not a text, are skipped without leaving an empty
// place between the separators. An empty result tells readCredits() that there is nothing to
// store.
QString KRMetadata::stringFromArray(const QVariantList& people)
{
    QStringList names;
    for (const QVariant& person : people) {
        const QVariant name = person.toMap().value(QStringLiteral("name"));
        if (isText(name))
            names.append(name.toString());
    }
    return names.join(QStringLiteral(", "));
}

// Turns the joined form back into the list of maps the credits item holds. Blanks after a comma
// belong to the separator, so "Ann,  Bob" gives "Ann" and "Bob"; a text without a comma gives one
// person.
QVariantList KRMetadata::dictArrayFromString(const QString& names)
{
    static const QRegularExpression separator(QStringLiteral(",\\s*+"));
    QVariantList people;
    for (const QString& part : names.split(separator))
        people.append(QVariantMap{{QStringLiteral("name"), part}});
    return people;
}

QString KRMetadata::stringFromMetadata(const char* bytes)
{
    // Failure gives an empty string and not a null one, so an item that is present in the file
    // still gets an entry in _tags.
    if (!bytes)
        return QStringLiteral("");
    const QByteArray raw(bytes, qsizetype(std::strlen(bytes)));
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call. The conversion itself runs when the result of decode() is assigned to the
    // QString, so hasError() has to be asked after that assignment.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(raw);
    if (!utf8.hasError())
        return text;
    // ASCII is a part of UTF-8, so what failed there fails as ASCII too;
    // UTF-16 is tried last.
    if (raw.size() % 2 == 0) {
        // Big-endian, as MP4 files store UTF-16, unless a byte-order mark says otherwise.
        const bool marked = raw.startsWith("\xfe\xff") || raw.startsWith("\xff\xfe");
        QStringDecoder utf16(marked ? QStringDecoder::Utf16 : QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
        text = utf16.decode(raw);
        if (!utf16.hasError())
            return text;
    }
    return QStringLiteral("");
}

// ---- changes --------------------------------------------------------------------------

bool KRMetadata::setTag(const QVariant& value, const QString& key)
{
    // Returns false only where a plain tag or the rating already has the given value; the keys
    // with their own conversion return true even when nothing changed. Each branch below ends in a
    // return, so a key handled there never reaches the general comparison at the end.
    if (isNullPlaceholder(value)) {
        _tags.remove(key);
        return true;
    }
    // Stores a value as it comes; no value removes the key.
    auto store = [&](const QVariant& v) {
        if (v.isValid())
            _tags.insert(key, v);
        else
            _tags.remove(key);
    };

    // HD is a code and not a yes/no flag: a number is taken as it is, and a text containing "1" or
    // "2" can keep its digit as the value. A text without a match, an invalid value or another
    // type switches it off with 0.
    if (key == QLatin1String("HD Video")) {
        if (isNumber(value)) {
            _hdVideo = uint8_t(numberOf(value));
        } else if (isText(value) && matchesYes(value.toString())) {
            // The digits give their value; a yes word means HD (1).
            const int number = clampToInt32(integerValueOfText(value.toString()));
            _hdVideo = uint8_t(number != 0 ? number : 1);
        } else {
            _hdVideo = 0;
        }
        _isEdited = true;
        return true;
    }
    // Accepts the genre as text, as a number or as the two big-endian bytes of a "gnre" item, and
    // holds it as text in each case. The bytes 00 12 make 18 and are stored as "Rock". Data
    // shorter than two bytes changes nothing and does not mark the object as edited.
    if (key == QLatin1String("Genre")) {
        if (isNumber(value) || isData(value)) {
            int number = 0;
            if (isNumber(value)) {
                number = numberOf(value);
            } else {
                const QByteArray bytes = value.toByteArray();
                if (bytes.size() < 2)
                    return true;
                number = bigEndian16(bytes, 0);
            }
            // An unknown number, 200 for example, has to become an invalid variant so that store()
            // removes the key. A variant made from a null string would be valid and would leave an
            // empty genre behind.
            store(genreFromIndex(number).isNull() ? QVariant() : QVariant(genreFromIndex(number)));
        } else {
            store(value);
        }
        _isEdited = true;
        return true;
    }
    if (key == QLatin1String("Gapless")) {
        if (isNumber(value))
            _gapless = uint8_t(numberOf(value));
        else if (isText(value) && !value.toString().isEmpty())
            _gapless = matchesYes(value.toString()) ? 1 : 0;
        else
            _gapless = 0;
        _isEdited = true;
        return true;
    }
    // Binary values have the layout of the MP4 item: two leading bytes, then the index and the
    // total as big-endian 16-bit numbers. The bytes 00 00 00 03 00 0C become "3/12". Shorter data
    // keeps the old value. Other values are stored as they come and are parsed when the file is
    // written.
    if (key == QLatin1String("Track #") || key == QLatin1String("Disk #")) {
        _isEdited = true;
        if (isData(value)) {
            const QByteArray bytes = value.toByteArray();
            if (bytes.size() >= 6)
                _tags.insert(key, QStringLiteral("%1/%2").arg(bigEndian16(bytes, 2)).arg(bigEndian16(bytes, 4)));
        } else {
            store(value);
        }
        return true;
    }
    // The result of the name lookup is not used: a text that names no row leaves the code as it
    // was. "Explicit" sets 4, and a number is taken directly without a look at the table. "Media
    // Kind" below works the same way.
    if (key == QLatin1String("Content Rating")) {
        _isEdited = true;
        if (isNumber(value))
            _contentRating = uint8_t(numberOf(value));
        else
            setContentRatingFromString(value.toString());
        return true;
    }
    if (key == QLatin1String("Media Kind")) {
        _isEdited = true;
        if (isNumber(value))
            _mediaKind = uint8_t(numberOf(value));
        else
            setMediaKindFromString(value.toString());
        return true;
    }
    // The comparison comes first, so that choosing the same value again does not derive the code
    // anew and the one read from the file stays.
    if (key == QLatin1String("Rating")) {
        if (_tags.value(key) == value)
            return false;
        store(value);
        // The code is taken now, from the list the value was chosen in, so
        // that a later change of the ratings country cannot re-point it. A
        // value that names no row keeps the code read from the file.
        if (const QString code = ratingCodeForValue(value); !code.isEmpty())
            _ratingiTunesCode = code;
        _isEdited = true;
        return true;
    }
    // The value is a path here: a file adds a picture, an empty path removes them all. The edited
    // flags are set by the method called, and only when it succeeds.
    if (key == QLatin1String("Artwork")) {
        setArtworkFromFilePath(value.toString());
        return true;
    }
    // A missing key reads as an invalid variant, so removing a tag that is not there compares
    // equal and does not count as an edit.
    if (_tags.value(key) == value)
        return false;
    store(value);
    _isEdited = true;
    return true;
}

// Marks the object as edited even when the key was absent. For "Rating" the stored code stays in
// its field, but writeRating() looks at the tag first and writes no item without it.
void KRMetadata::removeTagForKey(const QString& key)
{
    _tags.remove(key);
    _isEdited = true;
}

// The name must match a row exactly; otherwise the code keeps its value and the result is false.
// "Movie" gives 9, and "movie" gives false.
bool KRMetadata::setMediaKindFromString(const QString& name)
{
    for (const NamedCode& row : kMediaKinds) {
        if (name == QLatin1String(row.name)) {
            _mediaKind = row.value;
            return true;
        }
    }
    return false;
}

bool KRMetadata::setContentRatingFromString(const QString& name)
{
    for (const NamedCode& row : kContentRatings) {
        if (name == QLatin1String(row.name)) {
            _contentRating = row.value;
            return true;
        }
    }
    return false;
}

// Adds to the artwork already there instead of replacing it, and leaves everything unchanged when
// the file cannot be opened or decoded. The image is built from the decoded picture alone, without
// the file's bytes or type, so writing it later goes through encodePng() whatever format the file
// had.
bool KRMetadata::setArtworkFromFilePath(const QString& path)
{
    if (!path.isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QImage picture = decodeImageBounded(file.readAll());
        if (picture.isNull())
            return false;
        _artworks.push_back(std::make_shared<KRImage>(picture));
    } else {
        _artworks.clear();
    }
    _isEdited = true;
    _isArtworkEdited = true;
    return true;
}

// Tags in the other object replace those of the same name, and tags it lacks stay. Artwork is
// appended and shared, not duplicated. The four codes at the end have no "not set" state, so they
// are taken over even when they are 0, and a null object resets them. The podcast code is not
// merged.
bool KRMetadata::mergeMetadata(const KRMetadata* other)
{
    if (other) {
        for (const QString& key : writableMetadata()) {
            const auto it = other->_tags.constFind(key);
            if (it != other->_tags.cend())
                _tags.insert(key, it.value());
        }
        // The stored code travels with the rating it stands beside, so that
        // a rating the current ratings list cannot name is not lost.
        if (other->_tags.contains(QStringLiteral("Rating")))
            _ratingiTunesCode = other->_ratingiTunesCode;
        for (const auto& artwork : other->_artworks) {
            _artworks.push_back(artwork);
            _isArtworkEdited = true;
        }
    }
    _mediaKind = other ? other->_mediaKind : 0;
    _contentRating = other ? other->_contentRating : 0;
    _gapless = other ? other->_gapless : 0;
    _hdVideo = other ? other->_hdVideo : 0;
    _isEdited = true;
    return true;
}

// The result starts as "Unnamed Set", which stays when this object has a null name. It counts as
// edited whatever the state of this object, and its artwork counts as edited as soon as there is a
// picture. The KRImage objects are shared, since they cannot be copied. The podcast code has to be
// set here because the merge leaves it out.
std::shared_ptr<KRMetadata> KRMetadata::copy() const
{
    auto copy = std::make_shared<KRMetadata>();
    if (!_presetName.isNull())
        copy->_presetName = _presetName;
    copy->mergeMetadata(this);
    copy->_contentRating = _contentRating;
    copy->_gapless = _gapless;
    copy->_hdVideo = _hdVideo;
    copy->_podcast = _podcast;
    return copy;
}

// ---- archive ----------------------------------------------------------------------------

namespace {

// These strings are part of the archive format, so a changed one would no longer find the values
// in archives already written. "KRArtwork" serves both forms: a list of images from version 2 on,
// a single picture before.
const QString kVersionKey = QStringLiteral("KRTagEncodeVersion");
const QString kSetNameKey = QStringLiteral("KRSetName");
const QString kTagsKey = QStringLiteral("KRTagsDict");
const QString kArtworkKey = QStringLiteral("KRArtwork");
const QString kArtworkEditedKey = QStringLiteral("KRArtworkEdited");
const QString kMediaKindKey = QStringLiteral("KRMediaKind");
const QString kContentRatingKey = QStringLiteral("KRContentRating");
const QString kHDVideoKey = QStringLiteral("KRHDVideo");
const QString kGaplessKey = QStringLiteral("KRGapless");
const QString kPodcastKey = QStringLiteral("KRPodcast");
const QString kEditedKey = QStringLiteral("KREdited");

// One of the 8-bit codes; anything beyond 8 bits is a damaged archive.
uint8_t decodeCode(KRKeyedUnarchiver& coder, const QString& key)
{
    const qint32 value = coder.decodeInt32(key);
    if (value < 0 || value > 255) {
        coder.failWithDescription(QStringLiteral("The value under “%1” is not an 8-bit code.").arg(key));
        return 0;
    }
    return uint8_t(value);
}

}  // namespace

void KRMetadata::encodeWithCoder(KRKeyedArchiver& coder) const
{
    // The number tells initWithCoder() how the artwork is stored. It has to rise when the form of
    // a value changes, with a branch for the older form on the reading side.
    coder.encodeInt32(kVersionKey, 2);
    coder.encodeString(kSetNameKey, _presetName);
    coder.encodeVariantMap(kTagsKey, _tags);
    coder.encodeObjectList(kArtworkKey, _artworks);
    coder.encodeBool(kArtworkEditedKey, _isArtworkEdited);
    coder.encodeInt32(kMediaKindKey, _mediaKind);
    coder.encodeInt32(kContentRatingKey, _contentRating);
    coder.encodeInt32(kHDVideoKey, _hdVideo);
    coder.encodeInt32(kGaplessKey, _gapless);
    coder.encodeInt32(kPodcastKey, _podcast);
    coder.encodeBool(kEditedKey, _isEdited);
}

void KRMetadata::initWithCoder(KRKeyedUnarchiver& coder)
{
    // Read ahead of the artwork because it selects between the image list and the single picture.
    // The other values are decoded in the same way for every version.
    const qint32 version = coder.decodeInt32(kVersionKey);
    _presetName = coder.decodeString(kSetNameKey);
    _tags = coder.decodeVariantMap(kTagsKey);
    if (version >= 2) {
        _artworks = coder.decodeObjectList<KRImage>(kArtworkKey);
    } else {
        // The first archives held at most one plain picture.
        _artworks.clear();
        const QImage picture = coder.decodeImage(kArtworkKey);
        if (!picture.isNull())
            _artworks.push_back(std::make_shared<KRImage>(picture));
    }
    _isArtworkEdited = coder.decodeBool(kArtworkEditedKey);
    _mediaKind = decodeCode(coder, kMediaKindKey);
    _contentRating = decodeCode(coder, kContentRatingKey);
    _hdVideo = decodeCode(coder, kHDVideoKey);
    _gapless = decodeCode(coder, kGaplessKey);
    _podcast = decodeCode(coder, kPodcastKey);
    _isEdited = coder.decodeBool(kEditedKey);
}

// ---- The iTunes-style item list of an MP4 file -----------------------------------------------
//
// Ordinary items pass through the tags record of the C interface; the content
// rating and the credits are free-form items ("----", meaning
// "com.apple.iTunes", names "iTunEXTC" and "iTunMOVI").
//
// Writing starts from the file's own record, so items the model does not
// hold (the compilation flag, the account type, free-form items of other
// programs) stay as the file had them.

namespace {

// The meaning and name together identify a free-form item. Reading, removing and adding all use
// these constants, so that a write replaces the very items a read would find.
const char* const kITunesMeaning = "com.apple.iTunes";
const char* const kRatingName = "iTunEXTC";
const char* const kCreditsName = "iTunMOVI";

using TextSetter = bool (*)(const MP4Tags*, const char*);

// The text items: tag name, field of the record, setter.
struct TextItem {
    const char* key;
    const char* const MP4Tags::*field;
    TextSetter set;
};
const TextItem kTextItems[] = {
    {"Name", &MP4Tags::name, MP4TagsSetName},
    {"Artist", &MP4Tags::artist, MP4TagsSetArtist},
    {"Album Artist", &MP4Tags::albumArtist, MP4TagsSetAlbumArtist},
    {"Album", &MP4Tags::album, MP4TagsSetAlbum},
    {"Grouping", &MP4Tags::grouping, MP4TagsSetGrouping},
    {"Composer", &MP4Tags::composer, MP4TagsSetComposer},
    {"Comments", &MP4Tags::comments, MP4TagsSetComments},
    {"Release Date", &MP4Tags::releaseDate, MP4TagsSetReleaseDate},
    {"Track Sub-Title", &MP4Tags::trackSubTitle, MP4TagsSetTrackSubTitle},
    {"Song Description", &MP4Tags::songDescription, MP4TagsSetSongDescription},
    {"Art Director", &MP4Tags::artDirector, MP4TagsSetArtDirector},
    {"Arranger", &MP4Tags::arranger, MP4TagsSetArranger},
    {"Lyricist", &MP4Tags::lyricist, MP4TagsSetLyricist},
    {"Acknowledgement", &MP4Tags::acknowledgement, MP4TagsSetAcknowledgement},
    {"Conductor", &MP4Tags::conductor, MP4TagsSetConductor},
    {"Linear Notes", &MP4Tags::linearNotes, MP4TagsSetLinearNotes},
    {"Record Company", &MP4Tags::recordCompany, MP4TagsSetRecordCompany},
    {"Original Artist", &MP4Tags::originalArtist, MP4TagsSetOriginalArtist},
    {"Phonogram Rights", &MP4Tags::phonogramRights, MP4TagsSetPhonogramRights},
    {"Producer", &MP4Tags::producer, MP4TagsSetProducer},
    {"Performer", &MP4Tags::performer, MP4TagsSetPerformer},
    {"Publisher", &MP4Tags::publisher, MP4TagsSetPublisher},
    {"Sound Engineer", &MP4Tags::soundEngineer, MP4TagsSetSoundEngineer},
    {"Soloist", &MP4Tags::soloist, MP4TagsSetSoloist},
    {"Credits", &MP4Tags::credits, MP4TagsSetCredits},
    {"Thanks", &MP4Tags::thanks, MP4TagsSetThanks},
    {"Online Extras", &MP4Tags::onlineExtras, MP4TagsSetOnlineExtras},
    {"Executive Producer", &MP4Tags::executiveProducer, MP4TagsSetExecutiveProducer},
    {"TV Show", &MP4Tags::tvShow, MP4TagsSetTVShow},
    {"TV Network", &MP4Tags::tvNetwork, MP4TagsSetTVNetwork},
    {"TV Episode ID", &MP4Tags::tvEpisodeID, MP4TagsSetTVEpisodeID},
    {"Description", &MP4Tags::description, MP4TagsSetDescription},
    {"Long Description", &MP4Tags::longDescription, MP4TagsSetLongDescription},
    {"Series Description", &MP4Tags::seriesDescription, MP4TagsSetSeriesDescription},
    {"Lyrics", &MP4Tags::lyrics, MP4TagsSetLyrics},
    {"Copyright", &MP4Tags::copyright, MP4TagsSetCopyright},
    {"Encoding Tool", &MP4Tags::encodingTool, MP4TagsSetEncodingTool},
    {"Encoded By", &MP4Tags::encodedBy, MP4TagsSetEncodedBy},
    {"Purchase Date", &MP4Tags::purchaseDate, MP4TagsSetPurchaseDate},
    {"iTunes Account", &MP4Tags::iTunesAccount, MP4TagsSetITunesAccount},
    {"Keywords", &MP4Tags::keywords, MP4TagsSetKeywords},
    {"Category", &MP4Tags::category, MP4TagsSetCategory},
    {"XID", &MP4Tags::xid, MP4TagsSetXID},
    {"Sort Name", &MP4Tags::sortName, MP4TagsSetSortName},
    {"Sort Artist", &MP4Tags::sortArtist, MP4TagsSetSortArtist},
    {"Sort Album Artist", &MP4Tags::sortAlbumArtist, MP4TagsSetSortAlbumArtist},
    {"Sort Album", &MP4Tags::sortAlbum, MP4TagsSetSortAlbum},
    {"Sort Composer", &MP4Tags::sortComposer, MP4TagsSetSortComposer},
    {"Sort TV Show", &MP4Tags::sortTVShow, MP4TagsSetSortTVShow},
};

// The number items held as decimal texts: tag name and item code. The file
// holds each as a signed number of 1, 2, 4 or 8 bytes (mutagen stores a
// content id of 2^31 or more in 8 bytes); they are read and written whole,
// in the width the library picks for the value.
struct NumberItem {
    const char* key;
    const char* code;
};
const NumberItem kNumberItems[] = {
    {"Tempo", "tmpo"},          {"TV Season", "tvsn"},  {"TV Episode #", "tves"},
    {"iTunes Country", "sfID"}, {"contentID", "cnID"},  {"genreID", "geID"},
    {"artistID", "atID"},       {"playlistID", "plID"}, {"composerID", "cmID"},
};
// Read like the others, never written: the item stays as the file has it.
const NumberItem kAccountType = {"iTunes Account Type", "akID"};

// An empty result is kept apart from a stored 0. The writer compares these results with the wanted
// value to see whether the item has to change at all.
std::optional<int64_t> integerItem(const MP4Tags* tags, const char* code)
{
    int64_t value = 0;
    if (MP4TagsGetInteger(tags, code, &value))
        return value;
    return std::nullopt;
}

// The credits item's keys and the tags they hold (names joined by ", ").
struct CreditsKey {
    const char* tag;
    const char* key;
};
const CreditsKey kCreditsKeys[] = {
    {"Cast", "cast"},           {"Director", "directors"},         {"Codirector", "codirectors"},
    {"Producers", "producers"}, {"Screenwriters", "screenwriters"},
};

QString tagKey(const char* key)
{
    return QString::fromLatin1(key);
}

// Owns a tags record from MP4TagsAlloc.
struct TagsRecord {
    const MP4Tags* tags = MP4TagsAlloc();
    ~TagsRecord() { MP4TagsFree(tags); }
    TagsRecord() = default;
    TagsRecord(const TagsRecord&) = delete;
    TagsRecord& operator=(const TagsRecord&) = delete;
};

// Owns an item list of the generic item calls.
struct ItemList {
    MP4ItmfItemList* list;
    explicit ItemList(MP4ItmfItemList* l)
        : list(l)
    {
    }
    ~ItemList() { MP4ItmfFreeItemList(list); }
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
    uint32_t count() const { return list ? list->count : 0; }
    MP4ItmfItem& operator[](uint32_t i) const { return list->items[i]; }
};

// ItemList can be neither copied nor moved. Returning it works because the temporary is built
// directly in the caller's variable, so it has to stay a plain return of a new object.
ItemList iTunesItems(MP4FileRef file, const char* name)
{
    return ItemList(MP4ItmfGetItemsByMeaning(file, kITunesMeaning, name));
}

// Copies the value, so the result outlives the item list. A missing or zero-length value gives an
// empty array that is not null. The entry's type code is not looked at; callers decide how to read
// the bytes.
QByteArray entryBytes(const MP4ItmfItemData& entry)
{
    if (!entry.value || entry.valueSize == 0)
        return QByteArray("");
    return QByteArray(reinterpret_cast<const char*>(entry.value), qsizetype(entry.valueSize));
}

// Uses malloc because the copy is handed to an item that MP4ItmfFreeItem() releases, which does
// not go with new. The extra byte ends the meaning and name as C strings, and it also keeps an
// empty value from asking for zero bytes, for which malloc may return null.
char* mallocCopy(const QByteArray& bytes)
{
    char* copy = static_cast<char*>(std::malloc(size_t(bytes.size()) + 1));
    if (copy) {
        std::memcpy(copy, bytes.constData(), size_t(bytes.size()));
        copy[bytes.size()] = '\0';
    }
    return copy;
}

// Takes the items out of the file but not out of memory: the list still owns them and frees them
// in its destructor.
void removeItems(MP4FileRef file, const ItemList& items)
{
    for (uint32_t i = 0; i < items.count(); ++i)
        MP4ItmfRemoveItem(file, &items[i]);
}

// Adds a "com.apple.iTunes" free-form item with one UTF-8 value.
void addITunesItem(MP4FileRef file, const char* name, const QByteArray& value)
{
    MP4ItmfItem* item = MP4ItmfAllocItem("----", 1);
    if (!item)
        return;
    item->mean = mallocCopy(kITunesMeaning);
    item->name = mallocCopy(name);
    MP4ItmfItemData& entry = item->dataEntries[0];
    entry.typeCode = MP4_ITMF_BT_UTF8;
    entry.value = reinterpret_cast<uint8_t*>(mallocCopy(value));
    entry.valueSize = uint32_t(value.size());
    // The item is added only when all three copies were made. It is freed on both paths, together
    // with the copies it took over, as the library keeps its own copy of an added item. The value
    // size above leaves out the ending zero.
    if (item->mean && item->name && entry.value)
        MP4ItmfAddItem(file, item);
    MP4ItmfFreeItem(item);
}

// The index a "Rating" value names in the table. A number is the index
// itself; a text is decimal digits (a pasted index), a stored code
// ("mpaa|PG-13|300|") or a certification ("PG-13", as metadata files give
// it). Null when nothing fits.
std::optional<qint64> ratingIndexOf(const QVariant& rating, const KRContentRatings& ratings)
{
    if (isNumberValue(rating))
        return integerValueOf(rating);
    const QString text = rating.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (digits.match(text).hasMatch())
        return text.toLongLong();
    if (text.contains(QLatin1Char('|')))
        return ratings.ratingIndexForiTunesCode(text);
    return ratings.ratingIndexForStringCode(text);
}

}  // namespace

// An empty result covers a value that fits nothing, an index outside the list and the row for
// unknown ratings. setTag() then keeps the code it has, instead of replacing a code from the file
// with the one for "unknown". The index is checked against the same copy of the list it is taken
// from.
QString KRMetadata::ratingCodeForValue(const QVariant& rating)
{
    const auto ratings = KRContentRatings::defaultManager();
    const QStringList codes = ratings->iTunesCodes();
    const std::optional<qint64> index = ratingIndexOf(rating, *ratings);
    if (!index || *index == ratings->unknownIndex() || *index < 0 || *index >= codes.size())
        return QString();
    return codes[*index];
}

// ---- reading -----------------------------------------------------------------------------

void KRMetadata::readMetaDataFromFileHandle(MP4FileRef fileHandle)
{
    if (!fileHandle)
        return;
    {
        // The inner block frees the record before the free-form items are fetched. If the record
        // cannot be filled, the method ends here and the rating and credits are not read either.
        TagsRecord record;
        const MP4Tags* tags = record.tags;
        if (!tags || !MP4TagsFetch(tags, fileHandle))
            return;

        for (const TextItem& item : kTextItems) {
            // A null field means the file has no such item and gives no tag, while an empty text
            // gives an empty tag. Writing keeps the two apart as well.
            if (const char* text = tags->*item.field)
                _tags.insert(tagKey(item.key), stringFromMetadata(text));
        }
        // A genre text takes precedence over a genre number. A number without a name leaves the
        // tag unset, so no tag is made up for it.
        if (tags->genre) {
            _tags.insert(QStringLiteral("Genre"), stringFromMetadata(tags->genre));
        } else if (tags->genreType) {
            const QString name = genreFromIndex(*tags->genreType);
            if (!name.isNull())
                _tags.insert(QStringLiteral("Genre"), name);
        }
        // Index and total are joined into the text form setTag() also produces: index 3 with total
        // 12 reads "3/12", and a total of 0 is shown as "3/0". The writer parses this text back
        // into the pair.
        if (tags->track)
            _tags.insert(QStringLiteral("Track #"),
                         QStringLiteral("%1/%2").arg(tags->track->index).arg(tags->track->total));
        if (tags->disk)
            _tags.insert(QStringLiteral("Disk #"),
                         QStringLiteral("%1/%2").arg(tags->disk->index).arg(tags->disk->total));
        for (const NumberItem& item : kNumberItems) {
            if (const std::optional<int64_t> value = integerItem(tags, item.code))
                _tags.insert(tagKey(item.key), QString::number(*value));
        }
        if (const std::optional<int64_t> value = integerItem(tags, kAccountType.code))
            _tags.insert(tagKey(kAccountType.key), QString::number(*value));
        // The codes are pointers in the record, null where the file has no item; the field then
        // keeps the value it had.
        if (tags->mediaType)
            _mediaKind = *tags->mediaType;
        if (tags->hdVideo)
            _hdVideo = *tags->hdVideo;
        if (tags->gapless)
            _gapless = *tags->gapless;
        if (tags->podcast)
            _podcast = *tags->podcast;
        if (tags->contentRating)
            _contentRating = *tags->contentRating;

        // The constructor used here copies the bytes, which is needed because the record owning
        // them is freed at the end of the block. The type from the file is kept as it is; the
        // writer checks its range.
        for (uint32_t i = 0; i < tags->artworkCount; ++i) {
            const MP4TagsArtwork& art = tags->artwork[i];
            _artworks.push_back(std::make_shared<KRImage>(art.data, art.size, qint32(art.type)));
        }
    }
    readRating(fileHandle);
    readCredits(fileHandle);
}

void KRMetadata::readRating(MP4FileRef fileHandle)
{
    const ItemList items = iTunesItems(fileHandle, kRatingName);
    const auto ratings = KRContentRatings::defaultManager();
    for (uint32_t i = 0; i < items.count(); ++i) {
        const MP4ItmfItem& item = items[i];
        // Later entries replace the results of earlier ones, so with several rating items the last
        // one counts.
        for (uint32_t d = 0; d < item.dataCount; ++d) {
            const QString text = QString::fromUtf8(entryBytes(item.dataEntries[d]));
            // "mpaa|PG-13|300|Violence" splits into four parts: the first three become the code
            // "mpaa|PG-13|300|" and the fourth the annotation. With fewer than three parts there
            // is no code to keep, and it is emptied.
            const QStringList parts = text.split(QLatin1Char('|'));
            if (parts.size() < 3)
                _ratingiTunesCode = QString();
            else
                _ratingiTunesCode = QStringLiteral("%1|%2|%3|").arg(parts[0], parts[1], parts[2]);
            // The tag holds a row of the current ratings list and not the code. The code is kept
            // beside it, so a rating the list does not know can still be written back as it was.
            _tags.insert(QStringLiteral("Rating"), int(ratings->ratingIndexForiTunesCode(_ratingiTunesCode)));
            if (parts.size() > 3)
                _tags.insert(QStringLiteral("Rating Annotation"), parts[3]);
        }
    }
}

void KRMetadata::readCredits(MP4FileRef fileHandle)
{
    const ItemList items = iTunesItems(fileHandle, kCreditsName);
    for (uint32_t i = 0; i < items.count(); ++i) {
        const MP4ItmfItem& item = items[i];
        for (uint32_t d = 0; d < item.dataCount; ++d) {
            bool ok = false;
            // An entry that is no property list is skipped and the rest are still read. Over
            // several entries the last non-empty value for a tag wins, because empty ones do not
            // overwrite.
            const QVariantMap credits = readPropertyList(entryBytes(item.dataEntries[d]), &ok).toMap();
            if (!ok)
                continue;
            for (const CreditsKey& entry : kCreditsKeys) {
                const QString names = stringFromArray(credits.value(tagKey(entry.key)).toList());
                if (!names.isEmpty())
                    _tags.insert(tagKey(entry.tag), names);
            }
            const QString studio = credits.value(QStringLiteral("studio")).toString();
            if (!studio.isEmpty())
                _tags.insert(QStringLiteral("Studio"), studio);
        }
    }
}

// ---- writing -----------------------------------------------------------------------------

bool KRMetadata::writeMetadataWithFileHandle(MP4FileRef fileHandle)
{
    // The file's own record is fetched, changed and stored as a whole. Each tag the model handles
    // is then either set or removed, so a tag missing from _tags disappears from the file. The
    // rating and credits come after the record has been stored and freed.
    if (!fileHandle)
        return false;
    {
        TagsRecord record;
        const MP4Tags* tags = record.tags;
        if (tags && MP4TagsFetch(tags, fileHandle)) {
            // Asks for a valid value and not for a non-empty one, so an empty text is written as
            // an empty item and a missing tag removes the item.
            auto has = [&](const char* key) { return _tags.value(tagKey(key)).isValid(); };
            auto text = [&](const char* key) { return _tags.value(tagKey(key)).toString().toUtf8(); };

            // A null pointer makes the setter remove the item. The UTF-8 array is a temporary that
            // lives until the end of this statement, so its pointer holds for the setter call and
            // must not be stored for later.
            for (const TextItem& item : kTextItems)
                item.set(tags, has(item.key) ? text(item.key).constData() : nullptr);

            if (has("Genre")) {
                const QString genre = _tags.value(QStringLiteral("Genre")).toString();
                // The file gets the genre as a number or as a text, never as both: the form not
                // used is removed. "Rock" is written as 18, while "Drama" is not in the numbered
                // table and is written as text. This matters because reading prefers the text, and
                // a stale one would hide the number.
                const uint16_t number = uint16_t(genreIndexFromString(genre));
                if (number != 0) {
                    MP4TagsSetGenreType(tags, &number);
                    MP4TagsSetGenre(tags, nullptr);
                } else {
                    MP4TagsSetGenreType(tags, nullptr);
                    MP4TagsSetGenre(tags, genre.toUtf8().constData());
                }
            } else {
                MP4TagsSetGenreType(tags, nullptr);
                MP4TagsSetGenre(tags, nullptr);
            }

            using PairSetter = bool (*)(const MP4Tags*, const MP4TagsIndexTotal*);
            const std::pair<const char*, PairSetter> pairs[] = {{"Track #", MP4TagsSetTrack},
                                                                {"Disk #", MP4TagsSetDisk}};
            for (const auto& [key, set] : pairs) {
                // A missing tag and a text that does not parse both end as a null pointer, which
                // removes the item. "3/12" gives index 3 and total 12.
                MP4TagsIndexTotal value{};
                const bool parsed =
                    has(key) && parseIndexAndTotal(_tags.value(tagKey(key)).toString(), &value.index, &value.total);
                set(tags, parsed ? &value : nullptr);
            }

            // An item whose value does not change is not set, so that it stays
            // in the file as it was (in its width, or byte for byte where the
            // library could not read it).
            for (const NumberItem& item : kNumberItems) {
                // Empty and 0 are different values here. With 120 in the file, the tag "120"
                // leaves the item alone, "125" sets it, and a missing tag passes null and removes
                // it. If neither side has a value, nothing is set.
                std::optional<int64_t> value;
                if (has(item.key))
                    value = int64_t(integerValueOf(_tags.value(tagKey(item.key))));
                if (value != integerItem(tags, item.code))
                    MP4TagsSetInteger(tags, item.code, value ? &*value : nullptr);
            }

            // The 8-bit codes: a 0 removes the item, but the content rating
            // is always written; an unchanged one is left as it is.
            using CodeSetter = bool (*)(const MP4Tags*, const uint8_t*);
            // Both sides are brought to an optional first, so that a missing item and a removed
            // value compare equal. nonZero() makes the empty value for the codes that drop their
            // item at 0; the content rating is passed as a plain byte, so its 0 is a value and is
            // written when the file has none.
            auto setCode = [&](CodeSetter set, const uint8_t* current, std::optional<uint8_t> value) {
                if (value != (current ? std::optional<uint8_t>(*current) : std::nullopt))
                    set(tags, value ? &*value : nullptr);
            };
            auto nonZero = [](uint8_t value) { return value != 0 ? std::optional<uint8_t>(value) : std::nullopt; };
            setCode(MP4TagsSetMediaType, tags->mediaType, nonZero(_mediaKind));
            // This item has no field of its own and follows the media kind: with kind 23 it is set
            // to 1, and with another kind it is removed.
            setCode(MP4TagsSetITunesU, tags->iTunesU, nonZero(_mediaKind == 23 ? 1 : 0));
            setCode(MP4TagsSetHDVideo, tags->hdVideo, nonZero(_hdVideo));
            setCode(MP4TagsSetGapless, tags->gapless, nonZero(_gapless));
            setCode(MP4TagsSetPodcast, tags->podcast, nonZero(_podcast));
            setCode(MP4TagsSetContentRating, tags->contentRating, _contentRating);

            // Unless the artwork was edited, the pictures in the file are not touched, and so are
            // neither decoded nor encoded again by a save.
            if (_isArtworkEdited) {
                // Goes from the last picture to the first, so that a removal does not shift the
                // indexes still to come: with three pictures it removes 2, 1 and 0. Counting n
                // down to 1 and using n - 1 keeps the unsigned counter from wrapping below 0.
                for (uint32_t n = tags->artworkCount; n > 0; --n)
                    MP4TagsRemoveArtwork(tags, n - 1);
                for (const auto& artwork : _artworks) {
                    if (!artwork)
                        continue;
                    // Encoded bytes are written unchanged with their own type. data() may read a
                    // local file at this point. An image that holds only a picture gives no bytes
                    // and is encoded as PNG, so its type has to change along with the bytes.
                    QByteArray bytes = artwork->data();
                    qint32 type = artwork->type();
                    if (bytes.isEmpty()) {
                        bytes = encodePng(artwork->image());
                        type = KRImageTypePNG;
                    }
                    // Nothing to write (a remote image never downloaded).
                    if (bytes.isEmpty() || quint64(bytes.size()) > UINT32_MAX)
                        continue;
                    MP4TagsArtwork art;
                    // Points into bytes without copying, so bytes must stay alive and unchanged
                    // until the picture has been added.
                    art.data = bytes.constData();
                    art.size = uint32_t(bytes.size());
                    art.type = type >= KRImageTypeUndefined && type <= KRImageTypePNG
                                   ? MP4TagsArtworkType(type)
                                   : MP4_ART_UNDEFINED;
                    MP4TagsAddArtwork(tags, &art);
                }
            }
            // The setters above change the record in memory; this call brings the changes into the
            // file, so it has to come after all of them and before the record is freed.
            MP4TagsStore(tags, fileHandle);
        }
    }
    writeRating(fileHandle);
    writeCredits(fileHandle);
    return true;
}

void KRMetadata::writeRating(MP4FileRef fileHandle)
{
    {
        // The old items go before the tag is looked at, so that a removed rating also leaves the
        // file. The block frees the list before a new item is added.
        const ItemList old = iTunesItems(fileHandle, kRatingName);
        removeItems(fileHandle, old);
    }
    const QVariant rating = _tags.value(QStringLiteral("Rating"));
    if (!rating.isValid())
        return;
    const auto ratings = KRContentRatings::defaultManager();
    // One copy of the codes, so that the index is checked against the very
    // list it is taken from.
    const QStringList codes = ratings->iTunesCodes();
    const qint64 unknown = ratings->unknownIndex();
    auto inRange = [&](qint64 index) { return index >= 0 && index < codes.size(); };

    // The stored code first: it was taken when the rating was read or
    // chosen, so it holds even when the ratings list has changed since.
    QString code = _ratingiTunesCode;
    // A rating without a stored code is looked up in the current list. If it fits no usable row,
    // the row for unknown ratings is written instead; if that row is out of range too, the code
    // stays empty and no item is added.
    if (code.isEmpty()) {
        const std::optional<qint64> index = ratingIndexOf(rating, *ratings);
        if (index && *index != unknown && inRange(*index))
            code = codes[*index];
        else if (inRange(unknown))
            code = codes[unknown];
    }
    // Kept so that the next write gives the same code even if the ratings list changes in between.
    _ratingiTunesCode = code;

    QString text = code;
    const QString annotation = _tags.value(QStringLiteral("Rating Annotation")).toString();
    // The annotation goes directly behind the code's last bar: "mpaa|PG-13|300|" and "Violence"
    // make "mpaa|PG-13|300|Violence", which readRating() takes apart again. Without a code there
    // is no place for it, and it is not written.
    if (!annotation.isEmpty() && !code.isEmpty())
        text += annotation;
    if (!text.isEmpty())
        addITunesItem(fileHandle, kRatingName, text.toUtf8());
}

void KRMetadata::writeCredits(MP4FileRef fileHandle)
{
    const ItemList old = iTunesItems(fileHandle, kCreditsName);
    QVariantMap credits;
    // The last entry of the last item is the starting point, so keys in it that the model does not
    // know are written back. The return for an unreadable list comes before anything is removed,
    // which leaves the file's items whole.
    if (old.count() > 0) {
        const MP4ItmfItem& last = old[old.count() - 1];
        if (last.dataCount > 0) {
            bool ok = false;
            const QVariant read = readPropertyList(entryBytes(last.dataEntries[last.dataCount - 1]), &ok);
            // A list we cannot read is left as the file has it.
            if (!ok || read.metaType().id() != QMetaType::QVariantMap)
                return;
            credits = read.toMap();
        }
    }
    // Each known key is either replaced as a whole or removed. "Ann, Bob" under "Cast" becomes two
    // maps under "cast", each with a "name".
    for (const CreditsKey& entry : kCreditsKeys) {
        const QVariant value = _tags.value(tagKey(entry.tag));
        if (value.isValid())
            credits.insert(tagKey(entry.key), dictArrayFromString(value.toString()));
        else
            credits.remove(tagKey(entry.key));
    }
    const QVariant studio = _tags.value(QStringLiteral("Studio"));
    if (studio.isValid())
        credits.insert(QStringLiteral("studio"), studio.toString());
    else
        credits.remove(QStringLiteral("studio"));

    // Removal waits until the new dictionary is complete, because the old list supplied its
    // starting values. All old items are replaced by a single one, and when no key is left the
    // file ends up without a credits item.
    removeItems(fileHandle, old);
    if (!credits.isEmpty())
        addITunesItem(fileHandle, kCreditsName, writePropertyList(credits));
}
