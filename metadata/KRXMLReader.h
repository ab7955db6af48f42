// The reader of metadata files (".xml" and ".nfo") that the user drops on a
// document or imports. Two layouts are known, by their root element:
//
//   "movie"  title, year, outline, plot, certification, genre, credits,
//            director, studio and the "name" attributes of cast/actor;
//   "video"  content_id, genre, name, release_date, encoding_tool,
//            copyright, producers/producer_name, directors/director_name,
//            casts/cast, studio, description, long_description and
//            categories/category.
//
// A single value is the text of the first matching element (written even
// when empty); a list joins the texts of all matching elements with ", "
// and is written only when one matched. Texts are taken without the white
// space around them. Both layouts mark the set as a movie. A certification
// becomes the index of its row in the content-rating table with the row's
// stored code beside it, as the writer of MP4 files expects; one the table
// does not know is left out, so it never replaces a rating the file has.
//
// Files are parsed as VNXMLDocument does: no DTD or entity is loaded or
// expanded, and size and depth are bounded.
#pragma once

#include <QString>
#include <QUrl>
#include <memory>

#include "framework/base/KRError.h"
#include "framework/model/KRMetadataServices.h"

class KRMetadata;
class VNXMLElement;

class KRXMLReader {
public:
    // Reads the file. The reader holds no metadata when the file cannot be
    // read as XML; a document of neither layout gives an empty set. The
    // error is never filled (a file that cannot be read merges nothing).
    explicit KRXMLReader(const QUrl& url, KRError* error = nullptr);

    std::shared_ptr<KRMetadata> mMetadata() const { return _metadata; }

    // The texts of the nodes the path selects from the node, joined by the
    // separator; a null string when it selects none. Paths are relative
    // ("./a/b") child steps, optionally ending in an attribute ("@name").
    static QString nodes(const VNXMLElement& node, const QString& xpath, const QString& separator);
    // Fills the set from a "movie" root element, and from a "video" one.
    static KRMetadata& metadata(KRMetadata& metadata, const VNXMLElement& node);
    static KRMetadata& metadata2(KRMetadata& metadata, const VNXMLElement& node);

private:
    std::shared_ptr<KRMetadata> _metadata;
};

// The reader as the framework's KRMetadata(fileURL) reaches it
// (registerMetadataServices() registers one).
class KRXMLFileReader final : public KRMetadataFileReader {
public:
    std::shared_ptr<KRMetadata> metadataFromFile(const QUrl& url) const override;
};
