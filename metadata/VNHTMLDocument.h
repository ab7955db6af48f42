// A web page read as HTML (libxml2's forgiving HTML parser), for the few
// blocks the store provider reads from a movie page. Outside input: the
// parser never reaches the network, and a block taken out of the page is
// handed over as XML markup for the XML reader (VNXMLDocument.h), which
// loads no DTD and expands no entity of its own.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

struct _xmlDoc;

class VNHTMLDocument {
public:
    // The page as a document; null for empty bytes or beyond kMaxBytes.
    static std::unique_ptr<VNHTMLDocument> parse(const QByteArray& html);
    static constexpr qint64 kMaxBytes = qint64(16) * 1024 * 1024;

    ~VNHTMLDocument();
    VNHTMLDocument(const VNHTMLDocument&) = delete;
    VNHTMLDocument& operator=(const VNHTMLDocument&) = delete;

    // The nodes an XPath expression selects, in document order, each written
    // out as XML (UTF-8); empty for an expression that does not compile or
    // selects no node.
    QList<QByteArray> markupOfNodes(const QString& xpath) const;
    // The string values of the selected nodes, in document order.
    QStringList textsOfNodes(const QString& xpath) const;

private:
    explicit VNHTMLDocument(_xmlDoc* document) : _document(document) {}
    _xmlDoc* _document;
};
