// Fuzz target of the online services' JSON answers: the bytes as each
// provider's answer, read as the provider reads it: the movie database's
// search and full record (credits, certifications), the store's search and
// lookup results with their filter, and the film site's film search,
// episode search and country list.
#include <QString>
#include <QtGlobal>
#include <cstdint>

#include "framework/model/KRMetadata.h"
#include "framework/store/KRResourceLocator.h"
#include "metadata/TheMovieDB3.h"
#include "metadata/Tolvane.h"
#include "metadata/VNJsonValues.h"
#include "metadata/iTunesStore.h"

namespace {

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

void touch(const MetadataResults& results)
{
    for (const std::shared_ptr<KRMetadata>& metadata : results)
        if (metadata)
            (void)metadata->tagsDict().size();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(dropMessage);
    // The stores and the ratings table come from the repository's resources.
    KRResourceLocator::setResourcesFolder(QStringLiteral(VANTREL_SOURCE_DIR "/resources"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));

    touch(Tolvane::moviesOfAnswer(bytes, QStringLiteral("RU")));
    if (const std::optional<MetadataResults> episodes = Tolvane::episodesOfAnswer(bytes, QStringLiteral("US")))
        touch(*episodes);
    (void)Tolvane::countriesOfAnswer(bytes);

    const std::optional<QJsonObject> answer = jsonObjectOf(bytes);
    if (!answer)
        return 0;
    touch(TheMovieDB3::metadataForResults(*answer));
    if (const std::shared_ptr<KRMetadata> record = TheMovieDB3::metadataForResult(*answer, QStringLiteral("en")))
        (void)record->tagsDict().size();

    static const std::optional<iTunesStoreRecord> store = iTunesStore::getStoreFor(iTunesStore::kUSAStore);
    for (const std::optional<iTunesStoreRecord>& which : {store, std::optional<iTunesStoreRecord>()}) {
        const MetadataResults results = iTunesStore::metadataForResults(*answer, which);
        touch(results);
        touch(iTunesStore::filterResult(results, QStringLiteral("Show"), QStringLiteral("1"), QStringLiteral("2")));
        touch(iTunesStore::filterResult(results, std::nullopt, QStringLiteral("01"), std::nullopt));
    }
    return 0;
}
