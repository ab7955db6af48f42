// The tag set behind a tags record (MP4Tags of mp4/mp4.h): a private, typed
// copy of each of the 70 named items and the cover images. The record's
// pointers aim at these copies (null marks an absent item). Fetch fills the
// copies from a file's item list, Store writes them back; items go through
// the generic item layer and images through the cover-art list.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mp4/mp4.h"
#include "src/itmf/coverart.h"

namespace mp4::impl {
class MP4File;
}

namespace mp4::impl::itmf {

// The 70 item codes in record order (four bytes each; "\xA9nam" ...).
extern const char* const TagItemCodes[70];

// Bytes of an item value kept as they were read, to be written back so.
struct StoredBytes {
    MP4ItmfBasicType basicType = MP4_ITMF_BT_INTEGER;
    std::vector<uint8_t> bytes;
};

// One integer item ("tmpo", "stik", "cnID", "plID" ...) as the tag set
// holds it. The file's integer items are signed numbers of 1, 2, 4 or 8
// bytes, the width chosen by their writer: `value` is that number whole,
// and the record's field shows it as `typed` when the field's width can
// hold it (read as signed or as unsigned). A value of another width is no
// number the tag set can read: it stays in `asRead` and goes back into the
// file byte for byte until a setter replaces it.
template <typename T>
struct IntegerItem {
    bool present = false;
    int64_t value = 0;
    T typed = 0;
    std::optional<StoredBytes> asRead;
};

class ItmfTagSet {
public:
    ItmfTagSet();
    ~ItmfTagSet();
    ItmfTagSet(const ItmfTagSet&) = delete;
    ItmfTagSet& operator=(const ItmfTagSet&) = delete;

    // A new zero-filled record whose handle names this tag set.
    void AttachRecord(MP4Tags*& out);
    // Frees the record's artwork array and the record; `record` becomes null.
    static void ReleaseRecord(MP4Tags*& record);

    // Every field is emptied, then pointed at a copy of the file's item of
    // its code (the first one where the code occurs more than once); the
    // images are listed again and the has-items flag set. An integer item is
    // read at the width it is stored in (IntegerItem).
    void Fetch(MP4Tags& record, MP4File& file);
    // Present items replace every item of their code, absent ones remove
    // them, then the images replace the file's cover art. An integer item is
    // written in the narrowest of 1, 2, 4 and 8 bytes, no narrower than its
    // field, that holds its value as a signed number (as mutagen writes
    // them); one the tag set could not read goes back as it was read.
    // Changes neither the record nor the tag set.
    void Store(const MP4Tags& record, MP4File& file) const;

    bool HasItems() const { return m_hasItems; }

    // ---- Setter primitives: a value (null empties the copy and the field) ----
    void SetString(const char* value, std::string& copy, const char*& field);
    void SetGenreType(const uint16_t* value, uint16_t& copy, const uint16_t*& field);
    // A field's own unsigned value (3000000000 for a content id stays
    // 3000000000, written in 8 bytes).
    template <typename T>
    void SetInteger(const T* value, IntegerItem<T>& item, const T*& field);
    void SetTrack(const MP4TagsIndexTotal* value, MP4TagsIndexTotal& copy, const MP4TagsIndexTotal*& field);
    void SetDisk(const MP4TagsIndexTotal* value, MP4TagsIndexTotal& copy, const MP4TagsIndexTotal*& field);

    // ---- Artwork: each change rebuilds the record's array --------------------
    void AddArtwork(MP4Tags& record, const MP4TagsArtwork& image);
    // Nothing happens for an index past the end.
    void SetArtwork(MP4Tags& record, uint32_t index, const MP4TagsArtwork& image);
    void RemoveArtwork(MP4Tags& record, uint32_t index);
    void SyncArtwork(MP4Tags& record);

    // ---- The integer items by code, as signed numbers --------------------------
    // False when the code names no integer item of the record, or the item
    // is absent or could not be read as a number.
    bool GetIntegerByCode(const MP4Tags& record, const char* code, int64_t& value) const;
    // Null removes the item. False (nothing changed) when the code names no
    // integer item of the record.
    bool SetIntegerByCode(MP4Tags& record, const char* code, const int64_t* value);

