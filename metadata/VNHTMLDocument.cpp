/*
 * Turns page bytes into a libxml2 tree that the object owns from parse() until its destructor, and
 * answers XPath queries on it. Both queries go through forEachNode(), which evaluates the
 * expression and lends each selected node to a callback. The callbacks copy what they need into Qt
 * types, so results stay valid after the document is gone.
 */
#include "metadata/VNHTMLDocument.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <functional>
#include <mutex>

namespace {

// libxml2 sets up its global tables once, before threads use it.
void initLibxml()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// Owns both XPath allocations, so every early return in forEachNode() releases them. The selected
// nodes themselves belong to the document and are not freed here.
struct XPathResult {
    xmlXPathContextPtr context = nullptr;
    xmlXPathObjectPtr object = nullptr;
    ~XPathResult()
    {
        if (object)
            xmlXPathFreeObject(object);
        if (context)
            xmlXPathFreeContext(context);
    }
};

// Calls `each` for every node the expression selects.
void forEachNode(xmlDocPtr document, const QString& xpath, const std::function<void(xmlNodePtr)>& each)
{
    XPathResult result;
    result.context = xmlXPathNewContext(document);
    if (!result.context)
        return;
    const QByteArray expression = xpath.toUtf8();
    result.object = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.constData()), result.context);
    // An expression such as count(//a) yields a number rather than a node set and is passed over.
    // An empty selection may come with a null nodesetval, hence the third test.
    if (!result.object || result.object->type != XPATH_NODESET || !result.object->nodesetval)
        return;
    const xmlNodeSetPtr nodes = result.object->nodesetval;
    for (int i = 0; i < nodes->nodeNr; ++i)
        each(nodes->nodeTab[i]);
}

}  // namespace

std::unique_ptr<VNHTMLDocument> VNHTMLDocument::parse(const QByteArray& html)
{
    // The size limit also keeps the int conversion below exact: 16 MiB is 16777216, well within an
    // int.
    if (html.isEmpty() || html.size() > kMaxBytes)
        return nullptr;
    initLibxml();
    // No network (HTML_PARSE_NONET), and no messages on standard error: a
    // real page is rarely valid HTML.
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
    htmlDocPtr document = htmlReadMemory(html.constData(), int(html.size()), nullptr, "UTF-8", options);
    if (!document)
        return nullptr;
    return std::unique_ptr<VNHTMLDocument>(new VNHTMLDocument(document));
}

VNHTMLDocument::~VNHTMLDocument()
{
    xmlFreeDoc(_document);
}

QList<QByteArray> VNHTMLDocument::markupOfNodes(const QString& xpath) const
{
    QList<QByteArray> markup;
    forEachNode(_document, xpath, [&](xmlNodePtr node) {
        xmlBufferPtr buffer = xmlBufferCreate();
        // A node whose buffer or dump fails is left out, so the list can be shorter than the
        // selection.
        if (!buffer)
            return;
        // Written as XML, not HTML: empty elements close themselves.
        if (xmlNodeDump(buffer, _document, node, 0, 0) >= 0)
            markup.append(QByteArray(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer)));
        xmlBufferFree(buffer);
    });
    return markup;
}

QStringList VNHTMLDocument::textsOfNodes(const QString& xpath) const
{
    QStringList texts;
    forEachNode(_document, xpath, [&](xmlNodePtr node) {
        xmlChar* content = xmlNodeGetContent(node);
        // A node without content still adds an empty text, which keeps one entry per selected
        // node.
        texts.append(content ? QString::fromUtf8(reinterpret_cast<const char*>(content)) : QString(""));
        if (content)
            xmlFree(content);
    });
    return texts;
}
