/*
 * Keeps three process-wide factory slots, each a function-local static that starts empty on first
 * use. A setter moves its maker into the slot and replaces the one held before. The matching
 * getter returns a reference to that same slot, so it may be empty and is tested before a call.
 */
#include "app/document/VNDocumentParts.h"

namespace {

VNDocumentParts::ImportSheetMaker& sheetMaker()
{
    static VNDocumentParts::ImportSheetMaker maker;
    return maker;
}

VNDocumentParts::PaneMaker& paneMakerSlot()
{
    static VNDocumentParts::PaneMaker maker;
    return maker;
}

VNDocumentParts::MetadataSearchMaker& searchMakerSlot()
{
    static VNDocumentParts::MetadataSearchMaker maker;
    return maker;
}

}  // namespace

void VNDocumentParts::setImportSheetMaker(ImportSheetMaker maker)
{
    sheetMaker() = std::move(maker);
}

const VNDocumentParts::ImportSheetMaker& VNDocumentParts::importSheetMaker()
{
    return sheetMaker();
}

void VNDocumentParts::setPaneMaker(PaneMaker maker)
{
    paneMakerSlot() = std::move(maker);
}

const VNDocumentParts::PaneMaker& VNDocumentParts::paneMaker()
{
    return paneMakerSlot();
}

void VNDocumentParts::setMetadataSearchMaker(MetadataSearchMaker maker)
{
    searchMakerSlot() = std::move(maker);
}

const VNDocumentParts::MetadataSearchMaker& VNDocumentParts::metadataSearchMaker()
{
    return searchMakerSlot();
}
