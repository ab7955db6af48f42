/*
 * Converts an XML tree into nested QVariant maps and looks values up in them by dotted path.
 * dictionaryForXMLData parses the bytes and lets mapOf build the maps from the root down;
 * retrieveForPath then takes one path component at a time, choosing list or map rules by the type
 * of the value it has reached.
 */
#include "metadata/XMLReaderNavigation.h"

#include <QStringList>
#include <QVariantList>
#include <limits>

#include "metadata/VNXMLDocument.h"

namespace {

const QString kTextKey = QStringLiteral("text");

bool isList(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QVariantList;
}

bool isMap(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QVariantMap;
}

// Recursion is bounded by the parser's depth limit.
QVariantMap mapOf(const VNXMLElement& element)
{
    // Children grouped by name first, so that a long run of one name costs
    // one list, not one copy per element.
    QMap<QString, QVariantList> byName;
    for (const VNXMLElement* child : element.childElements())
        byName[child->name()].append(mapOf(*child));
    QVariantMap map;
    // The shape depends on the count: one Series is reached as "Data.Series.seriesid", two as
    // "Data.Series.0.seriesid". Callers that expect either use retrieveArrayForPath.
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        map.insert(it.key(), it.value().size() == 1 ? it.value().first() : QVariant(it.value()));
    const QString text = element.ownText().trimmed();
    // Inserted after the children, so own text takes the "text" key even when a child element has
    // that name.
    if (!text.isEmpty())
        map.insert(kTextKey, text);
    return map;
}

// A component as an index: leading white space, an optional sign and the
// digits that follow; anything else reads as 0. Out of range is -1, which no
// list reaches.
qint64 indexOf(const QString& component)
{
    qsizetype at = 0;
    while (at < component.size() && component[at].isSpace())
        ++at;
    bool negative = false;
    if (at < component.size() && (component[at] == QLatin1Char('-') || component[at] == QLatin1Char('+'))) {
        negative = component[at] == QLatin1Char('-');
        ++at;
    }
    qint64 value = 0;
    for (; at < component.size() && component[at] >= QLatin1Char('0') && component[at] <= QLatin1Char('9'); ++at) {
        value = value * 10 + (component[at].unicode() - '0');
        // Checked at every digit, so value cannot overflow however long the component is.
        // Examples: "3x" gives 3, "x" gives 0, "-0" gives 0 and "-3" gives -1.
        if (value > std::numeric_limits<qint32>::max())
            return -1;
    }
    return negative && value != 0 ? -1 : value;
}

}  // namespace

std::optional<QVariantMap> dictionaryForXMLData(const QByteArray& data, QString* error)
{
    const std::unique_ptr<VNXMLElement> root = VNXMLElement::parse(data, error);
    if (!root)
        return std::nullopt;
    return QVariantMap{{root->name(), mapOf(*root)}};
}

QVariant XMLReaderNavigation::retrieveForPath(const QVariantMap& dictionary, const QString& path)
{
    // Splitting an empty path still yields one empty component, so first() has an element to
    // return.
    const QStringList components = path.split(QLatin1Char('.'));
    QVariant current = dictionary.value(components.first());
    for (qsizetype i = 1; i < components.size() && current.isValid(); ++i) {
        const QString& component = components[i];
        if (isList(current)) {
            const QVariantList list = current.toList();
            if (component == QLatin1String("last")) {
                current = list.isEmpty() ? QVariant() : list.last();
            } else {
                const qint64 index = indexOf(component);
                current = index >= 0 && index < list.size() ? list[qsizetype(index)] : QVariant();
            }
        } else if (isMap(current)) {
            current = current.toMap().value(component);
        } else {
            current = QVariant();
        }
    }
    return current;
}

QVariant XMLReaderNavigation::retrieveArrayForPath(const QVariantMap& dictionary, const QString& path)
{
    const QVariant value = retrieveForPath(dictionary, path);
    if (isMap(value))
        return QVariantList{value};
    return value;
}
