// XML as the metadata services read it: metadata files dropped by the user
// and the answers of online services, both outside input. A document is
// parsed whole into a small element tree, with everything that could make
// the parser reach further than the given bytes switched off: no DTD or
// external entity is ever loaded, and a document that declares or refers to
// entities of its own is refused (the five predefined ones and character
// references are ordinary XML and read as usual). Size, depth and node
// count are bounded, so a hostile document costs little.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QXmlStreamAttributes>
#include <memory>
#include <optional>
#include <vector>

class VNXMLElement {
public:
    // The limits of one document.
    static constexpr qint64 kMaxBytes = qint64(8) * 1024 * 1024;
    static constexpr int kMaxDepth = 256;
    static constexpr qint64 kMaxNodes = 500000;

    // The root element of a whole, well-formed document within the limits;
    // null (with a reason) otherwise.
    static std::unique_ptr<VNXMLElement> parse(const QByteArray& data, QString* error = nullptr);
    // The same for a local file; a remote URL or a file beyond kMaxBytes
    // reads as nothing.
    static std::unique_ptr<VNXMLElement> parseFile(const QUrl& url, QString* error = nullptr);

    // The name as written, prefix included.
    const QString& name() const { return _name; }
    const QXmlStreamAttributes& attributes() const { return _attributes; }
    std::optional<QString> attribute(const QString& name) const;

    // The child elements, in document order; those of one name.
    std::vector<const VNXMLElement*> childElements() const;
    std::vector<const VNXMLElement*> childElements(const QString& name) const;

    // The text directly inside this element (child elements' text left out).
    QString ownText() const;
    // All text inside this element, its descendants' included, in document
    // order (the string value of an element).
    QString stringValue() const;

private:
    struct Content {
        QString text;                           // a run of text, when element is null
        std::unique_ptr<VNXMLElement> element;  // a child element
    };
    void appendStringValue(QString& out) const;

    QString _name;
    QXmlStreamAttributes _attributes;
    std::vector<Content> _content;
};
