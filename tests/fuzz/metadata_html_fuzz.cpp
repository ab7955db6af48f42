// Fuzz target of the HTML readers: the bytes as a store's movie page (parsed
// by libxml2's HTML parser with the network off, the people of each role
// taken from their blocks, the copyright lines, and every block handed on as
// markup read again by the XML reader), and as subtitle text with its style
// tags (the tag parser and its style runs).
#include <QString>
#include <QtGlobal>
#include <cstdint>

#include "framework/text/KRHtmlParser.h"
#include "metadata/VNHTMLDocument.h"
#include "metadata/VNXMLDocument.h"
#include "metadata/iTunesStore.h"

namespace {

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(dropMessage);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));

    if (const std::unique_ptr<VNHTMLDocument> page = VNHTMLDocument::parse(bytes)) {
        for (const char* role : {"Actor", "Director", "Producer", "Screenwriter"})
            (void)iTunesStore::readPeople(QLatin1String(role), page.get());
        (void)page->textsOfNodes(QStringLiteral("//li[@class='copyright']"));
        for (const QByteArray& markup : page->markupOfNodes(QStringLiteral("//div|//ul")))
            if (const std::unique_ptr<VNXMLElement> element = VNXMLElement::parse(markup))
                (void)element->stringValue();
        (void)page->textsOfNodes(QStringLiteral("//@*"));
    }

    KRHtmlParser parser(QString::fromUtf8(bytes));
    while (parser.parseNextTag() != KRNotFound) {
    }
    parser.serializeStyles();
    (void)parser.styles().size();
    return 0;
}
