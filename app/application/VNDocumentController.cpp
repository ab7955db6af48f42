/*
 * Keeps the open documents and, for those displayed, their windows. Opening decides between
 * reading a file and importing it, then addDocument() registers the document and connects the
 * signal that will later remove it. Closing ends in removeDocument(), which takes the document off
 * the list at once but deletes it only after its window. _documents therefore tells what is open,
 * while _windows may still hold an entry for a document that has left the list.
 */
#include "app/application/VNDocumentController.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "app/document/VNDocument.h"
#include "app/document/VNDocumentWindow.h"

namespace {

// Returns a reference to the static pointer, so the constructor and destructor can set it through
// the same function that reads it.
VNDocumentController*& sharedController()
{
    static VNDocumentController* controller = nullptr;
    return controller;
}

}  // namespace

VNDocumentController::VNDocumentController(QObject* parent) : QObject(parent)
{
    if (!sharedController())
        sharedController() = this;
}

VNDocumentController::~VNDocumentController()
{
    // Windows first: a window never outlives its document.
    const QList<QPointer<VNDocumentWindow>> windows = _windows.values();
    // Emptied before the deletes, because a window's destroyed signal can run the handler from
    // removeDocument(), which changes this map.
    _windows.clear();
    // The copies are QPointers: a window that is already gone reads as null, and deleting null
    // does nothing.
    for (const QPointer<VNDocumentWindow>& window : windows)
        delete window.data();
    qDeleteAll(_documents);
    // A later controller never took the shared place, so its end leaves the pointer alone.
    if (sharedController() == this)
        sharedController() = nullptr;
}

VNDocumentController* VNDocumentController::sharedDocumentController()
{
    return sharedController();
}

