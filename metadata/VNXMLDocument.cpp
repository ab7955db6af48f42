/*
 * Turns XML bytes into a tree of elements and answers queries over it. parseFile reads a local
 * file and hands the bytes to parse, which walks the token stream once, keeps a stack of open
 * elements and gives out the root only when the whole read succeeded. Each element owns an ordered
 * list of contents, text runs and children mixed, and the text and child queries walk that list,
 * so document order is kept. The child pointers they return belong to the tree and are valid only
 * while its root lives.
 */
#include "metadata/VNXMLDocument.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

void setError(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
}

}  // namespace

std::unique_ptr<VNXMLElement> VNXMLElement::parse(const QByteArray& data, QString* error)
{
    if (data.size() > kMaxBytes) {
        setError(error, QStringLiteral("The document is larger than %1 bytes.").arg(kMaxBytes));
        return nullptr;
    }
    QXmlStreamReader reader(data);
    // Even a declared entity may not expand: with the declarations refused
    // below this only stops what happens inside the DTD itself (parameter
    // entities), before the DTD is reported.
    reader.setEntityExpansionLimit(0);

    std::unique_ptr<VNXMLElement> root;
    // The path from the root to the element being filled, which is the last entry. The pointers do
    // not own anything; they stay valid while a content list grows, because growing moves the
    // unique_ptr and not the element.
    std::vector<VNXMLElement*> open;
    // Elements and text runs share this one count.
    qint64 nodes = 0;
    auto refuse = [&](const QString& reason) {
        setError(error, reason);
        return nullptr;
    };

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            if (!reader.entityDeclarations().isEmpty() || !reader.notationDeclarations().isEmpty())
                return refuse(QStringLiteral("The document declares entities."));
            break;
        case QXmlStreamReader::EntityReference:
            return refuse(QStringLiteral("The document refers to the entity “%1”.").arg(reader.name()));
        case QXmlStreamReader::StartElement: {
            // The root counts as depth 1, so 256 open elements are allowed and a 257th is refused.
            // Recursive walks over the tree, and its destruction, rely on this bound.
            if (int(open.size()) >= kMaxDepth)
                return refuse(QStringLiteral("The document nests deeper than %1 elements.").arg(kMaxDepth));
            if (++nodes > kMaxNodes)
                return refuse(QStringLiteral("The document has more than %1 nodes.").arg(kMaxNodes));
            auto element = std::make_unique<VNXMLElement>();
            element->_name = reader.qualifiedName().toString();
            element->_attributes = reader.attributes();
            VNXMLElement* made = element.get();
            // The stack is empty at a start tag only for the root: the reader reports a second
            // top-level element as an error.
            if (open.empty())
                root = std::move(element);
            else
                open.back()->_content.push_back(Content{QString(), std::move(element)});
            open.push_back(made);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.empty())
                open.pop_back();
            break;
        case QXmlStreamReader::Characters: {
            // Text outside the root is only white space (anything else is
            // not well-formed and fails the read).
            if (open.empty())
                break;
            std::vector<Content>& content = open.back()->_content;
            // The reader may deliver one text in several pieces, for example around a comment.
            // Joining them makes "a<!--x-->b" a single run "ab" that costs one node.
            if (!content.empty() && !content.back().element) {
                content.back().text += reader.text();
            } else {
                if (++nodes > kMaxNodes)
                    return refuse(QStringLiteral("The document has more than %1 nodes.").arg(kMaxNodes));
                content.push_back(Content{reader.text().toString(), nullptr});
            }
            break;
        }
        default:
            break;  // the declaration, comments and processing instructions
        }
    }
    // The loop also ends on an error, and a cut-off document has a partial tree by then, so this
    // check must come before root is returned.
    if (reader.hasError())
        return refuse(reader.errorString());
    if (!root)
        return refuse(QStringLiteral("The document has no root element."));
    return root;
}

std::unique_ptr<VNXMLElement> VNXMLElement::parseFile(const QUrl& url, QString* error)
{
    if (!url.isLocalFile()) {
        setError(error, QStringLiteral("Only local files are read."));
        return nullptr;
    }
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, file.errorString());
        return nullptr;
    }
    // One byte past the limit tells an oversized file (or an endless
    // device) from one that just fits.
    const QByteArray data = file.read(kMaxBytes + 1);
    // A failed read may still have returned some bytes; they must not be parsed as if they were
    // the whole file.
    if (file.error() != QFileDevice::NoError) {
        setError(error, file.errorString());
        return nullptr;
    }
    return parse(data, error);
}

// Compares the name as written, prefix included. An absent attribute gives nullopt, one present
// but empty gives an empty string.
std::optional<QString> VNXMLElement::attribute(const QString& name) const
{
    for (const QXmlStreamAttribute& attribute : _attributes) {
        if (attribute.qualifiedName() == name)
            return attribute.value().toString();
    }
    return std::nullopt;
}

std::vector<const VNXMLElement*> VNXMLElement::childElements() const
{
    std::vector<const VNXMLElement*> children;
    for (const Content& content : _content) {
        if (content.element)
            children.push_back(content.element.get());
    }
    return children;
}

std::vector<const VNXMLElement*> VNXMLElement::childElements(const QString& name) const
{
    std::vector<const VNXMLElement*> children;
    for (const Content& content : _content) {
        if (content.element && content.element->_name == name)
            children.push_back(content.element.get());
    }
    return children;
}

// For "<a>x<b>y</b>z</a>" this gives "xz", where stringValue gives "xyz".
QString VNXMLElement::ownText() const
{
    QString text;
    for (const Content& content : _content) {
        if (!content.element)
            text += content.text;
    }
    return text;
}

QString VNXMLElement::stringValue() const
{
    QString text;
    appendStringValue(text);
    return text;
}

void VNXMLElement::appendStringValue(QString& out) const
{
    // Recursion is bounded by kMaxDepth.
    for (const Content& content : _content) {
        if (content.element)
            content.element->appendStringValue(out);
        else
            out += content.text;
    }
}
