// The parts of a document window that are built on their own and plug into
// it: the import sheet, the detail panes under the track table and the
// metadata search window. Each
// registers its maker once at start-up, in installDocumentParts(); until
// then the window offers no import sheet and shows the empty pane.
#pragma once

#include <QList>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

class KRError;
class KRMetadata;
class KRTrack;
class QDialog;
class QWidget;
class VNDocument;

// How the import sheet hands its choice back to its document.
class VNFileImportDelegate {
public:
    virtual ~VNFileImportDelegate() = default;
    // The chosen tracks, prepared for muxing, in the order they are to be
    // added (possibly none), and the metadata to merge, or null.
    virtual void importDoneWithTracks(const std::vector<std::shared_ptr<KRTrack>>& tracks,
                                      const std::shared_ptr<KRMetadata>& metadata) = 0;
};

class VNDocumentParts {
public:
    // Makes the import sheet over the files: a dialog whose parent is the
    // document window, not yet shown (the window shows it window-modal and
    // deletes it when it finishes). The sheet calls the delegate before it
    // finishes with its choice; a cancelled sheet just finishes. Null, with
    // the error filled when one is given, when none of the files opens.
    using ImportSheetMaker = std::function<QDialog*(QWidget* window, VNFileImportDelegate* delegate,
                                                    const QList<QUrl>& urls, KRError* error)>;
    // Makes the detail pane for the selected track (null: no row selected,
    // the file's tags) as a child of `parent`; null gives the empty pane.
    // The pane records each of its edits as one change of the document
    // (an undo command on its undo stack, or updateChangeCount).
    using PaneMaker = std::function<QWidget*(VNDocument* document, const std::shared_ptr<KRTrack>& track,
                                             QWidget* parent)>;

    // Makes the metadata search window over the document's file, a dialog
    // whose parent is the document window, not yet shown. It answers with
    // document->metadataImportDone(...) (null when nothing was chosen)
    // before it finishes.
    using MetadataSearchMaker = std::function<QDialog*(QWidget* window, VNDocument* document)>;

    static void setImportSheetMaker(ImportSheetMaker maker);
    static const ImportSheetMaker& importSheetMaker();
    static void setPaneMaker(PaneMaker maker);
    static const PaneMaker& paneMaker();
    static void setMetadataSearchMaker(MetadataSearchMaker maker);
    static const MetadataSearchMaker& metadataSearchMaker();
};

// Registers the import sheet and the panes (called once at start-up, and by
// the tests that open document windows).
void installDocumentParts();
