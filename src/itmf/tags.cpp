// The tag set: the typed copies behind a tags record, fetched from and
// stored into a file's item list.
#include "src/itmf/tags.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "src/itmf/generic.h"
#include "src/itmf/type.h"
#include "src/util/owned.h"
#include "src/util/utilities.h"

namespace mp4::impl::itmf {

// clang-format off
const char* const TagItemCodes[70] = {
    "\xA9nam", "\xA9" "ART", "aART", "\xA9" "alb", "\xA9grp", "\xA9wrt", "\xA9" "cmt", "\xA9gen", "gnre",
    "\xA9" "day", "trkn", "disk", "tmpo", "cpil", "\xA9st3", "\xA9" "des", "\xA9" "ard", "\xA9" "arg",
    "\xA9" "aut", "\xA9" "cak", "\xA9" "con", "\xA9lnt", "\xA9mak", "\xA9ope", "\xA9phg", "\xA9prd", "\xA9prf",
    "\xA9pub", "\xA9sne", "\xA9sol", "\xA9src", "\xA9thx", "\xA9url", "\xA9xpd", "tvsh", "tvnn", "tven",
    "tvsn", "tves", "desc", "ldes", "sdes", "\xA9lyr", "sonm", "soar", "soaa", "soal", "soco", "sosn",
    "cprt", "\xA9too", "\xA9" "enc", "purd", "itnu", "pcst", "keyw", "catg", "hdvd", "stik", "rtng", "pgap",
    "apID", "akID", "sfID", "cnID", "atID", "plID", "geID", "cmID", "xid ",
};
// clang-format on

namespace {

// An unsigned integer of sizeof(T) bytes, most significant first.
template <typename T>
T GetBigEndian(const uint8_t* p)
{
    T value = 0;
    for (size_t i = 0; i < sizeof(T); i++)
        value = T((value << 8) | p[i]);
    return value;
}

template <typename T>
void PutBigEndian(uint8_t* p, T value)
{
    for (size_t i = sizeof(T); i-- > 0; value = T(value >> 8))
        p[i] = uint8_t(value);
}

// The signed big-endian number of an integer item's value, for the widths
// writers use (1, 2, 4 or 8 bytes); nothing for any other.
std::optional<int64_t> SignedValue(const uint8_t* p, uint32_t size)
{
    switch (size) {
    case 1:
        return int8_t(p[0]);
    case 2:
        return int16_t(GetBigEndian<uint16_t>(p));
    case 4:
        return int32_t(GetBigEndian<uint32_t>(p));
    case 8:
        return int64_t(GetBigEndian<uint64_t>(p));
    default:
        return std::nullopt;
    }
}

// Whether a field of sizeof(T) bytes shows the value, read as signed or as
// unsigned: 0xFFFFFFFF of a content id stays what a 4-byte item of those
// bytes always gave, and a 64-bit field shows every value.
template <typename T>
bool FitsField(int64_t value)
{
    if constexpr (sizeof(T) >= sizeof(int64_t)) {
        return true;
    } else {
        constexpr int64_t low = -(int64_t(1) << (8 * sizeof(T) - 1));
        constexpr int64_t high = (int64_t(1) << (8 * sizeof(T))) - 1;
        return value >= low && value <= high;
    }
}

// The narrowest of 1, 2, 4 and 8 bytes, at least `minimum`, that holds the
// value as a signed number.
uint32_t StoredWidth(int64_t value, uint32_t minimum)
{
    for (uint32_t width : {1u, 2u, 4u}) {
        const int64_t high = (int64_t(1) << (8 * width - 1)) - 1;
        if (width >= minimum && value >= -high - 1 && value <= high)
            return width;
    }
    return 8;
}

void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// A UTF-16 value (big-endian, as the format stores it, unless a byte-order
// mark says otherwise) as UTF-8. Unpaired surrogates and a dangling odd
// byte become U+FFFD, so that the record always holds valid UTF-8.
std::string Utf16ToUtf8(const uint8_t* bytes, uint32_t size)
{
    constexpr uint32_t kReplacement = 0xFFFD;
    bool little = false;
    uint32_t i = 0;
    if (size >= 2 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE))) {
        little = bytes[0] == 0xFF;
        i = 2;
    }
    auto unit = [&](uint32_t at) {
        return little ? uint16_t(bytes[at] | (bytes[at + 1] << 8)) : GetBigEndian<uint16_t>(bytes + at);
    };

