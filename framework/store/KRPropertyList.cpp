/*
 * Turns an XML property list into a QVariant tree, and such a tree back into XML. Reading goes
 * through a PlistReader made for a single call: it finds the root, then readValue descends by
 * recursion while nextChild steps between elements. They share one stream position, so the order
 * of calls matters: a value that reads well leaves the stream on its own end tag, where the next
 * nextChild call picks up. A failure at any depth gives up the whole document, and no partial tree
 * is returned. Writing is a plain recursion over the type of each value.
 */
#include "framework/store/KRPropertyList.h"

#include <QDateTime>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// The outermost value has depth 0, so 65 nested levels are read and a value at depth 65 fails. The
// bound keeps the recursion of readValue from using up the stack.
constexpr int kMaxDepth = 64;

class PlistReader {
public:
    explicit PlistReader(const QByteArray& xml)
        : _xml(xml)
    {
        _xml.setNamespaceProcessing(false);
    }

    QVariant read(bool* ok)
    {
        QVariant value;
        bool good = false;
        if (readStart() && _xml.name() == QLatin1String("plist")) {
            // An empty plist leaves the value invalid and fails below. An empty string element
            // passes, because a QVariant holding an empty QString is still valid.
            if (nextChild())
                value = readValue(0);
            // Exactly one value, then the end of the plist and of the document.
            if (!_failed && !value.isValid())
                _failed = true;
            if (!_failed && nextChild())
                _failed = true;
            // Reading on to the end of the document brings out syntax errors that stand after the
            // root; comments and whitespace there are accepted.
            while (!_failed && !_xml.atEnd()) {
                const auto token = _xml.readNext();
                if (token == QXmlStreamReader::StartElement || token == QXmlStreamReader::EntityReference ||
                    token == QXmlStreamReader::DTD)
                    _failed = true;
            }
            good = !_failed && !_xml.hasError();
        }
        if (ok)
            *ok = good;
        return good ? value : QVariant();
    }

private:
    // Moves to the root element, refusing a document type that declares
    // entities (their expansion is how XML bombs grow).
    bool readStart()
    {
        // atEnd() is also true after a syntax error, so malformed input ends this loop too and no
        // root is found.
        while (!_xml.atEnd()) {
            switch (_xml.readNext()) {
            case QXmlStreamReader::DTD:
                // The declarations can be asked for only while the DTD is the current token. A
                // plain document type line declares nothing and passes.
                if (!_xml.entityDeclarations().isEmpty() || !_xml.notationDeclarations().isEmpty())
                    return false;
                break;
            case QXmlStreamReader::EntityReference:
                return false;
            case QXmlStreamReader::StartElement:
                return true;
            default:
                break;
            }
        }
        return false;
    }

    // The next child element of the current one; false at its end (or on
    // any text or entity in between, which fails the read).
    bool nextChild()
    {
        // False can also mean broken XML, which does not set _failed here; read() catches that
        // through hasError(). Comments and processing instructions are skipped.
        while (!_xml.atEnd()) {
            switch (_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
                return false;
            case QXmlStreamReader::Characters:
                if (!_xml.isWhitespace()) {
                    _failed = true;
                    return false;
                }
                break;
            case QXmlStreamReader::EntityReference:
            case QXmlStreamReader::DTD:
                _failed = true;
                return false;
            default:
                break;
            }
        }
        return false;
    }

    // The text of a leaf element (the reader is at its start).
    QString leafText()
    {
        // Reads through the matching end tag. A child element inside a leaf raises a reader error,
        // which becomes a failure here.
        const QString text = _xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (_xml.hasError())
            _failed = true;
        return text;
    }

