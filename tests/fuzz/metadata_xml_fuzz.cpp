// Fuzz target of the metadata services' XML reading: the bytes as a
// metadata file dropped by the user (the reader of the "movie" and "video"
// layouts, through a file as the framework reaches it), as a parsed element
// tree walked by the reader's paths, and as a TV database answer: the
// nested maps, the dotted paths, and what the provider takes from a series
// search, an all-episodes answer and a banner list.
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtGlobal>
#include <cstdint>

#include "framework/model/KRMetadata.h"
#include "fuzz_support.h"
#include "metadata/KRXMLReader.h"
#include "metadata/TheTVDB.h"
#include "metadata/VNXMLDocument.h"
#include "metadata/XMLReaderNavigation.h"

namespace {

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

// The maps of a "one or many" element, as the provider walks them.
QList<QVariantMap> mapsAt(const QVariantMap& map, const QString& path)
{
    QList<QVariantMap> maps;
    for (const QVariant& value : XMLReaderNavigation::retrieveArrayForPath(map, path).toList())
        if (value.metaType().id() == QMetaType::QVariantMap)
            maps.append(value.toMap());
    return maps;
}

void readTree(const VNXMLElement& element, int depth)
{
    (void)element.stringValue();
    (void)element.ownText();
    (void)element.attribute(QStringLiteral("name"));
    for (const char* path : {"./title", "./cast/actor/@name", "./a/b/@c", "./@id", "./directors/director_name"})
        (void)KRXMLReader::nodes(element, QString::fromLatin1(path), QStringLiteral(", "));
    if (depth < 4)
        for (const VNXMLElement* child : element.childElements())
            readTree(*child, depth + 1);
}

void readAnswer(const QVariantMap& answer)
{
    for (const char* path : {"Data.Series.0.seriesid.text", "Data.Series.last.SeriesName.text",
                             "Data.Series.seriesid.text", "Data.Series.x.text", "Banners.Banner.-1",
                             "Data", "", "...."})
        (void)XMLReaderNavigation::retrieveForPath(answer, QString::fromLatin1(path));
    for (const QVariantMap& series : mapsAt(answer, QStringLiteral("Data.Series")))
        (void)XMLReaderNavigation::retrieveForPath(series, QStringLiteral("SeriesName.text"));
    const QVariant seriesValue = XMLReaderNavigation::retrieveForPath(answer, QStringLiteral("Data.Series"));
    const QVariantMap series =
        seriesValue.metaType().id() == QMetaType::QVariantMap ? seriesValue.toMap() : QVariantMap();
    for (const QVariantMap& episode : mapsAt(answer, QStringLiteral("Data.Episode")))
        if (const std::shared_ptr<KRMetadata> metadata = TheTVDB::metadataForEpisode(episode, series))
            (void)metadata->tagsDict().size();
    for (const QVariantMap& banner : mapsAt(answer, QStringLiteral("Banners.Banner")))
        (void)TheTVDB::imageUrl(XMLReaderNavigation::retrieveForPath(banner, QStringLiteral("BannerPath.text"))
                                    .toString());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(dropMessage);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));

    static const std::string file = vantrel::fuzz::ProcessFilePath("metadata-xml") + ".nfo";
    if (vantrel::fuzz::WriteInput(file, data, size)) {
        const KRXMLReader reader(QUrl::fromLocalFile(QString::fromStdString(file)));
        if (const std::shared_ptr<KRMetadata> metadata = reader.mMetadata())
            (void)metadata->tagsDict().size();
        std::remove(file.c_str());
    }

    if (const std::unique_ptr<VNXMLElement> root = VNXMLElement::parse(bytes)) {
        readTree(*root, 0);
        KRMetadata movie;
        KRXMLReader::metadata(movie, *root);
        KRMetadata video;
        KRXMLReader::metadata2(video, *root);
    }

    if (const std::optional<QVariantMap> answer = dictionaryForXMLData(bytes))
        readAnswer(*answer);
    return 0;
}
