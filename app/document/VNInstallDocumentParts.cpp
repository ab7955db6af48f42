// The one place where the import sheet and the detail panes register their
// makers with the document window.
#include "app/document/VNDocumentParts.h"

#include "app/import/VNFileImportSheet.h"
#include "app/panes/VNTrackPanes.h"

void installDocumentParts()
{
    VNDocumentParts::setImportSheetMaker(&VNFileImportSheet::makeSheet);
    VNDocumentParts::setPaneMaker(&makeTrackPane);
}