    std::string out;
    out.reserve(size);
    for (; i + 1 < size; i += 2) {
        uint32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 3 < size) {
                uint32_t low = unit(i + 2);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                    i += 2;
                    continue;
                }
            }
            c = kReplacement;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    if (i < size)
        AppendUtf8(out, kReplacement);
    return out;
}

// The first value of the code's item, or null when the item is missing or
// its first value has no bytes (both read as an absent item).
const MP4ItmfItemData* FirstValue(const std::map<std::string, const MP4ItmfItem*>& items, const char* code)
{
    auto it = items.find(std::string(code, 4));
    if (it == items.end())
        return nullptr;
    const MP4ItmfItem* item = it->second;
    if (item->dataCount == 0 || !item->dataEntries || !item->dataEntries[0].value)
        return nullptr;
    return &item->dataEntries[0];
}

// The first value when it holds at least `size` bytes. Shorter values are
// read as absent rather than past their end.
const uint8_t* FirstBytes(const std::map<std::string, const MP4ItmfItem*>& items, const char* code, uint32_t size)
{
    const MP4ItmfItemData* data = FirstValue(items, code);
    return data && data->valueSize >= size ? data->value : nullptr;
}

// Owns an item list for the length of a scope.
struct ListOwner {
    MP4ItmfItemList* list;
    ~ListOwner() { freeItemList(list); }
};

struct ItemOwner {
    MP4ItmfItem* item;
    ~ItemOwner() { freeItem(item); }
};

}  // namespace

// ---- Life of the tag set and its record ---------------------------------------------------------

ItmfTagSet::ItmfTagSet() = default;

ItmfTagSet::~ItmfTagSet() = default;

void ItmfTagSet::AttachRecord(MP4Tags*& out)
{
    auto* record = static_cast<MP4Tags*>(std::calloc(1, sizeof(MP4Tags)));
    if (!record)
        throw std::bad_alloc();
    record->handle = this;
    out = record;
}

void ItmfTagSet::ReleaseRecord(MP4Tags*& record)
{
    if (!record)
        return;
    std::free(const_cast<MP4TagsArtwork*>(record->artwork));
    std::free(record);
    record = nullptr;
}

// ---- The items in processing order -------------------------------------------------------------
// Record order, except that the six sort-order items come ahead of the
// descriptions: where stored items land in the file follows this order.
// c[n] is the code of the record's item field n (from 0).

