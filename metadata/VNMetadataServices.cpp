#include "metadata/VNMetadataServices.h"

#include "framework/model/KRMetadataServices.h"
#include "metadata/KRXMLReader.h"
#include "metadata/VNRatings.h"

void registerMetadataServices()
{
    // The shared table lives for the whole run; the framework holds it
    // without owning it.
    if (VNRatings* ratings = VNRatings::defaultManager())
        KRContentRatings::registerShared(std::shared_ptr<const KRContentRatings>(ratings, [](const KRContentRatings*) {}));
    KRMetadataFileReader::registerShared(std::make_shared<KRXMLFileReader>());
}
