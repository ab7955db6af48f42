// KRMetadata and the iTunes-style item list of an MP4 file: ordinary items
// through the tags record of the C interface, the content rating and the
// credits through their free-form items ("----", meaning "com.apple.iTunes",
// names "iTunEXTC" and "iTunMOVI").
//
// Writing starts from the file's own record, so items the model does not
// hold (the compilation flag, the account type, free-form items of other
// programs) stay as the file had them.
#include "framework/model/KRMetadata.h"

#include <QRegularExpression>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "framework/model/KRImageCodec.h"
#include "framework/model/KRMetadataServices.h"
#include "framework/store/KRPropertyList.h"
#include "framework/model/KRTagValues.h"

namespace {

const char* const kITunesMeaning = "com.apple.iTunes";
const char* const kRatingName = "iTunEXTC";
const char* const kCreditsName = "iTunMOVI";

using TextSetter = bool (*)(const MP4Tags*, const char*);

// The text items: tag name, field of the record, setter.
struct TextItem {
    const char* key;
    // Being a pointer to member, the field lets one loop read any text item from whichever record
    // was fetched. The setter is needed as well because the record is const to its users and is
    // changed through the library's calls only.
    const char* const MP4Tags::*field;
    TextSetter set;
};
// Reading and writing both walk this table, so a row added here is read, written and removed with
// no other change. On writing, a row whose tag the model lacks is cleared in the file.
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
// A row's code is the four-character item name in the file. A tag listed here is held in the model
// as decimal text and turned back into a number on writing.
const NumberItem kNumberItems[] = {
    {"Tempo", "tmpo"},          {"TV Season", "tvsn"},  {"TV Episode #", "tves"},
    {"iTunes Country", "sfID"}, {"contentID", "cnID"},  {"genreID", "geID"},
    {"artistID", "atID"},       {"playlistID", "plID"}, {"composerID", "cmID"},
};
// Read like the others, never written: the item stays as the file has it.
const NumberItem kAccountType = {"iTunes Account Type", "akID"};

// An empty result means that the library gave no number, which keeps a missing or unreadable item
// apart from a stored 0. The write path depends on that difference when it decides whether an item
// has changed.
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
// These keys hold lists of names. The studio is a single string in the same property list, so
// readCredits and writeCredits handle it apart from this table.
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
    // May be null when the allocation fails, so both users test it before they fetch into it.
    // Copying is deleted because two owners would free the same record.
    const MP4Tags* tags = MP4TagsAlloc();
    ~TagsRecord() { MP4TagsFree(tags); }
    TagsRecord() = default;
    TagsRecord(const TagsRecord&) = delete;
    TagsRecord& operator=(const TagsRecord&) = delete;
};

// Owns an item list of the generic item calls.
struct ItemList {
    // May be null, in which case count() gives 0 and loops over the list do nothing. The
    // destructor frees the items too, so a reference taken from operator[] must not outlive this
    // object.
    MP4ItmfItemList* list;
    explicit ItemList(MP4ItmfItemList* l)
        : list(l)
    {
    }
    ~ItemList() { MP4ItmfFreeItemList(list); }
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
    uint32_t count() const { return list ? list->count : 0; }
    // There is no bounds check here: the index must be below count(), which also rules out a null
    // list.
    MP4ItmfItem& operator[](uint32_t i) const { return list->items[i]; }
};

// The caller owns the result. It is built directly in the caller's variable, which is why a type
// that cannot be copied can be returned by value.
ItemList iTunesItems(MP4FileRef file, const char* name)
{
    return ItemList(MP4ItmfGetItemsByMeaning(file, kITunesMeaning, name));
}

// The bytes are copied, so the result stays valid after the item list is freed. A missing or
// zero-length value gives an empty array, not a null one.
QByteArray entryBytes(const MP4ItmfItemData& entry)
{
    if (!entry.value || entry.valueSize == 0)
        return QByteArray("");
    return QByteArray(reinterpret_cast<const char*>(entry.value), qsizetype(entry.valueSize));
}

// The copy comes from malloc because MP4ItmfFreeItem later releases it as part of the item. The
// extra byte holds a terminating zero, which the mean and name fields need as C strings; it also
// keeps the requested size above zero for empty input.
char* mallocCopy(const QByteArray& bytes)
{
    char* copy = static_cast<char*>(std::malloc(size_t(bytes.size()) + 1));
    if (copy) {
        std::memcpy(copy, bytes.constData(), size_t(bytes.size()));
        copy[bytes.size()] = '\0';
    }
    return copy;
}

// The list must have been fetched from this same file, since its entries identify what is removed.
// The list itself stays allocated and is still freed by its owner.
void removeItems(MP4FileRef file, const ItemList& items)
{
    for (uint32_t i = 0; i < items.count(); ++i)
        MP4ItmfRemoveItem(file, &items[i]);
}

