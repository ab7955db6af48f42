#include "importers/KRStandaloneImporters.h"

#include "importers/KRImporterFactory.h"
#include "importers/cc/KRCCImporter.h"
#include "importers/rawaudio/KRAACImporter.h"
#include "importers/rawaudio/KRAC3Importer.h"
#include "importers/rawh264/KRH264Importer.h"
#include "importers/srt/KRSrtImporter.h"
#include "importers/vobsub/KRVobSubImporter.h"

void registerStandaloneImporters()
{
    KRImporterFactory::registerImporter({QStringLiteral("srt"), QStringLiteral("smi")}, &KRSrtImporter::create);
    KRImporterFactory::registerImporter({QStringLiteral("scc")}, &KRCCImporter::create);
    KRImporterFactory::registerImporter({QStringLiteral("ac3")}, &KRAC3Importer::create);
    KRImporterFactory::registerImporter({QStringLiteral("aac")}, &KRAACImporter::create);
    KRImporterFactory::registerImporter({QStringLiteral("264"), QStringLiteral("h264")}, &KRH264Importer::create);
    KRImporterFactory::registerImporter({QStringLiteral("idx")}, &KRVobSubImporter::create);
}