template <typename Self, typename Record, typename Visitor>
void ItmfTagSet::VisitItems(Self& s, Record& r, Visitor&& v)
{
    const char* const* c = TagItemCodes;
    v.text(c[0], s.m_name, r.name);
    v.text(c[1], s.m_artist, r.artist);
    v.text(c[2], s.m_albumArtist, r.albumArtist);
    v.text(c[3], s.m_album, r.album);
    v.text(c[4], s.m_grouping, r.grouping);
    v.text(c[5], s.m_composer, r.composer);
    v.text(c[6], s.m_comments, r.comments);
    v.text(c[7], s.m_genre, r.genre);
    v.genre(c[8], s.m_genreType, r.genreType);
    v.text(c[9], s.m_releaseDate, r.releaseDate);
    v.track(c[10], s.m_track, r.track);
    v.disk(c[11], s.m_disk, r.disk);
    v.integer(c[12], s.m_tempo, r.tempo);
    v.integer(c[13], s.m_compilation, r.compilation);
    v.text(c[14], s.m_trackSubTitle, r.trackSubTitle);
    v.text(c[15], s.m_songDescription, r.songDescription);
    v.text(c[16], s.m_artDirector, r.artDirector);
    v.text(c[17], s.m_arranger, r.arranger);
    v.text(c[18], s.m_lyricist, r.lyricist);
    v.text(c[19], s.m_acknowledgement, r.acknowledgement);
    v.text(c[20], s.m_conductor, r.conductor);
    v.text(c[21], s.m_linearNotes, r.linearNotes);
    v.text(c[22], s.m_recordCompany, r.recordCompany);
    v.text(c[23], s.m_originalArtist, r.originalArtist);
    v.text(c[24], s.m_phonogramRights, r.phonogramRights);
    v.text(c[25], s.m_producer, r.producer);
    v.text(c[26], s.m_performer, r.performer);
    v.text(c[27], s.m_publisher, r.publisher);
    v.text(c[28], s.m_soundEngineer, r.soundEngineer);
    v.text(c[29], s.m_soloist, r.soloist);
    v.text(c[30], s.m_credits, r.credits);
    v.text(c[31], s.m_thanks, r.thanks);
    v.text(c[32], s.m_onlineExtras, r.onlineExtras);
    v.text(c[33], s.m_executiveProducer, r.executiveProducer);
    v.text(c[34], s.m_tvShow, r.tvShow);
    v.text(c[35], s.m_tvNetwork, r.tvNetwork);
    v.text(c[36], s.m_tvEpisodeID, r.tvEpisodeID);
    v.integer(c[37], s.m_tvSeason, r.tvSeason);
    v.integer(c[38], s.m_tvEpisode, r.tvEpisode);

    v.text(c[43], s.m_sortName, r.sortName);
    v.text(c[44], s.m_sortArtist, r.sortArtist);
    v.text(c[45], s.m_sortAlbumArtist, r.sortAlbumArtist);
    v.text(c[46], s.m_sortAlbum, r.sortAlbum);
    v.text(c[47], s.m_sortComposer, r.sortComposer);
    v.text(c[48], s.m_sortTVShow, r.sortTVShow);

    v.text(c[39], s.m_description, r.description);
    v.text(c[40], s.m_longDescription, r.longDescription);
    v.text(c[41], s.m_seriesDescription, r.seriesDescription);
    v.text(c[42], s.m_lyrics, r.lyrics);

    v.text(c[49], s.m_copyright, r.copyright);
    v.text(c[50], s.m_encodingTool, r.encodingTool);
    v.text(c[51], s.m_encodedBy, r.encodedBy);
    v.text(c[52], s.m_purchaseDate, r.purchaseDate);
    v.integer(c[53], s.m_iTunesU, r.iTunesU);
    v.integer(c[54], s.m_podcast, r.podcast);
    v.text(c[55], s.m_keywords, r.keywords);
    v.text(c[56], s.m_category, r.category);
    v.integer(c[57], s.m_hdVideo, r.hdVideo);
    v.integer(c[58], s.m_mediaType, r.mediaType);
    v.integer(c[59], s.m_contentRating, r.contentRating);
    v.integer(c[60], s.m_gapless, r.gapless);
    v.text(c[61], s.m_iTunesAccount, r.iTunesAccount);
    v.integer(c[62], s.m_iTunesAccountType, r.iTunesAccountType);
    v.integer(c[63], s.m_iTunesCountry, r.iTunesCountry);
    v.integer(c[64], s.m_contentID, r.contentID);
    v.integer(c[65], s.m_artistID, r.artistID);
    v.integer(c[66], s.m_playlistID, r.playlistID);
    v.integer(c[67], s.m_genreID, r.genreID);
    v.integer(c[68], s.m_composerID, r.composerID);
    v.text(c[69], s.m_xid, r.xid);
}

// ---- Fetch ------------------------------------------------------------------------------

// Reads each item of the map into its copy.
struct ItmfTagSet::Fetcher {
    ItmfTagSet& set;
    const ItemMap& items;
    void text(const char* c, std::string& copy, const char*& field) { set.FetchString(items, c, copy, field); }
    void genre(const char* c, uint16_t& copy, const uint16_t*& field) { set.FetchGenre(items, c, copy, field); }
    void track(const char* c, MP4TagsIndexTotal& copy, const MP4TagsIndexTotal*& field)
    {
        set.FetchTrack(items, c, copy, field);
    }
    void disk(const char* c, MP4TagsIndexTotal& copy, const MP4TagsIndexTotal*& field)
    {
        set.FetchDisk(items, c, copy, field);
    }
    template <typename T>
    void integer(const char* c, IntegerItem<T>& item, const T*& field)
    {
        ItmfTagSet::FetchInteger(items, c, item, field);
    }
};

