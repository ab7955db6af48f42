#include "app/application/VNProgramServices.h"

#include <mutex>

#include "framework/KRConverters.h"
#include "framework/KRMP4Muxer.h"
#include "importers/KRImporterFactory.h"
#include "importers/matroska/KRMkvImporter.h"
#include "metadata/VNMetadataServices.h"

void installProgramServices()
{
    static std::once_flag once;
    std::call_once(once, [] {
        KRImporterFactory::install();
        KRMkvImporter::registerWithFactory();
        KRMP4Muxer::install();
        KRConverters::install();
        registerMetadataServices();
    });
}
