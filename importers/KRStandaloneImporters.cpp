/*
 * Adds the subtitle, caption and raw stream importers to the factory's table, as one step of its
 * built-in registration; an extension listed here replaces an earlier entry for it.
 */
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
    KRImporterFactory::registerImporter<KRSrtImporter>({QStringLiteral("srt"), QStringLiteral("smi")});
    KRImporterFactory::registerImporter<KRCCImporter>({QStringLiteral("scc")});
    KRImporterFactory::registerImporter<KRAC3Importer>({QStringLiteral("ac3")});
    KRImporterFactory::registerImporter<KRAACImporter>({QStringLiteral("aac")});
    KRImporterFactory::registerImporter<KRH264Importer>({QStringLiteral("264"), QStringLiteral("h264")});
    // Of a VobSub pair only the index file's extension is taken here.
    KRImporterFactory::registerImporter<KRVobSubImporter>({QStringLiteral("idx")});
}
