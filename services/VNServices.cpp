#include "services/VNServices.h"

#include <mutex>

#include "framework/convert/KRConverters.h"
#include "framework/mux/KRMP4Muxer.h"
#include "importers/KRImporterFactory.h"
#include "metadata/VNMetadataServices.h"

void installServices()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Every importer, the Matroska one included, registers here once.
        KRImporterFactory::install();
        KRMP4Muxer::install();
        // The audio and bitmap-subtitle converters and the chapter previews.
        KRConverters::install();
        registerMetadataServices();
    });
}