void ItmfTagSet::Fetch(MP4Tags& record, MP4File& file)
{
    ListOwner all{genericGetItems(file)};
    m_hasItems = all.list->count > 0;

    // Of several items with one code the first in the list is read.
    ItemMap items;
    for (uint32_t i = 0; i < all.list->count; i++) {
        const MP4ItmfItem& item = all.list->items[i];
        items.emplace(std::string(item.code, 4), &item);
    }

    VisitItems(*this, record, Fetcher{*this, items});

    CoverArtList::ItemList images;
    if (CoverArtList::List(file, images))
        m_artwork.clear();
    else
        m_artwork = std::move(images);
    SyncArtwork(record);
}

void ItmfTagSet::FetchString(const ItemMap& items, const char* code, std::string& copy, const char*& field)
{
    copy.clear();
    field = nullptr;
    const MP4ItmfItemData* data = FirstValue(items, code);
    if (!data)
        return;
    // Text items are UTF-8 by convention; UTF-16 ones are turned into UTF-8
    // so that the record always holds one encoding.
    if (data->typeCode == MP4_ITMF_BT_UTF16)
        copy = Utf16ToUtf8(data->value, data->valueSize);
    else
        copy.assign(reinterpret_cast<const char*>(data->value), data->valueSize);
    field = copy.c_str();
}

void ItmfTagSet::FetchGenre(const ItemMap& items, const char* code, uint16_t& copy, const uint16_t*& field)
{
    copy = 0;
    field = nullptr;
    m_genreAsRead.reset();
    const MP4ItmfItemData* data = FirstValue(items, code);
    if (!data || data->valueSize < 2)
        return;
    // A genre number stored wider than 2 bytes is read when the bytes in
    // front are zero, and kept as it was read either way.
    const uint8_t* p = data->value;
    const uint32_t extra = data->valueSize - 2;
    if (extra > 0)
        m_genreAsRead = StoredBytes{data->typeCode, std::vector<uint8_t>(p, p + data->valueSize)};
    if (std::any_of(p, p + extra, [](uint8_t b) { return b != 0; }))
        return;
    copy = GetBigEndian<uint16_t>(p + extra);
    field = &copy;
}

void ItmfTagSet::FetchTrack(const ItemMap& items, const char* code, MP4TagsIndexTotal& copy,
                            const MP4TagsIndexTotal*& field)
{
    copy = {0, 0};
    field = nullptr;
    if (const uint8_t* p = FirstBytes(items, code, 6)) {
        copy.index = GetBigEndian<uint16_t>(p + 2);
        copy.total = GetBigEndian<uint16_t>(p + 4);
        field = &copy;
    }
}

void ItmfTagSet::FetchDisk(const ItemMap& items, const char* code, MP4TagsIndexTotal& copy,
                           const MP4TagsIndexTotal*& field)
{
    FetchTrack(items, code, copy, field);
}

namespace {

// Points the field at the typed copy when it can show the value.
template <typename T>
void ShowInField(IntegerItem<T>& item, const T*& field)
{
    field = nullptr;
    if (item.present && FitsField<T>(item.value)) {
        item.typed = T(uint64_t(item.value));
        field = &item.typed;
    }
}

}  // namespace

template <typename T>
void ItmfTagSet::FetchInteger(const ItemMap& items, const char* code, IntegerItem<T>& item, const T*& field)
{
    item = IntegerItem<T>{};
    field = nullptr;
    const MP4ItmfItemData* data = FirstValue(items, code);
    if (!data)
        return;
    // Writers choose the width by the value: mutagen stores a content id of
    // 2^31 or more in 8 bytes, a tempo past 32767 in 4.
    if (std::optional<int64_t> value = SignedValue(data->value, data->valueSize)) {
        item.present = true;
        item.value = *value;
        ShowInField(item, field);
    } else {
        item.asRead = StoredBytes{data->typeCode, std::vector<uint8_t>(data->value, data->value + data->valueSize)};
    }
}

