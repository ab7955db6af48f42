// The tag set behind a tags record (MP4Tags of mp4/mp4.h): a private, typed
// copy of each of the 70 named items and the cover images. The record's
// pointers aim at these copies (null marks an absent item). Fetch fills the
// copies from a file's item list, Store writes them back; items go through
// the generic item layer and images through the cover-art list.
#pragma once

#include <cstdint>
#include <map>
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
    // images are listed again and the has-items flag set. An integer item
    // wider than its field is read by its whole width: the field gets the
    // value when it fits and stays absent when it does not.
    void Fetch(MP4Tags& record, MP4File& file);
    // Present fields replace every item of their code, absent ones remove
    // them, then the images replace the file's cover art. An integer item
    // that was wider than its field is written back as it was read until a
    // setter changes (or clears) that field. Changes neither the record nor
    // the tag set.
    void Store(const MP4Tags& record, MP4File& file) const;

    bool HasItems() const { return m_hasItems; }

    // ---- Setter primitives: a value (null empties the copy and the field) ----
    void SetString(const char* value, std::string& copy, const char*& field);
    void SetInteger8(const uint8_t* value, uint8_t& copy, const uint8_t*& field);
    void SetInteger16(const uint16_t* value, uint16_t& copy, const uint16_t*& field);
    void SetInteger32(const uint32_t* value, uint32_t& copy, const uint32_t*& field);
    void SetInteger64(const uint64_t* value, uint64_t& copy, const uint64_t*& field);
    void SetTrack(const MP4TagsIndexTotal* value, MP4TagsIndexTotal& copy, const MP4TagsIndexTotal*& field);
    void SetDisk(const MP4TagsIndexTotal* value, MP4TagsIndexTotal& copy, const MP4TagsIndexTotal*& field);

    // ---- Artwork: each change rebuilds the record's array --------------------
    void AddArtwork(MP4Tags& record, const MP4TagsArtwork& image);
    // Nothing happens for an index past the end.
    void SetArtwork(MP4Tags& record, uint32_t index, const MP4TagsArtwork& image);
    void RemoveArtwork(MP4Tags& record, uint32_t index);
    void SyncArtwork(MP4Tags& record);

    // ---- The copies, in record order --------------------------------------------
    std::string m_name, m_artist, m_albumArtist, m_album, m_grouping, m_composer, m_comments, m_genre;
    uint16_t m_genreType = 0;
    std::string m_releaseDate;
    MP4TagsIndexTotal m_track = {0, 0};
    MP4TagsIndexTotal m_disk = {0, 0};
    uint16_t m_tempo = 0;
    uint8_t m_compilation = 0;
    std::string m_trackSubTitle, m_songDescription, m_artDirector, m_arranger, m_lyricist, m_acknowledgement,
        m_conductor, m_linearNotes, m_recordCompany, m_originalArtist, m_phonogramRights, m_producer, m_performer,
        m_publisher, m_soundEngineer, m_soloist, m_credits, m_thanks, m_onlineExtras, m_executiveProducer, m_tvShow,
        m_tvEpisodeID;
    uint32_t m_tvSeason = 0;
    uint32_t m_tvEpisode = 0;
    std::string m_tvNetwork, m_description, m_longDescription, m_seriesDescription, m_lyrics, m_sortName, m_sortArtist,
        m_sortAlbumArtist, m_sortAlbum, m_sortComposer, m_sortTVShow;
    CoverArtList::ItemList m_artwork;
    std::string m_copyright, m_encodingTool, m_encodedBy, m_purchaseDate;
    uint8_t m_iTunesU = 0;
    uint8_t m_podcast = 0;
    std::string m_keywords, m_category;
    uint8_t m_hdVideo = 0;
    uint8_t m_mediaType = 0;
    uint8_t m_contentRating = 0;
    uint8_t m_gapless = 0;
    std::string m_iTunesAccount;
    uint8_t m_iTunesAccountType = 0;
    uint32_t m_iTunesCountry = 0;
    uint32_t m_contentID = 0;
    uint32_t m_artistID = 0;
    uint64_t m_playlistID = 0;
    uint32_t m_genreID = 0;
    uint32_t m_composerID = 0;
    std::string m_xid;

