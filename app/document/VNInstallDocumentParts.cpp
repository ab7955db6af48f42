// The one place where the import sheet and the detail panes register their
// makers with the document window.
#include "app/document/VNDocumentParts.h"

void installDocumentParts()
{
}