// ---- Store ------------------------------------------------------------------------------

// Writes each copy into the file.
struct ItmfTagSet::Storer {
    const ItmfTagSet& set;
    MP4File& file;
    void text(const char* c, const std::string& copy, const char* field) { StoreString(file, c, copy, field); }
    void genre(const char* c, const uint16_t& copy, const uint16_t* field) { set.StoreGenre(file, c, copy, field); }
    void track(const char* c, const MP4TagsIndexTotal& copy, const MP4TagsIndexTotal* field)
    {
        StoreTrack(file, c, copy, field);
    }
    void disk(const char* c, const MP4TagsIndexTotal& copy, const MP4TagsIndexTotal* field)
    {
        StoreDisk(file, c, copy, field);
    }
    template <typename T>
    void integer(const char* c, const IntegerItem<T>& item, const T*)
    {
        ItmfTagSet::StoreInteger(file, c, item);
    }
};

void ItmfTagSet::Store(const MP4Tags& record, MP4File& file) const
{
    VisitItems(*this, record, Storer{*this, file});

    // Every "covr" item goes, then the images are added in list order.
    while (!CoverArtList::Remove(file, CoverArtList::kAll)) {
    }
    for (const CoverArtItem& image : m_artwork)
        CoverArtList::Add(file, image);
}

void ItmfTagSet::StoreString(MP4File& file, const char* code, const std::string& copy, bool present)
{
    if (!present)
        return RemoveItem(file, code);
    StoreItem(file, code, MP4_ITMF_BT_UTF8, reinterpret_cast<const uint8_t*>(copy.data()), uint32_t(copy.size()));
}

void ItmfTagSet::StoreGenre(MP4File& file, const char* code, uint16_t copy, bool present) const
{
    if (m_genreAsRead)
        return StoreItem(file, code, m_genreAsRead->basicType, m_genreAsRead->bytes.data(),
                         uint32_t(m_genreAsRead->bytes.size()));
    if (!present)
        return RemoveItem(file, code);
    uint8_t bytes[2];
    PutBigEndian(bytes, copy);
    StoreItem(file, code, MP4_ITMF_BT_IMPLICIT, bytes, sizeof(bytes));
}

void ItmfTagSet::StoreTrack(MP4File& file, const char* code, const MP4TagsIndexTotal& copy, bool present)
{
    StoreIndexTotal(file, code, copy, present, 8);
}

void ItmfTagSet::StoreDisk(MP4File& file, const char* code, const MP4TagsIndexTotal& copy, bool present)
{
    StoreIndexTotal(file, code, copy, present, 6);
}

void ItmfTagSet::StoreIndexTotal(MP4File& file, const char* code, const MP4TagsIndexTotal& copy, bool present,
                                 uint32_t size)
{
    if (!present)
        return RemoveItem(file, code);
    uint8_t bytes[8] = {};
    PutBigEndian(bytes + 2, copy.index);
    PutBigEndian(bytes + 4, copy.total);
    StoreItem(file, code, MP4_ITMF_BT_IMPLICIT, bytes, size);
}

template <typename T>
void ItmfTagSet::StoreInteger(MP4File& file, const char* code, const IntegerItem<T>& item)
{
    if (item.asRead)
        return StoreItem(file, code, item.asRead->basicType, item.asRead->bytes.data(),
                         uint32_t(item.asRead->bytes.size()));
    if (!item.present)
        return RemoveItem(file, code);
    const uint32_t width = StoredWidth(item.value, sizeof(T));
    uint8_t bytes[8];
    PutBigEndian(bytes, uint64_t(item.value));
    StoreItem(file, code, MP4_ITMF_BT_INTEGER, bytes + 8 - width, width);
}

