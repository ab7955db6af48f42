#include "metadata/KRXMLReader.h"

#include <QStringList>
#include <iterator>
#include <optional>

#include "framework/model/KRMetadata.h"
#include "metadata/VNXMLDocument.h"

namespace {

const QString kListSeparator = QStringLiteral(", ");
constexpr uint8_t kMediaKindMovie = 9;

enum class Kind {
    Single,         // the first matching element's text, even when empty
    List,           // every match joined, when there is one
    Certification,  // a rating, when the text is not empty
};

struct Row {
    const char* path;
    const char* tag;
    Kind kind;
    const char* alsoTag = nullptr;  // a second tag that takes the same value
};

const Row kMovieRows[] = {
    {"./title", "Name", Kind::Single},
    {"./year", "Release Date", Kind::Single},
    {"./outline", "Description", Kind::Single},
    {"./plot", "Long Description", Kind::Single},
    {"./certification", "Rating", Kind::Certification},
    {"./genre", "Genre", Kind::Single},
    {"./credits", "Artist", Kind::Single},
    {"./director", "Director", Kind::Single},
    {"./studio", "Studio", Kind::Single},
    {"./cast/actor/@name", "Cast", Kind::List},
};

const Row kVideoRows[] = {
    {"./content_id", "contentID", Kind::Single},
    {"./genre", "Genre", Kind::Single},
    {"./name", "Name", Kind::Single},
    {"./release_date", "Release Date", Kind::Single},
    {"./encoding_tool", "Encoding Tool", Kind::Single},
    {"./copyright", "Copyright", Kind::Single},
    {"./producers/producer_name", "Producers", Kind::List},
    {"./directors/director_name", "Director", Kind::List, "Artist"},
    {"./casts/cast", "Cast", Kind::List},
    {"./studio", "Studio", Kind::Single},
    {"./description", "Description", Kind::Single},
    {"./long_description", "Long Description", Kind::Single},
    {"./categories/category", "Category", Kind::List},
};

// The texts of what a relative path selects, in document order: child steps
// by name, and at the end optionally one attribute step. Paths are the
// tables' own; any other form selects nothing.
QStringList selectTexts(const VNXMLElement& node, const QString& xpath)
{
    QStringList steps = xpath.split(QLatin1Char('/'));
    if (steps.isEmpty() || steps.first() != QLatin1String("."))
        return {};
    steps.removeFirst();

    std::vector<const VNXMLElement*> current{&node};
    QStringList texts;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString& step = steps[i];
        if (step.startsWith(QLatin1Char('@'))) {
            if (i != steps.size() - 1)
                return {};
            for (const VNXMLElement* element : current) {
                if (const auto value = element->attribute(step.mid(1)))
                    texts.append(value->trimmed());
            }
            return texts;
        }
        if (step.isEmpty())
            return {};
        std::vector<const VNXMLElement*> next;
        for (const VNXMLElement* element : current) {
            for (const VNXMLElement* child : element->childElements(step))
                next.push_back(child);
        }
        current = std::move(next);
    }
    for (const VNXMLElement* element : current)
        texts.append(element->stringValue().trimmed());
    return texts;
}

// A certification ("PG-13") as the rating index of the content-rating table,
// with the code the index stands for; nothing when the table has no such row.
void setCertification(KRMetadata& metadata, const QString& text)
{
    const auto ratings = KRContentRatings::defaultManager();
    // One copy of the codes, so that the index and its code come from one list.
    const QStringList codes = ratings->iTunesCodes();
    const qint64 index = ratings->ratingIndexForStringCode(text);
    if (index == ratings->unknownIndex() || index < 0 || index >= codes.size())
        return;
    metadata.setTag(int(index), QStringLiteral("Rating"));
    metadata.setRatingiTunesCode(codes[qsizetype(index)]);
}

template <std::size_t N>
KRMetadata& fill(KRMetadata& metadata, const VNXMLElement& node, const Row (&rows)[N])
{
    metadata.setMediaKind(kMediaKindMovie);
    for (const Row& row : rows) {
        const QStringList texts = selectTexts(node, QString::fromLatin1(row.path));
        if (texts.isEmpty())
            continue;
        QString value;
        switch (row.kind) {
        case Kind::Single:
            value = texts.first();
            break;
        case Kind::List:
            value = texts.join(kListSeparator);
            break;
        case Kind::Certification:
            if (!texts.first().isEmpty())
                setCertification(metadata, texts.first());
            continue;
        }
        metadata.setTag(value, QString::fromLatin1(row.tag));
        if (row.alsoTag)
            metadata.setTag(value, QString::fromLatin1(row.alsoTag));
    }
    return metadata;
}

}  // namespace

KRXMLReader::KRXMLReader(const QUrl& url, KRError* /*error*/)
{
    const std::unique_ptr<VNXMLElement> root = VNXMLElement::parseFile(url);
    if (!root)
        return;
    _metadata = std::make_shared<KRMetadata>();
    // The document node has one child, the root: a layout applies when the
    // root is its element.
    if (root->name() == QLatin1String("movie"))
        metadata(*_metadata, *root);
    if (root->name() == QLatin1String("video"))
        metadata2(*_metadata, *root);
}

QString KRXMLReader::nodes(const VNXMLElement& node, const QString& xpath, const QString& separator)
{
    const QStringList texts = selectTexts(node, xpath);
    if (texts.isEmpty())
        return QString();
    return texts.join(separator);
}

KRMetadata& KRXMLReader::metadata(KRMetadata& metadata, const VNXMLElement& node)
{
    return fill(metadata, node, kMovieRows);
}

KRMetadata& KRXMLReader::metadata2(KRMetadata& metadata, const VNXMLElement& node)
{
    return fill(metadata, node, kVideoRows);
}

std::shared_ptr<KRMetadata> KRXMLFileReader::metadataFromFile(const QUrl& url) const
{
    return KRXMLReader(url).mMetadata();
}