bool VNDocumentController::opensAsImport(const QUrl& url)
{
    // Only the part after the last dot counts: clip.MKV is an import, clip.mkv.mp4 is not.
    const QString extension = QFileInfo(url.path()).suffix();
    for (const char* candidate : {"mkv", "mka", "mks", "mov"})
        if (extension.compare(QLatin1String(candidate), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The import extensions here repeat the list in opensAsImport(); a new import type has to be added
// to both.
QStringList VNDocumentController::readableExtensions()
{
    return {QStringLiteral("m4v"), QStringLiteral("mp4"), QStringLiteral("m4a"), QStringLiteral("mkv"),
            QStringLiteral("mka"), QStringLiteral("mks"), QStringLiteral("mov")};
}

VNDocument* VNDocumentController::openDocumentWithContentsOfURL(const QUrl& url, bool display, KRError* error)
{
    // Only files read as MP4 are matched against the open documents; importing the same file twice
    // gives two untitled documents.
    if (!opensAsImport(url)) {
        if (VNDocument* open = documentForURL(url)) {
            if (VNDocumentWindow* window = windowForDocument(open)) {
                window->show();
                window->raise();
                window->activateWindow();
            }
            return open;
        }
        auto* document = new VNDocument(this);
        // Read before it is registered, so a file that fails never enters the list and causes no
        // documentsChanged.
        if (!document->readFromURL(url, error)) {
            delete document;
            return nullptr;
        }
        addDocument(document, display);
        return document;
    }
    VNDocument* document = openUntitledDocumentAndDisplay(display, error);
    if (!document)
        return nullptr;
    // The sheet comes up once this call has returned.
    QMetaObject::invokeMethod(
        document, [document, url] { emit document->showImportSheetRequested({url}); }, Qt::QueuedConnection);
    return document;
}

// Nothing is read here, so the error argument stays unused and the result is not null.
VNDocument* VNDocumentController::openUntitledDocumentAndDisplay(bool display, KRError*)
{
    auto* document = new VNDocument(this);
    addDocument(document, display);
    return document;
}

void VNDocumentController::openFiles(const QList<QUrl>& urls)
{
    // Each file has its own error, and one that fails does not keep the following ones from
    // opening.
    for (const QUrl& url : urls) {
        KRError error;
        if (!openDocumentWithContentsOfURL(url, true, &error))
            presentOpenError(url);
    }
}

// The box does not block: openFiles() goes on while it is up, each failed file gets its own, and
// it deletes itself when closed.
void VNDocumentController::presentOpenError(const QUrl& url)
{
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Vantrel"),
                                tr("The document \"%1\" could not be opened.").arg(url.fileName()),
                                QMessageBox::Ok);
    box->setObjectName(QStringLiteral("openErrorAlert"));
    box->setInformativeText(tr("Vantrel cannot open files of this kind."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

void VNDocumentController::openDocument(QWidget* parent)
{
    auto* panel = new QFileDialog(parent, tr("Open"));
    panel->setObjectName(QStringLiteral("openDocumentPanel"));
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    QStringList patterns;
    for (const QString& extension : readableExtensions())
        patterns.append(QStringLiteral("*.%1").arg(extension));
    panel->setNameFilter(tr("Movies (%1)").arg(patterns.join(QLatin1Char(' '))));
    // open() returns at once, so the chosen files are opened from this signal and not after the
    // call.
    connect(panel, &QFileDialog::accepted, this, [this, panel] { openFiles(panel->selectedUrls()); });
    panel->open();
}

// The list is checked first because _windows keeps a removed document's entry until its window is
// destroyed; such a window is not handed out.
VNDocumentWindow* VNDocumentController::windowForDocument(VNDocument* document) const
{
    return _documents.contains(document) ? _windows.value(document).data() : nullptr;
}

VNDocument* VNDocumentController::documentForURL(const QUrl& url) const
{
    // Canonical paths resolve symbolic links, so a link and its target count as the same file.
    const QString wanted = QFileInfo(url.toLocalFile()).canonicalFilePath();
    // A file that does not exist has an empty canonical path; without this test it would match any
    // open document whose own file is missing.
    if (wanted.isEmpty())
        return nullptr;
    for (VNDocument* document : _documents) {
        const QUrl own = document->fileURL();
        if (!own.isEmpty() && QFileInfo(own.toLocalFile()).canonicalFilePath() == wanted)
            return document;
    }
    return nullptr;
}

void VNDocumentController::addDocument(VNDocument* document, bool display)
{
    _documents.append(document);
    connect(document, &VNDocument::saveEnded, this, &VNDocumentController::saveFinished);
    if (display) {
        auto* window = new VNDocumentWindow(document, _actions);
        _windows.insert(document, window);
        // A displayed document is removed when its window closes; one without a window is removed
        // through its own closeRequested.
        connect(window, &VNDocumentWindow::windowClosing, this, [this, document] { removeDocument(document); });
        window->show();
    } else {
        connect(document, &VNDocument::closeRequested, this, [this, document] { removeDocument(document); });
    }
    // Emitted last, so a listener finds both the document and its window in place.
    emit documentsChanged();
}

void VNDocumentController::removeDocument(VNDocument* document)
{
    // Being on the list is the guard: a second call for the same document returns here, so it is
    // neither scheduled for deletion nor announced twice.
    if (!_documents.removeOne(document))
        return;
    // The document may still be on the stack (a save that closes it), and
    // its window, going too, may still have work queued: the document goes
    // only after its window.
    if (VNDocumentWindow* window = _windows.value(document)) {
        // The window is not deleted here; the document and the map entry both wait for its
        // destroyed signal.
        connect(window, &QObject::destroyed, document, &QObject::deleteLater);
        connect(window, &QObject::destroyed, this, [this, document] { _windows.remove(document); });
    } else {
        _windows.remove(document);
        document->deleteLater();
    }
    emit documentsChanged();
}

void VNDocumentController::closeDocument(VNDocument* document)
{
    if (VNDocumentWindow* window = windowForDocument(document))
        window->closeWithoutAsking();
    else
        removeDocument(document);
}

bool VNDocumentController::closeAllDocuments()
{
    // A copy, because removeDocument() shortens _documents while the loop runs.
    const QList<VNDocument*> documents = _documents;
    for (VNDocument* document : documents) {
        VNDocumentWindow* window = windowForDocument(document);
        if (!window) {
            removeDocument(document);
            continue;
        }
        // Documents are asked one at a time: with three open and a cancel at the second, the first
        // has already been closed and the other two stay.
        if (!window->confirmClose())
            return false;
        window->closeWithoutAsking();
    }
    return true;
}

bool VNDocumentController::hasSavingDocuments() const
{
    for (VNDocument* document : _documents)
        if (document->isSaving())
            return true;
    return false;
}

// Only requests the stop. A caller that needs the saves to have ended waits for saveFinished, as
// the application's quit does.
void VNDocumentController::cancelSaves()
{
    for (VNDocument* document : _documents)
        document->cancelSaveOperation();
}