void ItmfTagSet::StoreItem(MP4File& file, const char* code, MP4ItmfBasicType basicType, const uint8_t* bytes,
                           uint32_t size)
{
    // Every older item of the code goes: one left behind would come back at
    // the next fetch, since a fetch reads the first item of a code.
    RemoveItem(file, code);

    ItemOwner item{newItem(code, 1)};
    MP4ItmfItemData& entry = item.item->dataEntries[0];
    entry.typeCode = basicType;
    if (size) {
        entry.value = static_cast<uint8_t*>(MP4Malloc(size));
        std::memcpy(entry.value, bytes, size);
        entry.valueSize = size;
    }
    genericAddItem(file, item.item);
}

void ItmfTagSet::RemoveItem(MP4File& file, const char* code)
{
    ListOwner found{genericGetItemsByCode(file, code)};
    for (uint32_t i = 0; i < found.list->count; i++)
        genericRemoveItem(file, &found.list->items[i]);
}

// ---- Setter primitives --------------------------------------------------------------------

void ItmfTagSet::SetString(const char* value, std::string& copy, const char*& field)
{
    if (!value) {
        copy.clear();
        field = nullptr;
        return;
    }
    copy.assign(value);
    field = copy.c_str();
}

namespace {

template <typename T>
void SetValue(const T* value, T& copy, const T*& field)
{
    if (!value) {
        copy = T{};
        field = nullptr;
        return;
    }
    copy = *value;
    field = &copy;
}

}  // namespace

void ItmfTagSet::SetGenreType(const uint16_t* value, uint16_t& copy, const uint16_t*& field)
{
    m_genreAsRead.reset();
    SetValue(value, copy, field);
}

template <typename T>
void ItmfTagSet::SetInteger(const T* value, IntegerItem<T>& item, const T*& field)
{
    item = IntegerItem<T>{};
    field = nullptr;
    if (!value)
        return;
    item.present = true;
    // A 64-bit field's values past 2^63 keep their bits.
    item.value = int64_t(uint64_t(*value));
    item.typed = *value;
    field = &item.typed;
}

template void ItmfTagSet::SetInteger(const uint8_t*, IntegerItem<uint8_t>&, const uint8_t*&);
template void ItmfTagSet::SetInteger(const uint16_t*, IntegerItem<uint16_t>&, const uint16_t*&);
template void ItmfTagSet::SetInteger(const uint32_t*, IntegerItem<uint32_t>&, const uint32_t*&);
template void ItmfTagSet::SetInteger(const uint64_t*, IntegerItem<uint64_t>&, const uint64_t*&);

// ---- The integer items by code ------------------------------------------------------------

namespace {

// Finds the integer item of a code among the record's items and hands it
// with its field to `found`; the other kinds are passed over.
template <typename Found>
struct IntegerFinder {
    const char* code;
    Found& found;
    bool hit = false;
    template <typename... Ignored>
    void text(Ignored&&...)
    {
    }
    template <typename... Ignored>
    void genre(Ignored&&...)
    {
    }
    template <typename... Ignored>
    void track(Ignored&&...)
    {
    }
    template <typename... Ignored>
    void disk(Ignored&&...)
    {
    }
    template <typename Item, typename Field>
    void integer(const char* c, Item& item, Field& field)
    {
        if (!hit && std::memcmp(c, code, 4) == 0) {
            hit = true;
            found(item, field);
        }
    }
};

// A code of four bytes (the caller's text may be shorter).
bool IsCode(const char* code)
{
    return code && strnlen(code, 4) == 4;
}

}  // namespace

bool ItmfTagSet::GetIntegerByCode(const MP4Tags& record, const char* code, int64_t& value) const
{
    if (!IsCode(code))
        return false;
    bool present = false;
    auto found = [&](const auto& item, const auto&) {
        present = item.present;
        if (present)
            value = item.value;
    };
    IntegerFinder<decltype(found)> finder{code, found};
    VisitItems(*this, record, finder);
    return present;
}