// Adds a "com.apple.iTunes" free-form item with one UTF-8 value.
void addITunesItem(MP4FileRef file, const char* name, const QByteArray& value)
{
    // The second argument asks for one data entry, so dataEntries[0] below exists.
    MP4ItmfItem* item = MP4ItmfAllocItem("----", 1);
    if (!item)
        return;
    item->mean = mallocCopy(kITunesMeaning);
    item->name = mallocCopy(name);
    MP4ItmfItemData& entry = item->dataEntries[0];
    entry.typeCode = MP4_ITMF_BT_UTF8;
    entry.value = reinterpret_cast<uint8_t*>(mallocCopy(value));
    // The size leaves out the terminating zero that mallocCopy adds, so that byte does not become
    // part of the stored value.
    entry.valueSize = uint32_t(value.size());
    // The item is added only when all three copies succeeded. It is freed on either path, together
    // with whatever copies were made.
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
    // Nine digits at most keep the value within 999999999, so the conversion cannot overflow. A
    // longer run of digits is not taken as an index and goes on to the lookups below.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (digits.match(text).hasMatch())
        return text.toLongLong();
    // A bar marks a stored code, which is matched exactly: "mpaa|PG-13|300|" must keep its last
    // bar to be found. Text without a bar is looked up as a certification. Either lookup gives the
    // unknown index when it finds nothing, so an empty result comes from blank text only.
    if (text.contains(QLatin1Char('|')))
        return ratings.ratingIndexForiTunesCode(text);
    return ratings.ratingIndexForStringCode(text);
}

}  // namespace

// Gives a null string for a value that names no rating, names the unknown one or lies outside the
// table. The caller thus gets either the code of a known rating or nothing.
QString KRMetadata::ratingCodeForValue(const QVariant& rating)
{
    const auto ratings = KRContentRatings::defaultManager();
    const QStringList codes = ratings->iTunesCodes();
    const std::optional<qint64> index = ratingIndexOf(rating, *ratings);
    // The test for an empty result has to come first, because the others dereference it. The two
    // range tests protect the indexing below.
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
        // The inner block frees the record before the rating and the credits are read, as those
        // use item lists of their own. When the record cannot be fetched the method returns at
        // once, and neither of them is read.
        TagsRecord record;
        const MP4Tags* tags = record.tags;
        if (!tags || !MP4TagsFetch(tags, fileHandle))
            return;

        // A null field means the file lacks the item, and the tag is then left alone. Nothing is
        // cleared first, so tags already in the model survive unless the file has a value for
        // them.
        for (const TextItem& item : kTextItems) {
            if (const char* text = tags->*item.field)
                _tags.insert(tagKey(item.key), stringFromMetadata(text));
        }
        // A genre text takes precedence over the numeric genre, which is used only when there is
        // no text. A number without a known name gives no tag.
        if (tags->genre) {
            _tags.insert(QStringLiteral("Genre"), stringFromMetadata(tags->genre));
        } else if (tags->genreType) {
            const QString name = genreFromIndex(*tags->genreType);
            if (!name.isNull())
                _tags.insert(QStringLiteral("Genre"), name);
        }
        // Index and total become one text, so track 3 of 12 is held as "3/12". The write path
        // splits it again with parseIndexAndTotal.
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
        // This item is read on its own because it stays out of kNumberItems, the table that the
        // write loop walks.
        if (const std::optional<int64_t> value = integerItem(tags, kAccountType.code))
            _tags.insert(tagKey(kAccountType.key), QString::number(*value));
        // The record holds pointers for these codes, and null means that the item is absent. The
        // member then keeps the value it had.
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

        // Images are appended in the order of the file. _isArtworkEdited is not set here, so a
        // plain read and save leaves the file's artwork as it is.
        for (uint32_t i = 0; i < tags->artworkCount; ++i) {
            const MP4TagsArtwork& art = tags->artwork[i];
            _artworks.push_back(std::make_shared<KRImage>(art.data, art.size, qint32(art.type)));
        }
    }
    readRating(fileHandle);
    readCredits(fileHandle);
}

