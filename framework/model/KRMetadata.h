// The iTunes-style tags of one movie file: a dictionary keyed by display
// names ("Name", "Artist", "TV Show", ...), the artwork list, a few coded
// values kept apart (media kind, content rating, HD video, gapless,
// podcast) and the two change marks that tell the file object whether to
// write the tags and the artwork.
//
// Values in the dictionary are QVariants: texts (QString) for most tags,
// "Track #" and "Disk #" as "index/total", decimal texts for the numeric
// items, and "Rating" as the index of a row of the content-rating table (a
// number; a metadata file may leave a certification text there, and a paste
// decimal text, which the writer maps through the table).
//
// setTag() takes the conventions of the callers: an invalid QVariant is "no
// value" and removes the key as an ordinary change; a QVariant holding
// nullptr is the null placeholder of parsed JSON and removes the key without
// marking anything.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/model/KRImage.h"
#include "mp4/mp4.h"

class KRKeyedArchiver;
class KRKeyedUnarchiver;

class KRMetadata {
public:
    // An empty set: preset name "Unnamed Set", no tags, no artwork.
    KRMetadata();
    // The tags of an open MP4 file (readMetaDataFromFileHandle), unmarked.
    KRMetadata(const QUrl& sourceURL, MP4FileRef fileHandle);
    // The tags the registered metadata XML reader finds in the file, merged
    // into an empty set (so the set counts as edited).
    explicit KRMetadata(const QUrl& metadataFileURL);

    KRMetadata(const KRMetadata&) = delete;
    KRMetadata& operator=(const KRMetadata&) = delete;

    // The 69 tag names, in display order (both lists are the same).
    static const QStringList& availableMetadata();
    static const QStringList& writableMetadata();
    // The video genres the editor offers.
    static const QStringList& availableGenres();
    // 1..126: the genre names; 127 and 255: "none"; else a null string.
    static QString genreFromIndex(int index);
    // The 1-based position of the last genre name equal to the text (1..126,
    // 127 for "none"), or 0.
    static int genreIndexFromString(const QString& name);

    // The "name" values of a list of {"name": ...} maps, joined with ", ".
    static QString stringFromArray(const QVariantList& people);
    // The text split at every comma and the white space after it, each part
    // as {"name": part}.
    static QVariantList dictArrayFromString(const QString& names);
    // NUL-terminated bytes as UTF-8, else ASCII, else UTF-16; else "".
    static QString stringFromMetadata(const char* bytes);

    // Changes.
    bool setTag(const QVariant& value, const QString& key);
    void removeTagForKey(const QString& key);
    bool setMediaKindFromString(const QString& name);
    bool setContentRatingFromString(const QString& name);
    // Appends the picture of an image file; an empty path empties the list.
    bool setArtworkFromFilePath(const QString& path);
    // Takes the other set's writable tags, artwork and codes; null resets
    // the codes. Always true.
    bool mergeMetadata(const KRMetadata* other);
    // A new set with this one's preset name, tags, artwork and codes,
    // marked edited.
    std::shared_ptr<KRMetadata> copy() const;

    // The MP4 item list (moov.udta.meta.ilst).
    void readMetaDataFromFileHandle(MP4FileRef fileHandle);
    // Writes the tags; false only without a handle.
    bool writeMetadataWithFileHandle(MP4FileRef fileHandle);

    // Fields.
    const QVariantMap& tagsDict() const { return _tags; }
    std::vector<std::shared_ptr<KRImage>>& artworks() { return _artworks; }
    const std::vector<std::shared_ptr<KRImage>>& artworks() const { return _artworks; }

    QString presetName() const { return _presetName; }
    void setPresetName(const QString& name) { _presetName = name; }
    QUrl sourceURL() const { return _sourceURL; }
    void setSourceURL(const QUrl& url) { _sourceURL = url; }
    QString ratingiTunesCode() const { return _ratingiTunesCode; }
    void setRatingiTunesCode(const QString& code) { _ratingiTunesCode = code; }

    // Set by metadata searches, element i of each describing one offered
    // image; only stored here.
    QList<QUrl> artworkThumbURLs() const { return _artworkThumbURLs; }
    void setArtworkThumbURLs(const QList<QUrl>& urls) { _artworkThumbURLs = urls; }
    QList<QUrl> artworkFullsizeURLs() const { return _artworkFullsizeURLs; }
    void setArtworkFullsizeURLs(const QList<QUrl>& urls) { _artworkFullsizeURLs = urls; }
    QStringList artworkProviderNames() const { return _artworkProviderNames; }
    void setArtworkProviderNames(const QStringList& names) { _artworkProviderNames = names; }

    uint8_t mediaKind() const { return _mediaKind; }
    void setMediaKind(uint8_t value) { _mediaKind = value; }
    uint8_t contentRating() const { return _contentRating; }
    void setContentRating(uint8_t value) { _contentRating = value; }
    uint8_t hdVideo() const { return _hdVideo; }
    void setHdVideo(uint8_t value) { _hdVideo = value; }
    uint8_t gapless() const { return _gapless; }
    void setGapless(uint8_t value) { _gapless = value; }
    uint8_t podcast() const { return _podcast; }
    void setPodcast(uint8_t value) { _podcast = value; }

    bool isEdited() const { return _isEdited; }
    void setIsEdited(bool edited) { _isEdited = edited; }
    bool isArtworkEdited() const { return _isArtworkEdited; }
    void setIsArtworkEdited(bool edited) { _isArtworkEdited = edited; }

    static QString classArchiveName() { return QStringLiteral("KRMetadata"); }
    void encodeWithCoder(KRKeyedArchiver& coder) const;
    void initWithCoder(KRKeyedUnarchiver& coder);

private:
    void readRating(MP4FileRef fileHandle);
    void readCredits(MP4FileRef fileHandle);
    void writeRating(MP4FileRef fileHandle);
    // The code of the ratings row a "Rating" value names in the current
    // ratings list; empty for the unknown rating or a value it cannot name.
    static QString ratingCodeForValue(const QVariant& rating);
    void writeCredits(MP4FileRef fileHandle);

    QString _presetName;
    QUrl _sourceURL;
    QVariantMap _tags;
    std::vector<std::shared_ptr<KRImage>> _artworks;
    QList<QUrl> _artworkThumbURLs;
    QList<QUrl> _artworkFullsizeURLs;
    QStringList _artworkProviderNames;
    QString _ratingiTunesCode;
    uint8_t _mediaKind = 0;
    uint8_t _contentRating = 0;
    uint8_t _hdVideo = 0;
    uint8_t _gapless = 0;
    uint8_t _podcast = 0;
    bool _isEdited = false;
    bool _isArtworkEdited = false;
};