bool ItmfTagSet::SetIntegerByCode(MP4Tags& record, const char* code, const int64_t* value)
{
    if (!IsCode(code))
        return false;
    auto found = [&](auto& item, auto& field) {
        item = std::remove_reference_t<decltype(item)>{};
        field = nullptr;
        if (value) {
            item.present = true;
            item.value = *value;
            ShowInField(item, field);
        }
    };
    IntegerFinder<decltype(found)> finder{code, found};
    VisitItems(*this, record, finder);
    return finder.hit;
}

void ItmfTagSet::SetTrack(const MP4TagsIndexTotal* value, MP4TagsIndexTotal& copy, const MP4TagsIndexTotal*& field)
{
    SetValue(value, copy, field);
}

void ItmfTagSet::SetDisk(const MP4TagsIndexTotal* value, MP4TagsIndexTotal& copy, const MP4TagsIndexTotal*& field)
{
    SetValue(value, copy, field);
}

// ---- Artwork ------------------------------------------------------------------------------

void ItmfTagSet::AddArtwork(MP4Tags& record, const MP4TagsArtwork& image)
{
    // Should copying the image fail, the list loses the new entry again; the
    // record still shows the old entries (their bytes did not move) or, when
    // rebuilding its array failed, none.
    m_artwork.emplace_back();
    ScopeGuard dropEntry([this] { m_artwork.pop_back(); });
    SetArtwork(record, uint32_t(m_artwork.size() - 1), image);
    dropEntry.Dismiss();
}

void ItmfTagSet::SetArtwork(MP4Tags& record, uint32_t index, const MP4TagsArtwork& image)
{
    if (index >= m_artwork.size())
        return;

    int32_t type;
    const auto* bytes = static_cast<const uint8_t*>(image.data);
    uint32_t size = bytes ? image.size : 0;
    switch (image.type) {
    case MP4_ART_BMP:
        type = MP4_ITMF_BT_BMP;
        break;
    case MP4_ART_GIF:
        type = MP4_ITMF_BT_GIF;
        break;
    case MP4_ART_JPEG:
        type = MP4_ITMF_BT_JPEG;
        break;
    case MP4_ART_PNG:
        type = MP4_ITMF_BT_PNG;
        break;
    default:
        type = detectImageType(bytes, size);
        break;
    }

    CoverArtItem copy;
    copy.type = type;
    copy.ownsBuffer = true;
    if (size) {
        copy.buffer = static_cast<uint8_t*>(MP4Malloc(size));
        std::memcpy(copy.buffer, bytes, size);
        copy.size = size;
    }
    m_artwork[index] = std::move(copy);
    SyncArtwork(record);
}

void ItmfTagSet::RemoveArtwork(MP4Tags& record, uint32_t index)
{
    if (index >= m_artwork.size())
        return;
    m_artwork.erase(m_artwork.begin() + index);
    SyncArtwork(record);
}

void ItmfTagSet::SyncArtwork(MP4Tags& record)
{
    std::free(const_cast<MP4TagsArtwork*>(record.artwork));
    record.artwork = nullptr;
    record.artworkCount = 0;
    if (m_artwork.empty())
        return;

    auto* array = static_cast<MP4TagsArtwork*>(MP4Malloc(sizeof(MP4TagsArtwork) * m_artwork.size()));
    for (size_t i = 0; i < m_artwork.size(); i++) {
        const CoverArtItem& item = m_artwork[i];
        array[i].data = item.buffer;
        array[i].size = item.size;
        switch (item.type) {
        case MP4_ITMF_BT_GIF:
            array[i].type = MP4_ART_GIF;
            break;
        case MP4_ITMF_BT_JPEG:
            array[i].type = MP4_ART_JPEG;
            break;
        case MP4_ITMF_BT_PNG:
            array[i].type = MP4_ART_PNG;
            break;
        case MP4_ITMF_BT_BMP:
            array[i].type = MP4_ART_BMP;
            break;
        default:
            array[i].type = MP4_ART_UNDEFINED;
            break;
        }
    }
    record.artwork = array;
    record.artworkCount = uint32_t(m_artwork.size());
}

}  // namespace mp4::impl::itmf
