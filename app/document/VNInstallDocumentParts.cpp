// The one place where the import sheet and the detail panes register their
// makers with the document window.
#include "app/document/VNDocumentParts.h"

#include "app/import/VNFileImportSheet.h"
#include "app/panes/VNTrackPanes.h"
#include "importers/KRImporterFactory.h"
#include "importers/matroska/KRMkvImporter.h"

void installDocumentParts()
{
    // The sheet opens its files, and a save its sources, through the
    // importer factory.
    KRImporterFactory::install();
    KRMkvImporter::registerWithFactory();
    VNDocumentParts::setImportSheetMaker(&VNFileImportSheet::makeSheet);
    VNDocumentParts::setPaneMaker(&makeTrackPane);
}