private:
    bool m_hasItems = false;

    // The integer items of the last fetch whose value was wider than the
    // field, as they were read, by the copy they belong to. Writing such a
    // value back at the field's width would change it (or, where it does not
    // fit, lose it), so a store writes these bytes until a setter changes
    // the field.
    struct StoredInteger {
        MP4ItmfBasicType basicType;
        std::vector<uint8_t> bytes;
    };
    std::map<const void*, StoredInteger> m_widerThanField;

    // The first item of each code, looked up by code during a fetch.
    using ItemMap = std::map<std::string, const MP4ItmfItem*>;

    // Per-kind reading of an item's first value into the copy.
    void FetchString(const ItemMap& items, const char* code, std::string& copy, const char*& field);
    void FetchGenre(const ItemMap& items, const char* code, uint16_t& copy, const uint16_t*& field);
    void FetchTrack(const ItemMap& items, const char* code, MP4TagsIndexTotal& copy, const MP4TagsIndexTotal*& field);
    void FetchDisk(const ItemMap& items, const char* code, MP4TagsIndexTotal& copy, const MP4TagsIndexTotal*& field);
    void FetchInteger8(const ItemMap& items, const char* code, uint8_t& copy, const uint8_t*& field);
    void FetchInteger16(const ItemMap& items, const char* code, uint16_t& copy, const uint16_t*& field);
    void FetchInteger32(const ItemMap& items, const char* code, uint32_t& copy, const uint32_t*& field);
    void FetchInteger64(const ItemMap& items, const char* code, uint64_t& copy, const uint64_t*& field);
    // What the integer kinds share: a value of at least sizeof(T) bytes,
    // big-endian (a shorter one reads as absent); a wider one is read whole
    // and kept as it was read.
    template <typename T>
    void FetchBigEndian(const ItemMap& items, const char* code, T& copy, const T*& field);

    // Writes the integer item of `copy` as it was read, when it is kept so;
    // true when it did.
    bool StoreAsRead(MP4File& file, const char* code, const void* copy) const;
    // Per-kind writing: the copy when the field is present, else removal.
    static void StoreString(MP4File& file, const char* code, const std::string& copy, bool present);
    static void StoreGenre(MP4File& file, const char* code, uint16_t copy, bool present);
    static void StoreTrack(MP4File& file, const char* code, const MP4TagsIndexTotal& copy, bool present);
    static void StoreDisk(MP4File& file, const char* code, const MP4TagsIndexTotal& copy, bool present);
    static void StoreInteger8(MP4File& file, const char* code, uint8_t copy, bool present);
    static void StoreInteger16(MP4File& file, const char* code, uint16_t copy, bool present);
    static void StoreInteger32(MP4File& file, const char* code, uint32_t copy, bool present);
    static void StoreInteger64(MP4File& file, const char* code, uint64_t copy, bool present);
    // What the pair kinds share: index and total at bytes 2 and 4 of a
    // zero-filled value of `size` bytes.
    static void StoreIndexTotal(MP4File& file, const char* code, const MP4TagsIndexTotal& copy, bool present,
                                uint32_t size);
    // What the integer kinds and the genre share: sizeof(T) bytes, big-endian.
    template <typename T>
    static void StoreBigEndian(MP4File& file, const char* code, T copy, bool present, MP4ItmfBasicType basicType);
    // Replaces every item of the code by one item of one value.
    static void StoreItem(MP4File& file, const char* code, MP4ItmfBasicType basicType, const uint8_t* bytes,
                          uint32_t size);
    // Removes every item of the code.
    static void RemoveItem(MP4File& file, const char* code);

    // Runs fetch or store over the 70 items in processing order, handing
    // the visitor each code, copy and record field.
    template <typename Self, typename Record, typename Visitor>
    static void VisitItems(Self& set, Record& record, Visitor&& visit);
};

}  // namespace mp4::impl::itmf