    QVariant readValue(int depth)
    {
        if (depth > kMaxDepth) {
            _failed = true;
            return {};
        }
        // This is a view of the reader's current token, so it must be compared before the stream
        // moves on.
        const QStringView name = _xml.name();
        if (name == QLatin1String("dict")) {
            QVariantMap map;
            while (!_failed && nextChild()) {
                if (_xml.name() != QLatin1String("key")) {
                    _failed = true;
                    break;
                }
                const QString key = leafText();
                // A key must be followed by its value: a dict that ends right after a key fails.
                if (_failed || !nextChild()) {
                    _failed = true;
                    break;
                }
                const QVariant value = readValue(depth + 1);
                if (_failed)
                    break;
                // A repeated key keeps its last value. The map sorts by key, so the order of the
                // document is not kept.
                map.insert(key, value);
            }
            return _failed ? QVariant() : QVariant(map);
        }
        if (name == QLatin1String("array")) {
            QVariantList list;
            while (!_failed && nextChild()) {
                const QVariant value = readValue(depth + 1);
                if (_failed)
                    break;
                list.append(value);
            }
            return _failed ? QVariant() : QVariant(list);
        }
        if (name == QLatin1String("string"))
            return leafText();
        if (name == QLatin1String("integer")) {
            const QString text = leafText().trimmed();
            bool ok = false;
            // The signed type is tried first, so qulonglong appears only above its range:
            // 9223372036854775807 gives a qlonglong, 9223372036854775808 a qulonglong. Anything
            // beyond 64 bits fails.
            const qlonglong number = text.toLongLong(&ok);
            if (ok)
                return number;
            const qulonglong unsignedNumber = text.toULongLong(&ok);
            if (ok)
                return unsignedNumber;
            _failed = true;
            return {};
        }
        if (name == QLatin1String("real")) {
            bool ok = false;
            const double number = leafText().trimmed().toDouble(&ok);
            if (ok)
                return number;
            _failed = true;
            return {};
        }
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            // Taken before leafText(), which moves the reader and changes what name refers to.
            const bool value = name == QLatin1String("true");
            if (!leafText().trimmed().isEmpty())
                _failed = true;
            return value;
        }
        if (name == QLatin1String("data")) {
            QByteArray text = leafText().toLatin1();
            // Strict decoding refuses whitespace, yet base64 in a document is often wrapped and
            // indented. "QUJD", a line break and "REVG" become "QUJDREVG", which decodes to
            // "ABCDEF".
            text.replace(' ', "").replace('\n', "").replace('\t', "").replace('\r', "");
            auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
            if (decoded)
                return decoded.decoded;
            _failed = true;
            return {};
        }
        if (name == QLatin1String("date")) {
            QDateTime date = QDateTime::fromString(leafText().trimmed(), Qt::ISODate);
            // An offset is folded into UTC: 12:00:00+02:00 comes back as 10:00:00Z.
            if (date.isValid())
                return date.toUTC();
            _failed = true;
            return {};
        }
        _failed = true;
        return {};
    }

    QXmlStreamReader _xml;
    // Once set it is never cleared, and the loops stop on it. Syntax errors are kept in _xml, so
    // success needs both to be clear.
    bool _failed = false;
};

void writeValue(QXmlStreamWriter& xml, const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        xml.writeStartElement(QStringLiteral("dict"));
        // A hash is turned into a map first, so its keys come out sorted and equal content gives
        // the same order.
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            xml.writeTextElement(QStringLiteral("key"), it.key());
            writeValue(xml, it.value());
        }
        xml.writeEndElement();
        return;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        xml.writeStartElement(QStringLiteral("array"));
        for (const QVariant& entry : value.toList())
            writeValue(xml, entry);
        xml.writeEndElement();
        return;
    }
    case QMetaType::Bool:
        xml.writeEmptyElement(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::UChar:
    case QMetaType::SChar:
        xml.writeTextElement(QStringLiteral("integer"), value.toString());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        // Seventeen significant digits let a double read back to the same value; 0.1 is written as
        // 0.10000000000000001.
        xml.writeTextElement(QStringLiteral("real"), QString::number(value.toDouble(), 'g', 17));
        return;
    case QMetaType::QByteArray:
        xml.writeTextElement(QStringLiteral("data"), QString::fromLatin1(value.toByteArray().toBase64()));
        return;
    case QMetaType::QDateTime:
        // Written in whole seconds, so milliseconds are dropped.
        xml.writeTextElement(QStringLiteral("date"),
                             value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")));
        return;
    default:
        // An invalid entry ends up here as an empty string element, so its key in a dict still has
        // a value after it.
        xml.writeTextElement(QStringLiteral("string"), value.toString());
        return;
    }
}

}  // namespace

QVariant readPropertyList(const QByteArray& xml, bool* ok)
{
    PlistReader reader(xml);
    return reader.read(ok);
}

QByteArray writePropertyList(const QVariant& value)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    // A negative indent means tabs. The whitespace this adds between elements is skipped by
    // nextChild on reading.
    xml.setAutoFormattingIndent(-1);
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    xml.writeStartElement(QStringLiteral("plist"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    writeValue(xml, value);
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}
