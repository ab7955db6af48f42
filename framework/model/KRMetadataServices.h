// What the framework needs of the metadata services above it: the shared
// content-rating table and the metadata XML reader. The services implement
// these interfaces and register their instances at start-up; the framework
// never links to them. Until a table is registered a small built-in one
// serves (the unknown rating and the US film and TV ratings); until a reader
// is registered, metadata files read as nothing.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

class KRMetadata;

// The content-rating table: parallel lists whose index a "Rating" tag holds.
class KRContentRatings {
public:
    virtual ~KRContentRatings() = default;

    // The stored code of every rating, in table order: three fields each
    // followed by "|" (rating system, code, numeric value). The entry at
    // unknownIndex() is the unknown rating's code. A list taken once stays
    // consistent with itself while the table is rebuilt.
    virtual QStringList iTunesCodes() const = 0;
    // The index of the first code equal to the given one (exact), else
    // unknownIndex(); a null code gives unknownIndex().
    virtual qint64 ratingIndexForiTunesCode(const QString& code) const;
    // The index of the first rating whose text is the given one for movies,
    // for movies and TV, or for TV (ignoring case), else unknownIndex(). How
    // a rating held as text ("PG-13" from a metadata file) finds its row.
    virtual qint64 ratingIndexForStringCode(const QString& text) const = 0;
    virtual qint64 unknownIndex() const { return 0; }

    // The registered table, or the built-in one. Safe from any thread.
    static std::shared_ptr<const KRContentRatings> defaultManager();
    // Registers the table the metadata services build (null brings the
    // built-in one back).
    static void registerShared(std::shared_ptr<const KRContentRatings> ratings);
};

// The metadata XML reader: a metadata file ("movie" or "video" layout) into
// a new metadata set, or null when the file cannot be read as XML.
class KRMetadataFileReader {
public:
    virtual ~KRMetadataFileReader() = default;
    virtual std::shared_ptr<KRMetadata> metadataFromFile(const QUrl& url) const = 0;

    // The registered reader, or null when none is.
    static std::shared_ptr<const KRMetadataFileReader> sharedReader();
    static void registerShared(std::shared_ptr<const KRMetadataFileReader> reader);
};
