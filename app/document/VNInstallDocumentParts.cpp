// The one place where the import sheet and the detail panes register their
// makers with the document window.
#include "app/document/VNDocumentParts.h"

#include "app/import/VNFileImportSheet.h"
#include "app/metadata/VNMovieView.h"
#include "app/panes/VNTrackPanes.h"
#include "app/search/VNMetadataSearchWindow.h"

void installDocumentParts()
{
    VNDocumentParts::setImportSheetMaker(&VNFileImportSheet::makeSheet);
    VNDocumentParts::setPaneMaker([](VNDocument* document, const std::shared_ptr<KRTrack>& track, QWidget* parent) {
        return track ? makeTrackPane(document, track, parent) : makeMetadataPane(document, parent);
    });
    VNDocumentParts::setMetadataSearchMaker(&VNMetadataSearchWindow::makeForDocument);
}
