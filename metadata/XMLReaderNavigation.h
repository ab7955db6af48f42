// Service answers in XML as nested maps, and the dotted paths that walk them.
//
// The map of a document holds one key, the root element's name. Each
// element is a map keyed by the names of its child elements; its own text,
// without the white space around it, stands under "text" when there is any;
// a child name that occurs more than once holds a list of maps, in document
// order. Attributes are not kept. The document is parsed as VNXMLDocument
// does (no DTD or entity loaded or expanded, bounded size and depth).
//
// Paths: "Data.Series.0.seriesid.text". The first component is a key of the
// map; after it, a list takes "last" or an index (a component that is not a
// number reads as 0; one past the end, or negative, gives nothing) and a
// map takes a key; a text or nothing ends the walk with nothing.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// The document as a map; nothing when it is not well-formed XML within the
// limits.
std::optional<QVariantMap> dictionaryForXMLData(const QByteArray& data, QString* error = nullptr);

class XMLReaderNavigation {
public:
    // The value at the path (a map, a list of maps or a text), or an invalid
    // QVariant.
    static QVariant retrieveForPath(const QVariantMap& dictionary, const QString& path);
    // The same, with a map wrapped in a list of one, so that "one or many"
    // elements read alike; lists, texts and nothing come back as they are.
    static QVariant retrieveArrayForPath(const QVariantMap& dictionary, const QString& path);
};