// Fills the stored code, the "Rating" index and the annotation from the free-form rating item.
// With several items or entries, the code and the index come from the last one.
void KRMetadata::readRating(MP4FileRef fileHandle)
{
    const ItemList items = iTunesItems(fileHandle, kRatingName);
    const auto ratings = KRContentRatings::defaultManager();
    for (uint32_t i = 0; i < items.count(); ++i) {
        const MP4ItmfItem& item = items[i];
        for (uint32_t d = 0; d < item.dataCount; ++d) {
            const QString text = QString::fromUtf8(entryBytes(item.dataEntries[d]));
            // "mpaa|PG-13|300|Violence" splits into four parts: the first three give the code
            // "mpaa|PG-13|300|" and the fourth the annotation. With the annotation missing, the
            // last bar still yields a fourth, empty part. The code is put together with its
            // closing bar because table codes carry one and are compared exactly.
            const QStringList parts = text.split(QLatin1Char('|'));
            // Fewer than three parts make no code. The null string then leads the lookup below to
            // the unknown index.
            if (parts.size() < 3)
                _ratingiTunesCode = QString();
            else
                _ratingiTunesCode = QStringLiteral("%1|%2|%3|").arg(parts[0], parts[1], parts[2]);
            // A code the table does not hold gives the unknown index here, but _ratingiTunesCode
            // still keeps the file's own text. writeRating prefers that text, so such a rating
            // survives a save.
            _tags.insert(QStringLiteral("Rating"), int(ratings->ratingIndexForiTunesCode(_ratingiTunesCode)));
            if (parts.size() > 3)
                _tags.insert(QStringLiteral("Rating Annotation"), parts[3]);
        }
    }
}