    // ---- The copies, in record order --------------------------------------------
    std::string m_name, m_artist, m_albumArtist, m_album, m_grouping, m_composer, m_comments, m_genre;
    uint16_t m_genreType = 0;
    std::string m_releaseDate;
    MP4TagsIndexTotal m_track = {0, 0};
    MP4TagsIndexTotal m_disk = {0, 0};
    IntegerItem<uint16_t> m_tempo;
    IntegerItem<uint8_t> m_compilation;
    std::string m_trackSubTitle, m_songDescription, m_artDirector, m_arranger, m_lyricist, m_acknowledgement,
        m_conductor, m_linearNotes, m_recordCompany, m_originalArtist, m_phonogramRights, m_producer, m_performer,
        m_publisher, m_soundEngineer, m_soloist, m_credits, m_thanks, m_onlineExtras, m_executiveProducer, m_tvShow,
        m_tvEpisodeID;
    IntegerItem<uint32_t> m_tvSeason;
    IntegerItem<uint32_t> m_tvEpisode;
    std::string m_tvNetwork, m_description, m_longDescription, m_seriesDescription, m_lyrics, m_sortName, m_sortArtist,
        m_sortAlbumArtist, m_sortAlbum, m_sortComposer, m_sortTVShow;
    CoverArtList::ItemList m_artwork;
    std::string m_copyright, m_encodingTool, m_encodedBy, m_purchaseDate;
    IntegerItem<uint8_t> m_iTunesU;
    IntegerItem<uint8_t> m_podcast;
    std::string m_keywords, m_category;
    IntegerItem<uint8_t> m_hdVideo;
    IntegerItem<uint8_t> m_mediaType;
    IntegerItem<uint8_t> m_contentRating;
    IntegerItem<uint8_t> m_gapless;
    std::string m_iTunesAccount;
    IntegerItem<uint8_t> m_iTunesAccountType;
    IntegerItem<uint32_t> m_iTunesCountry;
    IntegerItem<uint32_t> m_contentID;
    IntegerItem<uint32_t> m_artistID;
    IntegerItem<uint64_t> m_playlistID;
    IntegerItem<uint32_t> m_genreID;
    IntegerItem<uint32_t> m_composerID;
    std::string m_xid;

private:
    bool m_hasItems = false;

    // A genre number stored wider than 2 bytes, as it was read, written back
    // so until the genre number is set.
    std::optional<StoredBytes> m_genreAsRead;

    // The first item of each code, looked up by code during a fetch.
    using ItemMap = std::map<std::string, const MP4ItmfItem*>;

    // Per-kind reading of an item's first value into the copy.
    void FetchString(const ItemMap& items, const char* code, std::string& copy, const char*& field);
    void FetchGenre(const ItemMap& items, const char* code, uint16_t& copy, const uint16_t*& field);
    void FetchTrack(const ItemMap& items, const char* code, MP4TagsIndexTotal& copy, const MP4TagsIndexTotal*& field);
    void FetchDisk(const ItemMap& items, const char* code, MP4TagsIndexTotal& copy, const MP4TagsIndexTotal*& field);
    template <typename T>
    static void FetchInteger(const ItemMap& items, const char* code, IntegerItem<T>& item, const T*& field);

    // Per-kind writing: the copy when the field is present, else removal.
    static void StoreString(MP4File& file, const char* code, const std::string& copy, bool present);
    void StoreGenre(MP4File& file, const char* code, uint16_t copy, bool present) const;
    static void StoreTrack(MP4File& file, const char* code, const MP4TagsIndexTotal& copy, bool present);
    static void StoreDisk(MP4File& file, const char* code, const MP4TagsIndexTotal& copy, bool present);
    template <typename T>
    static void StoreInteger(MP4File& file, const char* code, const IntegerItem<T>& item);
    // What the pair kinds share: index and total at bytes 2 and 4 of a
    // zero-filled value of `size` bytes.
    static void StoreIndexTotal(MP4File& file, const char* code, const MP4TagsIndexTotal& copy, bool present,
                                uint32_t size);
    // Replaces every item of the code by one item of one value.
    static void StoreItem(MP4File& file, const char* code, MP4ItmfBasicType basicType, const uint8_t* bytes,
                          uint32_t size);
    // Removes every item of the code.
    static void RemoveItem(MP4File& file, const char* code);

    // The visitors of fetch and store.
    struct Fetcher;
    struct Storer;

    // Runs fetch or store over the 70 items in processing order, handing
    // the visitor each code, copy and record field.
    template <typename Self, typename Record, typename Visitor>
    static void VisitItems(Self& set, Record& record, Visitor&& visit);
};

}  // namespace mp4::impl::itmf
