#include "framework/model/KRMetadata.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "framework/model/KRImageCodec.h"
#include "framework/store/KRKeyedArchiver.h"
#include "framework/model/KRMetadataServices.h"
#include "framework/model/KRTagValues.h"

namespace {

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

KRMetadata::KRMetadata(const QUrl& sourceURL, MP4FileRef fileHandle)
    : _sourceURL(sourceURL)
{
    readMetaDataFromFileHandle(fileHandle);
    _isEdited = false;
    _isArtworkEdited = false;
}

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
    if (index >= 1 && index <= kGenreCount)
        return QString::fromUtf8(kGenres[index - 1]);
    if (index == kGenreCount + 1 || index == 255)
        return kNoGenre;
    return {};
}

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
    if (!bytes)
        return QStringLiteral("");
    const QByteArray raw(bytes, qsizetype(std::strlen(bytes)));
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
    if (key == QLatin1String("Artwork")) {
        setArtworkFromFilePath(value.toString());
        return true;
    }
    if (_tags.value(key) == value)
        return false;
    store(value);
    _isEdited = true;
    return true;
}

void KRMetadata::removeTagForKey(const QString& key)
{
    _tags.remove(key);
    _isEdited = true;
}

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