// Reads the credits property list into tags. Entries are taken in file order, so a later one
// replaces a name list set by an earlier one, but only where its own list is not empty.
void KRMetadata::readCredits(MP4FileRef fileHandle)
{
    const ItemList items = iTunesItems(fileHandle, kCreditsName);
    for (uint32_t i = 0; i < items.count(); ++i) {
        const MP4ItmfItem& item = items[i];
        for (uint32_t d = 0; d < item.dataCount; ++d) {
            bool ok = false;
            const QVariantMap credits = readPropertyList(entryBytes(item.dataEntries[d]), &ok).toMap();
            // An entry that does not parse is passed over, and the ones after it are still read.
            if (!ok)
                continue;
            for (const CreditsKey& entry : kCreditsKeys) {
                // A missing key gives an empty list and so an empty text, which creates no tag.
                // That matters on writing, where the mere presence of a valid tag makes the key be
                // written.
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
    if (!fileHandle)
        return false;
    {
        TagsRecord record;
        const MP4Tags* tags = record.tags;
        // The fetch has to come before the setters: they change the record in memory, and storing
        // it writes back the fetched items together with the changes. When it fails, the ordinary
        // items are left alone, while the rating and the credits are still written below.
        if (tags && MP4TagsFetch(tags, fileHandle)) {
            // A tag counts as present when it holds a valid value, even an empty text. A key that
            // is missing and one with an invalid value are treated alike: the item is cleared.
            auto has = [&](const char* key) { return _tags.value(tagKey(key)).isValid(); };
            auto text = [&](const char* key) { return _tags.value(tagKey(key)).toString().toUtf8(); };

            // The UTF-8 bytes are a temporary that lives until the end of the setter call, so the
            // pointer is valid for the call but must not be kept. A null pointer clears the item.
            for (const TextItem& item : kTextItems)
                item.set(tags, has(item.key) ? text(item.key).constData() : nullptr);

            if (has("Genre")) {
                const QString genre = _tags.value(QStringLiteral("Genre")).toString();
                // A number of 0 means that the name has no numeric genre, and the text is stored
                // instead. One form is set and the other cleared, so the two cannot disagree in
                // the file.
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
                // The value starts as zeros for each pair. A missing tag, or a text that does not
                // parse, passes null and so removes the item.
                MP4TagsIndexTotal value{};
                const bool parsed =
                    has(key) && parseIndexAndTotal(_tags.value(tagKey(key)).toString(), &value.index, &value.total);
                set(tags, parsed ? &value : nullptr);
            }

            // An item whose value does not change is not set, so that it stays
            // in the file as it was (in its width, or byte for byte where the
            // library could not read it).
            for (const NumberItem& item : kNumberItems) {
                // An empty value stands for "no such tag". If the file holds 5, the text "5"
                // compares equal and nothing is set, "6" sets the new number, and a missing tag
                // removes the item. When tag and readable number are both missing, the two are
                // equal and the item is not touched.
                std::optional<int64_t> value;
                if (has(item.key))
                    value = int64_t(integerValueOf(_tags.value(tagKey(item.key))));
                if (value != integerItem(tags, item.code))
                    MP4TagsSetInteger(tags, item.code, value ? &*value : nullptr);
            }

            // The 8-bit codes: a 0 removes the item, but the content rating
            // is always written; an unchanged one is left as it is.
            using CodeSetter = bool (*)(const MP4Tags*, const uint8_t*);
            // Null in the record and an empty value both mean "absent", so the comparison covers
            // adding, changing and removing. The content rating is passed without nonZero: a 0
            // then differs from an absent item and is written.
            auto setCode = [&](CodeSetter set, const uint8_t* current, std::optional<uint8_t> value) {
                if (value != (current ? std::optional<uint8_t>(*current) : std::nullopt))
                    set(tags, value ? &*value : nullptr);
            };
            auto nonZero = [](uint8_t value) { return value != 0 ? std::optional<uint8_t>(value) : std::nullopt; };
            setCode(MP4TagsSetMediaType, tags->mediaType, nonZero(_mediaKind));
            // This flag is not a setting of its own but follows from the media kind: 23 sets it,
            // and any other kind removes it.
            setCode(MP4TagsSetITunesU, tags->iTunesU, nonZero(_mediaKind == 23 ? 1 : 0));
            setCode(MP4TagsSetHDVideo, tags->hdVideo, nonZero(_hdVideo));
            setCode(MP4TagsSetGapless, tags->gapless, nonZero(_gapless));
            setCode(MP4TagsSetPodcast, tags->podcast, nonZero(_podcast));
            setCode(MP4TagsSetContentRating, tags->contentRating, _contentRating);

            // Without an edit the record keeps the artwork it was fetched with, and storing it
            // leaves the images as they were. After an edit the model's list replaces all of them.
            if (_isArtworkEdited) {
                // Going from the last image to the first keeps the remaining indexes valid. The
                // counter runs one above the index, as an unsigned index could not drop below 0 to
                // end the loop.
                for (uint32_t n = tags->artworkCount; n > 0; --n)
                    MP4TagsRemoveArtwork(tags, n - 1);
                for (const auto& artwork : _artworks) {
                    if (!artwork)
                        continue;
                    QByteArray bytes = artwork->data();
                    qint32 type = artwork->type();
                    // Stored bytes are written as they are, which avoids encoding the image again.
                    // Only an image without bytes is encoded, and its type then has to become PNG
                    // to match.
                    if (bytes.isEmpty()) {
                        bytes = encodePng(artwork->image());
                        type = KRImageTypePNG;
                    }
                    // Nothing to write (a remote image never downloaded).
                    if (bytes.isEmpty() || quint64(bytes.size()) > UINT32_MAX)
                        continue;
                    MP4TagsArtwork art;
                    art.data = bytes.constData();
                    art.size = uint32_t(bytes.size());
                    // A type outside the known range is stored as undefined, so that no value
                    // foreign to the enumeration reaches the library.
                    art.type = type >= KRImageTypeUndefined && type <= KRImageTypePNG
                                   ? MP4TagsArtworkType(type)
                                   : MP4_ART_UNDEFINED;
                    MP4TagsAddArtwork(tags, &art);
                }
            }
            // Up to this point the setters have changed the record only; this call carries the
            // changes over to the file handle.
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
        // The old items go before the tag is looked at, so a model without a rating leaves none in
        // the file. The block frees the list before a new item is added.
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
    // Guards each indexing of the list below, the unknown entry included, since the list may be
    // empty.
    auto inRange = [&](qint64 index) { return index >= 0 && index < codes.size(); };

    // The stored code first: it was taken when the rating was read or
    // chosen, so it holds even when the ratings list has changed since.
    QString code = _ratingiTunesCode;
    // Without a stored code the tag decides: "PG-13" is looked up, and the code in its row is
    // taken. A value that names no row falls back to the code of the unknown rating.
    if (code.isEmpty()) {
        const std::optional<qint64> index = ratingIndexOf(rating, *ratings);
        if (index && *index != unknown && inRange(*index))
            code = codes[*index];
        else if (inRange(unknown))
            code = codes[unknown];
    }
    // Keeping the result means that a later save writes the same code, even if the table has been
    // rebuilt in between.
    _ratingiTunesCode = code;

    QString text = code;
    const QString annotation = _tags.value(QStringLiteral("Rating Annotation")).toString();
    // The code ends with a bar, so the annotation simply follows it as the fourth field:
    // "mpaa|PG-13|300|" and "Violence" give "mpaa|PG-13|300|Violence". Without a code it would be
    // read back as the rating system, so it is left out.
    if (!annotation.isEmpty() && !code.isEmpty())
        text += annotation;
    if (!text.isEmpty())
        addITunesItem(fileHandle, kRatingName, text.toUtf8());
}

// Updates the file's own property list instead of building a new one, so that keys the model does
// not know are kept. The last entry of the last item serves as the base.
void KRMetadata::writeCredits(MP4FileRef fileHandle)
{
    const ItemList old = iTunesItems(fileHandle, kCreditsName);
    QVariantMap credits;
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
    // A tag that is missing from the model removes its key, so a credit deleted by the user does
    // not come back from the old list.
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

    // Removal waits until the old list has been read and merged. All old items are then replaced
    // by one, or by none when no key is left.
    removeItems(fileHandle, old);
    if (!credits.isEmpty())
        addITunesItem(fileHandle, kCreditsName, writePropertyList(credits));
}
