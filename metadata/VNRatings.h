// The content ratings: film and TV classifications by country, read from
// the "Ratings.json" resource into three parallel lists: display strings
// ("USA movie: PG-13"), the same without the country ("movie: PG-13") and
// the codes stored in MP4 files ("mpaa|PG-13|300|"). A file's "Rating" tag
// holds an index into them; 0 is the unknown rating.
//
// Which countries are offered follows the setting VNRatingsCountry. A change
// builds new lists aside and swaps them in whole: a lookup on another thread
// works on the lists it started with. Because indexes move with the lists,
// a rating kept across a change keeps its code beside its index
// (VNStoredRating), and the code decides.
#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>

#include "framework/model/KRMetadataServices.h"

// A rating as a document keeps it: the index the lists gave when it was
// chosen and the code that index stood for.
struct VNStoredRating {
    qint64 index = 0;
    QString code;

    bool operator==(const VNStoredRating&) const = default;
};

class KRMetadata;

// The framework reads and writes ratings through the KRContentRatings
// interface; registerMetadataServices() registers the shared table there.
class VNRatings final : public KRContentRatings {
public:
    // The shared table from the resource, made on first use with the country
    // of the settings; null when the resource is missing or unreadable.
    static VNRatings* defaultManager();

    // A table from a ratings file (the application's own comes from
    // defaultManager); null when the file cannot be read as a ratings table.
    static std::unique_ptr<VNRatings> fromFile(const QString& path, const QString& country);

    static constexpr qint64 kUnknownIndex = 0;
    qint64 unknownIndex() const override { return kUnknownIndex; }

    QStringList ratings() const;
    QStringList ratingsTLV() const;
    QStringList iTunesCodes() const override;

    // Every country of the resource in its order, "Unknown" given as
    // "All countries".
    QStringList ratingsCountries() const;

    // Rebuilds the lists for the country of the settings, or for the given
    // one ("All countries" for every country).
    void updateRatingsCountry();
    void setRatingsCountry(const QString& country);

    // The first index whose code equals the text exactly, else unknownIndex.
    qint64 ratingIndexForiTunesCode(const QString& code) const override;
    // The first country-less row equal, ignoring case, to "movie: <text>",
    // "movie & TV: <text>" or "TV: <text>", else unknownIndex.
    qint64 ratingIndexForStringCode(const QString& text) const override;
    // The index of a service's rating text for a country ("USA") and media
    // ("movie" or "TV"): by country, then without it, then the country's
    // unrated row, else unknownIndex. A null text matches no row.
    qint64 ratingIndexForiTunesCountry(const QString& country, const QString& media,
                                       const QString& ratingString) const;

    // The code of an index in the present lists; empty outside them.
    QString iTunesCodeForIndex(qint64 index) const;
    // The index and code to keep for an index of the present lists.
    VNStoredRating storedRating(qint64 index) const;
    // Where a kept rating stands in the present lists: the first index of its
    // code; a rating kept without a code keeps its index. A code the lists no
    // longer offer gives unknownIndex.
    qint64 currentIndex(const VNStoredRating& rating) const;

    // Gives a metadata set a rating of the present lists as providers do:
    // the index under "Rating", and the code it stands for beside it (none
    // for the unknown rating).
    void applyRating(KRMetadata& metadata, qint64 index) const;

private:
    struct Lists {
        QStringList ratings;
        QStringList ratingsTLV;
        QStringList iTunesCodes;
    };

    VNRatings(QJsonArray resource, const QString& country);
    static std::shared_ptr<const Lists> build(const QJsonArray& resource, const QString& country);
    std::shared_ptr<const Lists> lists() const;

    const QJsonArray _ratingsDictionary;
    // Held only to copy or replace the pointer: a rebuild happens outside it.
    mutable std::mutex _listsLock;
    std::shared_ptr<const Lists> _lists;
};
