// XML property lists, as the credits item of a movie's tags holds one: a
// "plist" root with one value of dict, array, string, integer, real, true,
// false, data or date. Values become QVariantMap, QVariantList, QString,
// qlonglong, double, bool, QByteArray and QDateTime (UTC).
//
// Reading loads no DTD and expands no entity: a document that declares any
// entity is refused, as is nesting deeper than a few dozen levels.
#pragma once

#include <QByteArray>
#include <QVariant>

// The value of the document; invalid (with *ok false) when the bytes are
// not a property list.
QVariant readPropertyList(const QByteArray& xml, bool* ok = nullptr);

// The value as a property-list document in UTF-8, with the usual XML
// declaration and document type line. Types outside the list above are
// written as their text.
QByteArray writePropertyList(const QVariant& value);
